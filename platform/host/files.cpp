// Private files on POSIX. mkstemp creates exclusively with a name no one can
// guess beforehand, so a file or link planted under any name is never opened;
// rename replaces the directory entry itself, so a link of the final name is
// replaced and its target left alone.
#include "platform/host/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::FILE* host_create_private_file(const char* final_name, char* temp_name, size_t size) {
    // In the same directory as the final name, so that the rename stays on
    // one file system and is atomic.
    int length = std::snprintf(temp_name, size, "%s.XXXXXX", final_name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        return nullptr;
    }
    int fd = ::mkstemp(temp_name);
    if (fd < 0) {
        return nullptr;
    }
    // mkstemp gives 0600; the file left behind gets the mode a plain create
    // would have given it, so users can read it as before.
    mode_t mask = ::umask(0);
    ::umask(mask);
    std::FILE* file = nullptr;
    if (::fchmod(fd, 0666 & ~mask) == 0) {
        file = ::fdopen(fd, "w+b");
    }
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temp_name);
    }
    return file;
}

bool host_replace_file(const char* temp_name, const char* final_name) {
    return std::rename(temp_name, final_name) == 0;
}

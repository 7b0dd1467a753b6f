// Private files on POSIX. mkstemp creates exclusively with a name no one can
// guess beforehand, so a file or link planted under any name is never opened;
// rename replaces the directory entry itself, so a link of the final name is
// replaced and its target left alone. Each private file is remembered until it
// takes its final name, so that a run ended by a signal removes it.
#include "platform/host/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/signals.h"

namespace {

// The private files not yet renamed. The signal path reads every field, so a
// slot is filled in with the ending signals held off and `used` set last.
struct PrivateFile {
    volatile sig_atomic_t used;
    dev_t device;
    ino_t inode;
    char name[512];
};
constexpr int private_file_slots = 8;
PrivateFile private_files[private_file_slots];

// Whether the entry `name` still is the file created under it (and not one
// another process has put there since).
bool still_ours(const PrivateFile& file) {
    struct stat now {};
    return ::lstat(file.name, &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode;
}

void remember(const char* name, int fd) {
    struct stat created {};
    if (::fstat(fd, &created) != 0 || std::strlen(name) >= sizeof private_files[0].name) {
        return;
    }
    for (PrivateFile& file : private_files) {
        if (file.used == 0 || !still_ours(file)) {
            file.used = 0;
            file.device = created.st_dev;
            file.inode = created.st_ino;
            std::strcpy(file.name, name);
            file.used = 1;
            return;
        }
    }
}

void forget(const char* name) {
    for (PrivateFile& file : private_files) {
        if (file.used != 0 && std::strcmp(file.name, name) == 0) {
            file.used = 0;
        }
    }
}

// The folder that holds `name`, for its fsync after a rename.
int open_folder_of(const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    char folder[4096];
    size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof folder) {
        return -1;
    }
    std::memcpy(folder, name, length);
    folder[length] = '\0';
    return ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// File systems that cannot sync a folder (or a file of their kind) say so with
// EINVAL; there is nothing more to make durable there.
bool synced(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

}  // namespace

std::FILE* host_create_private_file(const char* final_name, char* temp_name, size_t size) {
    // In the same directory as the final name, so that the rename stays on
    // one file system and is atomic.
    int length = std::snprintf(temp_name, size, "%s.XXXXXX", final_name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        return nullptr;
    }
    sigset_t previous;
    host_block_ending_signals(&previous);
    int fd = ::mkstemp(temp_name);
    if (fd >= 0) {
        remember(temp_name, fd);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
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
        host_discard_private_file(temp_name);
    }
    return file;
}

bool host_replace_file(const char* temp_name, const char* final_name) {
    // The data on the disk before the name points at it, and the name on the
    // disk after: a power cut then leaves the old file or the new one, never
    // an empty one. The caller has flushed its own buffers.
    int fd = ::open(temp_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool durable = synced(fd);
    int reason = errno;
    ::close(fd);
    if (!durable) {
        errno = reason;
        return false;
    }
    sigset_t previous;
    host_block_ending_signals(&previous);
    bool renamed = std::rename(temp_name, final_name) == 0;
    reason = errno;
    if (renamed) {
        forget(temp_name);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!renamed) {
        errno = reason;
        return false;
    }
    return host_sync_folder_of(final_name);
}

bool host_sync_folder_of(const char* name) {
    int folder = open_folder_of(name);
    if (folder < 0) {
        return true;  // a folder that cannot be opened (mode -wx) cannot be synced either
    }
    bool durable = synced(folder);
    ::close(folder);
    return durable;
}

void host_discard_private_file(const char* temp_name) {
    sigset_t previous;
    host_block_ending_signals(&previous);
    ::unlink(temp_name);
    forget(temp_name);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void host_remove_private_files() {
    int saved_errno = errno;
    for (PrivateFile& file : private_files) {
        if (file.used != 0 && still_ours(file)) {
            ::unlink(file.name);
        }
        file.used = 0;
    }
    errno = saved_errno;
}

void host_fill_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower numbers are open by now, so the lowest free one is fd.
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

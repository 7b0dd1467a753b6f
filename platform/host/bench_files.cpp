// The bench's files on POSIX, handed to the bench when it is chosen: its log
// is made anew beside nothing it could be redirected by, and its state saves
// reach the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench/bench.h"
#include "platform/host/bench_hookup.h"
#include "platform/host/files.h"

namespace {

// A log an earlier run left, or a link under its name, is replaced; anything
// else there (a FIFO, which would hang the run, a folder, a device) is
// refused and left as it is.
std::FILE* open_log(const char* path, char* reason, size_t reason_size) {
    struct stat standing {};
    if (::lstat(path, &standing) == 0) {
        if (!S_ISREG(standing.st_mode) && !S_ISLNK(standing.st_mode)) {
            std::snprintf(reason, reason_size, "not a regular file");
            return nullptr;
        }
        if (::unlink(path) != 0) {
            std::snprintf(reason, reason_size, "%s", std::strerror(errno));
            return nullptr;
        }
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* log = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (log == nullptr) {
        std::snprintf(reason, reason_size, "%s", std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return log;
}

bool sync(std::FILE* file) {
    return std::fflush(file) == 0 && (::fsync(fileno(file)) == 0 || errno == EINVAL);
}

void sync_folder_of(const char* path) {
    (void)host_sync_folder_of(path);
}

const BenchFileHooks host_bench_files = {open_log, sync, sync_folder_of};

}  // namespace

void bench_hookup_use_host_files() {
    bench_use_file_hooks(&host_bench_files);
}

// The operator's input files on POSIX. A regular file is read as it is; any
// other file (a pipe, a FIFO, the /dev/fd/N of a process substitution) is read
// as a stream whose every wait is bounded, so that a FIFO nobody writes, or a
// writer that stops halfway, ends the run with its reason instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/files.h"
#include "platform/services.h"

namespace {

struct Stream {
    int fd;
    uint32_t wait_ms;
};

// Waits up to the bound for something to read (or the writer's end); false
// with errno ETIMEDOUT when nothing came.
bool wait_readable(const Stream& stream) {
    for (;;) {
        struct pollfd readable = {stream.fd, POLLIN, 0};
        int ready = ::poll(&readable, 1, static_cast<int>(stream.wait_ms));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

ssize_t stream_read(void* cookie, char* buffer, size_t size) {
    const Stream& stream = *static_cast<Stream*>(cookie);
    for (;;) {
        ssize_t got = ::read(stream.fd, buffer, size);
        if (got >= 0) {
            return got;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        if (!wait_readable(stream)) {
            return -1;
        }
    }
}

int stream_close(void* cookie) {
    Stream* stream = static_cast<Stream*>(cookie);
    int result = ::close(stream->fd);
    std::free(stream);
    return result;
}

void say_reason(char* reason, size_t size, const char* text) {
    std::snprintf(reason, size, "%s", text);
}

}  // namespace

std::FILE* host_open_input(const char* name, uint32_t wait_ms, char* reason, size_t reason_size) {
    reason[0] = '\0';
    // Never blocking in open: a FIFO without a writer would wait there for ever.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        say_reason(reason, reason_size, std::strerror(errno));
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        say_reason(reason, reason_size, std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno));
        ::close(fd);
        return nullptr;
    }
    if (S_ISREG(status.st_mode)) {
        std::FILE* file = ::fcntl(fd, F_SETFL, 0) == 0 ? ::fdopen(fd, "rb") : nullptr;
        if (file == nullptr) {
            say_reason(reason, reason_size, std::strerror(errno));
            ::close(fd);
        }
        return file;
    }
    // A FIFO opened before its writer reads as ended at once; the wait for the
    // first data (or the writer's end) tells the two apart.
    Stream first = {fd, wait_ms};
    if (!wait_readable(first)) {
        if (errno == ETIMEDOUT) {
            std::snprintf(reason, reason_size, "nothing was written to it within %lu seconds",
                          static_cast<unsigned long>((wait_ms + 999) / 1000));
        } else {
            say_reason(reason, reason_size, std::strerror(errno));
        }
        ::close(fd);
        return nullptr;
    }
    Stream* stream = static_cast<Stream*>(std::malloc(sizeof(Stream)));
    std::FILE* file = nullptr;
    if (stream != nullptr) {
        *stream = first;
        file = ::fopencookie(stream, "rb", {stream_read, nullptr, nullptr, stream_close});
    }
    if (file == nullptr) {
        say_reason(reason, reason_size, std::strerror(errno != 0 ? errno : ENOMEM));
        std::free(stream);
        ::close(fd);
    }
    return file;
}

std::FILE* host_open_input_file(const char* name, char* reason, size_t reason_size) {
    return host_open_input(name, input_wait_ms, reason, reason_size);
}

bool host_same_file(const char* first, const char* second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first, &a) == 0 && ::stat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

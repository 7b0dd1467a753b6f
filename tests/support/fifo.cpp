// The writing end of a FIFO: a non-blocking open retried until the reader has
// opened its end (until then the kernel answers ENXIO), then made blocking.
#include "tests/support/fifo.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace fifo_test {

int open_writer(const char* path) {
    for (int tries = 0; tries < 2000; ++tries) {
        int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

}  // namespace fifo_test

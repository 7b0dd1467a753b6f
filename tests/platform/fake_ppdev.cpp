// A fake ppdev for the real program, preloaded (LD_PRELOAD). The program's own
// opens of the kernel's port tree and of the devices are moved
// (fake_ppdev_paths.cpp): /proc/sys/dev/parport/... to $PINSMITH_FAKE_PPDEV_TREE,
// /dev/parportN to $PINSMITH_FAKE_PPDEV_DEV (either unset: that path stays as it
// is). The program itself always opens the kernel's paths; only this shim, which
// no installed program carries, moves them.
//
// The device files are plain files whose first word says what the port does,
// and the ppdev ioctls on them are answered here:
//
//   cable    the bench ($PINSMITH_FAKE_PPDEV_BENCH, default "loopback") hangs
//            on this port
//   empty    a port with nothing plugged in: the data register keeps what is
//            written, the status register reads 0x7F
//   denied   opening fails with EACCES, as without group lp
//   busy     PPCLAIM fails with EBUSY, as with another program on the port
//
// Every open, ioctl and close on a device is logged, one line each, to
// $PINSMITH_FAKE_PPDEV_LOG ("parport0 PPWDATA 0x08"); with
// PINSMITH_FAKE_PPDEV_QUIET set, all but the register accesses. Sleeps of the program
// take no real time: they are handed to the bench's clock.
#include "tests/platform/fake_ppdev.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bench/bench.h"

namespace {

enum class Kind { none, cable, empty, denied, busy };

struct Device {
    int fd;
    char name[32];
    Kind kind;
    unsigned char data;
};

struct Fake {
    int log_fd = -1;
    bool quiet = false;  // register accesses are not logged
    Device open_devices[8] = {};
    int (*real_open)(const char*, int, ...) = nullptr;
    int (*real_ioctl)(int, unsigned long, ...) = nullptr;
    int (*real_close)(int) = nullptr;
};
Fake fake;

template <typename Function>
void find_next(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Other libraries may open files before this one is set up.
void resolve() {
    if (fake.real_open == nullptr) {
        find_next(fake.real_ioctl, "ioctl");
        find_next(fake.real_close, "close");
        find_next(fake.real_open, "open");
    }
}

// Async-signal-safe: the program releases its ports from signal handlers too.
void log_line(const char* name, const char* what, int value) {
    if (fake.log_fd < 0) {
        return;
    }
    char line[96];
    size_t at = 0;
    for (const char* part : {name, " ", what}) {
        for (; *part != '\0' && at < sizeof line - 8; ++part) {
            line[at++] = *part;
        }
    }
    if (value >= 0) {
        static constexpr char digits[] = "0123456789ABCDEF";
        line[at++] = ' ';
        line[at++] = '0';
        line[at++] = 'x';
        line[at++] = digits[(value >> 4) & 0x0F];
        line[at++] = digits[value & 0x0F];
    }
    line[at++] = '\n';
    ssize_t written = ::write(fake.log_fd, line, at);
    (void)written;
}

void log_access(const char* name, const char* what, int value) {
    if (!fake.quiet) {
        log_line(name, what, value);
    }
}

Device* device_of(int fd) {
    for (Device& device : fake.open_devices) {
        if (device.kind != Kind::none && device.fd == fd) {
            return &device;
        }
    }
    return nullptr;
}

void set_up();

// The fake device behind a device path the program opens ("/dev/parportN",
// moved to `file`), or none.
Kind kind_of(const char* path, const char* file, const char** name) {
    *name = fake_ppdev_device_name(path);
    if (file == path || *name == nullptr) {
        return Kind::none;
    }
    set_up();
    int fd = fake.real_open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Kind::none;  // missing: the real open says so
    }
    char word[16] = {};
    ssize_t got = ::read(fd, word, sizeof word - 1);
    fake.real_close(fd);
    if (got > 0 && std::strncmp(word, "cable", 5) == 0) {
        return Kind::cable;
    }
    if (got > 0 && std::strncmp(word, "denied", 6) == 0) {
        return Kind::denied;
    }
    if (got > 0 && std::strncmp(word, "busy", 4) == 0) {
        return Kind::busy;
    }
    return Kind::empty;
}

}  // namespace

int fake_ppdev_open(const char* path, int flags, mode_t mode) {
    resolve();
    char buffer[4096];
    const char* file = fake_ppdev_moved(path, buffer, sizeof buffer);
    if (file == nullptr) {
        return -1;
    }
    const char* name = nullptr;
    Kind kind = kind_of(path, file, &name);
    if (kind == Kind::none) {
        return fake.real_open(file, flags, mode);
    }
    log_line(name, "open", -1);
    if (kind == Kind::denied) {
        errno = EACCES;
        return -1;
    }
    int fd = fake.real_open(file, flags, mode);
    for (Device& device : fake.open_devices) {
        if (fd >= 0 && device.kind == Kind::none) {
            device = {fd, {}, kind, 0x00};
            std::snprintf(device.name, sizeof device.name, "%s", name);
            break;
        }
    }
    return fd;
}

namespace {

int device_ioctl(Device& device, unsigned long request, unsigned char* byte) {
    const uint16_t base = bench_base();
    switch (request) {
        case PPEXCL:
            log_line(device.name, "PPEXCL", -1);
            return 0;
        case PPCLAIM:
            log_line(device.name, "PPCLAIM", -1);
            if (device.kind == Kind::busy) {
                errno = EBUSY;
                return -1;
            }
            return 0;
        case PPRELEASE:
            log_line(device.name, "PPRELEASE", -1);
            return 0;
        case PPWDATA:
            device.data = *byte;
            if (device.kind == Kind::cable) {
                bench_port_write(base, *byte);
            }
            log_access(device.name, "PPWDATA", *byte);
            return 0;
        case PPRDATA:
            *byte = device.kind == Kind::cable ? bench_port_read(base) : device.data;
            log_access(device.name, "PPRDATA", *byte);
            return 0;
        case PPRSTATUS:
            *byte = device.kind == Kind::cable ? bench_port_read(base + 1) : 0x7F;
            log_access(device.name, "PPRSTATUS", *byte);
            return 0;
        default:
            log_line(device.name, "unknown-ioctl", -1);
            errno = ENOTTY;
            return -1;
    }
}

// On the first device opened, when every library's own set-up has run.
void set_up() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (const char* log = std::getenv("PINSMITH_FAKE_PPDEV_LOG")) {
        fake.log_fd = fake.real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    fake.quiet = std::getenv("PINSMITH_FAKE_PPDEV_QUIET") != nullptr;
    const char* spec = std::getenv("PINSMITH_FAKE_PPDEV_BENCH");
    char error[256];
    if (bench_configure(spec != nullptr ? spec : "loopback", error, sizeof error) == 0) {
        std::fprintf(stderr, "fake ppdev: %s\n", error);
        std::_Exit(99);
    }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return fake_ppdev_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return fake_ppdev_open(path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return fake_ppdev_open(path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return fake_ppdev_open(path, flags, 0);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    resolve();
    if (Device* device = device_of(fd)) {
        return device_ioctl(*device, request, static_cast<unsigned char*>(argument));
    }
    return fake.real_ioctl(fd, request, argument);
}

int close(int fd) {
    resolve();
    if (Device* device = device_of(fd)) {
        log_line(device->name, "close", -1);
        device->kind = Kind::none;
    }
    return fake.real_close(fd);
}

// The program's millisecond waits: no real time, the bench's clock moves on.
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
    (void)remaining;
    long long ns = static_cast<long long>(request->tv_sec) * 1000000000LL + request->tv_nsec;
    if ((flags & TIMER_ABSTIME) != 0) {
        struct timespec now;
        clock_gettime(clock, &now);
        ns -= static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }
    if (ns > 0) {
        bench_delay_ms(static_cast<uint32_t>((ns + 999999) / 1000000));
    }
    return 0;
}

}  // extern "C"

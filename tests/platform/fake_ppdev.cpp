// A fake ppdev for the real program, preloaded (LD_PRELOAD). The program's own
// opens of the kernel's port tree and of the devices are put elsewhere:
// /proc/sys/dev/parport/... in $PINSMITH_FAKE_PPDEV_TREE, /dev/parportN in
// $PINSMITH_FAKE_PPDEV_DEV (either unset: that path stays as it is). The
// program itself always opens the kernel's paths; only this preloaded shim,
// which no installed program carries, moves them. The calls it catches are the
// ones the program makes by name: fopen (base-addr), opendir (the tree) and
// open (the devices), with their 64-bit, fortified and openat forms; glibc's
// own internal opens behind fopen and opendir cannot be caught, so the path is
// rewritten before them.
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
#include <dirent.h>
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
    int (*real_openat)(int, const char*, int, ...) = nullptr;
    FILE* (*real_fopen)(const char*, const char*) = nullptr;
    DIR* (*real_opendir)(const char*) = nullptr;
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
        find_next(fake.real_openat, "openat");
        find_next(fake.real_fopen, "fopen");
        find_next(fake.real_opendir, "opendir");
        find_next(fake.real_ioctl, "ioctl");
        find_next(fake.real_close, "close");
        find_next(fake.real_open, "open");
    }
}

constexpr char kernel_tree[] = "/proc/sys/dev/parport";
constexpr char kernel_devices[] = "/dev/";
constexpr char device_prefix[] = "/dev/parport";

bool starts_with(const char* text, const char* start) {
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

// The fake's directory standing in for `path`'s and the rest of the path
// after the kernel's part, or null when the path is not moved.
const char* stand_in(const char* path, const char** rest) {
    const size_t tree_length = sizeof kernel_tree - 1;
    if (starts_with(path, kernel_tree) && (path[tree_length] == '\0' || path[tree_length] == '/')) {
        *rest = path + tree_length;
        return std::getenv("PINSMITH_FAKE_PPDEV_TREE");
    }
    if (starts_with(path, device_prefix)) {
        *rest = path + sizeof kernel_devices - 2;  // "/parportN"
        return std::getenv("PINSMITH_FAKE_PPDEV_DEV");
    }
    return nullptr;
}

// The path the program's call really opens: `path` itself, or the fake's
// file in `buffer`; null (errno ENAMETOOLONG) when that does not fit.
const char* moved(const char* path, char* buffer, size_t size) {
    const char* rest = nullptr;
    const char* directory = path != nullptr ? stand_in(path, &rest) : nullptr;
    if (directory == nullptr || directory[0] == '\0') {
        return path;
    }
    int length = std::snprintf(buffer, size, "%s%s", directory, rest);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return buffer;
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
    if (file == path || !starts_with(path, device_prefix)) {
        return Kind::none;
    }
    *name = path + sizeof kernel_devices - 1;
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

int open_device(const char* path, int flags, mode_t mode) {
    resolve();
    char buffer[4096];
    const char* file = moved(path, buffer, sizeof buffer);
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

// The mode argument of an open that creates.
#define MODE_OF(flags, mode)                                    \
    do {                                                        \
        if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {           \
            va_list args;                                       \
            va_start(args, flags);                              \
            mode = static_cast<mode_t>(va_arg(args, unsigned)); \
            va_end(args);                                       \
        }                                                       \
    } while (false)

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
    return open_device(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return open_device(path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return open_device(path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return open_device(path, flags, 0);
}

// A path relative to a directory is none of the kernel's: only absolute ones move.
int openat(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (path[0] == '/') {
        return open_device(path, flags, mode);
    }
    resolve();
    return fake.real_openat(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (path[0] == '/') {
        return open_device(path, flags, mode);
    }
    resolve();
    return fake.real_openat(directory, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    resolve();
    char buffer[4096];
    const char* file = moved(path, buffer, sizeof buffer);
    return file != nullptr ? fake.real_fopen(file, mode) : nullptr;
}

FILE* fopen64(const char* path, const char* mode) {
    return fopen(path, mode);
}

DIR* opendir(const char* path) {
    resolve();
    char buffer[4096];
    const char* file = moved(path, buffer, sizeof buffer);
    return file != nullptr ? fake.real_opendir(file) : nullptr;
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

// The fake ppdev's moving of the kernel's paths (see fake_ppdev.cpp): the
// port tree and the device nodes the program opens, put in the test's
// directories. The calls caught are the ones the program makes by name: fopen
// (base-addr), opendir (the tree) and open (the devices, in fake_ppdev.cpp),
// with their 64-bit and openat forms. glibc's own opens behind fopen and
// opendir are internal and cannot be caught, so the path is moved before them.
#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/platform/fake_ppdev.h"

namespace {

struct Next {
    int (*openat)(int, const char*, int, ...) = nullptr;
    FILE* (*fopen)(const char*, const char*) = nullptr;
    DIR* (*opendir)(const char*) = nullptr;
};
Next next;

template <typename Function>
void find_next(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

void resolve() {
    if (next.opendir == nullptr) {
        find_next(next.openat, "openat");
        find_next(next.fopen, "fopen");
        find_next(next.opendir, "opendir");
    }
}

constexpr char kernel_tree[] = "/proc/sys/dev/parport";
constexpr char kernel_devices[] = "/dev/";
constexpr char device_prefix[] = "/dev/parport";

bool starts_with(const char* text, const char* start) {
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

// The fake's directory standing in for the kernel's part of `path`, with what
// follows that part in `rest`; null when the path is not one the fake moves.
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

}  // namespace

const char* fake_ppdev_moved(const char* path, char* buffer, size_t size) {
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

const char* fake_ppdev_device_name(const char* path) {
    return starts_with(path, device_prefix) ? path + sizeof kernel_devices - 1 : nullptr;
}

extern "C" {

// A path relative to a directory is none of the kernel's: only absolute ones move.
int openat(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (path[0] == '/') {
        return fake_ppdev_open(path, flags, mode);
    }
    resolve();
    return next.openat(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return openat(directory, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    resolve();
    char buffer[4096];
    const char* file = fake_ppdev_moved(path, buffer, sizeof buffer);
    return file != nullptr ? next.fopen(file, mode) : nullptr;
}

FILE* fopen64(const char* path, const char* mode) {
    return fopen(path, mode);
}

DIR* opendir(const char* path) {
    resolve();
    char buffer[4096];
    const char* file = fake_ppdev_moved(path, buffer, sizeof buffer);
    return file != nullptr ? next.opendir(file) : nullptr;
}

}  // extern "C"

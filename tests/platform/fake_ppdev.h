// The two halves of the fake ppdev preloaded into the real program (see
// fake_ppdev.cpp): the devices faked, and the kernel's paths moved to the
// test's directories (fake_ppdev_paths.cpp).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstddef>

// The path the program's call really opens: `path` itself, or the fake's file
// in `buffer`; null (errno ENAMETOOLONG) when that does not fit.
const char* fake_ppdev_moved(const char* path, char* buffer, size_t size);

// "parportN" when `path` is a device path the program opens ("/dev/parportN"),
// else null.
const char* fake_ppdev_device_name(const char* path);

// The program's open of an absolute path: moved, and a faked device when it
// is one.
int fake_ppdev_open(const char* path, int flags, mode_t mode);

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

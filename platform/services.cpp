// The installed platform services and the console helpers built on them.
#include "platform/services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const PlatformServices* installed = nullptr;
}

void platform_install(const PlatformServices* services) {
    installed = services;
}

const PlatformServices& platform() {
    if (installed == nullptr) {
        // A program that forgot to install its services must not run blind.
        std::fputs("pinsmith: no platform services installed\n", stderr);
        std::abort();
    }
    return *installed;
}

void no_screen_window(uint8_t, uint8_t, uint8_t, uint8_t) {}
void no_screen_colour(uint8_t, uint8_t) {}
void no_screen_clear() {}

const char* standard_environment(const char* name) {
    return std::getenv(name);
}

void console_text(ConsolePath path, const char* text) {
    platform().console_write(path, text, static_cast<uint32_t>(std::strlen(text)));
}

void console_print(ConsolePath path, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) >= sizeof buffer) {
        length = sizeof buffer - 1;
    }
    platform().console_write(path, buffer, static_cast<uint32_t>(length));
}

void platform_exit(int status) {
    platform().exit_process(status);
    std::abort();  // exit_process must not return
}

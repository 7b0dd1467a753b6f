// Entry of the native Linux build: plain console output on standard output.
#include "app/app.h"
#include "platform/host/bench_hookup.h"
#include "platform/host/files.h"
#include "platform/host/terminal.h"
#include "platform/linux/port.h"
#include "platform/services.h"

namespace {

void console_write(ConsolePath, const char* text, uint32_t length) {
    terminal_write(text, length);
}

void no_window(uint8_t, uint8_t, uint8_t, uint8_t) {}
void no_colour(uint8_t, uint8_t) {}
void no_clear() {}

bool open_port_access(char* reason, uint32_t reason_size);

PlatformServices linux_services = {
    &linux_profile,
    open_port_access,
    linux_close_real_ports,
    linux_port_read,
    linux_port_write,
    host_sleep_ms,
    console_write,
    terminal_key_state,
    terminal_key_read,
    host_clock_seconds,
    host_exit,
    no_window,
    no_colour,
    no_clear,
    host_create_private_file,
    host_replace_file,
    standard_environment,
};

// The bench, when chosen, takes the place of the real ports here; it has
// printed its own message when its value does not parse.
bool open_port_access(char* reason, uint32_t reason_size) {
    switch (bench_hookup_open(linux_services)) {
        case BenchChoice::bench:
            return true;
        case BenchChoice::failed:
            return false;
        case BenchChoice::real_port:
            break;
    }
    return linux_open_real_ports(reason, reason_size);
}

}  // namespace

int main(int argc, char** argv) {
    platform_install(&linux_services);
    host_timing_open();
    terminal_open();
    int status = pinsmith_main(argc, argv);
    platform_exit(status);
}

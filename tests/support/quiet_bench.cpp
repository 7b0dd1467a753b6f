// The benchmarks' quiet platform on the bench.
#include "tests/support/quiet_bench.h"

#include "bench/bench.h"

namespace {

bool opened(char*, uint32_t) {
    return true;
}
void closed() {}
void no_write(ConsolePath, const char*, uint32_t) {}
KeyState no_key(uint32_t) {
    return KeyState::ended;
}
uint8_t key() {
    return 0;
}
uint32_t seconds() {
    return 0;
}
void no_exit(int) {}

}  // namespace

PlatformServices quiet_bench_services() {
    return PlatformServices{
        .profile = &win32_profile,
        .open_port_access = opened,
        .close_port_access = closed,
        .port_read = bench_port_read,
        .port_write = bench_port_write,
        .delay_ms = bench_delay_ms,
        .console_write = no_write,
        .key_state = no_key,
        .key_read = key,
        .clock_seconds = seconds,
        .exit_process = no_exit,
        .set_window = no_screen_window,
        .set_colour = no_screen_colour,
        .clear_window = no_screen_clear,
        .create_private_file = nullptr,
        .replace_file = nullptr,
        .open_input_file = nullptr,
        .same_file = nullptr,
        .environment = standard_environment,
    };
}

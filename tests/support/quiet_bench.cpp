// The benchmarks' quiet platform on the bench.
#include "tests/support/quiet_bench.h"

#include <cstring>

#include "bench/bench.h"
#include "platform/host/files.h"

namespace {

// Builds a service table that sends port accesses and delays to the bench and answers most other
// calls with fixed values or nothing. quiet_bench_services returns it by value, so a caller can
// replace single services in its own copy. Its file services are null until
// quiet_bench_install_with_files fills them in and installs the result.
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
// Returns to its caller, so a run that asks to exit carries on from there.
void no_exit(int) {}

// The speed the installed whole-run platform names.
const char* chosen_speed = nullptr;

// Every other name reads as unset, which keeps the host's environment out of the measured runs.
const char* speed_only(const char* name) {
    return std::strcmp(name, "PINSMITH_SPEED") == 0 ? chosen_speed : nullptr;
}

PlatformServices with_files = {};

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

void quiet_bench_install_with_files(const char* speed) {
    // Only the pointer is kept, so the string must outlive the runs that look it up.
    chosen_speed = speed;
    with_files = quiet_bench_services();
    with_files.create_private_file = host_create_private_file;
    with_files.replace_file = host_replace_file;
    with_files.open_input_file = host_open_input_file;
    with_files.same_file = host_same_file;
    with_files.environment = speed_only;
    platform_install(&with_files);
}

std::vector<uint8_t> quiet_bench_random_bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The remainder lies in 0 to 254: 254 stays, 255 becomes 0.
        byte = static_cast<uint8_t>((state >> 16) % 255);
    }
    return bytes;
}

// The recording test platform's settings and readings for the tests: what the
// port and keyboard answer, and what the program did (accesses, waits,
// output, screen calls).
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_platform.h"
#include "tests/support/test_platform_state.h"

namespace test_platform {

// The byte goes into status_value, which status_follows_mosi also writes, so of these two calls
// the later one decides both mode and byte. A rule stored earlier by status_callback stays in
// status_rule, but its mode is no longer selected.
void status_fixed(uint8_t value) {
    state.status_mode = StatusMode::fixed;
    state.status_value = value;
}

void status_follows_mosi(uint8_t other_bits) {
    state.status_mode = StatusMode::follows_mosi;
    state.status_value = other_bits;
}

void status_callback(std::function<uint8_t(uint16_t)> rule) {
    state.status_mode = StatusMode::callback;
    state.status_rule = std::move(rule);
}

// Moves the three functions into the state and raises the flag beside them. No setting here lowers
// the flag again, so going back to the built-in port model takes a new install().
void attach_device(Device device) {
    state.device = std::move(device);
    state.device_attached = true;
}

void data_register_start(uint8_t value) {
    state.data_start = value;
}
uint8_t data_register(uint16_t port) {
    return data_of(port);
}

void port_access_result(uint8_t ok, const std::string& reason) {
    state.open_ok = ok;
    state.open_reason = reason;
}
int port_open_calls() {
    return state.open_calls;
}
int port_close_calls() {
    return state.close_calls;
}

// Hands out the live list, not a copy: clear_accesses() empties it under a reference a test still
// holds. Copy it to compare before and after.
const std::vector<PortAccess>& accesses() {
    return state.accesses;
}
// Empties the list only. access_count runs on, so marks taken from it, such as the count at the
// last open, stay comparable.
void clear_accesses() {
    state.accesses.clear();
}
void record_accesses(bool on) {
    state.recording = on;
}
uint64_t port_access_count() {
    return state.access_count;
}
uint64_t port_accesses_when_opened() {
    return state.accesses_when_opened;
}

uint64_t clock_ms() {
    return state.clock_ms;
}
std::vector<uint32_t> delays() {
    return state.delays;
}
void wall_clock_start(uint32_t seconds) {
    state.wall_start = seconds;
}
void key_wait_ms(uint32_t ms) {
    state.key_wait = ms;
}

std::string output(ConsolePath path) {
    return path == ConsolePath::window ? state.out_window : state.out_standard;
}
// The order between the two paths cannot be rebuilt from their separate strings, hence a third
// one.
std::string output() {
    return state.out_all;
}
void clear_output() {
    state.out_window.clear();
    state.out_standard.clear();
    state.out_all.clear();
}
const std::vector<std::string>& screen_calls() {
    return state.screen;
}

const std::vector<std::string>& log() {
    return state.log;
}

void private_files(PrivateFiles behaviour) {
    state.private_files = behaviour;
}

void input_wait(uint32_t ms) {
    state.input_wait_ms = ms;
}

// Replaces keys still waiting instead of adding to them; the count of key reads is left as it was.
void keys(std::vector<uint8_t> codes) {
    state.keys.assign(codes.begin(), codes.end());
}
size_t keys_left() {
    return state.keys.size();
}
int key_reads() {
    return state.key_reads;
}

void environment(const std::string& name, const char* value) {
    // A null pointer cannot be assigned to a std::string, so it means removal. An empty string is
    // stored and counts as set.
    if (value == nullptr) {
        state.environment.erase(name);
    } else {
        state.environment[name] = value;
    }
}
uint64_t port_accesses_at_environment() {
    return state.accesses_at_environment;
}

}  // namespace test_platform

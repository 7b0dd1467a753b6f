// The recording test platform behind the platform seam: the services it
// hands the program, each acting on the one state (test_platform_state.h).
#include "tests/support/test_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/host/files.h"
#include "tests/support/test_platform_state.h"

namespace test_platform {

// Holds the one state behind a set of services that record what a program does and answer from
// values a test has scripted. install resets the state and installs the table; the test then sets
// inputs, runs the program and inspects the records. Port accesses reach an attached device, or
// else fall back on stored values. Time is virtual and advances with delays and key reads, while
// file services work on the host's real files.
State state;

void log_event(std::string event) {
    state.log.push_back(std::move(event));
}

// A port not written yet reads as data_start; the lookup adds no entry.
uint8_t data_of(uint16_t port) {
    auto found = state.data.find(port);
    return found == state.data.end() ? state.data_start : found->second;
}

namespace {

void note(char kind, uint16_t port, uint8_t value) {
    // Counted even when recording is off, so the snapshots taken from access_count stay correct
    // without the list.
    ++state.access_count;
    if (state.recording) {
        state.accesses.push_back({kind, port, value});
    }
}

bool is_status(uint16_t port) {
    // Each is a standard parallel port base plus one: 0x378, 0x3BC and 0x278.
    return port == 0x379 || port == 0x3BD || port == 0x279;
}

uint8_t do_port_read(uint16_t port) {
    uint8_t value;
    if (state.device_attached) {
        value = state.device.read(port);
    } else if (!is_status(port)) {
        value = data_of(port);
    } else if (state.status_mode == StatusMode::follows_mosi) {
        // The data register sits one below the status register. Its bit 3 is copied to status bit
        // 6: with status_value 0, writing 0x08 to 0x378 makes 0x379 read 0x40.
        bool mosi = (data_of(static_cast<uint16_t>(port - 1)) & 0x08) != 0;
        value = static_cast<uint8_t>((state.status_value & ~0x40) | (mosi ? 0x40 : 0));
    } else if (state.status_mode == StatusMode::callback) {
        value = state.status_rule(port);
    } else {
        value = state.status_value;
    }
    note('r', port, value);
    return value;
}

void do_port_write(uint16_t port, uint8_t value) {
    note('w', port, value);
    state.data[port] = value;  // the last value written, device or not
    if (state.device_attached) {
        state.device.write(port, value);
    }
}

void do_delay(uint32_t ms) {
    state.clock_ms += ms;
    state.delays.push_back(ms);
    // The delay hook is optional. The clock has already moved when it is called, and nothing
    // really sleeps.
    if (state.device_attached && state.device.delay) {
        state.device.delay(ms);
    }
}

bool do_open(char* reason, uint32_t reason_size) {
    ++state.open_calls;
    if (state.open_ok == 0) {
        std::snprintf(reason, reason_size, "%s", state.open_reason.c_str());
    }
    if (state.open_ok != 0) {
        // Compared with the final count, this shows whether a port was touched before access was
        // opened.
        state.accesses_when_opened = state.access_count;
    }
    return state.open_ok != 0;
}

void do_close() {
    ++state.close_calls;
}

void do_write(ConsolePath path, const char* text, uint32_t length) {
    std::string piece(text, length);
    (path == ConsolePath::window ? state.out_window : state.out_standard) += piece;
    state.out_all += piece;
    // Consecutive writes join into one entry, so the log does not depend on how the program splits
    // its output: "ab" then "cd" gives "text abcd". Any other event in between starts a new entry.
    if (state.log.empty() || state.log.back().rfind("text ", 0) != 0) {
        state.log.push_back("text ");
    }
    state.log.back() += piece;
}

// Does not wait: an empty queue counts as ended input, whatever time is asked for.
KeyState do_key_state(uint32_t) {
    return state.keys.empty() ? KeyState::ended : KeyState::ready;
}

uint8_t do_key_read() {
    ++state.key_reads;
    // The scripted wait passes even when no key is left.
    state.clock_ms += state.key_wait;
    if (state.keys.empty()) {
        // The log tells a missing key from a real key with code 0, though both return 0.
        log_event("key none");
        return 0;
    }
    uint8_t code = state.keys.front();
    state.keys.pop_front();
    log_event("key " + std::to_string(code));
    return code;
}

uint32_t do_clock() {
    // Whole seconds only: a start of 100 and 2999 ms give 102.
    return state.wall_start + static_cast<uint32_t>(state.clock_ms / 1000);
}

void do_exit(int status) {
    // Unwinds out of the program, so that the run ends but the test process does not; run_program
    // catches it.
    throw ProcessExit{status};
}

void do_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    state.screen.push_back("window " + std::to_string(left) + " " + std::to_string(top) + " " +
                           std::to_string(right) + " " + std::to_string(bottom));
    // Logged as well as listed, so that its order among text and keys can be checked.
    log_event(state.screen.back());
}

void do_colour(uint8_t foreground, uint8_t background) {
    state.screen.push_back("colour " + std::to_string(foreground) + " " +
                           std::to_string(background));
    log_event(state.screen.back());
}

void do_clear() {
    state.screen.push_back("clear");
    log_event(state.screen.back());
}

// Takes every write and gives nothing back: the contents are lost.
ssize_t forget_write(void*, const char*, size_t size) {
    // Reports the full size as written, so stdio sees no error.
    return static_cast<ssize_t>(size);
}
ssize_t nothing_read(void*, char*, size_t) {
    return 0;
}
int any_seek(void*, off64_t* position, int) {
    *position = 0;
    return 0;
}

std::FILE* do_create_private_file(const char* final_name, char* temp_name, size_t size) {
    // A real private file in every case, so that the name exists for the
    // rename or the removal that follows.
    std::FILE* file = host_create_private_file(final_name, temp_name, size);
    if (file == nullptr || state.private_files == PrivateFiles::host) {
        return file;
    }
    // Closes only the stream; the file stays under temp_name while the caller gets a different
    // stream to write to.
    std::fclose(file);
    if (state.private_files == PrivateFiles::writes_fail) {
        // On Linux, writes to /dev/full fail with "no space left on device", which gives a real
        // write error.
        int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
        std::FILE* device = full < 0 ? nullptr : ::fdopen(full, "w+b");
        // fdopen takes over the descriptor only when it succeeds.
        if (device == nullptr && full >= 0) {
            ::close(full);
        }
        return device;
    }
    cookie_io_functions_t lost = {nothing_read, forget_write, any_seek, nullptr};
    return ::fopencookie(nullptr, "w+b", lost);
}

std::FILE* do_open_input_file(const char* name, char* reason, size_t reason_size) {
    return host_open_input(name, state.input_wait_ms, reason, reason_size);
}

const char* do_environment(const char* name) {
    // All ones marks that no lookup has happened yet, so only the first one takes the snapshot.
    if (state.accesses_at_environment == ~0ULL) {
        state.accesses_at_environment = state.access_count;
    }
    auto found = state.environment.find(name);
    // The pointer leads into the state's map and ends with that entry or with the next install.
    return found == state.environment.end() ? nullptr : found->second.c_str();
}

PlatformServices services_for(const BuildProfile& profile) {
    PlatformServices services{};
    services.profile = &profile;
    services.open_port_access = do_open;
    services.close_port_access = do_close;
    services.port_read = do_port_read;
    services.port_write = do_port_write;
    services.delay_ms = do_delay;
    services.console_write = do_write;
    services.key_state = do_key_state;
    services.key_read = do_key_read;
    services.clock_seconds = do_clock;
    services.exit_process = do_exit;
    services.set_window = do_window;
    services.set_colour = do_colour;
    services.clear_window = do_clear;
    services.create_private_file = do_create_private_file;
    services.replace_file = host_replace_file;
    services.open_input_file = do_open_input_file;
    services.same_file = host_same_file;
    services.environment = do_environment;
    return services;
}

// Static because platform_install is given its address.
PlatformServices installed_services;

}  // namespace

void install(const BuildProfile& profile) {
    // Drops any attached device, scripted keys and records, so a test must set these up after
    // install.
    state = State{};
    installed_services = services_for(profile);
    platform_install(&installed_services);
}

void install(Flavour flavour) {
    install(profile_of(flavour));
}

}  // namespace test_platform

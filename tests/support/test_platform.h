// A platform for tests: records every port access, lets the test decide what
// the status register says (or puts a whole simulated target behind the port),
// keeps a virtual clock, captures console output per path and feeds keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace test_platform {

struct PortAccess {
    char kind;  // 'r' or 'w'
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

// Something that stands where the cable and chip stand: it sees every access
// and every millisecond wait, and answers every read.
struct Device {
    std::function<uint8_t(uint16_t port)> read;
    std::function<void(uint16_t port, uint8_t value)> write;
    std::function<void(uint32_t ms)> delay;
};

// What ExitProcess throws in tests, so the program's "end at once" can be seen.
struct ProcessExit {
    int status;
};

// Fresh state: no accesses, clock 0, no output, no keys, data registers 0x00,
// status reads 0x00, port access opens; the program sees the build profile
// given (any of the three builds', or one a test makes).
void install(const BuildProfile& profile);
// The same with the profile of a flavour (profile_of).
void install(Flavour flavour);

// Status register behaviour of the built-in port model.
void status_fixed(uint8_t value);
// Bit 6 follows data bit 3 (MOSI) of the same port, other bits as given.
void status_follows_mosi(uint8_t other_bits = 0x87);
// Any other rule: called for every status read with the status address.
void status_callback(std::function<uint8_t(uint16_t port)> rule);
// Replaces the built-in port model with a device (reads, writes, waits).
void attach_device(Device device);
// The value every data register reads before it is first written.
void data_register_start(uint8_t value);
// The last value written to a data register (also with a device attached).
uint8_t data_register(uint16_t port);

// Whether opening port access succeeds; a failure gives `reason` as its reason.
void port_access_result(uint8_t ok, const std::string& reason = "");
int port_open_calls();
int port_close_calls();

// Recorded accesses in order. Recording can be switched off for long runs.
const std::vector<PortAccess>& accesses();
void clear_accesses();
void record_accesses(bool on);
uint64_t port_access_count();
uint64_t port_accesses_when_opened();  // count at the last successful open, or ~0

// Virtual time: delay_ms adds to it; key waits add key_wait_ms each.
uint64_t clock_ms();
std::vector<uint32_t> delays();
void wall_clock_start(uint32_t seconds);
void key_wait_ms(uint32_t ms);

// Console output, byte for byte.
std::string output(ConsolePath path);
std::string output();  // both paths, in the order written
void clear_output();
// DOS screen calls, as readable text ("window 1 5 80 25", "colour 12 0", "clear").
const std::vector<std::string>& screen_calls();
// Everything the operator saw and did, in the order it happened: each screen
// call as above, each key read as "key 13" ("key none" once the keys are used
// up), and the console text between them as "text " and the bytes written
// (one entry for all the text between two other entries, both paths).
const std::vector<std::string>& log();

// The private files of the converted images: real files as on the host, or
// a file whose writes never reach the disk, or one whose contents are gone
// when they are read back.
enum class PrivateFiles : uint8_t { host, writes_fail, reads_short };
void private_files(PrivateFiles behaviour);

// How long an input read as a stream may keep the run waiting (real time:
// keep it short); the program's own wait at install.
void input_wait(uint32_t ms);

// Keys the operator will press; once used up, the keyboard input has ended.
void keys(std::vector<uint8_t> codes);
size_t keys_left();
int key_reads();

// The process environment the program sees (nullptr: not set); empty at install.
void environment(const std::string& name, const char* value);
// The port access count when the environment was first asked, or ~0.
uint64_t port_accesses_at_environment();

}  // namespace test_platform

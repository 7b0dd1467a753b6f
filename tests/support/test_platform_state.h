// The recording test platform's state (test_platform.cpp: the services that
// act on it; test_platform_controls.cpp: the tests' settings and readings),
// one struct reset by install().
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_platform.h"

namespace test_platform {

enum class StatusMode { fixed, follows_mosi, callback };

struct State {
    std::vector<PortAccess> accesses;
    bool recording = true;
    uint64_t access_count = 0;
    uint64_t accesses_when_opened = ~0ULL;
    std::map<uint16_t, uint8_t> data;
    uint8_t data_start = 0x00;
    StatusMode status_mode = StatusMode::fixed;
    uint8_t status_value = 0x00;
    std::function<uint8_t(uint16_t)> status_rule;
    Device device;
    bool device_attached = false;
    uint8_t open_ok = 1;
    std::string open_reason;
    int open_calls = 0;
    int close_calls = 0;
    uint64_t clock_ms = 0;
    std::vector<uint32_t> delays;
    uint32_t wall_start = 1000000;
    uint32_t key_wait = 0;
    std::string out_window;
    std::string out_standard;
    std::string out_all;
    std::vector<std::string> screen;
    std::vector<std::string> log;
    std::deque<uint8_t> keys;
    int key_reads = 0;
    PrivateFiles private_files = PrivateFiles::host;
    uint32_t input_wait_ms = ::input_wait_ms;
    std::map<std::string, std::string> environment;
    uint64_t accesses_at_environment = ~0ULL;
};

extern State state;

// Adds a screen call or key read to the ordered log.
void log_event(std::string event);

// What a data register reads: the last value written, or the start value.
uint8_t data_of(uint16_t port);

}  // namespace test_platform

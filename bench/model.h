// The bench's insides: the chip models' constant table and the one place that
// holds all bench state, shared by the bench's files only.
//
//   port.cpp          registers, bench clock, cable lines, the log
//   vcd.cpp           the lines as a Value Change Dump
//     serial.cpp      power, reset, SCK judging, bits, bytes, frames
//       instructions.cpp   what a frame does, busy times, data polling
//   config.cpp        the PINSMITH_BENCH value
//   state.cpp         memory, state file, inspection
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"

enum class BenchFamily : uint8_t { at90s, mega161, mega };

struct BenchChipModel {
    const char* name;
    uint8_t signature[3];
    uint16_t flash_size;   // bytes
    uint16_t eeprom_size;  // bytes
    uint16_t page_words;   // flash page in words; 0 for the chips written byte by byte
    BenchFamily family;
    uint8_t has_high_fuse;
    uint8_t has_extended_fuse;
    uint8_t fixed_low_bits;   // fuse bits the serial interface cannot change (SPIEN)
    uint8_t fixed_high_bits;  // likewise in the high fuse
    uint8_t rc_first;         // low-fuse CKSEL values that need no crystal:
    uint8_t rc_last;          // rc_first..rc_last (first > last: none)
    uint8_t low_default;
    uint8_t high_default;
    uint8_t eeprom_poll_first;  // AT90S EEPROM busy values
    uint8_t eeprom_poll_second;
    uint32_t flash_busy_us;  // per byte (AT90S) or per page
    uint32_t eeprom_busy_us;
    uint32_t erase_busy_us;
    uint32_t fuse_busy_us;
    uint8_t eesave_bit;  // high-fuse bit that, programmed (0), keeps the EEPROM through an erase
};

constexpr uint8_t bench_chip_count = 10;
extern const BenchChipModel bench_chips[bench_chip_count];
// Catalogue entry by name, any case; nullptr when there is none.
const BenchChipModel* bench_find_chip(const char* name, size_t length);

enum class BenchPending : uint8_t {
    none,
    flash_byte,
    flash_page,
    eeprom_byte,
    erase,
    fuse_low,
    fuse_high,
    lock
};

constexpr uint32_t bench_image_capacity = 32768 + 1024 + 3;
// The page buffer holds the largest page of any chip.
constexpr uint32_t bench_page_buffer_bytes = 128;
constexpr uint64_t bench_start_up_us = 20000;  // reset low to first bit listened to
constexpr uint8_t bench_status_other_bits = 0x87;
// An AT90S byte at the top of its data sheets' 4 to 9 ms (writes=slow).
constexpr uint32_t bench_slow_write_us = 9000;

struct BenchState {
    // Configuration.
    BenchCable cable = BenchCable::none;
    uint16_t base = 0x378;
    const BenchChipModel* chip = nullptr;
    uint8_t signature[3] = {0, 0, 0};
    uint32_t min_phase_us = 4;
    uint8_t flash_stuck = 0;
    uint8_t eeprom_stuck = 0;
    uint8_t fuse_locked = 0;
    uint8_t crystal = 1;
    uint8_t real_waits = 1;
    uint8_t out_of_step = 0;
    // A chip whose clock is slower than its setting from frame drift_after on:
    // every phase drift_percent longer, and jitter_per_mille of every 1000
    // pulses one microsecond more in each phase.
    uint32_t drift_after = 16;
    uint32_t drift_percent = 0;
    uint32_t jitter_per_mille = 0;
    uint32_t jitter_seed = 0x2545F491u;
    // AT90S flash and EEPROM bytes take the top of the data sheets' range.
    uint8_t slow_writes = 0;
    std::string state_path;
    std::string temp_path;
    std::FILE* log = nullptr;
    std::FILE* vcd = nullptr;
    uint64_t vcd_time_us = 0;
    uint8_t vcd_levels = 0;  // the lines last written to it (see vcd.cpp)

    // Port and clock.
    uint64_t now_us = 0;
    uint8_t data = 0x00;

    // The state image: flash, EEPROM, low fuse, high fuse, lock.
    uint8_t image[bench_image_capacity];
    uint32_t image_size = 0;
    uint8_t page_buffer[bench_page_buffer_bytes];

    // The chip's lines as it sees them, and its serial interface.
    uint8_t powered = 0;
    uint8_t effective_low = 0xFF;  // low fuse the chip started with
    uint8_t listening = 0;         // serial interface armed since the last reset
    uint8_t started_once = 0;
    uint64_t listen_from_us = 0;
    uint64_t rise_us = 0;
    uint64_t fall_us = 0;
    uint8_t mosi_at_rise = 0;
    uint8_t bit_count = 0;
    uint8_t in_byte = 0;
    uint8_t previous_byte = 0;
    uint8_t programming = 0;
    uint8_t frame_position = 0;
    uint8_t frame_in[4] = {0, 0, 0, 0};
    uint8_t frame_out[4] = {0, 0, 0, 0};
    uint8_t out_byte = 0xFF;
    uint8_t miso_driven = 0;
    uint8_t miso_high = 0;

    // The one write or erase in progress.
    BenchPending pending = BenchPending::none;
    uint8_t pending_needs_reset = 0;
    uint64_t pending_start_us = 0;
    uint64_t pending_done_us = 0;
    uint32_t pending_address = 0;
    uint8_t pending_value = 0;

    // Records for tests.
    BenchCounts counts{};
    uint8_t recording = 0;
    std::vector<BenchFrame> frames;
};

extern BenchState bench;

inline uint8_t* bench_flash_cells() {
    return bench.image;
}
inline uint8_t* bench_eeprom_cells() {
    return bench.image + bench.chip->flash_size;
}
inline uint8_t* bench_fuse_cells() {
    return bench.image + bench.chip->flash_size + bench.chip->eeprom_size;
}

// port.cpp
void bench_log_frame(const BenchFrame& frame);
uint8_t bench_miso_level();

// vcd.cpp
uint8_t bench_open_vcd(const char* path, char* reason, size_t reason_size);
void bench_vcd_lines(uint64_t t);
void bench_close_vcd();

// files.cpp
// A new temporary name beside final_name, unlike any other run's.
std::string bench_private_name(const std::string& final_name);
const BenchFileHooks& bench_file_hooks();

// serial.cpp
void chip_lines_changed(uint8_t old_data, uint8_t new_data, uint64_t t);
uint8_t chip_miso();

// instructions.cpp
uint8_t chip_reply(const uint8_t in[3], uint64_t t);
void chip_execute(const uint8_t in[4], uint64_t t);
void chip_settle(uint64_t t);
void chip_reset_released(uint64_t t);
void chip_power_lost(uint64_t t);
void chip_finish_on_own_supply();
uint8_t chip_has_clock();

// state.cpp
void bench_new_chip();
uint8_t bench_load_state(char* error, size_t error_size, const char* item);

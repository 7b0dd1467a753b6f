// The bench: a simulated parallel port with an ISP cable and what hangs on it
// (an AVR chip, a loop-back plug, or nothing). It stands where the real port
// stands, behind a build's port layer; the program never knows it is there.
//
// The bench keeps its own clock: 1 us per port access, n ms per delay.
//
// Configuration, a comma-separated list (PINSMITH_BENCH):
//   NAME | chip=NAME     AT90S1200 ... ATmega32 (any case), loopback or open
//   port=0x378|0x3BC|0x278   where the cable is plugged (default 0x378)
//   state=PATH           flash, EEPROM, low fuse, high fuse, lock (raw bytes)
//   sig=1E9502           other signature bytes
//   lfuse=0xNN hfuse=0xNN    the fuses at the start (over the state file)
//   lock=0xNN            the lock byte at the start (over the state file)
//   min-factor=N         slowest chip clock: needs bit_delay_factor >= N
//   fault=flash-stuck | eeprom-stuck | fuse-locked   (may be repeated)
//   crystal=yes|no       whether the board has a crystal (default yes)
//   out-of-step=N        at its first start the chip's bit counter is N bits off
//   drift=P              from frame drift-after on, every SCK phase P % longer
//   jitter=M             from the same frame on, M pulses in 1000 need 1 us more per phase
//   drift-after=N        the frame that drift and jitter start at (default 16)
//   writes=normal|slow   slow: AT90S flash and EEPROM bytes take 9 ms (default normal)
//   log=PATH             frames taken in and reset/enable changes
//   vcd=PATH             every line change as a Value Change Dump (bench microseconds)
//   wait=real|none       whether a live run really waits out each delay
//                        (default real); the bench clock counts it either way
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Sets the bench up from a PINSMITH_BENCH value ("ATmega32,state=chip.bin,...").
// Returns 1 on success; 0 with a message naming the bad item in `error`.
// Loads the state file if one is named.
uint8_t bench_configure(const char* spec, char* error, size_t error_size);

// Forgets everything: no cable, nothing configured (for tests and program start).
void bench_reset();

uint8_t bench_port_read(uint16_t port);
void bench_port_write(uint16_t port, uint8_t value);
void bench_delay_ms(uint32_t ms);

// Writes the state file (temporary file, then rename) and closes the log.
// Safe to call more than once; returns 0 with a message if the state could not
// be saved.
uint8_t bench_finish(char* error, size_t error_size);
// How the bench's files reach the disk, from the platform that hosts it (the
// standard library's plain files until then). open_log opens the log anew,
// nullptr with one line in `reason`; sync flushes a file and makes it durable;
// sync_folder_of makes the entries of the folder that holds `path` durable.
struct BenchFileHooks {
    std::FILE* (*open_log)(const char* path, char* reason, size_t reason_size);
    bool (*sync)(std::FILE* file);
    void (*sync_folder_of)(const char* path);
};
// nullptr puts the standard ones back. Call it before bench_configure.
void bench_use_file_hooks(const BenchFileHooks* hooks);

// Writes out what the log holds so far (a run about to end by a signal).
void bench_flush_log();

// --- What hangs on the cable and where --------------------------------------

enum class BenchCable : uint8_t { none, chip, loopback, open };

BenchCable bench_cable();
uint16_t bench_base();
// Catalogue name of the chip ("ATmega32"), or "" when no chip hangs on the cable.
const char* bench_chip_name();

// --- Inspection (tests) -----------------------------------------------------
// Memory reads first complete any write whose busy time has passed.

uint64_t bench_time_us();
uint32_t bench_flash_size();
uint32_t bench_eeprom_size();
const uint8_t* bench_flash();   // bench_flash_size() bytes, low byte of word 0 first
const uint8_t* bench_eeprom();  // bench_eeprom_size() bytes
// Non-zero when the port layer should really sleep through delays.
uint8_t bench_real_waits();
uint8_t bench_fuse_low();
uint8_t bench_fuse_high();
uint8_t bench_lock();
uint8_t bench_powered();
uint8_t bench_in_programming_mode();
// Non-zero while a write or erase has not finished.
uint8_t bench_busy();

struct BenchCounts {
    uint64_t sck_pulses;     // positive SCK pulses on the wire while the chip had power
    uint64_t sck_seen;       // pulses the chip shifted a bit on
    uint64_t sck_too_short;  // pulses it missed because a phase was too short
    uint64_t frames;         // four-byte frames taken in (programming mode)
    uint64_t ignored;        // write instructions ignored because the chip was busy
};
BenchCounts bench_counts();

struct BenchFrame {
    uint64_t time_us;  // when its last bit was taken in
    uint8_t in[4];     // received on MOSI
    uint8_t out[4];    // driven on MISO (0xFF where MISO was not driven)
};
// Frames are kept only while recording is on (off after bench_reset).
void bench_record_frames(uint8_t on);
void bench_clear_frames();
size_t bench_frame_count();
const BenchFrame* bench_frames();

// --- Preloading (tests) -----------------------------------------------------
// Writes memory directly, as a parallel programmer would; stops at the end.

void bench_preload_flash(uint32_t address, const uint8_t* data, uint32_t length);
void bench_preload_eeprom(uint32_t address, const uint8_t* data, uint32_t length);
// The stored fuses and lock; the chip runs with them from its next start.
void bench_preload_fuses(uint8_t low, uint8_t high, uint8_t lock);

// --- The state image (for a platform's last-moment save) ---------------------
// The state file's bytes, contiguous, and the two paths of the save ("" when no
// state file is named). Valid until the next bench_reset or bench_configure.
// The temporary path is a private name of this process, unlike any other
// run's, that no file had when it was chosen.

const uint8_t* bench_state_image(size_t* size);
const char* bench_state_path();
const char* bench_state_temp_path();

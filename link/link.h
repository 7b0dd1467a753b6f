// The parallel-port ISP link: port access, the cable's pin map, the line
// sequences, bit-serial transfer, target power-up and the cable loop-back test.
//
//   PC parallel port (DB-25)                    ISP cable
//   pin 2  D0  ---- never changed
//   pin 3  D1  ---- RESET  -------------------> target reset
//   pin 4  D2  ---- SCK    -------------------> target SCK
//   pin 5  D3  ---- MOSI   -------------------> target MOSI (cable pin 5)
//   pin 6-9 D4-D7 -- enable group, switched together
//   pin 10 ACK (status bit 6) <-- MISO -------- target MISO (cable pin 6)
//
// In the standard speed profile every line change is one read of the data
// register and one write of it with a single mask applied: the program keeps no
// copy of the line levels. The fast profile keeps a copy (read once from the
// port) and writes only the changes.
#pragma once

#include <cstdint>

#include "platform/services.h"

// How hard a run drives the cable and the chip, chosen once at program start
// (PINSMITH_SPEED). Each field is one change the fast profile makes; the
// standard profile has none of them and keeps the long-standing timing to the
// byte.
struct SpeedProfile {
    // The PINSMITH_SPEED value that chooses it.
    const char* name;
    // Line changes are written from a copy of the data register kept by the
    // program: one write per change, none when the line already has the level.
    bool keeps_line_copy;
    // SCK phases are a number of port accesses, searched one access at a time
    // from the fastest; the transfer runs with a margin above the phase that
    // answered (the entry's search says how much).
    // Goes with keeps_line_copy: the copy tells when MOSI needs no write.
    bool phases_in_accesses;
    // The chip's data-sheet write times (its catalogue record) in place of the
    // fixed waits; no wait where nothing is written.
    bool data_sheet_waits;
    // Flash pages that are all 0xFF after the erase are neither loaded nor written.
    bool skips_erased_pages;
    // Each EEPROM byte is read first and written only where the chip's differs.
    bool eeprom_writes_differences;
};
extern const SpeedProfile standard_speed;
extern const SpeedProfile fast_speed;
// The profile a PINSMITH_SPEED value names (nullptr, the variable unset, names
// the standard profile), or nullptr when the value names none.
const SpeedProfile* speed_profile_named(const char* value);

// Raise masks (OR) and lower masks (AND) of the cable lines.
constexpr uint8_t line_reset_raise = 0x02;
constexpr uint8_t line_reset_lower = 0xFD;
constexpr uint8_t line_sck_raise = 0x04;
constexpr uint8_t line_sck_lower = 0xFB;
constexpr uint8_t line_mosi_raise = 0x08;
constexpr uint8_t line_mosi_lower = 0xF7;
constexpr uint8_t line_group_raise = 0xF0;
constexpr uint8_t line_group_lower = 0x0F;
constexpr uint8_t status_miso = 0x40;

struct LinkState {
    // Data register address of the port in use (status register one above).
    uint16_t lpt_base = lpt1_base;
    // Status-register reads in one bit-delay unit.
    uint32_t bit_delay_factor = 1;
    // The run's speed profile; standard until the program start chooses.
    const SpeedProfile* speed = &standard_speed;
    // Port accesses in one SCK phase (high, and low before it) when the
    // profile counts phases in accesses.
    uint32_t sck_phase = 1;
    // The kept copy of the data register and the port it belongs to
    // (copy_held false: not read yet, or another port is in use now).
    uint8_t line_copy = 0;
    uint16_t copy_port = 0;
    bool copy_held = false;
};
extern LinkState link_state;

// Puts the link state back to its values at program start.
void link_reset();

uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);
void delay_ms(uint32_t ms);

// One line change on the port in use: a read-modify-write of the data
// register, or a write from the kept copy.
void line_raise(uint8_t raise_mask);
void line_lower(uint8_t lower_mask);
// True while MISO is high.
bool line_miso();

// Rest sequences: group, reset, SCK low; isp_release lowers MOSI too.
void isp_idle();
void isp_release();

void bit_delay(uint32_t units);
// Status-register reads that fill a phase out to its length.
void phase_pad(uint32_t accesses);
void isp_clock_pulse();
void isp_send_byte(uint8_t value);
uint8_t isp_receive_byte();

void isp_power_up();

[[nodiscard]] bool lpt_loopback(uint16_t port);
bool lpt_test(uint16_t port);
char* byte_to_hex(char* buffer, uint8_t value);

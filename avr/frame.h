// Helpers shared by the files of this layer only: whole four-byte frames and
// the reset-line pulse. Nothing outside avr/ includes this.
#pragma once

#include <cstdint>

// The first signature byte of every Atmel chip.
constexpr uint8_t atmel_vendor_code = 0x1E;

// Sends four bytes, most significant bit first.
void avr_send_frame(uint8_t byte1, uint8_t byte2, uint8_t byte3, uint8_t byte4);
// Sends three bytes and shifts the fourth in while MOSI stays low.
uint8_t avr_read_frame(uint8_t byte1, uint8_t byte2, uint8_t byte3);
// One positive pulse of the reset line, 1 ms high; no other line moves.
void avr_pulse_reset();

// After the reset line goes low (and after power-up with it low) a chip takes
// this long before it listens for Programming Enable.
constexpr uint32_t reset_settle_ms = 20;

// True when the run waits the chip's data-sheet times (the fast profile).
bool data_sheet_waits();
// A data-sheet time, rounded up to whole milliseconds.
void wait_at_least_us(uint32_t us);

inline uint8_t address_high(uint16_t address) {
    return static_cast<uint8_t>(address >> 8);
}
inline uint8_t address_low(uint16_t address) {
    return static_cast<uint8_t>(address & 0xFF);
}

// The cable's wire as the test doubles see it, written once for all of them:
// decoding the bytes a program clocks out on MOSI from its writes to the data
// register, the level a chip drives on MISO for each bit it shifts back, and
// whole four-byte frames clocked through the link layer, as the program does,
// for the tests that drive the bench by hand.
//
//   data register  D1 reset, D2 SCK, D3 MOSI: MOSI is taken at each rising SCK edge
//   status register bit 6: MISO, read before the rising edge of the bit
//   every byte most significant bit first, four bytes to a frame
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/test_platform.h"

namespace wire {

constexpr uint8_t reset_bit = 0x02;
constexpr uint8_t sck_bit = 0x04;
constexpr uint8_t mosi_bit = 0x08;
constexpr uint8_t miso_bit = 0x40;  // in the status register

// Follows the data register and collects a byte for every eight rising edges.
struct Decoder {
    uint8_t level = 0x00;  // the data register as last written
    uint64_t edges = 0;    // rising SCK edges so far
    uint8_t shift = 0;     // the bits of the byte being clocked in
    std::vector<uint8_t> bytes;
    // Returns true when this write completed a byte.
    bool write(uint8_t value);
};

// The decoder after the recorded writes to the data register at `base`, with
// the register starting at `start`.
Decoder decode(const std::vector<test_platform::PortAccess>& accesses, uint16_t base,
               uint8_t start);

// Whether MISO is high while a chip shifts out `reply` and `edges` rising
// edges have gone by (the position in the byte is edges % 8).
bool miso_high(uint8_t reply, uint64_t edges);

// --- Frames through the link layer ------------------------------------------

// Lines released, target powered up, the 10 ms before a first attempt.
void power_up();
// Programming Enable with its 50 ms lead; returns the byte read in position 3.
uint8_t enable();
void send(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
// Three bytes out, the fourth shifted in.
uint8_t read(uint8_t b1, uint8_t b2, uint8_t b3);
void reset_pulse();
// The speed search of programming-mode entry: Programming Enable at factors
// 1, 3, 5, ... 99, one SCK pulse after each missing echo. Returns the factor
// that got the echo, or 0.
uint32_t search();

}  // namespace wire

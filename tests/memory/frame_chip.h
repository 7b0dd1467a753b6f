// A chip seen at the level of whole four-byte instructions, for the memory
// tests: it decodes what the program clocks out on the recording test platform
// with the shared wire decoder, keeps flash, EEPROM and a page buffer, answers reads in byte 4,
// and logs every instruction and every millisecond wait in order.
//
//   data register write, SCK 0 -> 1:  sample MOSI (D3) as the next bit
//   status read during bits 24..31:   MISO (bit 6) = the reply, MSB first
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace frame_chip {

struct Event {
    bool is_frame;
    std::array<uint8_t, 4> bytes;  // when is_frame
    uint32_t ms;                   // when not
};

struct Chip {
    bool paged = false;
    std::array<uint16_t, 16384> flash;
    std::array<uint8_t, 1024> eeprom;
    std::array<uint16_t, 64> page_buffer;
    // Word addresses or EEPROM addresses that read back this value, whatever
    // was written (a cell that does not take).
    std::map<uint16_t, uint16_t> stuck_flash;
    std::map<uint16_t, uint8_t> stuck_eeprom;
    std::vector<Event> events;
};

// Installs a fresh chip (everything erased) behind the installed test platform.
Chip& attach(bool paged);

std::vector<std::array<uint8_t, 4>> frames();
// Frames whose first byte is the given instruction code.
std::vector<std::array<uint8_t, 4>> frames_of(uint8_t code);
// Addresses (byte 2 << 8 | byte 3) of the frames with the given code, in order.
std::vector<uint16_t> addresses_of(uint8_t code);

}  // namespace frame_chip

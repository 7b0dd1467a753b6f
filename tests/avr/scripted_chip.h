// A scripted chip for the instruction layer's tests: it stands behind the test
// platform, decodes what is clocked on MOSI with the shared wire decoder, drives
// MISO from a reply rule and keeps one timeline of what it saw:
//
//   "wait 50"        a delay_ms(50)
//   "AC 53 00 00"    bytes on MOSI, grouped four to a frame
//   "reset 1"        a change of the reset line
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avr/avr.h"
#include "link/link.h"
#include "tests/support/test_platform.h"
#include "tests/support/wire.h"

namespace scripted {

// What the chip drives in a byte position, given the bytes of this frame that
// came before it (so sent.size() is the position, 0 to 3).
using Reply = std::function<uint8_t(const std::vector<uint8_t>& sent)>;

// Every byte echoed one byte late, as the chips do: AC 53 xx yy -> ?? AC 53 xx.
uint8_t echo_late(const std::vector<uint8_t>& sent);
// The late echo, with `data` driven in the fourth byte.
Reply answer(uint8_t data);

class Chip {
   public:
    explicit Chip(uint8_t data_start = 0xF1, uint16_t base = 0x378);
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;
    // Stands behind the installed test platform from now on.
    void attach();

    Reply reply = echo_late;

    const std::vector<std::string>& timeline() const { return events; }
    // Frames whose first byte is `code`.
    int frames_with_code(uint8_t code) const;
    int reset_raises() const { return raises; }
    uint64_t sck_edges() const { return decoder.edges; }
    uint8_t data() const { return decoder.level; }

   private:
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);
    void delay(uint32_t ms);
    void add_byte(uint8_t value);

    uint16_t data_port;
    wire::Decoder decoder;
    std::vector<uint8_t> frame;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> events;
    bool bytes_open = false;
    uint64_t cached_for = ~0ULL;
    uint8_t cached_reply = 0;
    int raises = 0;
};

// The lines as isp_power_up leaves them, with D0 high to show it is left alone.
constexpr uint8_t powered_levels = 0xF1;

// A fresh platform and layers, with the scripted chip behind the port.
class ChipTest : public ::testing::Test {
   protected:
    void SetUp() override {
        test_platform::install(Flavour::console);
        link_reset();
        avr_reset();
        chip.attach();
    }
    Chip chip{powered_levels};
};

}  // namespace scripted

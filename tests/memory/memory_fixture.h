// A fresh test platform, all layers reset, and a frame-level chip of the
// chosen catalogue entry behind the port, with access recording off.
#pragma once

#include <gtest/gtest.h>

#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "tests/memory/frame_chip.h"
#include "tests/support/test_platform.h"

constexpr uint8_t at90s2313 = 1;
constexpr uint8_t atmega32 = 9;

class MemoryTest : public ::testing::Test {
   protected:
    frame_chip::Chip* chip = nullptr;

    void start(Flavour flavour, uint8_t device) {
        test_platform::install(flavour);
        test_platform::record_accesses(false);
        link_reset();
        image_reset();
        avr_reset();
        memory_reset();
        current_device = device;
        chip = &frame_chip::attach(device_is_paged(device));
    }

    static std::string shown() { return test_platform::output(ConsolePath::standard); }
};

// A word pattern with no 0xFF bytes, so every byte goes on the wire.
inline uint16_t test_word(uint16_t address) {
    return static_cast<uint16_t>(((address * 7u + 0x12) & 0x7F) << 8 | ((address * 13u) & 0x7F));
}

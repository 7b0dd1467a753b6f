// A fresh test platform, all layers reset, and a frame-level chip of the
// chosen catalogue entry behind the port, with access recording off.
#pragma once

#include <gtest/gtest.h>

#include "app/app.h"
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "tests/memory/frame_chip.h"
#include "tests/support/test_platform.h"

inline const DeviceInfo* const at90s2313 = device_by_name("AT90S2313");
inline const DeviceInfo* const atmega32 = device_by_name("ATmega32");

class MemoryTest : public ::testing::Test {
   protected:
    frame_chip::Chip* chip = nullptr;

    void start(Flavour flavour, const DeviceInfo* device) {
        test_platform::install(flavour);
        test_platform::record_accesses(false);
        pinsmith_reset();
        avr_state.current_device = device;
        chip = &frame_chip::attach(device_is_paged(*device));
    }

    static std::string shown() { return test_platform::output(ConsolePath::standard); }
};

// A word pattern with no 0xFF bytes, so every byte goes on the wire.
inline uint16_t test_word(uint16_t address) {
    return static_cast<uint16_t>(((address * 7u + 0x12) & 0x7F) << 8 | ((address * 13u) & 0x7F));
}

// Talking to the bench through the real link layer, as the program does: the
// fixture installs a fresh test platform and a bench described by a
// PINSMITH_BENCH value; the helpers clock whole frames with the link's own
// byte transfer and waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bench/bench.h"
#include "link/link.h"
#include "tests/support/bench_device.h"

namespace wire {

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

class BenchTest : public ::testing::Test {
   protected:
    void attach(const std::string& spec) {
        test_platform::install(Flavour::console);
        test_platform::record_accesses(false);
        link_reset();
        ASSERT_EQ(test_platform::attach_bench(spec), "");
    }
    // attach, power up and enter programming mode
    void enter(const std::string& spec) {
        attach(spec);
        wire::power_up();
        ASSERT_EQ(wire::enable(), 0x53);
    }
    void TearDown() override { bench_reset(); }
};

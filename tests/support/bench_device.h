// Puts the bench behind the test platform: the chip (or plug) that a
// PINSMITH_BENCH value describes stands where the cable stands, on the
// platform's virtual clock. Inspect it afterwards with the bench_* functions.
//
//   test_platform::install(Flavour::console);
//   ASSERT_EQ(test_platform::attach_bench("ATmega32,min-factor=3"), "");
//   ... run the program ...
//   EXPECT_EQ(bench_flash()[0], 0x0C);
#pragma once

#include <string>

#include "bench/bench.h"
#include "tests/support/test_platform.h"

namespace test_platform {

// Resets and configures the bench from `spec` and attaches it; frames are
// recorded unless record_frames is false. Returns "" or the bench's message.
std::string attach_bench(const std::string& spec, bool record_frames = true);

}  // namespace test_platform

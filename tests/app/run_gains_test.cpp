// What the fast profile leaves out where it is safe, seen in the frames of a
// whole run: the reset and second Programming Enable after the erase on the
// chips whose erase ends without one, the read of each EEPROM byte before it
// is written where the erase is known to have cleared the EEPROM (no EESAVE,
// or EESAVE read unprogrammed before the erase), and the rounding up of the
// ATmega161's 3.4 ms EEPROM byte (it is polled).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"
#include "tests/support/case_name.h"

namespace {

struct GainCase {
    const char* name;
    const char* bench;
    int enables;              // Programming Enable frames in the run
    bool reads_before_write;  // each EEPROM byte read just before it is written
    uint64_t eeprom_byte_us;  // from one EEPROM write to the next, at most
};

const GainCase gain_cases[] = {
    {"ATmega32", "ATmega32", 1, false, 9000 + 400},
    {"ATmega16", "ATmega16", 1, false, 9000 + 400},
    {"ATmega16_eesave", "ATmega16,hfuse=0x91", 1, true, 9000 + 800},
    {"ATmega162", "ATmega162", 1, true, 9000 + 800},
    {"ATmega163", "ATmega163", 1, true, 4000 + 800},
    {"ATmega323", "ATmega323", 1, true, 4000 + 800},
    {"ATmega161", "ATmega161", 2, false, 3400 + 800},
    {"AT90S2313", "AT90S2313", 2, false, 4000 + 800},
    {"AT90S1200", "AT90S1200", 2, false, 4000 + 800},
};

class FastGains : public RunTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(FastGains, LeavesOutOnlyWhatTheChipDoesNotNeed) {
    const GainCase& c = GetParam();
    start(Flavour::console);
    test_platform::environment("PINSMITH_SPEED", "fast");
    ASSERT_EQ(test_platform::attach_bench(c.bench), "");
    std::vector<uint8_t> eeprom = pattern_bytes(40, 3);
    std::replace(eeprom.begin(), eeprom.end(), uint8_t{0xFF}, uint8_t{0x11});
    std::vector<std::string> arguments =
        prepare_programming({{0, pattern_bytes(200, 2)}}, true, {{0, eeprom}});
    if (c.reads_before_write) {
        // An EEPROM that may outlive the erase: erased, so every byte takes its value.
        const std::vector<uint8_t> erased(bench_eeprom_size(), 0xFF);
        bench_preload_eeprom(0, erased.data(), bench_eeprom_size());
    }
    ASSERT_EQ(run(arguments), 0) << test_platform::output();

    const BenchFrame* frames = bench_frames();
    int enables = 0;
    int writes = 0;
    int read_first = 0;
    uint64_t longest_byte_us = 0;
    uint64_t last_write_us = 0;
    for (size_t i = 0; i < bench_frame_count(); ++i) {
        const BenchFrame& f = frames[i];
        enables += f.in[0] == 0xAC && f.in[1] == 0x53 ? 1 : 0;
        if (f.in[0] != 0xC0) {
            continue;
        }
        ++writes;
        const BenchFrame& before = frames[i - 1];
        read_first += before.in[0] == 0xA0 && before.in[2] == f.in[2] ? 1 : 0;
        if (last_write_us != 0) {
            longest_byte_us = std::max(longest_byte_us, f.time_us - last_write_us);
        }
        last_write_us = f.time_us;
    }
    EXPECT_EQ(enables, c.enables);
    EXPECT_EQ(writes, 40);
    EXPECT_EQ(read_first, c.reads_before_write ? 40 : 0);
    EXPECT_LE(longest_byte_us, c.eeprom_byte_us);
    EXPECT_EQ(bench_counts().ignored, 0u);
}

INSTANTIATE_TEST_SUITE_P(Chips, FastGains, ::testing::ValuesIn(gain_cases), CaseName{});

}  // namespace

// Programming-mode entry against the bench's chip: the speed search meets a
// slow chip, an absent one, a foreign vendor code and a chip out of step, and
// the erase really erases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avr/on_bench.h"

namespace {

using on_bench::frames_matching;

// One mark is printed per failed attempt. The search tries the odd factors 1, 3, ... 99, so a
// connect that never succeeds prints fifty.
const std::string fifty_marks(50, '.');

// One search against one bench chip. The three expectations depend on each other: n failed
// attempts give n marks, success is then reported at factor 2n + 1, and the stored factor ends at
// 2n + 3. With five failures that is ".....OK (11)" and 13.
struct EntryCase {
    const char* name;
    const char* setup;
    Flavour flavour;
    uint8_t result;
    std::string marks_and_report;
    // Two above the factor that worked. 101 follows both a success at 99 and a search that ran
    // out, so only the result tells these apart.
    uint32_t factor_after;
};

const EntryCase entry_cases[] = {
    {"at_once", "ATmega32", Flavour::console, 1, "OK (1)", 3},
    {"at90s_at_once", "AT90S1200", Flavour::dos, 1, "OK (1)", 3},
    {"slow_chip", "ATmega32,min-factor=11", Flavour::console, 1, ".....OK (11)", 13},
    {"slow_at90s_dos", "AT90S2313,min-factor=11", Flavour::dos, 1, ".....OK (11)", 13},
    {"slowest", "ATmega16,min-factor=99", Flavour::console, 1, std::string(49, '.') + "OK (99)",
     101},
    {"too_slow", "ATmega16,min-factor=101", Flavour::console, 0, fifty_marks, 101},
    {"nothing_on_cable", "open", Flavour::console, 0, fifty_marks, 101},
    {"nothing_on_cable_dos", "open", Flavour::dos, 0, fifty_marks, 101},
    // Five extra SCK pulses bring a chip three bits off back into step; in the
    // DOS build the reset pulse after the first failure already does.
    {"out_of_step", "ATmega32,out-of-step=3", Flavour::console, 1, ".....OK (11)", 13},
    {"out_of_step_dos", "ATmega32,out-of-step=3", Flavour::dos, 1, ".OK (3)", 5},
};

class BenchEntry : public on_bench::Fixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(BenchEntry, SearchResultMarksAndFactor) {
    const EntryCase& item = GetParam();
    start(item.flavour);
    attach(item.setup);

    EXPECT_EQ(isp_connect(0x378, 1), item.result);
    EXPECT_EQ(test_platform::output(ConsolePath::standard), item.marks_and_report);
    // Marks and report bypass the window in the DOS flavour too.
    EXPECT_EQ(test_platform::output(ConsolePath::window), "");
    EXPECT_EQ(link_state.bit_delay_factor, item.factor_after);
    EXPECT_EQ(link_state.lpt_base, 0x378);
    if (item.result == 1) {
        EXPECT_EQ(bench_in_programming_mode(), 1);
    } else {
        // Released: group, reset, SCK and MOSI all low.
        EXPECT_EQ(on_bench::last_written(0x378), 0x00);
        EXPECT_EQ(bench_powered(), 0);
    }
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Chips, BenchEntry, ::testing::ValuesIn(entry_cases),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             return std::string(info.param.name);
                         });

using BenchEntryOnce = on_bench::Fixture;

TEST_F(BenchEntryOnce, EraseClearsFlashAndEepromButNotFuses) {
    attach("ATmega16,lfuse=0xE4");
    const uint8_t data[] = {0x0C, 0x94, 0x2A, 0x00};
    bench_preload_flash(0x100, data, sizeof data);
    bench_preload_eeprom(0x10, data, sizeof data);

    ASSERT_EQ(isp_connect(0x378, 1), 1);
    EXPECT_EQ(bench_flash()[0x100], 0xFF);
    // The second preloaded byte, 0x94 at 0x11, reads as erased again.
    EXPECT_EQ(bench_eeprom()[0x11], 0xFF);
    EXPECT_EQ(bench_fuse_low(), 0xE4);
    EXPECT_EQ(frames_matching(0xAC, 0x80), 1);
}

TEST_F(BenchEntryOnce, WithoutEraseFlagTheChipKeepsItsContents) {
    attach("AT90S8515");
    const uint8_t data[] = {0x12, 0x34};
    bench_preload_flash(0x20, data, sizeof data);

    ASSERT_EQ(isp_connect(0x378, 0), 1);
    EXPECT_EQ(test_platform::output(), "OK (1)");
    // 0x21 holds the second byte of the preload at 0x20.
    EXPECT_EQ(bench_flash()[0x21], 0x34);
    EXPECT_EQ(frames_matching(0xAC, 0x80), 0);
}

// The enable is echoed on each attempt and only the signature fails, after the erase has gone out.
// The chip is therefore erased once per factor, fifty times in all.
TEST_F(BenchEntryOnce, ForeignVendorCodeErasesAtEverySpeedWithoutClockPulses) {
    attach("ATmega16,sig=FF9403");
    EXPECT_EQ(isp_connect(0x378, 1), 0);
    EXPECT_EQ(test_platform::output(), fifty_marks);
    EXPECT_EQ(link_state.bit_delay_factor, 101u);
    EXPECT_EQ(frames_matching(0xAC, 0x80), 50);
    EXPECT_EQ(frames_matching(0x30, 0x00, 0x00), 50);
    // Every pulse belongs to a frame: enable, erase, enable, signature per attempt.
    EXPECT_EQ(bench_counts().frames, 200u);
    // 6400 pulses exactly: a single resynchronising pulse outside a frame would break the
    // equality.
    EXPECT_EQ(bench_counts().sck_pulses, 200u * 32);
}

TEST_F(BenchEntryOnce, SecondCallFindsTheCableOnTheOtherPortFromFactor1) {
    attach("ATmega32,port=0x3BC,min-factor=3");
    EXPECT_EQ(isp_connect(0x378, 1), 0);
    // The first call left the factor at 101. This one starts again at 1, fails once, and succeeds
    // at 3.
    EXPECT_EQ(isp_connect(0x3BC, 1), 1);
    EXPECT_EQ(test_platform::output(), fifty_marks + ".OK (3)");
    EXPECT_EQ(link_state.bit_delay_factor, 5u);
    EXPECT_EQ(link_state.lpt_base, 0x3BC);
    EXPECT_EQ(bench_in_programming_mode(), 1);
}

TEST_F(BenchEntryOnce, ProgrammingEnableEchoesOnlyAtASpeedTheChipFollows) {
    attach("ATmega32,min-factor=3");
    // Release and power-up take no port argument, so the base must be set before them.
    link_state.lpt_base = 0x378;
    isp_release();
    isp_power_up();
    link_state.bit_delay_factor = 1;
    EXPECT_EQ(avr_programming_enable(), 0);
    EXPECT_EQ(bench_counts().frames, 0u);
    // There is no reset between the two tries. The pulses at factor 1 were too short for the chip
    // to count, so it still stands at a byte boundary.
    link_state.bit_delay_factor = 3;
    EXPECT_EQ(avr_programming_enable(), 1);
    ASSERT_EQ(bench_frame_count(), 1u);
    const BenchFrame& frame = bench_frames()[0];
    EXPECT_EQ(std::vector<uint8_t>(frame.in, frame.in + 4),
              (std::vector<uint8_t>{0xAC, 0x53, 0x00, 0x00}));
    // The chip returns the second byte, 0x53, while the third is being sent; this echo is what the
    // enable's result rests on.
    EXPECT_EQ(frame.out[2], 0x53);
}

}  // namespace

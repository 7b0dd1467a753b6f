// Programming-mode entry in the fast speed profile, against the bench's chip:
// the search in single port accesses finds the shortest SCK phase the chip
// follows, stays at it, and shows the marks the factor search would show.
#include <gtest/gtest.h>

#include <string>

#include "tests/avr/on_bench.h"

namespace {

using on_bench::frames_matching;

struct FastEntryCase {
    const char* name;
    const char* setup;
    Flavour flavour;
    bool entered;
    std::string marks_and_report;  // what the factor search shows too
    uint32_t phase;                // SCK phase the transfer runs at, with its margin
};

const std::string fifty_marks(50, '.');

// The bench's chip follows phases of 2N + 2 accesses at min-factor N (4 by
// default). The transfer runs a quarter longer (at least one access), but
// never longer than the standard transfer's 2(f + 2) + 2 for the factor f shown.
const FastEntryCase fast_entry_cases[] = {
    {"at_once", "ATmega32", Flavour::console, true, "OK (1)", 5},
    {"at90s_at_once_dos", "AT90S1200", Flavour::dos, true, "OK (1)", 5},
    {"even_factor", "ATmega16,min-factor=2", Flavour::console, true, ".OK (3)", 8},
    {"quarter_margin", "ATmega16,min-factor=5", Flavour::console, true, "..OK (5)", 15},
    {"slow_chip", "ATmega32,min-factor=11", Flavour::console, true, ".....OK (11)", 28},
    {"slow_at90s_dos", "AT90S2313,min-factor=11", Flavour::dos, true, ".....OK (11)", 28},
    {"slowest", "ATmega16,min-factor=99", Flavour::console, true, std::string(49, '.') + "OK (99)",
     204},
    {"too_slow", "ATmega16,min-factor=101", Flavour::console, false, fifty_marks, 0},
    {"nothing_on_cable", "open", Flavour::console, false, fifty_marks, 0},
    {"nothing_on_cable_dos", "open", Flavour::dos, false, fifty_marks, 0},
};

class FastEntry : public on_bench::Fixture, public ::testing::WithParamInterface<FastEntryCase> {
   protected:
    std::string connect_in(const SpeedProfile& speed, const FastEntryCase& item, bool* entered) {
        start(item.flavour);
        attach(item.setup);
        link_state.speed = &speed;
        *entered = isp_connect(0x378, true);
        return test_platform::output(ConsolePath::standard);
    }
};

TEST_P(FastEntry, FindsTheShortestPhaseAndShowsWhatTheFactorSearchShows) {
    const FastEntryCase& item = GetParam();
    bool standard_entered = false;
    const std::string standard_text = connect_in(standard_speed, item, &standard_entered);
    bench_reset();
    bool entered = false;
    const std::string text = connect_in(fast_speed, item, &entered);

    EXPECT_EQ(entered, item.entered);
    EXPECT_EQ(standard_entered, item.entered);
    EXPECT_EQ(text, item.marks_and_report);
    EXPECT_EQ(text, standard_text);
    if (item.entered) {
        EXPECT_EQ(link_state.sck_phase, item.phase)
            << "the transfer runs with its margin above the phase that answered";
        EXPECT_EQ(bench_in_programming_mode(), 1);
        EXPECT_EQ(avr_read_signature(0), 0x1E) << "the chip follows at that phase";
        EXPECT_EQ(frames_matching(0xAC, 0x80), 1) << "erased once, at the phase that answered";
        EXPECT_EQ(bench_counts().ignored, 0u) << "an instruction arrived while the chip was busy";
    } else {
        EXPECT_EQ(on_bench::last_written(0x378), 0x00);
        EXPECT_EQ(bench_powered(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, FastEntry, ::testing::ValuesIn(fast_entry_cases),
                         [](const ::testing::TestParamInfo<FastEntryCase>& info) {
                             return std::string(info.param.name);
                         });

using FastEntryOnce = on_bench::Fixture;

TEST_F(FastEntryOnce, EraseReallyErasesEveryFamilyWithinItsTime) {
    for (const char* chip : {"AT90S8515", "ATmega161", "ATmega163", "ATmega32"}) {
        start(Flavour::console);
        attach(chip);
        link_state.speed = &fast_speed;
        std::vector<uint8_t> zeros(bench_flash_size(), 0x00);
        bench_preload_flash(0, zeros.data(), bench_flash_size());
        bench_preload_eeprom(0, zeros.data(), bench_eeprom_size());
        uint64_t before = test_platform::clock_ms();
        ASSERT_TRUE(isp_connect(0x378, true)) << chip;
        EXPECT_EQ(bench_flash()[0], 0xFF) << chip;
        EXPECT_EQ(bench_flash()[bench_flash_size() - 1], 0xFF) << chip;
        EXPECT_EQ(bench_eeprom()[0], 0xFF) << chip;
        EXPECT_EQ(bench_busy(), 0) << chip;
        // Power-up 32 ms, settling 20, the longest erase 32, reset pulse 1, settling 20.
        EXPECT_EQ(test_platform::clock_ms() - before, 105u) << chip;
        bench_reset();
    }
}

TEST_F(FastEntryOnce, ChipOutOfStepIsBroughtBackByClockPulses) {
    attach("ATmega32,out-of-step=3");
    link_state.speed = &fast_speed;
    ASSERT_TRUE(isp_connect(0x378, true)) << test_platform::output();
    EXPECT_EQ(avr_read_signature(2), 0x02);
    EXPECT_EQ(bench_counts().ignored, 0u);
}

}  // namespace

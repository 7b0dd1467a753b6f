// Both speed profiles over a table of bench settings: chips whose clock
// drifts or jitters after the speed search, AT90S chips writing at the top of
// their range, chips out of step and on slow clocks. On every setting the
// standard profile programs, the fast run must print the same text (only the
// seconds may differ), leave the chip exactly as the standard run does, take
// no more bench time and never send an instruction to a busy chip. Past the
// margin (drift=40) the fast run fails, and what it leaves is shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"
#include "tests/support/case_name.h"
#include "tests/support/transcript.h"

namespace {

struct ProfileCase {
    const char* name;
    const char* bench;
    Flavour flavour;
    size_t flash_bytes;
    size_t eeprom_bytes;
};

const ProfileCase profile_cases[] = {
    // A clock that drifts by a fifth, or jitters by a microsecond, after the search.
    {"ATmega32_drift_20", "ATmega32,drift=20", Flavour::console, 3000, 200},
    {"ATmega32_jitter_1", "ATmega32,jitter=1", Flavour::console, 3000, 200},
    {"ATmega32_jitter_10_dos", "ATmega32,jitter=10", Flavour::dos, 3000, 200},
    {"ATmega32_jitter_1000", "ATmega32,jitter=1000", Flavour::console, 600, 40},
    {"ATmega16_drift_20_dos", "ATmega16,drift=20", Flavour::dos, 3000, 200},
    {"ATmega16_jitter_10", "ATmega16,jitter=10", Flavour::console, 3000, 200},
    {"ATmega16_jitter_500", "ATmega16,jitter=500", Flavour::console, 1000, 100},
    {"AT90S2313_drift_20", "AT90S2313,drift=20", Flavour::console, 1000, 100},
    {"AT90S2313_jitter_10_dos", "AT90S2313,jitter=10", Flavour::dos, 1000, 100},
    {"ATmega32_drift_and_jitter_early", "ATmega32,drift=20,jitter=10,drift-after=0",
     Flavour::console, 1000, 100},
    // AT90S bytes at the top of their 4 to 9 ms.
    {"AT90S1200_slow_writes", "AT90S1200,writes=slow", Flavour::console, 1024, 64},
    {"AT90S2313_slow_writes_dos", "AT90S2313,writes=slow", Flavour::dos, 2048, 128},
    {"AT90S4414_slow_writes", "AT90S4414,writes=slow", Flavour::console, 1500, 256},
    {"AT90S8515_slow_writes", "AT90S8515,writes=slow", Flavour::console, 1500, 300},
    // Out of step: the same marks, the same "OK (n)".
    {"ATmega32_out_of_step_1", "ATmega32,out-of-step=1", Flavour::console, 500, 50},
    {"ATmega32_out_of_step_3", "ATmega32,out-of-step=3", Flavour::console, 500, 50},
    {"ATmega32_out_of_step_7_dos", "ATmega32,out-of-step=7", Flavour::dos, 500, 50},
    {"AT90S2313_slow_out_of_step_1", "AT90S2313,min-factor=6,out-of-step=1", Flavour::console, 500,
     50},
    {"ATmega16_slow_out_of_step_5_dos", "ATmega16,min-factor=9,out-of-step=5", Flavour::dos, 500,
     50},
    // Slow clocks, where two factor steps are less than the quarter margin.
    {"AT90S2313_min_factor_20", "AT90S2313,min-factor=20", Flavour::console, 600, 2},
    {"AT90S2313_min_factor_25", "AT90S2313,min-factor=25", Flavour::console, 600, 2},
    {"AT90S2313_min_factor_30", "AT90S2313,min-factor=30", Flavour::console, 600, 2},
    {"AT90S2313_min_factor_35", "AT90S2313,min-factor=35", Flavour::console, 600, 2},
    {"AT90S2313_min_factor_40", "AT90S2313,min-factor=40", Flavour::console, 600, 2},
    {"AT90S2313_min_factor_45", "AT90S2313,min-factor=45", Flavour::console, 600, 2},
    {"AT90S2313_min_factor_50_dos", "AT90S2313,min-factor=50", Flavour::dos, 600, 2},
    {"AT90S2313_min_factor_40_slow_writes", "AT90S2313,min-factor=40,writes=slow", Flavour::console,
     300, 30},
    {"ATmega161_min_factor_40", "ATmega161,min-factor=40", Flavour::console, 300, 30},
    {"ATmega32_min_factor_40", "ATmega32,min-factor=40", Flavour::console, 300, 30},
};

struct Outcome {
    int status = -1;
    std::string text;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> eeprom;
    uint8_t fuses[3] = {0, 0, 0};
    uint64_t bench_us = 0;
    uint64_t ignored = 0;
};

// Without 0xFF and 0x7F, so that every byte is written and polled.
std::vector<uint8_t> written_bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes = pattern_bytes(size, seed);
    std::replace(bytes.begin(), bytes.end(), uint8_t{0xFF}, uint8_t{0x3C});
    return bytes;
}

class BothProfiles : public RunTest {
   protected:
    Outcome run_in(const char* speed, const char* bench, Flavour flavour,
                   const std::vector<HexBlock>& flash, const std::vector<HexBlock>& eeprom) {
        start(flavour);
        test_platform::environment("PINSMITH_SPEED", speed);
        attach(bench);
        std::vector<std::string> arguments = prepare_programming(flash, true, eeprom);
        Outcome outcome;
        outcome.status = run(arguments);
        outcome.text = test_platform::output();
        outcome.flash = chip_flash();
        outcome.eeprom = chip_eeprom();
        outcome.fuses[0] = bench_fuse_low();
        outcome.fuses[1] = bench_fuse_high();
        outcome.fuses[2] = bench_lock();
        outcome.bench_us = bench_time_us();
        outcome.ignored = bench_counts().ignored;
        bench_reset();
        return outcome;
    }
};

class ProfilesCompared : public BothProfiles, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfilesCompared, FastPrintsAndLeavesWhatStandardDoesInNoMoreTime) {
    const ProfileCase& c = GetParam();
    const std::vector<HexBlock> flash = {{0, written_bytes(c.flash_bytes, 7)}};
    const std::vector<HexBlock> eeprom = {{0, written_bytes(c.eeprom_bytes, 8)}};
    const Outcome standard = run_in("standard", c.bench, c.flavour, flash, eeprom);
    const Outcome fast = run_in("fast", c.bench, c.flavour, flash, eeprom);

    ASSERT_EQ(standard.status, 0) << standard.text;
    EXPECT_EQ(fast.status, 0) << fast.text;
    EXPECT_EQ(transcript::without_elapsed_seconds(fast.text),
              transcript::without_elapsed_seconds(standard.text));
    std::vector<uint8_t> expected_flash(standard.flash.size(), 0xFF);
    std::copy(flash[0].bytes.begin(), flash[0].bytes.end(), expected_flash.begin());
    EXPECT_TRUE(standard.flash == expected_flash) << "standard flash differs";
    EXPECT_TRUE(fast.flash == expected_flash) << "fast flash differs";
    std::vector<uint8_t> expected_eeprom(standard.eeprom.size(), 0xFF);
    std::copy(eeprom[0].bytes.begin(), eeprom[0].bytes.end(), expected_eeprom.begin());
    EXPECT_TRUE(fast.eeprom == expected_eeprom) << "fast EEPROM differs";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fast.fuses[i], standard.fuses[i]) << "fuse byte " << i << " (low, high, lock)";
    }
    EXPECT_EQ(fast.ignored, 0u) << "an instruction arrived while the chip was busy";
    EXPECT_LE(fast.bench_us, standard.bench_us) << "the fast run took longer";
}

INSTANTIATE_TEST_SUITE_P(BenchSettings, ProfilesCompared, ::testing::ValuesIn(profile_cases),
                         CaseName{});

// Past the margin: from frame 16 on the chip misses every pulse of the fast
// transfer. The run fails with the message of the step it was at; the chip is
// left erased, with the fuses the policy wrote before, and holds nothing but
// bytes of the image (0xFF elsewhere). The standard transfer, two factor steps
// slower, still programs it.
struct PastMarginCase {
    const char* name;
    const char* bench;
    Flavour flavour;
    const char* message;
    uint8_t fuses[3];  // low, high, lock
};

const PastMarginCase past_margin_cases[] = {
    {"ATmega32",
     "ATmega32,drift=40",
     Flavour::console,
     "\nAVR FLASH Error !!!",
     {0xFF, 0xCF, 0xFF}},
    {"ATmega16_dos",
     "ATmega16,drift=40",
     Flavour::dos,
     "\nAVR FLASH Error !!!",
     {0xEA, 0x99, 0xFF}},
    {"AT90S2313",
     "AT90S2313,drift=40",
     Flavour::console,
     " ERROR (ISP communication Time Out)\n",
     {0xFF, 0xFF, 0xFF}},
};

class PastTheMargin : public BothProfiles, public ::testing::WithParamInterface<PastMarginCase> {};

TEST_P(PastTheMargin, FastRunFailsAndLeavesTheChipErasedWithItsFuses) {
    const PastMarginCase& c = GetParam();
    const std::vector<HexBlock> flash = {{0, written_bytes(1000, 7)}};
    const std::vector<HexBlock> eeprom = {{0, written_bytes(100, 8)}};
    const Outcome standard = run_in("standard", c.bench, c.flavour, flash, eeprom);
    const Outcome fast = run_in("fast", c.bench, c.flavour, flash, eeprom);

    EXPECT_EQ(standard.status, 0) << standard.text;
    EXPECT_EQ(fast.status, 1);
    EXPECT_NE(fast.text.find(c.message), std::string::npos) << fast.text;
    EXPECT_EQ(fast.text.find("AVR ISP done."), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fast.fuses[i], c.fuses[i]) << "fuse byte " << i << " (low, high, lock)";
    }
    for (size_t i = 0; i < fast.flash.size(); ++i) {
        const uint8_t image = i < flash[0].bytes.size() ? flash[0].bytes[i] : 0xFF;
        ASSERT_TRUE(fast.flash[i] == 0xFF || fast.flash[i] == image) << "flash byte " << i;
    }
    EXPECT_TRUE(std::all_of(fast.eeprom.begin(), fast.eeprom.end(),
                            [](uint8_t byte) { return byte == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P(Drift40, PastTheMargin, ::testing::ValuesIn(past_margin_cases),
                         CaseName{});

// A clock that slips only now and then past the margin: after a missed pulse
// the chip takes in frames out of step and acts on them. The run fails, and
// the chip holds EEPROM bytes although the run never came to its EEPROM.
TEST_F(BothProfiles, MisreadFramesPastTheMarginAreStillInstructions) {
    const std::vector<HexBlock> flash = {{0, written_bytes(1000, 7)}};
    const std::vector<HexBlock> eeprom = {{0, written_bytes(100, 8)}};
    const Outcome fast =
        run_in("fast", "ATmega32,drift=20,jitter=100", Flavour::console, flash, eeprom);

    EXPECT_EQ(fast.status, 1);
    EXPECT_NE(fast.text.find("\nAVR FLASH Error !!!"), std::string::npos) << fast.text;
    EXPECT_EQ(fast.text.find("AVR EEPROM write"), std::string::npos);
    EXPECT_FALSE(std::all_of(fast.eeprom.begin(), fast.eeprom.end(), [](uint8_t byte) {
        return byte == 0xFF;
    })) << "no misread frame reached the EEPROM";
}

}  // namespace

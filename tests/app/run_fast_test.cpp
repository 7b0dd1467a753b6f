// Whole programming runs in the fast speed profile (PINSMITH_SPEED=fast) on
// every catalogue chip: each image is run in both profiles on the same bench
// chip, and the fast run must leave the chip byte for byte as the standard
// one does, print the same text (only the seconds may differ), take less
// bench time, and never send the chip an instruction while it is busy.
// PINSMITH_SPEED values that name no profile stop the run before any port
// access.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/run_fixture.h"
#include "tests/support/transcript.h"
#include "tests/support/bench_device.h"

namespace {

struct FastCase {
    const char* name;
    // A bench configuration, not just a chip name: options may follow a comma, as in
    // ATmega32,min-factor=5.
    const char* bench;
    Flavour flavour;
    std::vector<HexBlock> flash;
    bool with_eeprom;
    std::vector<HexBlock> eeprom;
};

std::vector<uint8_t> bytes(size_t size, uint8_t seed) {
    return pattern_bytes(size, seed);
}

// Mostly 0xFF: one byte in sixteen set.
std::vector<uint8_t> sparse(size_t size, uint8_t seed) {
    std::vector<uint8_t> out = pattern_bytes(size, seed);
    for (size_t i = 0; i < size; ++i) {
        // Clearing bits 7 and 0 keeps a set byte from being 0xFF by chance: 0xFF & 0x7E is 0x7E.
        // The set bytes stand at 5, 21, 37 and so on, so 2048 bytes hold 128 of them.
        out[i] = i % 16 == 5 ? static_cast<uint8_t>(out[i] & 0x7E) : 0xFF;
    }
    return out;
}

// An image has to fit its chip, since the test copies it into a buffer of the chip's size. The
// ATmega32 block at 0x7F00 just does: its 256 bytes end at 0x7FFF, the last flash byte.
const FastCase fast_cases[] = {
    {"AT90S1200_full",
     "AT90S1200",
     Flavour::console,
     {{0, bytes(1024, 1)}},
     true,
     {{0, bytes(64, 2)}}},
    {"AT90S2313_sparse_dos",
     "AT90S2313",
     Flavour::dos,
     {{0, sparse(2048, 3)}},
     true,
     {{0, sparse(128, 4)}}},
    {"AT90S4414_gapped",
     "AT90S4414",
     Flavour::console,
     {{0, bytes(40, 5)}, {0x0300, bytes(33, 6)}},
     true,
     {{0x10, bytes(20, 7)}, {0xC0, bytes(64, 8)}}},
    {"AT90S8515_no_eeprom_dos", "AT90S8515", Flavour::dos, {{0, bytes(8192, 9)}}, false, {}},
    {"ATmega161_odd",
     "ATmega161",
     Flavour::console,
     {{0, bytes(4097, 10)}},
     true,
     {{0, bytes(512, 11)}}},
    {"ATmega162_gapped_dos",
     "ATmega162",
     Flavour::dos,
     {{0, bytes(128, 12)}, {0x2000, bytes(17, 13)}},
     true,
     {{0x100, bytes(99, 14)}}},
    {"ATmega163_sparse", "ATmega163", Flavour::console, {{0, sparse(16384, 15)}}, false, {}},
    {"ATmega16_full_dos",
     "ATmega16",
     Flavour::dos,
     {{0, bytes(16384, 16)}},
     true,
     {{0, bytes(512, 17)}}},
    {"ATmega323_tiny",
     "ATmega323",
     Flavour::console,
     {{0, bytes(3, 18)}},
     true,
     {{0, sparse(1024, 19)}}},
    {"ATmega32_full",
     "ATmega32",
     Flavour::console,
     {{0, bytes(32768, 20)}},
     true,
     {{0, bytes(1024, 21)}}},
    {"ATmega32_top_page_dos", "ATmega32", Flavour::dos, {{0x7F00, bytes(256, 22)}}, false, {}},
    // Chips on slower clocks: the search finds their phase and stays there.
    {"ATmega32_slow_clock",
     "ATmega32,min-factor=5",
     Flavour::console,
     {{0, bytes(2000, 23)}},
     true,
     {{0, bytes(300, 24)}}},
    {"AT90S2313_slow_clock_dos",
     "AT90S2313,min-factor=12",
     Flavour::dos,
     {{0, bytes(700, 25)}},
     true,
     {{0, bytes(50, 26)}}},
};

void PrintTo(const FastCase& c, std::ostream* out) {
    *out << c.name;
}

// A copy of what one run leaves behind. It is filled before bench_reset, so that the first run can
// still be compared once the second has used the bench.
struct Outcome {
    int status;
    std::string text;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> eeprom;
    uint64_t bench_us;
    uint64_t ignored;
};

class FastRunTest : public RunTest, public ::testing::WithParamInterface<FastCase> {
   protected:
    // Both runs of a case come through here with the same images, chip and flavour, so that the
    // speed value is the one setting that differs.
    Outcome run_in(const char* speed) {
        const FastCase& c = GetParam();
        start(c.flavour);
        // The standard run passes null, which leaves the profile to the default. That is not the
        // same as an empty string, which RefusedSpeed expects to stop the run.
        test_platform::environment("PINSMITH_SPEED", speed);
        attach(c.bench);
        // What the chip held before must be gone after the erase.
        std::vector<std::string> arguments = prepare_programming(c.flash, c.with_eeprom, c.eeprom);
        Outcome outcome;
        outcome.status = run(arguments);
        outcome.text = test_platform::output();
        outcome.flash = chip_flash();
        outcome.eeprom = chip_eeprom();
        outcome.bench_us = bench_time_us();
        outcome.ignored = bench_counts().ignored;
        bench_reset();
        return outcome;
    }
};

TEST_P(FastRunTest, ProgramsTheChipAsTheStandardRunDoesInLessTime) {
    const FastCase& c = GetParam();
    const Outcome standard = run_in(nullptr);
    const Outcome fast = run_in("fast");

    ASSERT_EQ(standard.status, 0) << standard.text;
    EXPECT_EQ(fast.status, 0);
    EXPECT_EQ(transcript::without_elapsed_seconds(fast.text), transcript::without_elapsed_seconds(standard.text));
    // The expected contents come from the images, and the standard run gives just the size.
    // Comparing the two chips alone would pass if both profiles made the same mistake.
    std::vector<uint8_t> expected_flash(standard.flash.size(), 0xFF);
    std::vector<uint8_t> flash = flat_image(c.flash);
    std::copy(flash.begin(), flash.end(), expected_flash.begin());
    EXPECT_TRUE(fast.flash == expected_flash) << "flash differs";
    // A case without an EEPROM image expects 0xFF throughout: the erase has to clear the EEPROM
    // even though the run does not program it.
    std::vector<uint8_t> expected_eeprom(standard.eeprom.size(), 0xFF);
    std::vector<uint8_t> eeprom = flat_image(c.eeprom);
    std::copy(eeprom.begin(), eeprom.end(), expected_eeprom.begin());
    EXPECT_TRUE(fast.eeprom == expected_eeprom) << "EEPROM differs";
    EXPECT_EQ(fast.ignored, 0u) << "an instruction arrived while the chip was busy";
    EXPECT_LT(fast.bench_us, standard.bench_us);
}

INSTANTIATE_TEST_SUITE_P(Chips, FastRunTest, ::testing::ValuesIn(fast_cases),
                         [](const ::testing::TestParamInfo<FastCase>& info) {
                             return std::string(info.param.name);
                         });

// Counts the logged frames whose first byte to the chip is byte1. The caller reads the count
// before bench_reset.
int frames_with(uint8_t byte1) {
    int count = 0;
    for (size_t i = 0; i < bench_frame_count(); ++i) {
        count += bench_frames()[i].in[0] == byte1 ? 1 : 0;
    }
    return count;
}

// EESAVE programmed: the EEPROM keeps what it held through the run's erase.
TEST_F(RunTest, EepromKeptThroughTheEraseGetsOnlyTheBytesItLacks) {
    std::vector<uint8_t> eeprom = bytes(300, 31);
    // An 0xFF in the image would match an erased cell, and the fast profile could leave it
    // unwritten. With none left, each of the 120 bytes the chip lacks costs one write and the
    // count is exact.
    std::replace(eeprom.begin(), eeprom.end(), uint8_t{0xFF}, uint8_t{0x5A});  // all written
    std::vector<uint8_t> chip_had(eeprom.begin(), eeprom.begin() + 180);
    int writes[2] = {0, 0};
    const char* speeds[2] = {"standard", "fast"};
    for (int run_index = 0; run_index < 2; ++run_index) {
        start(Flavour::console);
        test_platform::environment("PINSMITH_SPEED", speeds[run_index]);
        // 0x91 has bit 3 clear, which in the ATmega16 high fuse means EESAVE programmed, since AVR
        // fuses count 0 as programmed. Without it the erase would wipe the preloaded bytes and the
        // fast run would have 300 to write.
        ASSERT_EQ(test_platform::attach_bench("ATmega16,hfuse=0x91"), "");
        bench_preload_eeprom(0, chip_had.data(), static_cast<uint32_t>(chip_had.size()));
        write_hex("flash.hex", {{0, bytes(500, 30)}});
        write_hex("eeprom.hex", {{0, eeprom}});
        EXPECT_EQ(run({"LPT1", "flash.hex", "eeprom.hex"}), 0) << speeds[run_index];
        std::vector<uint8_t> expected(bench_eeprom_size(), 0xFF);
        std::copy(eeprom.begin(), eeprom.end(), expected.begin());
        EXPECT_TRUE(chip_eeprom() == expected) << speeds[run_index];
        // 0xC0 is the first byte of the AVR serial instruction that writes one EEPROM byte.
        writes[run_index] = frames_with(0xC0);
        bench_reset();
    }
    EXPECT_EQ(writes[0], 300) << "the standard profile writes every byte";
    EXPECT_EQ(writes[1], 300 - 180) << "the fast profile only those the chip lacks";
}

// Runs that stop, or find the chip only at the second LPT1 address, say the
// same in both profiles and end the same way.
struct FastStopCase {
    const char* name;
    const char* bench;
    const char* port;
    Flavour flavour;
    // A row that leaves this out expects 1; chip_at_second_lpt1_address is the one run that
    // succeeds and gives 0.
    int status = 1;
};

// Every case gets the 1500-byte flash image and the 64-byte EEPROM image that run_in writes. That
// makes program_too_big stop, as an AT90S1200 has 1024 bytes of flash. The chip at 0x3BC is found
// because LPT1 covers that address after 0x378.
const FastStopCase fast_stop_cases[] = {
    {"no_chip_lpt1", "open", "LPT1", Flavour::console},
    {"no_chip_lpt2_dos", "open", "LPT2", Flavour::dos},
    {"chip_at_second_lpt1_address", "ATmega32,port=0x3BC", "LPT1", Flavour::console, 0},
    {"unknown_device", "ATmega32,sig=1E9503", "LPT1", Flavour::dos},
    {"non_atmel_device", "ATmega16,sig=3B9403", "LPT1", Flavour::console},
    {"program_too_big", "AT90S1200", "LPT1", Flavour::console},
    {"flash_verify_fails", "ATmega16,fault=flash-stuck", "LPT1", Flavour::dos},
    {"eeprom_verify_fails", "ATmega32,fault=eeprom-stuck", "LPT1", Flavour::console},
    {"polling_time_out", "AT90S2313,fault=flash-stuck", "LPT1", Flavour::console},
};

class FastStop : public RunTest, public ::testing::WithParamInterface<FastStopCase> {
   protected:
    // The text is taken before bench_reset and returned with the status. Unlike in FastRunTest,
    // the standard profile is asked for by name.
    std::pair<int, std::string> run_in(const char* speed) {
        const FastStopCase& c = GetParam();
        start(c.flavour);
        test_platform::environment("PINSMITH_SPEED", speed);
        attach(c.bench);
        write_hex("flash.hex", {{0, bytes(1500, 3)}});
        write_hex("eeprom.hex", {{0, bytes(64, 4)}});
        int status = run({c.port, "flash.hex", "eeprom.hex"});
        std::string text = test_platform::output();
        bench_reset();
        return {status, text};
    }
};

TEST_P(FastStop, SaysWhatTheStandardRunSays) {
    const auto standard = run_in("standard");
    const auto fast = run_in("fast");
    // The standard status is held against the table, so two runs that agree on a wrong status
    // still fail.
    EXPECT_EQ(standard.first, GetParam().status);
    EXPECT_EQ(fast.first, standard.first);
    EXPECT_EQ(transcript::without_elapsed_seconds(fast.second), transcript::without_elapsed_seconds(standard.second));
}

INSTANTIATE_TEST_SUITE_P(Runs, FastStop, ::testing::ValuesIn(fast_stop_cases),
                         [](const ::testing::TestParamInfo<FastStopCase>& info) {
                             return std::string(info.param.name);
                         });

struct SpeedValueCase {
    const char* name;
    const char* value;
    Flavour flavour;
};

// A value has to match a profile name exactly: capitals, a trailing blank or a number are refused.
// An empty value counts as set and is refused too, unlike an unset one.
const SpeedValueCase refused_values[] = {
    {"unknown_word", "turbo", Flavour::console},
    {"empty", "", Flavour::console},
    {"upper_case", "FAST", Flavour::dos},
    {"trailing_blank", "fast ", Flavour::console},
    {"number", "2", Flavour::dos},
};

class RefusedSpeed : public RunTest, public ::testing::WithParamInterface<SpeedValueCase> {};

TEST_P(RefusedSpeed, NamesTheValueAndStopsBeforeAnyPortAccess) {
    const SpeedValueCase& c = GetParam();
    start(c.flavour);
    test_platform::environment("PINSMITH_SPEED", c.value);
    // A known chip and a flash file that fits it are in place, so the speed value is the one
    // reason left for status 1.
    attach("ATmega32");
    write_hex("flash.hex", {{0, bytes(100, 1)}});

    EXPECT_EQ(run({"LPT1", "flash.hex"}), 1);

    const std::string text = test_platform::output();
    // The value stands between the quotes unchanged, which makes the trailing blank of the refused
    // "fast " visible.
    const std::string message = "\nPINSMITH_SPEED=\"" + std::string(c.value) +
                                "\" is not a speed profile: use standard or fast (unset: standard)";
    // Searching for the message joined to end_text shows that the ending follows at once, with
    // nothing printed between.
    EXPECT_NE(text.find(message + end_text), std::string::npos) << text;
    EXPECT_EQ(test_platform::port_access_count(), 0u);
    EXPECT_EQ(test_platform::port_open_calls(), 0);
    EXPECT_EQ(text.find("Programming"), std::string::npos);
    EXPECT_EQ(test_platform::keys_left(), 2u) << "only the last key is asked for";
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedSpeed, ::testing::ValuesIn(refused_values),
                         [](const ::testing::TestParamInfo<SpeedValueCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RunTest, SpeedIsReadOnceBeforeAnyPortAccessAndTheCableTestRunsInBoth) {
    for (const char* speed : {"standard", "fast"}) {
        start(Flavour::console);
        test_platform::environment("PINSMITH_SPEED", speed);
        attach("loopback");
        EXPECT_EQ(run({"LPT1", "TST"}), 0) << speed;
        // The platform notes how many accesses had been made when the variable was read; 0 means
        // the profile was known before the first one.
        EXPECT_EQ(test_platform::port_accesses_at_environment(), 0u) << speed;
        EXPECT_NE(test_platform::output().find("(0x0378) ...  OK"), std::string::npos) << speed;
        bench_reset();
    }
}

}  // namespace

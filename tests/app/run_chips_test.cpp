// Whole programming runs on every catalogue chip, in both builds: full-size,
// small, odd-sized and gapped images, with and without EEPROM. Afterwards the
// chip holds the images and is erased everywhere beyond them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"

namespace {

struct ChipCase {
    const char* chip;
    Flavour flavour;
    std::vector<HexBlock> flash;
    bool with_eeprom;
    std::vector<HexBlock> eeprom;
};

std::vector<uint8_t> bytes(size_t size, uint8_t seed) {
    return pattern_bytes(size, seed);
}

// Every chip once; the two flavours alternate, full sizes on a few chips only.
const ChipCase chip_cases[] = {
    {"AT90S1200", Flavour::console, {{0, bytes(1024, 1)}}, true, {{0, bytes(64, 2)}}},
    {"AT90S2313", Flavour::dos, {{0, bytes(777, 3)}}, true, {{0, bytes(1, 4)}}},
    {"AT90S4414",
     Flavour::console,
     {{0, bytes(40, 5)}, {0x0300, bytes(33, 6)}},
     true,
     {{0x10, bytes(20, 7)}, {0xC0, bytes(64, 8)}}},
    {"AT90S8515", Flavour::dos, {{0, bytes(8192, 9)}}, false, {}},
    {"ATmega161", Flavour::console, {{0, bytes(4097, 10)}}, true, {{0, bytes(512, 11)}}},
    {"ATmega162",
     Flavour::dos,
     {{0, bytes(128, 12)}, {0x2000, bytes(17, 13)}},
     true,
     {{0x100, bytes(99, 14)}}},
    {"ATmega163", Flavour::console, {{0, bytes(128, 15)}}, false, {}},
    {"ATmega16", Flavour::dos, {{0, bytes(16384, 16)}}, true, {{0, bytes(200, 17)}}},
    {"ATmega323", Flavour::console, {{0, bytes(3, 18)}}, true, {{0, bytes(1024, 19)}}},
    {"ATmega32", Flavour::dos, {{0, bytes(32768, 20)}}, true, {{0, bytes(1024, 21)}}},
    {"ATmega32", Flavour::console, {{0x7F00, bytes(256, 22)}}, false, {}},
    {"AT90S1200", Flavour::dos, {{0, bytes(5, 23)}}, true, {{0x3F, bytes(1, 24)}}},
};

void PrintTo(const ChipCase& c, std::ostream* out) {
    *out << c.chip << (c.flavour == Flavour::dos ? " dos" : " win32");
}

class ChipRunTest : public RunTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(ChipRunTest, ProgramsTheChipAndErasesTheRest) {
    const ChipCase& c = GetParam();
    start(c.flavour);
    attach(c.chip);
    // Whatever the chip held before must be gone after the run's erase.
    std::vector<std::string> arguments = prepare_programming(c.flash, c.with_eeprom, c.eeprom);

    EXPECT_EQ(run(arguments), 0);

    std::string text = test_platform::output();
    EXPECT_NE(text.find("\nAVR ISP done."), std::string::npos) << text.substr(0, 2000);
    std::vector<uint8_t> flash = flat_image(c.flash);
    std::vector<uint8_t> expected_flash(bench_flash_size(), 0xFF);
    std::copy(flash.begin(), flash.end(), expected_flash.begin());
    EXPECT_TRUE(chip_flash() == expected_flash) << "flash differs";
    std::vector<uint8_t> expected_eeprom(bench_eeprom_size(), 0xFF);
    if (c.with_eeprom) {
        std::vector<uint8_t> eeprom = flat_image(c.eeprom);
        std::copy(eeprom.begin(), eeprom.end(), expected_eeprom.begin());
        EXPECT_NE(text.find("\nAVR EEPROM verify ..."), std::string::npos);
    } else {
        EXPECT_EQ(text.find("\nAVR EEPROM"), std::string::npos);
    }
    EXPECT_TRUE(chip_eeprom() == expected_eeprom) << "EEPROM differs";
    // Released after success: no line left high, the chip out of programming.
    EXPECT_EQ(bench_port_read(0x378) & 0xFE, 0);
    EXPECT_EQ(bench_in_programming_mode(), 0);
}

std::string case_name(const ::testing::TestParamInfo<ChipCase>& info) {
    return std::string(info.param.chip) + (info.param.flavour == Flavour::dos ? "_dos" : "_win32") +
           "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipRunTest, ::testing::ValuesIn(chip_cases), case_name);

}  // namespace

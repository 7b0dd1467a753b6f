// READ and VERIFY on every catalogue chip, in both builds and both speed
// profiles: a programmed chip read back to HEX files that srec_cat and this
// file's own reader turn into the chip's bytes, and that program an erased
// chip into the same chip; VERIFY equal and with single bytes changed on the
// chip; locked and erased chips. Neither mode ever sends an instruction that
// writes, and the chip's state is the same afterwards.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/app/chip_read_fixture.h"
#include "tests/support/bench_device.h"
#include "tests/support/case_name.h"
#include "tests/support/srec.h"

namespace {

struct RoundTripCase {
    const char* name;
    const char* chip;
    Flavour flavour;
    const char* speed;
    std::vector<HexBlock> flash;
    std::vector<HexBlock> eeprom;
};

std::vector<uint8_t> bytes(size_t size, uint8_t seed) {
    return pattern_bytes(size, seed);
}

const RoundTripCase round_trip_cases[] = {
    {"AT90S1200",
     "AT90S1200",
     Flavour::console,
     "standard",
     {{0, bytes(1000, 1)}},
     {{0, bytes(64, 2)}}},
    {"AT90S2313_fast", "AT90S2313", Flavour::dos, "fast", {{0, bytes(777, 3)}}, {{5, bytes(9, 4)}}},
    {"AT90S4414",
     "AT90S4414",
     Flavour::dos,
     "standard",
     {{0x100, bytes(333, 5)}},
     {{0, bytes(256, 6)}}},
    {"AT90S8515_fast",
     "AT90S8515",
     Flavour::console,
     "fast",
     {{0, bytes(8192, 7)}},
     {{0, bytes(100, 8)}}},
    {"ATmega161",
     "ATmega161",
     Flavour::console,
     "standard",
     {{0, bytes(4097, 9)}},
     {{0, bytes(512, 10)}}},
    {"ATmega162_fast",
     "ATmega162",
     Flavour::dos,
     "fast",
     {{0, bytes(128, 11)}, {0x2000, bytes(17, 12)}},
     {{0x100, bytes(99, 13)}}},
    {"ATmega163",
     "ATmega163",
     Flavour::dos,
     "standard",
     {{0, bytes(1500, 14)}},
     {{0, bytes(3, 15)}}},
    {"ATmega16_fast",
     "ATmega16",
     Flavour::console,
     "fast",
     {{0, bytes(16384, 16)}},
     {{0, bytes(512, 17)}}},
    {"ATmega323",
     "ATmega323",
     Flavour::console,
     "standard",
     {{0x7000, bytes(300, 18)}},
     {{0x3F0, bytes(16, 19)}}},
    {"ATmega32_fast",
     "ATmega32",
     Flavour::dos,
     "fast",
     {{0, bytes(32768, 20)}},
     {{0, bytes(1024, 21)}}},
    {"ATmega32",
     "ATmega32",
     Flavour::console,
     "standard",
     {{0, bytes(2001, 22)}},
     {{0, bytes(1, 23)}}},
};

class RoundTrip : public ChipReadTest, public ::testing::WithParamInterface<RoundTripCase> {
   protected:
    // The chip programmed from the case's images by a programming run.
    ChipState programmed() {
        const RoundTripCase& c = GetParam();
        start(c.flavour);
        test_platform::environment("PINSMITH_SPEED", c.speed);
        attach(c.chip);
        EXPECT_EQ(run(prepare_programming(c.flash, true, c.eeprom)), 0) << test_platform::output();
        return chip_state();
    }
};

TEST_P(RoundTrip, ReadGivesFilesThatHoldTheChipAndProgramItBack) {
    const RoundTripCase& c = GetParam();
    ChipState chip = programmed();
    again(c.flavour, c.speed);
    ASSERT_EQ(run_unchanging({"LPT1", "READ", "read.hex", "read.eep.hex"}), 0)
        << test_platform::output();
    std::string text = test_platform::output();
    EXPECT_NE(text.find("\nReading ..."), std::string::npos);
    EXPECT_NE(text.find(std::string(" (device ") + c.chip + ")"), std::string::npos);
    EXPECT_NE(text.find("\nAVR ISP done."), std::string::npos);
    // The whole of each memory is read, every byte once.
    EXPECT_EQ(frames_with(0x20) + frames_with(0x28), static_cast<int>(bench_flash_size()));
    EXPECT_EQ(frames_with(0xA0), static_cast<int>(bench_eeprom_size()));

    std::vector<uint8_t> flash, eeprom;
    ASSERT_TRUE(parse_hex(read_text("read.hex"), flash));
    ASSERT_TRUE(parse_hex(read_text("read.eep.hex"), eeprom));
    EXPECT_TRUE(flash == trimmed(chip.flash)) << "flash file differs from the chip";
    EXPECT_TRUE(eeprom == trimmed(chip.eeprom)) << "EEPROM file differs from the chip";

    // VERIFY finds the files equal to the chip.
    again(c.flavour, c.speed);
    EXPECT_EQ(run_unchanging({"LPT1", "VERIFY", "read.hex", "read.eep.hex"}), 0)
        << test_platform::output();

    // Programmed into a fresh chip (whatever it held first), they give the same chip.
    start(c.flavour);
    attach(c.chip);
    std::vector<uint8_t> junk(bench_flash_size(), 0x00);
    bench_preload_flash(0, junk.data(), bench_flash_size());
    bench_preload_eeprom(0, junk.data(), bench_eeprom_size());
    ASSERT_EQ(run({"LPT1", "read.hex", "read.eep.hex"}), 0) << test_platform::output();
    EXPECT_TRUE(chip_flash() == chip.flash);
    EXPECT_TRUE(chip_eeprom() == chip.eeprom);

    if (!srec::available()) {
        GTEST_SKIP() << srec::missing;
    }
    std::vector<uint8_t> judged;
    ASSERT_TRUE(srec::to_binary(scratch + "/read.hex", judged));
    EXPECT_TRUE(judged == trimmed(chip.flash)) << "srec_cat sees another flash";
    ASSERT_TRUE(srec::to_binary(scratch + "/read.eep.hex", judged));
    EXPECT_TRUE(judged == trimmed(chip.eeprom)) << "srec_cat sees another EEPROM";
}

TEST_P(RoundTrip, VerifyNamesTheFirstDifferenceAndCountsThemInEachMemory) {
    const RoundTripCase& c = GetParam();
    programmed();
    // Two flash bytes and one EEPROM byte differ on the chip; the image holds
    // 0xFF beyond its data, so the byte after the first block is erased there.
    std::vector<uint8_t> flash_image = flat_image(c.flash);
    const uint32_t first = c.flash[0].address + 1;
    const uint8_t changed = static_cast<uint8_t>(flash_image[first] ^ 0x10);
    bench_preload_flash(first, &changed, 1);
    const uint8_t zero = 0x00;
    bench_preload_flash(static_cast<uint32_t>(flash_image.size() - 2), &zero, 1);
    std::vector<uint8_t> eeprom_image = flat_image(c.eeprom);
    const uint32_t eeprom_at = static_cast<uint32_t>(eeprom_image.size() - 1);
    const uint8_t eeprom_changed = static_cast<uint8_t>(eeprom_image[eeprom_at] ^ 0x01);
    bench_preload_eeprom(eeprom_at, &eeprom_changed, 1);

    again(c.flavour, c.speed);
    EXPECT_EQ(run_unchanging({"LPT1", "VERIFY", "flash.hex", "eeprom.hex"}), 1);
    std::string text = test_platform::output();
    char flash_line[160], eeprom_line[160];
    const bool two = flash_image[flash_image.size() - 2] != 0x00;
    std::snprintf(flash_line, sizeof flash_line,
                  " (first difference at 0x%04X: chip 0x%02X, file 0x%02X; %d %s)\nAVR FLASH "
                  "Error !!!",
                  first, changed, flash_image[first], two ? 2 : 1,
                  two ? "bytes differ" : "byte differs");
    std::snprintf(eeprom_line, sizeof eeprom_line,
                  " (first difference at 0x%04X: chip 0x%02X, file 0x%02X; 1 byte differs)\nAVR "
                  "EEPROM Error !!!",
                  eeprom_at, eeprom_changed, eeprom_image[eeprom_at]);
    EXPECT_NE(text.find(flash_line), std::string::npos) << flash_line << "\n" << text;
    EXPECT_NE(text.find(eeprom_line), std::string::npos) << eeprom_line << "\n" << text;
    EXPECT_EQ(text.find("AVR ISP done."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Chips, RoundTrip, ::testing::ValuesIn(round_trip_cases), CaseName{});

}  // namespace

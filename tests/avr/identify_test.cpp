// Identification against the bench's chips: every catalogue chip by its
// signature, the signatures that name none, the fuse policy with the values the
// chip gives back, and the size checks, in the order a programming run takes them.
#include <gtest/gtest.h>

#include <string>

#include "tests/avr/on_bench.h"

namespace {

using on_bench::frames_matching;
using on_bench::fuse_writes;

// The three steps as a run takes them: identify, apply the fuse policy, check sizes.
bool identify_then_check(uint16_t flash_bytes, uint16_t eeprom_bytes) {
    if (avr_identify() == nullptr) {
        return false;
    }
    avr_apply_fuse_policy();
    return avr_check_sizes(flash_bytes, eeprom_bytes);
}

struct ChipCase {
    const char* name;
    uint16_t flash_size;
    uint16_t eeprom_size;
    // What a chip with factory fuses reports after its name.
    const char* fuse_report;
    uint8_t low_after;
};

const ChipCase chip_cases[] = {
    {"AT90S1200", 1024, 64, "\nLFB = 0xFF", 0xFF},
    {"AT90S2313", 2048, 128, "\nLFB = 0xFF", 0xFF},
    {"AT90S4414", 4096, 256, "\nLFB = 0xFF", 0xFF},
    {"AT90S8515", 8192, 512, "\nLFB = 0xFF", 0xFF},
    {"ATmega161", 16384, 512, "\nLFB = 0xDA", 0xDA},
    {"ATmega162", 16384, 512, "\nLFB = 0x6A", 0x6A},
    {"ATmega163", 16384, 512, "\nLFB = 0xFA", 0xFA},
    {"ATmega16", 16384, 512, "\nLFB = 0xEA", 0xEA},
    {"ATmega323", 32768, 1024, "\nLFB = 0xFA", 0xFA},
    {"ATmega32", 32768, 1024, "\nHFB = 0xCF\nLFB = 0xFF", 0xFF},
};

class EveryChip : public on_bench::Fixture, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(EveryChip, IsNamedGetsItsFusePolicyAndTakesImagesThatFitExactly) {
    const ChipCase& item = GetParam();
    connect(item.name);

    const DeviceInfo* device = avr_identify();
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->name, item.name);
    EXPECT_EQ(avr_state.current_device, device);
    avr_apply_fuse_policy();
    EXPECT_TRUE(avr_check_sizes(item.flash_size, item.eeprom_size));
    EXPECT_EQ(test_platform::output(ConsolePath::standard),
              std::string(" (device ") + item.name + ")" + item.fuse_report);
    EXPECT_EQ(test_platform::output(ConsolePath::window), "");
    EXPECT_EQ(bench_fuse_low(), item.low_after);
    // Every signature byte is read once, on every chip, the AT90S ones too.
    for (uint8_t index = 0; index < 3; ++index) {
        EXPECT_EQ(frames_matching(0x30, 0x00, index), 1) << "signature byte " << int(index);
    }
}

TEST_P(EveryChip, RefusesAnImageOneByteTooBigFlashFirst) {
    const ChipCase& item = GetParam();
    connect(item.name);
    uint16_t flash_over = static_cast<uint16_t>(item.flash_size + 1);
    uint16_t eeprom_over = static_cast<uint16_t>(item.eeprom_size + 1);
    const std::string named = std::string(" (device ") + item.name + ")" + item.fuse_report;

    EXPECT_FALSE(identify_then_check(flash_over, item.eeprom_size));
    EXPECT_EQ(test_platform::output(),
              named + "\nProgram too big " + std::to_string(flash_over) + " Bytes!!!");
    EXPECT_STREQ(avr_state.current_device->name, item.name);  // set before the checks

    test_platform::clear_output();
    EXPECT_FALSE(identify_then_check(item.flash_size, eeprom_over));
    EXPECT_EQ(test_platform::output(),
              named + "\nEEPROM image too big " + std::to_string(eeprom_over) + " Bytes!!!");

    test_platform::clear_output();
    EXPECT_FALSE(identify_then_check(flash_over, eeprom_over));
    EXPECT_EQ(test_platform::output(),
              named + "\nProgram too big " + std::to_string(flash_over) + " Bytes!!!");
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryChip, ::testing::ValuesIn(chip_cases),
                         [](const ::testing::TestParamInfo<ChipCase>& info) {
                             return std::string(info.param.name);
                         });

struct FuseCase {
    const char* name;
    const char* setup;
    const char* fuse_report;
    int low_writes;
    int high_writes;
    uint8_t low_after;
    uint8_t high_after;
};

const FuseCase fuse_cases[] = {
    {"mega32_factory", "ATmega32", "\nHFB = 0xCF\nLFB = 0xFF", 1, 1, 0xFF, 0xCF},
    // Written on every run, even when the chip already holds the values.
    {"mega32_already_set", "ATmega32,lfuse=0xFF,hfuse=0xCF", "\nHFB = 0xCF\nLFB = 0xFF", 1, 1, 0xFF,
     0xCF},
    {"mega16_rc_clock", "ATmega16,lfuse=0xE1", "\nLFB = 0xEA", 1, 0, 0xEA, 0x99},
    {"mega16_already_crystal", "ATmega16,lfuse=0x2A", "\nLFB = 0x2A", 0, 0, 0x2A, 0x99},
    // The high nibble is kept, and the report has no leading zero.
    {"mega163_low_nibble_only", "ATmega163,lfuse=0x01", "\nLFB = 0xA", 1, 0, 0x0A, 0xFF},
    {"mega162_factory", "ATmega162", "\nLFB = 0x6A", 1, 0, 0x6A, 0x99},
    {"at90s_untouched", "AT90S2313", "\nLFB = 0xFF", 0, 0, 0xFF, 0xFF},
    // Writes that do not take show in the value read back; identification goes on.
    {"mega16_locked", "ATmega16,lfuse=0xE1,fault=fuse-locked", "\nLFB = 0xE1", 1, 0, 0xE1, 0x99},
    {"mega32_locked", "ATmega32,fault=fuse-locked", "\nHFB = 0x99\nLFB = 0xE1", 1, 1, 0xE1, 0x99},
};

using Identify = on_bench::Fixture;

class FusePolicyRuns : public on_bench::Fixture, public ::testing::WithParamInterface<FuseCase> {};

TEST_P(FusePolicyRuns, WritesWhatThePolicySaysAndReportsWhatTheChipHolds) {
    const FuseCase& item = GetParam();
    connect(item.setup);
    const std::string name = bench_chip_name();

    EXPECT_TRUE(identify_then_check(0, 0));
    EXPECT_EQ(test_platform::output(), " (device " + name + ")" + item.fuse_report);
    EXPECT_EQ(fuse_writes(0), item.low_writes);
    EXPECT_EQ(fuse_writes(1), item.high_writes);
    EXPECT_EQ(bench_fuse_low(), item.low_after);
    EXPECT_EQ(bench_fuse_high(), item.high_after);
}

INSTANTIATE_TEST_SUITE_P(Chips, FusePolicyRuns, ::testing::ValuesIn(fuse_cases),
                         [](const ::testing::TestParamInfo<FuseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Identify, NoFuseAccessOnAnAt90sChip) {
    connect("AT90S4414");
    EXPECT_TRUE(identify_then_check(0, 0));
    EXPECT_EQ(frames_matching(0x50) + frames_matching(0x58) + frames_matching(0xAC), 0);
}

struct SignatureCase {
    const char* name;
    const char* signature;
    const char* message;
    int signature_reads;
};

const SignatureCase signature_cases[] = {
    {"non_atmel", "FF9502", " (NON Atmel device !!!)", 3},
    {"mega_family_unknown_third", "1E9405", " (unknow device !!!)", 3},
    {"mega32_family_unknown_third", "1E9503", " (unknow device !!!)", 3},
    {"unknown_family", "1E9601", " (unknow device !!!)", 3},
    {"below_family", "1E8F01", " (unknow device !!!)", 3},
    // Parts that share the second byte with an AT90S chip: taken for it, they
    // would be erased and programmed as the wrong chip.
    {"atmega8_not_at90s8515", "1E9307", " (unknow device !!!)", 3},
    {"attiny2313_not_at90s2313", "1E910A", " (unknow device !!!)", 3},
    {"atmega48_not_at90s4414", "1E9205", " (unknow device !!!)", 3},
    {"attiny12_not_at90s1200", "1E9005", " (unknow device !!!)", 3},
};

class UnknownSignature : public on_bench::Fixture,
                         public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(UnknownSignature, IsRefusedWithCurrentDeviceAndFusesUntouched) {
    const SignatureCase& item = GetParam();
    attach(std::string("ATmega32,lfuse=0xE1,sig=") + item.signature);
    // Enter by hand: the speed search itself refuses a foreign vendor code.
    isp_release();
    isp_power_up();
    ASSERT_TRUE(avr_programming_enable());
    bench_clear_frames();
    const DeviceInfo* earlier = &device_catalogue[3];  // whatever an earlier run left
    avr_state.current_device = earlier;

    EXPECT_EQ(avr_identify(), nullptr);
    EXPECT_EQ(test_platform::output(), item.message);
    EXPECT_EQ(avr_state.current_device, earlier);
    EXPECT_EQ(frames_matching(0x30), item.signature_reads);
    EXPECT_EQ(static_cast<int>(bench_frame_count()), item.signature_reads);
    EXPECT_EQ(bench_fuse_low(), 0xE1);
}

INSTANTIATE_TEST_SUITE_P(Signatures, UnknownSignature, ::testing::ValuesIn(signature_cases),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Identify, At90sSecondByteWithAForeignThirdIsNoChipOfTheCatalogue) {
    connect("AT90S2313,sig=1E9077");
    EXPECT_FALSE(identify_then_check(1024, 64));
    EXPECT_EQ(test_platform::output(), " (unknow device !!!)");
    EXPECT_EQ(frames_matching(0x30, 0x00, 0x02), 1);
    EXPECT_EQ(frames_matching(0x50) + frames_matching(0x58) + frames_matching(0xAC), 0);
}

}  // namespace

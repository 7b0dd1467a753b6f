// Writes and data polling against the bench's chips: the AT90S byte write with
// its polling, its 0x7F wait and its 0xFF skip, the fatal time-out on a flash
// cell that never takes, and page and EEPROM writes that really land.
#include <gtest/gtest.h>

#include <string>

#include "tests/avr/on_bench.h"

namespace {

using on_bench::frames_matching;
using BenchWrites = on_bench::Fixture;

struct ByteWriteCase {
    const char* name;
    uint8_t data;
    uint8_t high;
    int write_frames;
    int poll_frames_at_least;
    int poll_frames_at_most;
};

const ByteWriteCase byte_write_cases[] = {
    // The 4 ms busy time at 1 ms per poll: a few polls read 0x7F first.
    {"polled_low", 0x12, 0, 1, 2, 10},
    {"polled_high", 0xC3, 1, 1, 2, 10},
    {"seven_f_waited", 0x7F, 0, 1, 0, 0},
    {"ff_skipped", 0xFF, 1, 0, 0, 0},
};

class ByteWrite : public on_bench::Fixture, public ::testing::WithParamInterface<ByteWriteCase> {};

TEST_P(ByteWrite, LandsInTheCellAndReturnsWhenTheChipIsDone) {
    const ByteWriteCase& item = GetParam();
    connect("AT90S2313");
    uint64_t before = test_platform::clock_ms();

    EXPECT_EQ(avr_write_flash_byte(0x0105, item.data, item.high != 0), FlashByteResult::written);
    EXPECT_EQ(bench_flash()[0x0105 * 2 + item.high], item.data);
    EXPECT_EQ(frames_matching(item.high != 0 ? 0x48 : 0x40, 0x01, 0x05), item.write_frames);
    int polls = frames_matching(item.high != 0 ? 0x28 : 0x20, 0x01, 0x05);
    EXPECT_GE(polls, item.poll_frames_at_least);
    EXPECT_LE(polls, item.poll_frames_at_most);
    EXPECT_EQ(bench_busy(), 0) << "returned while the chip was still writing";
    EXPECT_EQ(bench_counts().ignored, 0u);
    EXPECT_EQ(test_platform::output(), "");
    if (item.data == 0x7F) {
        EXPECT_EQ(test_platform::clock_ms() - before, 15u);
    }
    if (item.data == 0xFF) {
        EXPECT_EQ(test_platform::clock_ms() - before, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ByteWrite, ::testing::ValuesIn(byte_write_cases),
                         [](const ::testing::TestParamInfo<ByteWriteCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BenchWrites, StuckFlashTimesOutAfterExactly1000Reads) {
    connect("AT90S8515,fault=flash-stuck");
    EXPECT_EQ(avr_write_flash_byte(0x0040, 0x5A, false), FlashByteResult::timed_out);
    EXPECT_EQ(frames_matching(0x20, 0x00, 0x40), 1000);
    EXPECT_EQ(test_platform::output(), " ERROR (ISP communication Time Out)\n");
    // The last thing on the wire is the 1000th poll; the lines stay as they are.
    const BenchFrame& last = bench_frames()[bench_frame_count() - 1];
    EXPECT_EQ(last.in[0], 0x20);
    EXPECT_EQ(test_platform::accesses().back(), (test_platform::PortAccess{'w', 0x378, 0xF0}));
    EXPECT_EQ(bench_powered(), 1);
    EXPECT_EQ(bench_in_programming_mode(), 1);
}

TEST_F(BenchWrites, PageLoadAndWriteLandOnTheAddressedPage) {
    connect("ATmega32");
    // The page size comes from the identified chip.
    avr_state.current_device = device_by_name("ATmega32");
    // Page 7 (words 0x01C0..0x01FF): low byte before high byte, as the writer loads.
    for (uint16_t word = 0; word < 64; ++word) {
        avr_load_flash_page(static_cast<uint16_t>(0x01C0 + word), static_cast<uint8_t>(word), 0);
        avr_load_flash_page(static_cast<uint16_t>(0x01C0 + word), static_cast<uint8_t>(~word), 1);
    }
    avr_write_flash_page(0x01FF, static_cast<uint8_t>(~63));
    EXPECT_EQ(bench_busy(), 0);
    for (uint16_t word = 0; word < 64; word += 21) {
        SCOPED_TRACE(word);
        EXPECT_EQ(bench_flash()[(0x01C0 + word) * 2], word);
        EXPECT_EQ(bench_flash()[(0x01C0 + word) * 2 + 1], static_cast<uint8_t>(~word));
        EXPECT_EQ(avr_read_flash_byte(static_cast<uint16_t>(0x01C0 + word), 1),
                  static_cast<uint8_t>(~word));
    }
    EXPECT_EQ(bench_flash()[0x0180 * 2], 0xFF);  // the page below is untouched
    EXPECT_EQ(bench_counts().ignored, 0u);
}

TEST_F(BenchWrites, EepromWriteLandsAfterItsWaitAndFfIsNotSent) {
    connect("ATmega16");
    avr_write_eeprom_byte(0x01F3, 0x42);
    avr_write_eeprom_byte(0x01F4, 0xFF);
    EXPECT_EQ(avr_read_eeprom_byte(0x01F3), 0x42);
    EXPECT_EQ(bench_eeprom()[0x01F3], 0x42);
    EXPECT_EQ(frames_matching(0xC0), 1);
    EXPECT_EQ(bench_counts().ignored, 0u);
}

}  // namespace

// Data polling of the flash byte write on a scripted chip: it stops at the
// first read that matches, and after 1000 that do not it ends the process.
#include <gtest/gtest.h>

#include <vector>

#include "avr/avr.h"
#include "link/link.h"
#include "tests/avr/scripted_chip.h"
#include "tests/support/test_platform.h"

namespace {

using scripted::powered_levels;

class Polling : public scripted::ChipTest {};

// A chip that reads back the written byte only after `busy_reads` other values.
scripted::Reply busy_then(uint8_t data, int busy_reads, int* reads) {
    return [=](const std::vector<uint8_t>& sent) -> uint8_t {
        if (sent.size() != 3 || sent[0] != 0x20) {
            return scripted::echo_late(sent);
        }
        return (*reads)++ < busy_reads ? 0x7F : data;
    };
}

class PollingUntil : public Polling, public ::testing::WithParamInterface<int> {};

TEST_P(PollingUntil, StopsAtTheFirstMatchingRead) {
    int busy = GetParam();
    int reads = 0;
    chip.reply = busy_then(0x3C, busy, &reads);

    EXPECT_EQ(avr_write_flash_byte(0x0044, 0x3C, false), FlashByteResult::written);
    EXPECT_EQ(reads, busy + 1);
    EXPECT_EQ(chip.frames_with_code(0x20), busy + 1);
    EXPECT_EQ(test_platform::clock_ms(), static_cast<uint64_t>(busy + 1));
    EXPECT_EQ(test_platform::output(), "");
}

INSTANTIATE_TEST_SUITE_P(BusyReads, PollingUntil, ::testing::Values(0, 4, 999));

TEST_F(Polling, TimeOutIsReportedAfterExactly1000Reads) {
    int reads = 0;
    chip.reply = busy_then(0x3C, 100000, &reads);
    EXPECT_EQ(avr_write_flash_byte(0x0044, 0x3C, true), FlashByteResult::timed_out);
    EXPECT_EQ(chip.frames_with_code(0x28), 1000);
    EXPECT_EQ(test_platform::output(ConsolePath::standard),
              " ERROR (ISP communication Time Out)\n");
    EXPECT_EQ(test_platform::output(ConsolePath::window), "");
    // Nothing after the last poll: no further wait, frame or line change.
    EXPECT_EQ(chip.timeline().back(), "28 00 44 00");
    EXPECT_EQ(test_platform::clock_ms(), 1000u);
    EXPECT_EQ(chip.data(), powered_levels);
}

}  // namespace

// The rest sequences and power-up: exact read-modify-write sequences on the
// data register, with D0 and unnamed lines left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/link.h"
#include "tests/support/test_platform.h"

using test_platform::PortAccess;

namespace {

// Runs the idle, release and power-up sequences against a simulated port and compares the recorded
// accesses with an expected list, so a missing, extra or reordered access fails just as a wrong
// value does. The list comes from rmw(), which turns pairs of levels into reads and writes. SetUp
// installs the platform first and then resets the link state; a test sets its starting level or
// port base only after that. Power-up is also checked for its delays, by length and by their place
// between the writes.
class LinkSequences : public ::testing::Test {
   protected:
    void SetUp() override {
        test_platform::install(Flavour::console);
        link_reset();
    }
};

// Read-modify-write pairs on the data register at 0x378.
std::vector<PortAccess> rmw(std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
    // Each pair gives a read and then a write, so n pairs expect 2n accesses. The register returns
    // what was last written, so a pair's read value repeats the written value of the pair before.
    std::vector<PortAccess> expected;
    for (auto [read, written] : pairs) {
        expected.push_back({'r', 0x378, read});
        expected.push_back({'w', 0x378, written});
    }
    return expected;
}

TEST_F(LinkSequences, IdleLowersGroupResetSckAndKeepsMosiAndD0) {
    test_platform::data_register_start(0xFF);
    isp_idle();
    // The steps clear bits 4 to 7 (0xFF to 0x0F), then bit 1 (0x0D), then bit 2 (0x09). Bits 0 and
    // 3 remain set.
    EXPECT_EQ(test_platform::accesses(), rmw({{0xFF, 0x0F}, {0x0F, 0x0D}, {0x0D, 0x09}}));
}

TEST_F(LinkSequences, ReleaseAlsoLowersMosiAndCostsTheSameWhenAlreadyLow) {
    test_platform::data_register_start(0xFF);
    isp_release();
    // The second call starts from 0x01 and must still make all four read-write pairs, so the cost
    // does not depend on the levels found.
    isp_release();
    EXPECT_EQ(test_platform::accesses(), rmw({{0xFF, 0x0F},
                                              {0x0F, 0x0D},
                                              {0x0D, 0x09},
                                              {0x09, 0x01},
                                              {0x01, 0x01},
                                              {0x01, 0x01},
                                              {0x01, 0x01},
                                              {0x01, 0x01}}));
}

TEST_F(LinkSequences, SequencesActOnThePortThatLptBaseNames) {
    link_state.lpt_base = 0x278;
    isp_idle();
    // Three read-write pairs. The assertion also keeps the loop below from passing on an empty
    // log.
    ASSERT_EQ(test_platform::accesses().size(), 6u);
    for (const PortAccess& access : test_platform::accesses()) {
        EXPECT_EQ(access.port, 0x278);
    }
}

struct PowerUpCase {
    uint8_t start;
};

std::string hex_digits(uint8_t value) {
    // Two digits and the terminator: a uint8_t never needs more than two hex digits.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    return digits;
}

class PowerUp : public LinkSequences, public ::testing::WithParamInterface<PowerUpCase> {};

TEST_P(PowerUp, ReachesThePoweredLevelsWithOneResetPulseAndTheGroupLast) {
    const uint8_t start = GetParam().start;
    test_platform::data_register_start(start);
    isp_power_up();

    // For a start of 0x0B the levels run 0x0B, 0x09, 0x09, 0x01, then 0x03 and 0x01 for the pulse,
    // and finally 0xF1. Steps that change nothing still cost a read and a write.
    const uint8_t d0 = start & 0x01;
    const uint8_t after_group = start & 0x0F;
    const uint8_t after_reset = after_group & 0xFD;
    const uint8_t after_sck = after_reset & 0xFB;
    const uint8_t after_mosi = after_sck & 0xF7;
    EXPECT_EQ(test_platform::accesses(),
              rmw({{start, after_group},
                   {after_group, after_reset},
                   {after_reset, after_sck},
                   {after_sck, after_mosi},
                   {after_mosi, static_cast<uint8_t>(after_mosi | 0x02)},
                   {static_cast<uint8_t>(after_mosi | 0x02), after_mosi},
                   {after_mosi, static_cast<uint8_t>(after_mosi | 0xF0)}}));
    EXPECT_EQ(test_platform::data_register(0x378), 0xF0 | d0);
    // This list fixes the lengths and order of the waits but not which writes they separate; the
    // clock test below covers that.
    EXPECT_EQ(test_platform::delays(), (std::vector<uint32_t>{1, 1, 30}));
}

INSTANTIATE_TEST_SUITE_P(StartLevels, PowerUp,
                         ::testing::Values(PowerUpCase{0x00}, PowerUpCase{0xFF}, PowerUpCase{0x5A},
                                           PowerUpCase{0x0B}),
                         [](const ::testing::TestParamInfo<PowerUpCase>& info) {
                             return "data_" + hex_digits(info.param.start);
                         });

TEST_F(LinkSequences, PowerUpWaitsComeBetweenTheRightSteps) {
    // The 1 ms waits must fall before SCK goes low and inside the reset pulse,
    // the 30 ms before the group rises: watch the clock at every write.
    std::vector<uint64_t> clock_at_writes;
    test_platform::attach_device({
        [](uint16_t) -> uint8_t { return test_platform::data_register(0); },
        [&](uint16_t, uint8_t) { clock_at_writes.push_back(test_platform::clock_ms()); },
        nullptr,
    });
    isp_power_up();
    // Group and reset fall at 0; SCK and MOSI fall and reset rises at 1; reset falls again at 2;
    // the group rises 30 ms later at 32.
    EXPECT_EQ(clock_at_writes, (std::vector<uint64_t>{0, 0, 1, 1, 1, 2, 32}));
}

}  // namespace

// The fast speed profile's link: line changes written from a kept copy of the
// data register, and SCK phases of an exact number of port accesses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "tests/support/test_platform.h"

using test_platform::PortAccess;

namespace {

class FastLink : public ::testing::Test {
   protected:
    void SetUp() override {
        test_platform::install(Flavour::console);
        link_reset();
        link_state.speed = &fast_speed;
    }
};

TEST(SpeedProfiles, NamedByTheirValueAndStandardWhenUnset) {
    EXPECT_EQ(speed_profile_named(nullptr), &standard_speed);
    EXPECT_EQ(speed_profile_named("standard"), &standard_speed);
    EXPECT_EQ(speed_profile_named("fast"), &fast_speed);
    for (const char* other : {"", "Fast", "fast ", "turbo", "standard2"}) {
        EXPECT_EQ(speed_profile_named(other), nullptr) << '"' << other << '"';
    }
}

TEST_F(FastLink, ReadsThePortOnceThenWritesOnlyTheChangesKeepingD0) {
    test_platform::data_register_start(0xF1);  // D0 high, group high, the rest low
    isp_release();                             // group, reset, SCK, MOSI low
    isp_power_up();
    line_raise(line_mosi_raise);
    line_raise(line_mosi_raise);  // already high: nothing to write
    const std::vector<PortAccess> expected = {
        {'r', 0x378, 0xF1},  // the one read that learns the levels
        {'w', 0x378, 0x01},  // release: only the group was high
        {'w', 0x378, 0x03},  // power-up: reset pulse up
        {'w', 0x378, 0x01},  // and down
        {'w', 0x378, 0xF1},  // group up as the last step
        {'w', 0x378, 0xF9},  // MOSI up once
    };
    EXPECT_EQ(test_platform::accesses(), expected);
    EXPECT_EQ(test_platform::delays(), (std::vector<uint32_t>{1, 1, 30}));
}

TEST_F(FastLink, AnotherPortIsReadAfreshAndNeverGetsTheFirstPortsLevels) {
    test_platform::data_register_start(0x00);
    line_raise(line_group_raise);
    link_state.lpt_base = 0x278;
    line_raise(line_reset_raise);
    const std::vector<PortAccess> expected = {
        {'r', 0x378, 0x00},
        {'w', 0x378, 0xF0},
        {'r', 0x278, 0x00},
        {'w', 0x278, 0x02},
    };
    EXPECT_EQ(test_platform::accesses(), expected);
}

// SCK phase lengths in port accesses, measured from the recorded accesses:
// from each SCK edge's write to the next edge's write.
struct Phases {
    std::vector<int> high;
    std::vector<int> low;
    std::string mosi_at_rise;
};

Phases measure(uint8_t start) {
    Phases phases;
    uint8_t level = start;
    int since_edge = -1;
    for (const PortAccess& access : test_platform::accesses()) {
        if (since_edge >= 0) {
            ++since_edge;
        }
        if (access.kind != 'w' || access.port != 0x378) {
            continue;
        }
        bool was_high = (level & 0x04) != 0;
        bool now_high = (access.value & 0x04) != 0;
        if (was_high != now_high) {
            if (since_edge >= 0) {
                (now_high ? phases.low : phases.high).push_back(since_edge);
            }
            if (now_high) {
                phases.mosi_at_rise += (access.value & 0x08) != 0 ? '1' : '0';
            }
            since_edge = 0;
        }
        level = access.value;
    }
    return phases;
}

class FastPhase : public FastLink, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FastPhase, SendKeepsEveryPhaseAtItsLengthAndTheBitsInOrder) {
    const uint32_t phase = GetParam();
    link_state.sck_phase = phase;
    isp_release();
    test_platform::clear_accesses();
    isp_send_byte(0xA5);
    isp_send_byte(0x3C);
    Phases phases = measure(0x00);
    EXPECT_EQ(phases.mosi_at_rise, "1010010100111100");
    const int low = phase < 2 ? 2 : static_cast<int>(phase);
    ASSERT_EQ(phases.high.size(), 16u);
    for (int high : phases.high) {
        EXPECT_EQ(high, static_cast<int>(phase));
    }
    // The low phases inside a byte; the first of the second byte may be longer.
    for (size_t i = 0; i < phases.low.size(); ++i) {
        if (i == 7) {
            EXPECT_GE(phases.low[i], low);
        } else {
            EXPECT_EQ(phases.low[i], low) << "low phase " << i;
        }
    }
    EXPECT_EQ(test_platform::data_register(0x378) & 0x0C, 0) << "SCK and MOSI low after a byte";
    // Two accesses per phase step of every bit, and at most one more per byte.
    EXPECT_LE(test_platform::accesses().size(), 16u * (phase + low) + 2);
}

TEST_P(FastPhase, ReceiveReadsMisoLastBeforeEachRisingEdge) {
    const uint32_t phase = GetParam();
    link_state.sck_phase = phase;
    isp_release();
    test_platform::clear_accesses();
    // MISO shows the bits of 0xB4 one after another, moved at each falling edge.
    int falls = 0;
    bool sck = false;
    test_platform::attach_device(
        test_platform::Device{[&](uint16_t port) -> uint8_t {
                                  if (port != 0x379) {
                                      return test_platform::data_register(port);
                                  }
                                  return ((0xB4 >> (7 - (falls % 8))) & 1) != 0 ? 0x40 : 0x00;
                              },
                              [&](uint16_t, uint8_t written) {
                                  bool high = (written & 0x04) != 0;
                                  falls += sck && !high ? 1 : 0;
                                  sck = high;
                              },
                              nullptr});
    EXPECT_EQ(isp_receive_byte(), 0xB4);
    Phases phases = measure(0x00);
    EXPECT_EQ(phases.mosi_at_rise, "00000000") << "0x00 goes out while a byte comes in";
    for (int high : phases.high) {
        EXPECT_EQ(high, static_cast<int>(phase));
    }
    // The sample is the access just before every rising edge.
    const std::vector<PortAccess>& accesses = test_platform::accesses();
    int rises = 0;
    for (size_t i = 1; i < accesses.size(); ++i) {
        if (accesses[i].kind == 'w' && (accesses[i].value & 0x04) != 0) {
            ++rises;
            EXPECT_EQ(accesses[i - 1].kind, 'r');
            EXPECT_EQ(accesses[i - 1].port, 0x379);
        }
    }
    EXPECT_EQ(rises, 8);
}

INSTANTIATE_TEST_SUITE_P(Accesses, FastPhase, ::testing::Values(1u, 2u, 4u, 7u, 12u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "phase_" + std::to_string(info.param);
                         });

TEST_F(FastLink, LoopbackStillSeesMisoFollowMosiAtOnce) {
    test_platform::status_follows_mosi();
    EXPECT_TRUE(lpt_loopback(0x378));
    // One read to learn the levels, then one write and one status read per check.
    EXPECT_EQ(test_platform::accesses().size(), 1u + 8u * 2u);
}

}  // namespace

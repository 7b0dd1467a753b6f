// The chip's serial interface: start-up, programming mode, speed and step.
#include "tests/bench/bench_fixture.h"

namespace {

TEST_F(BenchTest, EntersProgrammingModeAtFactorOneAndEchoesInStep) {
    attach("ATmega32");
    wire::power_up();
    EXPECT_EQ(bench_powered(), 1);
    EXPECT_EQ(bench_in_programming_mode(), 0);
    EXPECT_EQ(wire::enable(), 0x53);
    EXPECT_EQ(bench_in_programming_mode(), 1);
    EXPECT_EQ(wire::read(0x30, 0x00, 0x01), 0x95);

    // The two frames are indexed next, so the test must stop here if they were not recorded.
    ASSERT_EQ(bench_frame_count(), 2u);
    const BenchFrame& enable = bench_frames()[0];
    const BenchFrame& signature = bench_frames()[1];
    EXPECT_EQ(std::vector<uint8_t>(enable.in, enable.in + 4),
              (std::vector<uint8_t>{0xAC, 0x53, 0x00, 0x00}));
    // The chip answers one byte late: 53 comes back while the third byte is sent. In the second
    // frame byte 1 is the last byte of the frame before, bytes 2 and 3 echo 30 and 00, and byte 4
    // is the signature byte.
    EXPECT_EQ(std::vector<uint8_t>(enable.out, enable.out + 4),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x53, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(signature.out, signature.out + 4),
              (std::vector<uint8_t>{0x00, 0x30, 0x00, 0x95}));
    BenchCounts counts = bench_counts();
    // Two frames of four bytes make 2 * 32 = 64 pulses.
    EXPECT_EQ(counts.sck_pulses, 64u);
    EXPECT_EQ(counts.sck_seen, 64u);
    EXPECT_EQ(counts.sck_too_short, 0u);
    EXPECT_EQ(counts.frames, 2u);
}

struct SpeedCase {
    const char* spec;
    uint32_t found;  // the factor at which the search gets the echo
};

// The search tries factors 1, 3, 5 and so on, so an even minimum is found at the next odd one: 4
// gives 5 and 12 gives 13. A minimum of 100 lies beyond its range and gives 0.
const SpeedCase speed_cases[] = {
    {"ATmega32", 1},
    {"ATmega32,min-factor=3", 3},
    {"ATmega32,min-factor=4", 5},
    {"ATmega32,min-factor=11", 11},
    {"AT90S1200,min-factor=12", 13},
    {"ATmega32,min-factor=100", 0},
};

class BenchSpeed : public BenchTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(BenchSpeed, SlowChipIsFoundAtItsMinFactorAndMissesFasterPulses) {
    const SpeedCase& c = GetParam();
    attach(c.spec);
    wire::power_up();
    EXPECT_EQ(wire::search(), c.found);
    // A chip found at factor 1 answers the first attempt, so there are no short pulses to expect.
    if (c.found > 1) {
        EXPECT_GT(bench_counts().sck_too_short, 0u);
    }
    // Pulses seen: the 32 of the attempt that worked, none before it.
    EXPECT_EQ(bench_counts().sck_seen, c.found != 0 ? 32u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Chips, BenchSpeed, ::testing::ValuesIn(speed_cases), SpecName{});

// Drives SCK by hand: each pulse high for `high` accesses after a low phase of
// `low` accesses (a read-modify-write is two of them).
void pulses(int count, int low, int high) {
    // The write of each read-modify-write is its second access, so a phase lasts its reads plus 2
    // us. A call ends on the falling write, and the low phase of the next call is measured from
    // there.
    for (int i = 0; i < count; ++i) {
        for (int n = 0; n < low; ++n) {
            (void)port_read(0x379);
        }
        line_raise(line_sck_raise);
        for (int n = 0; n < high; ++n) {
            (void)port_read(0x379);
        }
        line_lower(line_sck_lower);
    }
}

// The fields count reads, and each phase lasts 2 us more: 6 reads make the 8 us needed, 5 make
// only 7 us.
struct PhaseCase {
    int low;
    int high;
    uint64_t seen;
};

class BenchPulse : public BenchTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(BenchPulse, CountsOnlyWhenBothPhasesAreLongEnough) {
    // min-factor 3: each phase must last 8 us, measured from write to write.
    const PhaseCase& c = GetParam();
    attach("ATmega32,min-factor=3");
    wire::power_up();
    // The link's own pulses must suit the slow chip too; with shorter phases the enable would not
    // get its echo.
    link_state.bit_delay_factor = 3;
    ASSERT_EQ(wire::enable(), 0x53);
    pulses(1, 10, 10);  // a pulse that counts, so the next low phase starts at its fall
    uint64_t before = bench_counts().sck_seen;
    pulses(1, c.low, c.high);
    EXPECT_EQ(bench_counts().sck_seen - before, c.seen);
}

// The rows with 40 reads show that a long phase does not make up for a short one: 42 us low with 7
// us high is still not counted.
INSTANTIATE_TEST_SUITE_P(Phases, BenchPulse,
                         ::testing::Values(PhaseCase{6, 6, 1}, PhaseCase{5, 6, 0},
                                           PhaseCase{6, 5, 0}, PhaseCase{40, 5, 0},
                                           PhaseCase{5, 40, 0}),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) {
                             return "low_" + std::to_string(info.param.low) + "_high_" +
                                    std::to_string(info.param.high);
                         });

// Factor 3 gives phases of 8 us where min-factor 5 needs 12 us, so the whole first enable is
// missed. No reset comes between the two tries: if the chip had counted some of those pulses, the
// second enable would be out of step.
TEST_F(BenchTest, TooFastPulsesTellNothingOnMiso) {
    attach("ATmega32,min-factor=5");
    wire::power_up();
    link_state.bit_delay_factor = 3;
    EXPECT_EQ(wire::enable(), 0xFF);
    link_state.bit_delay_factor = 5;
    EXPECT_EQ(wire::enable(), 0x53) << "missed pulses must not move the chip's step";
}

class BenchOutOfStep : public BenchTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BenchOutOfStep, ChipComesIntoStepOneSckPulseAtATime) {
    uint32_t bits = GetParam();
    attach("ATmega16,out-of-step=" + std::to_string(bits));
    wire::power_up();
    // The chip needs enough extra pulses to fill up its byte, and the modulo covers the chip
    // already in step. Each failed attempt adds one pulse and raises the factor by 2, so 3 bits
    // off need 5 pulses and are found at 1 + 2 * 5 = 11.
    uint32_t pulses = (8 - bits) % 8;
    EXPECT_EQ(wire::search(), 1 + 2 * pulses);
    EXPECT_EQ(wire::read(0x30, 0x00, 0x02), 0x03);
}

// Range leaves out its end, so this runs 0 to 7 bits off.
INSTANTIATE_TEST_SUITE_P(BitsOff, BenchOutOfStep, ::testing::Range(0u, 8u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "bits_off_" + std::to_string(info.param);
                         });

// Unlike the search, which shifts the chip one pulse at a time, a single reset pulse clears the
// whole offset.
TEST_F(BenchTest, ResetPulsePutsAChipOutOfStepBackInStep) {
    attach("ATmega32,out-of-step=3");
    wire::power_up();
    EXPECT_NE(wire::enable(), 0x53);
    wire::reset_pulse();
    EXPECT_EQ(wire::enable(), 0x53);
}

// The steps are sent one by one so that the test sets the wait itself. At factor 1 a frame of 32
// pulses takes about a quarter of a millisecond, so the first ends near 19.3 ms and the second
// starts after 20 ms.
TEST_F(BenchTest, ChipListensOnly20MsAfterPowerUpWithResetLow) {
    attach("ATmega32");
    isp_release();
    isp_power_up();
    delay_ms(19);  // the enable below ends within the 20 ms start-up
    isp_send_byte(0xAC);
    isp_send_byte(0x53);
    EXPECT_NE(isp_receive_byte(), 0x53);
    // The fourth byte completes the frame, though its answer is not needed.
    isp_send_byte(0x00);
    EXPECT_EQ(bench_counts().sck_seen, 0u);
    delay_ms(1);
    isp_send_byte(0xAC);
    isp_send_byte(0x53);
    EXPECT_EQ(isp_receive_byte(), 0x53) << "pulses during start-up are not counted at all";
    isp_send_byte(0x00);
}

// The order of the line changes is the point: SCK goes high before the supply comes on and low
// only afterwards. The extra pulses of the search cannot repair this, so it returns 0.
TEST_F(BenchTest, SckHighWhenResetGoesLowKeepsTheChipDeafUntilAResetPulse) {
    attach("ATmega32");
    isp_release();
    line_raise(line_sck_raise);
    line_raise(line_group_raise);  // supply on with reset low but SCK high
    line_lower(line_sck_lower);
    EXPECT_EQ(wire::search(), 0u);
    wire::reset_pulse();
    EXPECT_EQ(wire::enable(), 0x53);
}

// A reset pulse ends only programming mode, and a new enable brings it back without a power-up.
// Switching off the supply ends both.
TEST_F(BenchTest, ResetPulseEndsProgrammingModeAndSupplyOffEndsEverything) {
    enter("ATmega32");
    wire::reset_pulse();
    EXPECT_EQ(bench_in_programming_mode(), 0);
    EXPECT_EQ(wire::read(0x30, 0x00, 0x00), 0xFF) << "no programming mode, no answer";
    EXPECT_EQ(wire::enable(), 0x53);
    isp_idle();
    EXPECT_EQ(bench_powered(), 0);
    EXPECT_EQ(bench_in_programming_mode(), 0);
    EXPECT_EQ(line_miso(), 0) << "an unpowered chip pulls MISO low";
}

struct ClockCase {
    const char* spec;
    bool answers;
};

// The ATmega32 rows show that neither a crystal fuse setting nor a missing crystal silences the
// chip alone; only the two together do.
const ClockCase clock_cases[] = {
    {"ATmega32,crystal=no", true},  // factory internal RC
    {"ATmega32,lfuse=0xFF,crystal=no", false},
    {"ATmega32,lfuse=0xFF", true},  // crystal fitted by default
    {"ATmega16,lfuse=0xEA,crystal=no", false},
    {"ATmega16,lfuse=0xE4,crystal=no", true},
    {"ATmega162,crystal=no", true},
    {"ATmega161,crystal=no", false},  // no internal oscillator at all
    {"AT90S2313,crystal=no", true},
};

class BenchClock : public BenchTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(BenchClock, ChipSetToACrystalDoesNotAnswerOnABoardWithout) {
    attach(GetParam().spec);
    wire::power_up();
    // A chip without a clock misses every attempt, so the search result 0 stands for no answer.
    EXPECT_EQ(wire::search() != 0, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(Boards, BenchClock, ::testing::ValuesIn(clock_cases), SpecName{});

// The new fuse reads back at once, but the chip keeps its old clock until the reset pulse. It then
// wants a crystal that this board lacks, so the enable fails.
TEST_F(BenchTest, NewLowFuseTakesEffectOnlyWhenTheChipLeavesProgrammingMode) {
    enter("ATmega32,crystal=no");
    wire::send(0xAC, 0xA0, 0x00, 0xFF);
    delay_ms(50);
    EXPECT_EQ(wire::read(0x50, 0x00, 0x00), 0xFF);
    EXPECT_EQ(wire::read(0x30, 0x00, 0x00), 0x1E) << "still running on the internal RC";
    wire::reset_pulse();
    EXPECT_NE(wire::enable(), 0x53);
}

}  // namespace

// A bench chip whose clock is not what the speed search found: from frame
// drift-after on, drift=P needs every phase P % longer and jitter=M needs one
// microsecond more in each phase of M pulses in 1000; writes=slow makes AT90S
// bytes take the 9 ms at the top of their range. The pulses are driven by
// hand, each phase two accesses more than its reads (from write to write).
#include "tests/bench/bench_fixture.h"

namespace {

void pulses(int count, int reads) {
    for (int i = 0; i < count; ++i) {
        for (int n = 0; n < reads; ++n) {
            (void)port_read(0x379);
        }
        line_raise(line_sck_raise);
        for (int n = 0; n < reads; ++n) {
            (void)port_read(0x379);
        }
        line_lower(line_sck_lower);
    }
}

uint64_t seen_of(int count, int reads) {
    const uint64_t before = bench_counts().sck_seen;
    pulses(count, reads);
    return bench_counts().sck_seen - before;
}

struct DriftCase {
    const char* name;
    const char* spec;
    int reads;         // phases of reads + 2 us
    uint64_t seen;     // of 400 pulses
    uint64_t seen_at;  // up to this many more or fewer (the jitter's spread)
};

const DriftCase drift_cases[] = {
    {"steady", "ATmega32,drift-after=0", 2, 400, 0},
    {"drift_20_at_4_us", "ATmega32,drift=20,drift-after=0", 2, 0, 0},  // 4.8 us needed
    {"drift_20_at_5_us", "ATmega32,drift=20,drift-after=0", 3, 400, 0},
    {"drift_25_at_5_us", "ATmega32,drift=25,drift-after=0", 3, 400, 0},  // 5.0 us needed
    {"drift_26_at_5_us", "ATmega32,drift=26,drift-after=0", 3, 0, 0},
    {"slow_drift_10_at_21_us", "ATmega16,min-factor=9,drift=10,drift-after=0", 19, 0, 0},
    {"slow_drift_10_at_22_us", "ATmega16,min-factor=9,drift=10,drift-after=0", 20, 400, 0},
    {"jitter_all_at_4_us", "ATmega32,jitter=1000,drift-after=0", 2, 0, 0},
    {"jitter_all_at_5_us", "ATmega32,jitter=1000,drift-after=0", 3, 400, 0},
    {"jitter_100_at_4_us", "ATmega32,jitter=100,drift-after=0", 2, 360, 20},
    {"jitter_500_at_4_us", "AT90S2313,jitter=500,drift-after=0", 2, 200, 40},
};

class BenchDrift : public BenchTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(BenchDrift, PhasesMustOutlastTheDriftedAndJitteredClock) {
    const DriftCase& c = GetParam();
    attach(c.spec);
    wire::power_up();
    delay_ms(50);   // listening
    pulses(1, 40);  // so the next low phase starts at a fall
    const uint64_t seen = seen_of(400, c.reads);
    EXPECT_GE(seen + c.seen_at, c.seen);
    EXPECT_LE(seen, c.seen + c.seen_at);
}

INSTANTIATE_TEST_SUITE_P(Clocks, BenchDrift, ::testing::ValuesIn(drift_cases), CaseName{});

TEST_F(BenchTest, DriftStartsAtItsFrameAndTheSearchBeforeItSeesTheChipAsItWas) {
    attach("ATmega32,drift=20,jitter=1000,drift-after=3");
    wire::power_up();
    delay_ms(50);  // listening
    EXPECT_EQ(seen_of(8, 2), 8u) << "no frame yet";
    ASSERT_EQ(wire::enable(), 0x53);                // frame 1
    EXPECT_EQ(wire::read(0x30, 0x00, 0x00), 0x1E);  // frame 2
    EXPECT_EQ(wire::read(0x30, 0x00, 0x01), 0x95);  // frame 3
    EXPECT_EQ(seen_of(8, 2), 0u) << "from frame 3 on, 4 us phases are too short";
    EXPECT_EQ(seen_of(8, 4), 8u) << "6 us outlasts 4.8 us and a microsecond of jitter";
}

TEST_F(BenchTest, JitterFallsOnTheSamePulsesInEveryRun) {
    uint64_t missed[2] = {0, 0};
    for (uint64_t& run : missed) {
        attach("AT90S8515,jitter=37,drift-after=0");
        wire::power_up();
        delay_ms(50);
        const uint64_t before = bench_counts().sck_too_short;
        pulses(2000, 2);
        run = bench_counts().sck_too_short - before;
        bench_reset();
    }
    EXPECT_EQ(missed[0], missed[1]);
    EXPECT_GT(missed[0], 37u);
    EXPECT_LT(missed[0], 111u);
}

struct SlowWriteCase {
    const char* spec;
    uint8_t frame[4];
    uint32_t busy_ms;  // the write is still busy 1 ms before, done at
};

const SlowWriteCase slow_write_cases[] = {
    {"AT90S2313", {0x40, 0x00, 0x03, 0x12}, 4},
    {"AT90S2313,writes=slow", {0x40, 0x00, 0x03, 0x12}, 9},
    {"AT90S1200,writes=slow", {0xC0, 0x00, 0x03, 0x12}, 9},
    {"AT90S8515,writes=slow", {0xC0, 0x00, 0x03, 0x12}, 9},
    {"AT90S4414,writes=normal", {0xC0, 0x00, 0x03, 0x12}, 4},
    // The other chips keep their own times.
    {"ATmega16,writes=slow", {0xC0, 0x00, 0x03, 0x12}, 9},
    {"ATmega161,writes=slow", {0xC0, 0x00, 0x03, 0x12}, 4},  // 3.4 ms
    {"ATmega32,writes=slow", {0x4C, 0x00, 0x00, 0x00}, 5},   // 4.5 ms
};

class BenchSlowWrites : public BenchTest, public ::testing::WithParamInterface<SlowWriteCase> {};

TEST_P(BenchSlowWrites, AT90SBytesTakeTheTopOfTheirRange) {
    const SlowWriteCase& c = GetParam();
    enter(c.spec);
    wire::send(c.frame[0], c.frame[1], c.frame[2], c.frame[3]);
    delay_ms(c.busy_ms - 1);
    EXPECT_EQ(bench_busy(), 1);
    delay_ms(1);
    EXPECT_EQ(bench_busy(), 0);
}

INSTANTIATE_TEST_SUITE_P(Chips, BenchSlowWrites, ::testing::ValuesIn(slow_write_cases), SpecName{});

}  // namespace

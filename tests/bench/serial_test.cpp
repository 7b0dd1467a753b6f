// The chip's serial interface: entry into programming mode, speed, step.
#include "tests/bench/wire.h"

TEST_F(BenchTest, EchoesProgrammingEnableAtFactorOne) {
    attach("ATmega32");
    wire::power_up();
    EXPECT_EQ(wire::enable(), 0x53);
    EXPECT_EQ(bench_in_programming_mode(), 1);
    EXPECT_EQ(wire::read(0x30, 0x00, 0x01), 0x95);
}

// What the lock bits do to a chip's reads: with LB1 and LB2 both programmed a
// flash or EEPROM read gives no byte of the memory, on every family; LB1 alone
// leaves reading alone; a chip erase unlocks. The ATmega chips answer the lock
// byte read (58 00), the AT90S chips echo byte 3 to it.
#include <gtest/gtest.h>

#include "tests/bench/bench_fixture.h"

namespace {

struct LockCase {
    const char* spec;
    bool protects;       // LB1 and LB2 programmed
    bool lock_readable;  // 58 00 answers with the lock byte
    uint8_t lock;        // the lock byte stored
};

const LockCase lock_cases[] = {
    {"ATmega32,lock=0xFC", true, true, 0xFC},   {"ATmega16,lock=0xC0", true, true, 0xC0},
    {"ATmega161,lock=0xFC", true, true, 0xFC},  {"ATmega162,lock=0xFE", false, true, 0xFE},
    {"ATmega323,lock=0xFD", false, true, 0xFD}, {"AT90S2313,lock=0xFC", true, false, 0xFC},
    {"AT90S8515", false, false, 0xFF},
};

class BenchLock : public BenchTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(BenchLock, ReadsGiveTheMemoryOnlyWhileReadingIsAllowed) {
    const LockCase& c = GetParam();
    attach(c.spec);
    const uint8_t flash[4] = {0x0C, 0x94, 0xFF, 0x00};
    const uint8_t eeprom[2] = {0x5A, 0xFF};
    bench_preload_flash(0, flash, 4);
    bench_preload_eeprom(0, eeprom, 2);
    wire::power_up();
    ASSERT_EQ(wire::enable(), 0x53);
    for (uint8_t word = 0; word < 2; ++word) {
        uint8_t low = wire::read(0x20, 0x00, word);
        uint8_t high = wire::read(0x28, 0x00, word);
        EXPECT_EQ(low == flash[2 * word], !c.protects) << int(word);
        EXPECT_EQ(high == flash[2 * word + 1], !c.protects) << int(word);
    }
    EXPECT_EQ(wire::read(0xA0, 0x00, 0x00) == eeprom[0], !c.protects);
    EXPECT_EQ(wire::read(0xA0, 0x00, 0x01) == eeprom[1], !c.protects);
    EXPECT_EQ(wire::read(0x58, 0x00, 0x3C), c.lock_readable ? c.lock : 0x3C);
    EXPECT_EQ(bench_lock(), c.lock);
}

TEST_P(BenchLock, AChipEraseUnlocksTheReads) {
    const LockCase& c = GetParam();
    attach(c.spec);
    wire::power_up();
    ASSERT_EQ(wire::enable(), 0x53);
    wire::send(0xAC, 0x80, 0x00, 0x00);
    delay_ms(40);
    wire::reset_pulse();
    delay_ms(25);
    ASSERT_EQ(wire::enable(), 0x53);
    EXPECT_EQ(bench_lock(), 0xFF);
    EXPECT_EQ(wire::read(0x20, 0x00, 0x00), 0xFF);
    EXPECT_EQ(wire::read(0xA0, 0x00, 0x00), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Chips, BenchLock, ::testing::ValuesIn(lock_cases), SpecName{});

}  // namespace

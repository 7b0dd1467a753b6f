// What the chips do with chip erase and the fuse and lock instructions: the
// busy time of an erase and the reset some need after it, EESAVE keeping the
// EEPROM, and each family's fuse and lock-bit instructions.
#include <cstdint>
#include <vector>

#include "tests/bench/bench_fixture.h"

namespace {

struct EraseCase {
    const char* spec;
    uint32_t busy_ms;
    bool needs_reset;
};

class BenchErase : public BenchTest, public ::testing::WithParamInterface<EraseCase> {
   protected:
    void start(const EraseCase& c) {
        enter(c.spec);
        std::vector<uint8_t> zeros(bench_flash_size(), 0x00);
        bench_preload_flash(0, zeros.data(), bench_flash_size());
        bench_preload_eeprom(0, zeros.data(), bench_eeprom_size());
        bench_preload_fuses(0x2A, 0x3B, 0x00);  // EESAVE (0x08) unprogrammed
        wire::send(0xAC, 0x80, 0x00, 0x00);
    }
    static bool erased() {
        uint32_t last = bench_flash_size() - 1;
        return bench_flash()[0] == 0xFF && bench_flash()[last] == 0xFF &&
               bench_eeprom()[bench_eeprom_size() - 1] == 0xFF && bench_lock() == 0xFF;
    }
};

const EraseCase erase_cases[] = {
    {"ATmega32", 9, false},  {"ATmega162", 9, false}, {"ATmega163", 32, false},
    {"ATmega161", 28, true}, {"AT90S8515", 20, true}, {"AT90S1200", 20, true},
};

TEST_P(BenchErase, SetsFlashEepromAndLockToFFAfterItsBusyTime) {
    const EraseCase& c = GetParam();
    start(c);
    EXPECT_EQ(wire::read(0x20, 0x00, 0x00), 0xFF) << "reads FF while erasing";
    delay_ms(c.busy_ms - 1);
    EXPECT_FALSE(erased());
    delay_ms(50);
    EXPECT_EQ(erased(), !c.needs_reset);
    wire::reset_pulse();
    EXPECT_TRUE(erased());
    EXPECT_EQ(bench_fuse_low(), 0x2A) << "erase keeps the fuses";
    EXPECT_EQ(bench_fuse_high(), 0x3B);
    EXPECT_EQ(wire::enable(), 0x53);
}

TEST_P(BenchErase, ResetBeforeTheBusyTimeCutsItShort) {
    const EraseCase& c = GetParam();
    start(c);
    delay_ms(c.busy_ms / 2);
    wire::reset_pulse();
    EXPECT_EQ(bench_flash()[0], 0x00);
    EXPECT_EQ(bench_busy(), 0);
}

INSTANTIATE_TEST_SUITE_P(Chips, BenchErase, ::testing::ValuesIn(erase_cases), SpecName{});

struct EesaveCase {
    const char* spec;
    bool kept;
};

class Eesave : public BenchTest, public ::testing::WithParamInterface<EesaveCase> {};

TEST_P(Eesave, ProgrammedKeepsTheEepromThroughAnErase) {
    const EesaveCase& c = GetParam();
    enter(c.spec);
    std::vector<uint8_t> zeros(bench_flash_size(), 0x00);
    bench_preload_flash(0, zeros.data(), bench_flash_size());
    bench_preload_eeprom(0, zeros.data(), bench_eeprom_size());
    wire::send(0xAC, 0x80, 0x00, 0x00);
    delay_ms(10);
    EXPECT_EQ(bench_flash()[0], 0xFF);
    EXPECT_EQ(bench_eeprom()[0], c.kept ? 0x00 : 0xFF);
    EXPECT_EQ(bench_eeprom()[bench_eeprom_size() - 1], c.kept ? 0x00 : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Chips, Eesave,
                         ::testing::Values(EesaveCase{"ATmega16,hfuse=0x91", true},
                                           EesaveCase{"ATmega32,hfuse=0xC7", true},
                                           // 0x99: EESAVE unprogrammed
                                           EesaveCase{"ATmega32", false},
                                           // not modelled there
                                           EesaveCase{"ATmega162,hfuse=0x91", false}),
                         SpecName{});

struct FuseCase {
    const char* name;
    const char* spec;
    uint8_t write[4];
    uint8_t read[3];
    uint8_t answer;  // byte 4 of the read
    uint8_t low;     // stored fuses afterwards
    uint8_t high;
};

// clang-format off
const FuseCase fuse_cases[] = {
    {"mega32_low", "ATmega32", {0xAC, 0xA0, 0x00, 0xE4}, {0x50, 0x00, 0x00}, 0xE4, 0xE4, 0x99},
    {"mega32_high", "ATmega32", {0xAC, 0xA8, 0x00, 0xCF}, {0x58, 0x08, 0x00}, 0xCF, 0xE1, 0xCF},
    // SPIEN (high fuse bit 5) cannot be changed serially.
    {"mega32_spien_kept", "ATmega32", {0xAC, 0xA8, 0x00, 0xFF}, {0x58, 0x08, 0x00}, 0xDF, 0xE1, 0xDF},
    {"mega16_low", "ATmega16", {0xAC, 0xA0, 0x00, 0xEA}, {0x50, 0x00, 0x00}, 0xEA, 0xEA, 0x99},
    {"mega163_high", "ATmega163", {0xAC, 0xA8, 0x00, 0xF0}, {0x58, 0x08, 0x00}, 0xF0, 0xF2, 0xF0},
    {"mega162_low", "ATmega162", {0xAC, 0xA0, 0x00, 0x6A}, {0x50, 0x08, 0x00}, 0xFF, 0x6A, 0x99},
    // The ATmega161's one fuse byte: any AC A0..BF writes it, 58 08 is unknown.
    {"mega161_a8_writes", "ATmega161", {0xAC, 0xA8, 0x00, 0xFA}, {0x50, 0x00, 0x00}, 0xDA, 0xDA, 0xFF},
    {"mega161_b7_writes", "ATmega161", {0xAC, 0xB7, 0x00, 0xCA}, {0x58, 0x08, 0x00}, 0x00, 0xCA, 0xFF},
    // AT90S: no fuse instructions; the read drives the echo of byte 3.
    {"at90s2313_none", "AT90S2313", {0xAC, 0xA0, 0x00, 0x00}, {0x50, 0x00, 0x00}, 0x00, 0xFF, 0xFF},
    {"at90s8515_none", "AT90S8515", {0xAC, 0xA8, 0x00, 0x00}, {0x58, 0x08, 0x5A}, 0x5A, 0xFF, 0xFF},
    {"mega32_locked", "ATmega32,fault=fuse-locked", {0xAC, 0xA0, 0x00, 0xFF}, {0x50, 0x00, 0x00}, 0xE1, 0xE1, 0x99},
    // Lock bits: a write can only program them; they read back with 58 00.
    {"mega16_lock_bits", "ATmega16", {0xAC, 0xE0, 0x00, 0x3C}, {0x58, 0x00, 0x00}, 0xFC, 0xE1, 0x99},
};
// clang-format on

class BenchFuse : public BenchTest, public ::testing::WithParamInterface<FuseCase> {};

TEST_P(BenchFuse, InstructionsActAsEachFamilyDoes) {
    const FuseCase& c = GetParam();
    enter(c.spec);
    wire::send(c.write[0], c.write[1], c.write[2], c.write[3]);
    delay_ms(5);
    EXPECT_EQ(wire::read(c.read[0], c.read[1], c.read[2]), c.answer);
    EXPECT_EQ(bench_fuse_low(), c.low);
    EXPECT_EQ(bench_fuse_high(), c.high);
}

INSTANTIATE_TEST_SUITE_P(Chips, BenchFuse, ::testing::ValuesIn(fuse_cases), CaseName{});

}  // namespace

// What the chips do with their memory instructions: signatures, flash and
// EEPROM writes, busy times and data polling, faults. Erase and fuses are in
// erase_fuse_test.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/bench/bench_fixture.h"

namespace {

// One chip spec with the signature bytes it must answer and its memory sizes in bytes. Addresses
// start at 0, so the last flash byte is at flash - 1.
struct Identity {
    const char* spec;
    uint8_t signature[3];
    uint32_t flash;
    uint32_t eeprom;
};

// The last row overrides only the signature: an ATmega32 made to answer 1E 96 03 must still have
// 32768 bytes of flash and 1024 of EEPROM, so the sizes follow the chip's name and not its answer.
const Identity identities[] = {
    {"AT90S1200", {0x1E, 0x90, 0x01}, 1024, 64},
    {"AT90S2313", {0x1E, 0x91, 0x01}, 2048, 128},
    {"AT90S4414", {0x1E, 0x92, 0x01}, 4096, 256},
    {"AT90S8515", {0x1E, 0x93, 0x01}, 8192, 512},
    {"ATmega161", {0x1E, 0x94, 0x01}, 16384, 512},
    {"ATmega162", {0x1E, 0x94, 0x04}, 16384, 512},
    {"ATmega163", {0x1E, 0x94, 0x02}, 16384, 512},
    {"ATmega16", {0x1E, 0x94, 0x03}, 16384, 512},
    {"ATmega323", {0x1E, 0x95, 0x01}, 32768, 1024},
    {"ATmega32", {0x1E, 0x95, 0x02}, 32768, 1024},
    {"ATmega32,sig=1E9603", {0x1E, 0x96, 0x03}, 32768, 1024},
};

class BenchChip : public BenchTest, public ::testing::WithParamInterface<Identity> {};

TEST_P(BenchChip, AnswersItsSignatureAndHasItsMemories) {
    const Identity& c = GetParam();
    enter(c.spec);
    // The third instruction byte picks the signature byte. The unary plus makes i an int for the
    // message, since a uint8_t would be printed as a character.
    for (uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(wire::read(0x30, 0x00, i), c.signature[i]) << "byte " << +i;
    }
    EXPECT_EQ(bench_flash_size(), c.flash);
    EXPECT_EQ(bench_eeprom_size(), c.eeprom);
    EXPECT_EQ(bench_flash()[c.flash - 1], 0xFF) << "a new chip is erased";
}

INSTANTIATE_TEST_SUITE_P(Every, BenchChip, ::testing::ValuesIn(identities), SpecName{});

// Flash is addressed by word, with one instruction for each half: 40 writes and 20 reads the low
// byte, 48 writes and 28 reads the high one. Word 0x21 is therefore bytes 0x42 and 0x43.
TEST_F(BenchTest, At90sFlashByteReads7FWhileBusyThenOldAndNew) {
    enter("AT90S2313");
    const uint8_t old_low = 0xF0;
    bench_preload_flash(0x42, &old_low, 1);  // low byte of word 0x21
    wire::send(0x48, 0x00, 0x21, 0x3C);      // its high byte
    EXPECT_EQ(wire::read(0x28, 0x00, 0x21), 0x7F);
    EXPECT_EQ(wire::read(0x20, 0x00, 0x21), 0xF0) << "only the byte being programmed polls";
    // The two delays bracket the end of the write: still busy after 3 ms, done after 4 ms.
    delay_ms(3);
    EXPECT_EQ(wire::read(0x28, 0x00, 0x21), 0x7F);
    delay_ms(1);
    EXPECT_EQ(wire::read(0x28, 0x00, 0x21), 0x3C);

    // No erase comes first, so the new value is ANDed with the old one: 0xF0 & 0x3C = 0x30. The
    // byte stored is then not the byte sent.
    wire::send(0x40, 0x00, 0x21, 0x3C);
    delay_ms(4);
    EXPECT_EQ(wire::read(0x20, 0x00, 0x21), 0x30) << "programming only clears bits";
    EXPECT_EQ(bench_flash()[0x42], 0x30);
    EXPECT_EQ(bench_flash()[0x43], 0x3C);
}

struct FlashPoll {
    uint8_t data;
    uint8_t busy;  // read while programming
    uint8_t done;  // read afterwards
};

class At90sFlashPoll : public BenchTest, public ::testing::WithParamInterface<FlashPoll> {};

// The busy value is 7F whatever is being written, so for data 7F the read is the same before and
// after the end. Polling cannot show when that byte is done; only waiting out the time does.
TEST_P(At90sFlashPoll, CannotTellA7FByteFromBusy) {
    const FlashPoll& c = GetParam();
    enter("AT90S8515");
    // Word 0x0FFF is 4095, whose low byte is 2 * 4095 = 8190, in the last pair of the 8192 bytes.
    wire::send(0x40, 0x0F, 0xFF, c.data);  // last word of the flash
    EXPECT_EQ(wire::read(0x20, 0x0F, 0xFF), c.busy);
    delay_ms(4);
    EXPECT_EQ(wire::read(0x20, 0x0F, 0xFF), c.done);
    EXPECT_EQ(bench_flash()[8190], c.done);
}

INSTANTIATE_TEST_SUITE_P(Data, At90sFlashPoll,
                         ::testing::Values(FlashPoll{0x3C, 0x7F, 0x3C}, FlashPoll{0x7F, 0x7F, 0x7F},
                                           FlashPoll{0xFF, 0x7F, 0xFF}),
                         [](const ::testing::TestParamInfo<FlashPoll>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants each one unique, so two rows with the same data
                             // byte would clash.
                             char name[16];
                             std::snprintf(name, sizeof name, "data_%02X", info.param.data);
                             return std::string(name);
                         });

struct EepromPoll {
    const char* spec;
    uint8_t first;
    uint8_t second;
};

class At90sEepromPoll : public BenchTest, public ::testing::WithParamInterface<EepromPoll> {};

// The three reads sample one write just after its start, about 2 ms in and after 4 ms. The data
// 0x42 equals none of the busy values in the table, so the last read can only be the finished
// byte.
TEST_P(At90sEepromPoll, ByteReadsTwoBusyValuesThenTheData) {
    const EepromPoll& c = GetParam();
    enter(c.spec);
    wire::send(0xC0, 0x00, 0x05, 0x42);
    EXPECT_EQ(wire::read(0xA0, 0x00, 0x05), c.first);
    delay_ms(2);
    EXPECT_EQ(wire::read(0xA0, 0x00, 0x05), c.second);
    delay_ms(2);
    EXPECT_EQ(wire::read(0xA0, 0x00, 0x05), 0x42);
}

INSTANTIATE_TEST_SUITE_P(Chips, At90sEepromPoll,
                         ::testing::Values(EepromPoll{"AT90S1200", 0x00, 0xFF},
                                           EepromPoll{"AT90S2313", 0x80, 0x7F},
                                           EepromPoll{"AT90S8515", 0x80, 0x7F}),
                         SpecName{});

// Fills all 64 words of the page buffer through two functions of the word index; captureless
// lambdas convert to these pointers. Odd words use an index with bit 6 set, for instance 1 goes
// out as 65 (0x41), whose low six bits are 1 again, so the buffer must ignore that bit.
void load_page(uint8_t (*low)(uint8_t), uint8_t (*high)(uint8_t)) {
    for (uint8_t i = 0; i < 64; ++i) {
        // Only the low six bits of the index count: 64 + i loads word i.
        uint8_t index = (i % 2 == 0) ? i : static_cast<uint8_t>(i + 64);
        wire::send(0x40, 0x00, index, low(i));
        wire::send(0x48, 0x00, index, high(i));
    }
}

TEST_F(BenchTest, MegaPageBufferIsWrittenAsOnePageThatReadsFFWhileBusy) {
    enter("ATmega32");
    const uint8_t outside = 0x12;
    bench_preload_flash(0x400, &outside, 1);  // word 0x200, next page
    // Low bytes run from 00 to 3F and high bytes from 80 to BF, so all 128 differ and a swapped,
    // shifted or missing byte shows in the comparison.
    load_page([](uint8_t i) { return i; },
              [](uint8_t i) { return static_cast<uint8_t>(0x80 | i); });
    EXPECT_EQ(bench_flash()[0x380], 0xFF) << "loading only fills the buffer";
    // Word 0x1C0 is byte 0x380, and 64 words make 128 bytes, so the page ends at 0x3FF. The checks
    // of 0x37F and 0x400 further down look at its direct neighbours.
    wire::send(0x4C, 0x01, 0xC0, 0xBF);  // page of word 0x1C0
    delay_ms(4);
    // Byte 0x38A is 10 bytes into the page, the low byte of buffer word 5, which becomes 05 when
    // the write is done.
    EXPECT_EQ(bench_flash()[0x38A], 0xFF) << "busy for 4.5 ms";
    delay_ms(1);
    std::vector<uint8_t> expected;
    for (uint8_t i = 0; i < 64; ++i) {
        expected.push_back(i);
        expected.push_back(static_cast<uint8_t>(0x80 | i));
    }
    const uint8_t* flash = bench_flash();
    EXPECT_EQ(std::vector<uint8_t>(flash + 0x380, flash + 0x400), expected);
    EXPECT_EQ(flash[0x37F], 0xFF);
    EXPECT_EQ(flash[0x400], 0x12);

    // Over the written page: every byte of it polls FF until done.
    load_page([](uint8_t) -> uint8_t { return 0x00; }, [](uint8_t) -> uint8_t { return 0x00; });
    wire::send(0x4C, 0x01, 0xC5, 0x00);  // in-page bits of the address do not matter
    // Words 0x1C5 and 0x1FF lie in the page being written, 0x1FF as its last word; word 0x200 is
    // the first of the next page.
    EXPECT_EQ(wire::read(0x20, 0x01, 0xC5), 0xFF);
    EXPECT_EQ(wire::read(0x28, 0x01, 0xFF), 0xFF);
    EXPECT_EQ(wire::read(0x20, 0x02, 0x00), 0x12) << "other pages read as they are";
    delay_ms(5);
    EXPECT_EQ(wire::read(0x20, 0x01, 0xC5), 0x00);
    EXPECT_EQ(wire::read(0x28, 0x01, 0xFF), 0x00);

    // The buffer is empty after a page write: writing it to a new page changes nothing.
    wire::send(0x4C, 0x00, 0x00, 0x00);
    // The last data loaded was all zeros, so anything left in the buffer would turn bytes 0 to 127
    // of this page to 00.
    delay_ms(5);
    EXPECT_EQ(bench_flash()[0], 0xFF);
    EXPECT_EQ(bench_flash()[127], 0xFF);
}

// The byte erases itself before it is written: bits set in the new value come
// back even where the old one had them clear.
TEST_F(BenchTest, MegaEepromByteReadsFFWhileBusyThenTheNewValue) {
    enter("ATmega32");
    const uint8_t old_value = 0x0F;
    bench_preload_eeprom(0x123, &old_value, 1);
    wire::send(0xC0, 0x01, 0x23, 0x3C);
    EXPECT_EQ(wire::read(0xA0, 0x01, 0x23), 0xFF);
    delay_ms(8);
    EXPECT_EQ(wire::read(0xA0, 0x01, 0x23), 0xFF);
    delay_ms(1);
    EXPECT_EQ(wire::read(0xA0, 0x01, 0x23), 0x3C);
}

// The chip drops a write that comes while it is busy and does not queue it. The later checks show
// that neither dropped instruction takes effect after the first write ends.
TEST_F(BenchTest, WritesArrivingWhileBusyAreIgnored) {
    enter("ATmega16");
    wire::send(0xC0, 0x00, 0x01, 0x11);
    wire::send(0xC0, 0x00, 0x02, 0x22);  // still busy with the first
    wire::send(0x40, 0x00, 0x00, 0x33);  // a page load too
    delay_ms(10);
    // The chip is idle again, so this page write is accepted and not counted as ignored. It would
    // bring 0x33 into flash byte 0 if the dropped load had reached the buffer.
    wire::send(0x4C, 0x00, 0x00, 0x00);
    delay_ms(5);
    EXPECT_EQ(bench_counts().ignored, 2u);
    EXPECT_EQ(bench_eeprom()[1], 0x11);
    EXPECT_EQ(bench_eeprom()[2], 0xFF);
    EXPECT_EQ(bench_flash()[0], 0xFF);
}

TEST_F(BenchTest, StuckMemoriesNeverChange) {
    enter("ATmega32,fault=flash-stuck,fault=eeprom-stuck");
    const uint8_t zero = 0x00;
    // Preloading sets the memory directly and works in spite of the faults. The 00 bytes would
    // show an erase, which sets FF, and the bytes left at FF would show a write of 00.
    bench_preload_flash(0, &zero, 1);
    bench_preload_eeprom(0, &zero, 1);
    wire::send(0x40, 0x00, 0x01, 0x00);
    wire::send(0x4C, 0x00, 0x00, 0x00);
    delay_ms(5);
    wire::send(0xC0, 0x00, 0x01, 0x00);
    delay_ms(10);
    wire::send(0xAC, 0x80, 0x00, 0x00);
    delay_ms(10);
    EXPECT_EQ(bench_flash()[0], 0x00);
    EXPECT_EQ(bench_flash()[2], 0xFF);
    EXPECT_EQ(bench_eeprom()[0], 0x00);
    EXPECT_EQ(bench_eeprom()[1], 0xFF);
    // Stuck memories still run through their busy times, so the chip must be ready again at the
    // end.
    EXPECT_EQ(bench_busy(), 0);
}

TEST_F(BenchTest, At90sLeavesPageInstructionsAlone) {
    enter("AT90S4414");
    wire::send(0x4C, 0x00, 0x00, 0x00);
    EXPECT_EQ(bench_busy(), 0);
    EXPECT_EQ(wire::read(0x99, 0x12, 0x34), 0x34) << "an unknown read echoes byte 3";
}

}  // namespace

// The instruction layer on the wire: the bytes of every frame, the waits around
// them and what each operation returns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "avr/avr.h"
#include "link/link.h"
#include "tests/avr/scripted_chip.h"
#include "tests/support/case_name.h"
#include "tests/support/test_platform.h"

namespace {

using Timeline = std::vector<std::string>;

// All four devices must be defined above instruction_cases: the three device_by_name calls run at
// program start, in order of definition, and the table copies the pointers when its own turn
// comes.
const DeviceInfo* const none = &device_none;
const DeviceInfo* const at90s2313 = device_by_name("AT90S2313");
const DeviceInfo* const atmega16 = device_by_name("ATmega16");
const DeviceInfo* const atmega32 = device_by_name("ATmega32");
// Stands on both sides for operations that return nothing, so the result check passes and only the
// timeline decides. No byte read can equal it, since those run from 0 to 255.
constexpr int no_result = -1;
// The results of the flash byte write are cast to int so that they share the one result column
// with bytes and yes/no answers.
constexpr int written = static_cast<int>(FlashByteResult::written);

using scripted::powered_levels;

class Instructions : public scripted::ChipTest {};

struct InstructionCase {
    const char* name;
    const DeviceInfo* device;
    // Asked for the byte to drive on MISO at each byte position. A chip that must refuse or return
    // data is made by this rule alone.
    scripted::Reply reply;
    std::function<int()> run;
    int result;
    // Compared whole and in order, so an extra wait, a missing frame or a swapped step fails the
    // case. An empty list demands that nothing at all was sent and no delay was made.
    Timeline timeline;
};

// The flash byte rows cover three paths: FF sends no frame and waits 1 ms, 7F is sent and given a
// fixed 15 ms without a read, and 5A is sent, then read back after 1 ms. The 7F chip answers 00,
// so a poll there would find no match.
const InstructionCase instruction_cases[] = {
    {"enable echoed",
     none,
     scripted::echo_late,
     [] { return avr_programming_enable(); },
     1,
     {"wait 50", "AC 53 00 00"}},
    {"enable echo 52",
     none,
     [](const std::vector<uint8_t>& sent) { return sent.size() == 2 ? 0x52 : 0x00; },
     [] { return avr_programming_enable(); },
     0,
     {"wait 50", "AC 53 00 00"}},
    {"enable echo FF",
     none,
     [](const std::vector<uint8_t>&) { return 0xFF; },
     [] { return avr_programming_enable(); },
     0,
     {"wait 50", "AC 53 00 00"}},
    {"signature 2",
     none,
     scripted::answer(0x95),
     [] { return avr_read_signature(2); },
     0x95,
     {"30 00 02 00"}},
    {"fuse low read",
     atmega16,
     scripted::answer(0xE1),
     [] { return avr_read_fuse(0); },
     0xE1,
     {"50 00 00 00"}},
    {"fuse high read",
     atmega32,
     scripted::answer(0x99),
     [] { return avr_read_fuse(1); },
     0x99,
     {"58 08 00 00"}},
    {"fuse read AT90S",
     at90s2313,
     scripted::answer(0x12),
     [] { return avr_read_fuse(0); },
     0xFF,
     {}},
    {"fuse read NONE", none, scripted::answer(0x12), [] { return avr_read_fuse(1); }, 0xFF, {}},
    {"fuse low write",
     atmega16,
     scripted::echo_late,
     [] {
         // The wait after each byte splits the frame into four timeline entries, although the chip
         // still collects the bytes as one frame.
         avr_write_fuse(0xEA, 0);
         return no_result;
     },
     no_result,
     {"AC", "wait 50", "A0", "wait 50", "00", "wait 50", "EA", "wait 50"}},
    {"fuse high write",
     atmega32,
     scripted::echo_late,
     [] {
         // Any nonzero selector means the high fuse: 7 gives A8 just as 1 would.
         avr_write_fuse(0xCF, 7);
         return no_result;
     },
     no_result,
     {"AC", "wait 50", "A8", "wait 50", "00", "wait 50", "CF", "wait 50"}},
    {"fuse write AT90S",
     at90s2313,
     scripted::echo_late,
     [] {
         avr_write_fuse(0xCF, 1);
         return no_result;
     },
     no_result,
     {}},
    {"fuse write NONE",
     none,
     scripted::echo_late,
     [] {
         avr_write_fuse(0xFF, 0);
         return no_result;
     },
     no_result,
     {}},
    {"flash read low",
     none,
     scripted::answer(0x3C),
     [] { return avr_read_flash_byte(0x1234, 0); },
     0x3C,
     {"20 12 34 00"}},
    {"flash read high",
     none,
     scripted::answer(0xC3),
     [] { return avr_read_flash_byte(0xFEDC, 1); },
     0xC3,
     {"28 FE DC 00"}},
    {"page load index 64",
     atmega32,
     scripted::echo_late,
     [] {
         // The word address is cut to its place in a page of 64 words: 64 & 0x3F is 0, so the
         // frame carries 00 00.
         avr_load_flash_page(64, 0x5A, 0);
         return no_result;
     },
     no_result,
     {"40 00 00 5A"}},
    {"page load index 63 high",
     atmega32,
     scripted::echo_late,
     [] {
         // 0x1FFF & 0x3F is 0x3F, the last word of a page. The high byte of the word changes the
         // opcode from 40 to 48.
         avr_load_flash_page(0x1FFF, 0xA5, 1);
         return no_result;
     },
     no_result,
     {"48 00 3F A5"}},
    {"page write 0x01FF",
     atmega32,
     scripted::echo_late,
     [] {
         // Here the place within the page is dropped instead: 0x01FF without its low six bits is
         // 0x01C0. The second argument goes out unchanged as the fourth byte.
         avr_write_flash_page(0x01FF, 0xB7);
         return no_result;
     },
     no_result,
     {"4C 01 C0 B7", "wait 100"}},
    {"page write 0x003F",
     atmega32,
     scripted::echo_late,
     [] {
         avr_write_flash_page(0x003F, 0x0C);
         return no_result;
     },
     no_result,
     {"4C 00 00 0C", "wait 100"}},
    {"eeprom write",
     none,
     scripted::echo_late,
     [] {
         avr_write_eeprom_byte(0x0123, 0x42);
         return no_result;
     },
     no_result,
     {"C0 01 23 42", "wait 10"}},
    {"eeprom write FF skipped",
     none,
     scripted::echo_late,
     [] {
         // FF costs neither a frame nor the 10 ms wait.
         avr_write_eeprom_byte(0x0123, 0xFF);
         return no_result;
     },
     no_result,
     {}},
    {"eeprom read",
     none,
     scripted::answer(0x81),
     [] { return avr_read_eeprom_byte(0x0123); },
     0x81,
     {"A0 01 23 00"}},
    {"flash byte FF skipped",
     none,
     scripted::echo_late,
     [] { return static_cast<int>(avr_write_flash_byte(0x0010, 0xFF, 0)); },
     written,
     {"wait 1"}},
    {"flash byte 7F not polled",
     none,
     scripted::answer(0x00),
     [] { return static_cast<int>(avr_write_flash_byte(0x0010, 0x7F, 1)); },
     written,
     {"48 00 10 7F", "wait 15"}},
    {"flash byte polled once",
     none,
     scripted::answer(0x5A),
     [] { return static_cast<int>(avr_write_flash_byte(0x0302, 0x5A, 0)); },
     written,
     {"40 03 02 5A", "wait 1", "20 03 02 00"}},
    {"chip erase",
     none,
     scripted::echo_late,
     [] { return avr_chip_erase(); },
     1,
     {"AC 80 00 00", "wait 50", "reset 1", "wait 1", "reset 0", "wait 50", "AC 53 00 00",
      "wait 50"}},
};

class InstructionFrames : public ::testing::TestWithParam<InstructionCase> {};

// Each case starts from a fresh platform and reset layers, because the layers keep state between
// calls that would otherwise leak from one case to the next.
TEST_P(InstructionFrames, WireBytesWaitsAndResult) {
    const InstructionCase& item = GetParam();
    test_platform::install(Flavour::console);
    link_reset();
    avr_reset();
    scripted::Chip chip{powered_levels};
    chip.reply = item.reply;
    chip.attach();
    // Set after avr_reset, so that the reset cannot replace the device the case asks for.
    avr_state.current_device = item.device;

    // Must come before the checks below, which look at what this call left on the chip.
    EXPECT_EQ(item.run(), item.result);
    EXPECT_EQ(chip.timeline(), item.timeline);
    // Whatever was sent, SCK, MOSI and reset end low; D0 and the group are kept.
    EXPECT_EQ(chip.data(), powered_levels);
    // Eight edges make a byte, so a remainder would mean that an operation stopped in the middle
    // of one.
    EXPECT_EQ(chip.sck_edges() % 8, 0u);
}

INSTANTIATE_TEST_SUITE_P(All, InstructionFrames, ::testing::ValuesIn(instruction_cases),
                         CaseName{});

TEST_F(Instructions, ChipEraseFailsWhenTheReEnableGetsNoEcho) {
    // The erase frame gets the normal echo. Once reset has gone high, every byte is answered with
    // FF, so the programming enable that follows the pulse finds no 53.
    chip.reply = [this](const std::vector<uint8_t>& sent) {
        return chip.reset_raises() > 0 ? 0xFF : scripted::echo_late(sent);
    };
    EXPECT_FALSE(avr_chip_erase());
    // One AC frame is the erase and the other the enable, so this also shows that the enable is
    // not repeated after it fails.
    EXPECT_EQ(chip.frames_with_code(0xAC), 2);  // the erase went out all the same
    EXPECT_EQ(chip.timeline().front(), "AC 80 00 00");
}

}  // namespace

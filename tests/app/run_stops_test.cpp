// Programming runs that stop: no chip on either port, a chip only at the
// second LPT1 address, chips that are not supported, images too big for the
// chip, verification failures and the data-polling time-out. Each prints its
// messages, ends with status 1 and, except after the time-out, goes through
// the end sequence.
#include <gtest/gtest.h>

#include "link/link.h"
#include "tests/app/run_fixture.h"
#include "tests/support/bench_device.h"

namespace {

const std::string dots_50(50, '.');

struct StopCase {
    const char* name;
    const char* bench;
    const char* port;
    size_t flash_bytes;
    size_t eeprom_bytes;  // 0: no EEPROM file
    int status;
    std::string tail;  // how the output ends (win32)
    uint16_t last_port;
};

const std::string init_error_lpt1 = "\nAVR Init Error (on LPT1) !!!\nAVR NOT present or damaged";
const std::string init_error_lpt2 = "\nAVR Init Error (on LPT2) !!!\nAVR NOT present or damaged";

const StopCase stop_cases[] = {
    {"NoChipOnLpt1", "open", "LPT1", 100, 0, 1,
     "\nAVR ISP Init ..." + dots_50 + dots_50 + init_error_lpt1 + end_text, 0x3BC},
    {"NoChipOnLpt2", "ATmega32", "LPT2", 100, 0, 1,
     "\nAVR ISP Init ..." + dots_50 + init_error_lpt2 + end_text, 0x278},
    {"OtherKeywordIsLpt2", "ATmega32,port=0x278", "COM1", 100, 0, 0,
     "\nAVR ISP Init ...OK (1) (device ATmega32)", 0x278},
    {"ChipAtSecondLpt1Address", "ATmega32,port=0x3BC", "lpt1", 100, 0, 0,
     "\nAVR ISP Init ..." + dots_50 + "OK (1) (device ATmega32)", 0x3BC},
    {"UnknownDevice", "ATmega32,sig=1E9503", "LPT1", 100, 0, 1,
     "\nAVR ISP Init ...OK (1) (unknow device !!!)" + end_text, 0x378},
    {"UnknownFamily", "AT90S2313,sig=1E9601", "LPT1", 100, 0, 1,
     "\nAVR ISP Init ...OK (1) (unknow device !!!)" + end_text, 0x378},
    // A vendor code other than Atmel's fails every entry attempt.
    {"NonAtmelDevice", "ATmega32,sig=3B9502", "LPT1", 100, 0, 1,
     "\nAVR ISP Init ..." + dots_50 + dots_50 + init_error_lpt1 + end_text, 0x3BC},
    // Refused before anything is written: no fuse report, the image's own size.
    {"ProgramTooBig", "AT90S1200", "LPT1", 1025, 0, 1,
     "(device AT90S1200)\nProgram too big 1025 Bytes!!!" + end_text, 0x378},
    {"EepromTooBig", "AT90S2313", "LPT1", 100, 129, 1,
     "(device AT90S2313)\nEEPROM image too big 129 Bytes!!!" + end_text, 0x378},
    {"ProgramTooBigForAPagedChip", "ATmega16", "LPT1", 16385, 0, 1,
     "(device ATmega16)\nProgram too big 16385 Bytes!!!" + end_text, 0x378},
    {"FlashVerifyFails", "ATmega16,fault=flash-stuck", "LPT1", 300, 64, 1,
     "\nAVR FLASH verify ... (error at 149)\nAVR FLASH Error !!!" + end_text, 0x378},
    {"EepromVerifyFails", "ATmega32,fault=eeprom-stuck", "LPT1", 300, 64, 1,
     "\nAVR EEPROM verify ... (error at 63)\nAVR EEPROM Error !!!" + end_text, 0x378},
    // Ends the process at once: no end sequence.
    {"PollingTimeOut", "AT90S2313,fault=flash-stuck", "LPT1", 100, 64, 1,
     "\nAVR FLASH write ... ERROR (ISP communication Time Out)\n", 0x378},
    {"FlashFileMissing", "ATmega32", "LPT1", 0, 0, 1,
     "\nProgramming ...\nFile openning error !!!\nflash.hex: No such file or directory" + end_text,
     0x378},
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopTest : public RunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsWithItsMessages) {
    const StopCase& c = GetParam();
    start(Flavour::console);
    attach(c.bench);
    std::vector<std::string> arguments = {c.port, "flash.hex"};
    if (c.flash_bytes != 0) {
        std::vector<uint8_t> flash = pattern_bytes(c.flash_bytes, 1);
        flash[0] = 0x12;  // the first byte goes out and is polled
        write_hex("flash.hex", {{0, flash}});
    }
    if (c.eeprom_bytes != 0) {
        std::vector<uint8_t> eeprom = pattern_bytes(c.eeprom_bytes, 2);
        eeprom.back() = 0x5A;
        write_hex("eeprom.hex", {{0, eeprom}});
        arguments.push_back("eeprom.hex");
    }

    EXPECT_EQ(run(arguments), c.status);

    std::string text = test_platform::output();
    // The line end after the final key ends the console build's output; a run
    // ended at once has no final key.
    const bool ended_at_once = c.name == std::string("PollingTimeOut");
    const std::string tail = c.tail + (ended_at_once ? "" : "\n");
    ASSERT_GE(text.size(), tail.size());
    if (c.status == 0) {
        EXPECT_NE(text.find(tail), std::string::npos) << text;
        EXPECT_NE(text.find("\nAVR ISP done."), std::string::npos);
    } else {
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        EXPECT_EQ(text.find("\nAVR ISP done."), std::string::npos);
    }
    EXPECT_EQ(link_state.lpt_base, c.last_port);
    EXPECT_EQ(test_platform::keys_left(), ended_at_once ? 1u : 0u);
    if (bench_base() == c.last_port) {
        // The end sequence leaves group, reset and SCK low; the time-out
        // leaves the lines as they were, the group high.
        uint8_t levels = bench_port_read(c.last_port);
        EXPECT_EQ(levels & 0xF6, ended_at_once ? 0xF0 : 0x00) << int(levels);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopTest, ::testing::ValuesIn(stop_cases),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

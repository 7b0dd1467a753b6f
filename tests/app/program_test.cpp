// The run frame, whole program, in both flavours: banner, port-access opening,
// usage text, the cable test, the end sequence, key waits and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"

using test_platform::PortAccess;

namespace {

// The expected screens are joined from these pieces. Each one opens with its own newline and has
// none at its end, console_ending apart, so a piece can follow another without a blank line
// creeping in.
const std::string frame = "\n***********************************************************";
const std::string separator = "\n-----------------------------------------------------------";
const std::string win32_banner =
    frame + "\n    PINSMITH ver 4.2 (32bit) - AVR in-system programmer" + frame;
const std::string dos_banner =
    frame + "\n    PINSMITH (DOS) ver 4.2 - AVR in-system programmer" + frame;
const std::string usage =
    "\n\nInput parameters missing !!!\n"
    "\nusage   : PINSMITH [LPT1 | LPT2] [[TST] | [flash] <eeprom>]"
    "\nTST     - test ISP cable (connect pins 5, 10 in PC-LPT)"
    "\nflash   - (FLASH data) Intel Hex file"
    "\neeprom  - (EEPROM data) Intel Hex file";
const std::string ending = separator + "\n\nPress any Key.";
// The console builds end the last line after the final key; the DOS build's
// screen is put back instead.
const std::string console_ending = ending + "\n";
const std::string cable_prompt_lines =
    "\n   1 Connect pins 5(MOSI) and 6(MISO) in your ISP cable.\n   2 Press any Key." + separator +
    "\n...";

// The last accesses of a run must be the end sequence's isp_idle: three read-modify-writes on
// `port`.
void expect_ends_idle_on(uint16_t port) {
    const auto& log = test_platform::accesses();
    // The loop starts at size() - 6, which would wrap to a huge unsigned index on a shorter log.
    // ASSERT leaves this helper alone; the calling test goes on with its other checks.
    ASSERT_GE(log.size(), 6u);
    for (size_t i = log.size() - 6; i < log.size(); ++i) {
        EXPECT_EQ(log[i].port, port);
    }
    // 0xF6 leaves out bit 0, the D0 line that the program must keep as it found it, and bit 3,
    // MOSI, which may rest at either level: 0x09 passes here, 0x10 does not.
    EXPECT_EQ(test_platform::data_register(port) & 0xF6, 0x00);
}

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
};

class UsageText : public ::testing::TestWithParam<ArgumentsCase> {};

// Missing parameters still make a full run: the console build opens the port, both builds leave it
// idle at the end, and the status is 2, apart from the 1 used for failures.
TEST_P(UsageText, InBothFlavours) {
    const std::vector<std::string>& arguments = GetParam().arguments;
    test_platform::install(Flavour::console);
    test_platform::keys({'x'});
    EXPECT_EQ(test_platform::run_program(arguments), 2);
    EXPECT_EQ(test_platform::output(), win32_banner + usage + console_ending);
    EXPECT_EQ(test_platform::port_open_calls(), 1);
    EXPECT_EQ(test_platform::port_close_calls(), 1);
    EXPECT_EQ(test_platform::key_reads(), 1);
    EXPECT_TRUE(test_platform::screen_calls().empty());
    expect_ends_idle_on(0x378);

    test_platform::install(Flavour::dos);
    EXPECT_EQ(test_platform::run_program(arguments), 2);
    EXPECT_EQ(test_platform::output(ConsolePath::window), dos_banner + usage + ending);
    EXPECT_EQ(test_platform::output(ConsolePath::standard), "");
    EXPECT_EQ(test_platform::port_open_calls(), 0);
    // Colour 12 comes without a new window or clear, so the usage text continues below the banner
    // with its leading newlines. The last three steps put the screen back.
    EXPECT_EQ(test_platform::screen_calls(),
              (std::vector<std::string>{"window 1 1 80 25", "colour 3 0", "clear", "colour 12 0",
                                        "window 1 1 80 25", "colour 7 0", "clear"}));
    expect_ends_idle_on(0x378);
}

INSTANTIATE_TEST_SUITE_P(Frame, UsageText,
                         ::testing::Values(ArgumentsCase{"no_arguments", {}},
                                           ArgumentsCase{"port_only", {"LPT1"}}),
                         CaseName{});

class FailedPortAccess : public ::testing::TestWithParam<ArgumentsCase> {};

// A result of 0 stands for refused access. The program may then not touch the port, which rules
// out the end sequence's isp_idle too, and it does not close what it failed to open. The final
// prompt still comes.
TEST_P(FailedPortAccess, MakesNoPortAccessAtAll) {
    test_platform::install(Flavour::console);
    test_platform::port_access_result(0);
    EXPECT_EQ(test_platform::run_program(GetParam().arguments), 1);
    EXPECT_EQ(test_platform::output(),
              win32_banner + "\nERROR initializing WinIO\n" + console_ending);
    EXPECT_EQ(test_platform::port_access_count(), 0u);
    EXPECT_EQ(test_platform::port_close_calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Frame, FailedPortAccess,
                         ::testing::Values(ArgumentsCase{"usage", {}},
                                           ArgumentsCase{"cable_test", {"LPT1", "TST"}}),
                         CaseName{});

// The error line ends with a newline and the ending starts with one. An empty reason leaves a
// blank line between them; a reason fills that line and adds no newline of its own.
TEST(Frame, ReasonOfAFailedPortAccessStandsOnTheLineAfterTheError) {
    test_platform::install(Flavour::console);
    const std::string reason = "Permission denied on /dev/parport0";
    test_platform::port_access_result(0, reason);
    EXPECT_EQ(test_platform::run_program({"LPT1", "TST"}), 1);
    EXPECT_EQ(test_platform::output(),
              win32_banner + "\nERROR initializing WinIO\n" + reason + console_ending);
    EXPECT_EQ(test_platform::port_access_count(), 0u);
}

// The platform notes how many accesses had been made when the port was opened; 0 means the opening
// came first.
TEST(Frame, PortAccessIsOpenedBeforeTheFirstAccess) {
    test_platform::install(Flavour::console);
    test_platform::status_follows_mosi();
    EXPECT_EQ(test_platform::run_program({"LPT1", "TST"}), 0);
    EXPECT_EQ(test_platform::port_accesses_when_opened(), 0u);
}

// report holds the result lines in the order the ports are tested. idle_port is the last port
// tested, or 0x378 when the port name is unknown and none was.
struct CableCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<uint16_t> looped_ports;  // ports whose MISO follows MOSI
    std::string report;
    int status;
    uint16_t idle_port;
};

class CableTest : public ::testing::TestWithParam<CableCase> {};

TEST_P(CableTest, TestsTheKeywordsPortsAndEndsIdleOnTheLastOne) {
    const CableCase& c = GetParam();
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        test_platform::install(flavour);
        // D0 starts high, so a program that rebuilds the whole register instead of changing its
        // own bits is caught by the write check below.
        test_platform::data_register_start(0x01);
        test_platform::status_callback([&](uint16_t status_port) -> uint8_t {
            // The status register sits one above the data register: a read at 0x379 belongs to
            // port 0x378.
            uint16_t port = static_cast<uint16_t>(status_port - 1);
            for (uint16_t looped : c.looped_ports) {
                if (looped == port) {
                    // MOSI is data bit 3 and MISO is status bit 6. On a looped port, 0x09 in the
                    // data register reads back as 0x40 and 0x01 as 0x00.
                    return (test_platform::data_register(port) & 0x08) != 0 ? 0x40 : 0x00;
                }
            }
            // An unlooped port holds MISO high whatever MOSI does. Driving MOSI high would not
            // tell it from a good cable, so the expected ERROR needs the low level to be tried
            // too.
            return 0xFF;
        });
        test_platform::keys({'a', 'b'});
        EXPECT_EQ(test_platform::run_program(c.arguments), c.status);
        if (flavour == Flavour::console) {
            EXPECT_EQ(test_platform::output(),
                      win32_banner + separator + cable_prompt_lines + c.report + console_ending);
        } else {
            // The DOS prompt block starts at the top of a cleared window.
            EXPECT_EQ(test_platform::output(ConsolePath::window),
                      dos_banner + separator.substr(1) + cable_prompt_lines + c.report + ending);
            // The two middle steps clear from row 5 down, so the banner above them stays on the
            // screen while the prompt and the report are shown.
            EXPECT_EQ(test_platform::screen_calls(),
                      (std::vector<std::string>{"window 1 1 80 25", "colour 3 0", "clear",
                                                "window 1 5 80 25", "colour 12 0", "clear",
                                                "window 1 5 80 25", "colour 10 0", "clear",
                                                "window 1 1 80 25", "colour 7 0", "clear"}));
        }
        EXPECT_EQ(test_platform::key_reads(), 2);
        expect_ends_idle_on(c.idle_port);
        for (const PortAccess& access : test_platform::accesses()) {
            if (access.kind == 'w') {
                EXPECT_EQ(access.value & 0x01, 0x01) << "D0 must never change";
            }
        }
    }
}

const std::string ok_378 = "\nTesting LPT port at (0x0378) ...  OK";
const std::string error_378 = "\nTesting LPT port at (0x0378) ...  ERROR";
const std::string ok_3bc = "\nTesting LPT port at (0x03BC) ...  OK";
const std::string error_3bc = "\nTesting LPT port at (0x03BC) ...  ERROR";

// LPT1 tries 0x378, then 0x3BC, and stops at the first loop: with both looped, lower_case_keywords
// expects one line. LPT2 tries 0x278 alone, so a loop on 0x378 does not help it. Keywords match in
// any case, but not with a blank in front. An unknown port still gets the prompt and both key
// waits, then reports nothing and returns 1.
INSTANTIATE_TEST_SUITE_P(
    Keywords, CableTest,
    ::testing::Values(
        CableCase{"lpt1", {"LPT1", "TST"}, {0x378}, ok_378, 0, 0x378},
        CableCase{"lower_case_keywords", {"lpt1", "tst"}, {0x378, 0x3BC}, ok_378, 0, 0x378},
        CableCase{"lpt1_falls_back_to_alt", {"LPT1", "TST"}, {0x3BC}, error_378 + ok_3bc, 0, 0x3BC},
        CableCase{
            "mixed_case_nothing_looped", {"Lpt1", "Tst"}, {}, error_378 + error_3bc, 1, 0x3BC},
        CableCase{
            "lpt2", {"LPT2", "TST"}, {0x278}, "\nTesting LPT port at (0x0278) ...  OK", 0, 0x278},
        CableCase{"lpt2_only",
                  {"LPT2", "TST"},
                  {0x378},
                  "\nTesting LPT port at (0x0278) ...  ERROR",
                  1,
                  0x278},
        CableCase{"extra_argument", {"LPT1", "TST", "extra"}, {0x378}, ok_378, 0, 0x378},
        CableCase{"lpt3_unknown", {"LPT3", "TST"}, {0x378, 0x278}, "", 1, 0x378},
        CableCase{"leading_blank", {" LPT1", "TST"}, {0x378}, "", 1, 0x378}),
    CaseName{});

// The cable test waits twice: its prompt, then the final key.
struct KeyCase {
    const char* name;
    std::vector<uint8_t> codes;
    // Counts codes, not presses: a cursor key sends 0x00 or 0xE0 and then a second code, so one
    // press is two reads.
    int reads;
    // Codes still queued after the run. If a wait took just the prefix, the second code would
    // answer the next wait and one code more would be left.
    size_t left;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPress, OnePressAnswersOneWait) {
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        test_platform::install(flavour);
        test_platform::status_follows_mosi();
        test_platform::keys(GetParam().codes);
        EXPECT_EQ(test_platform::run_program({"LPT1", "TST"}), 0);
        EXPECT_EQ(test_platform::key_reads(), GetParam().reads);
        EXPECT_EQ(test_platform::keys_left(), GetParam().left);
    }
}

// In cursor_key the first wait takes 0x00 and 0x48 and the second takes 'x': 3 reads, with 'y'
// left. last_code_of_the_input ends on a prefix that nothing follows, and the run still has to
// finish.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPress,
    ::testing::Values(KeyCase{"plain", {'a', 'x', 'y'}, 2, 1},
                      KeyCase{"cursor_key", {0x00, 0x48, 'x', 'y'}, 3, 1},
                      KeyCase{"grey_cursor_key", {0xE0, 0x4B, 'x', 'y'}, 3, 1},
                      KeyCase{"two_function_keys", {0x00, 0x3B, 0x00, 0x3F, 'y'}, 4, 1},
                      KeyCase{"last_code_of_the_input", {'a', 0x00}, 2, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// With no key queued, both waits have to return by themselves. Finding the report shows that the
// run got past the prompt and did the test.
TEST(Frame, RunWithoutKeyboardInputStillEnds) {
    test_platform::install(Flavour::dos);
    test_platform::status_follows_mosi();
    EXPECT_EQ(test_platform::run_program({"LPT1", "TST"}), 0);
    EXPECT_EQ(test_platform::key_reads(), 0);
    EXPECT_NE(test_platform::output().find(ok_378), std::string::npos);
}

// TST selects the cable test when it comes second. Put first it does not, and the LPT1 behind it
// is taken as the name of the flash file.
TEST(Frame, SwappedArgumentsAreAProgrammingRunNotACableTest) {
    test_platform::install(Flavour::console);
    test_platform::status_follows_mosi();
    int status = test_platform::run_program({"TST", "LPT1"});
    EXPECT_EQ(test_platform::output().find("Testing LPT port"), std::string::npos);
    EXPECT_EQ(test_platform::output().find("Connect pins 5(MOSI)"), std::string::npos);
    EXPECT_EQ(status, 1);  // "LPT1" is no HEX file here
}

}  // namespace

// The options answered before a run: on standard output only, with no port
// access, no key wait and no screen step, in both flavours.
struct InfoCase {
    const char* name;
    std::vector<std::string> arguments;
    bool answered;
};

class InfoOption : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoOption, IsAnsweredAloneOrLeftToTheRun) {
    const InfoCase& c = GetParam();
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        test_platform::install(flavour);
        test_platform::keys({'x'});
        // The list is complete before data() is taken below, because a later insertion could move
        // the strings and leave the pointers in argv dangling.
        std::vector<std::string> words = {"pinsmith"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        // The -1 shows whether status was written: it becomes 0 when the option is answered and
        // has to stay -1 when the words are left to the run.
        int status = -1;
        EXPECT_EQ(pinsmith_info_option(static_cast<int>(words.size()), argv.data(), &status),
                  c.answered);
        EXPECT_EQ(status, c.answered ? 0 : -1);
        EXPECT_EQ(test_platform::output(ConsolePath::window), "");
        EXPECT_EQ(test_platform::output(ConsolePath::standard).empty(), !c.answered);
        EXPECT_EQ(test_platform::port_open_calls(), 0);
        EXPECT_EQ(test_platform::port_access_count(), 0u);
        EXPECT_EQ(test_platform::key_reads(), 0);
        EXPECT_TRUE(test_platform::screen_calls().empty());
    }
}

// An option counts as the first argument and in its exact spelling: --HELP is left to the run,
// though the port keywords take any case. A word after an answered option, as in --version LPT1,
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Frame, InfoOption,
                         ::testing::Values(InfoCase{"help", {"--help"}, true},
                                           InfoCase{"h", {"-h"}, true},
                                           InfoCase{"version", {"--version", "LPT1"}, true},
                                           InfoCase{"no_arguments", {}, false},
                                           InfoCase{"upper_case", {"--HELP"}, false},
                                           InfoCase{"second_argument", {"LPT1", "--help"}, false},
                                           InfoCase{"single_dash_help", {"-help"}, false}),
                         CaseName{});

// The help text names every run mode the command line takes and every
// variable the program reads: a mode left out of it is one a user never finds.
TEST(InfoOption, HelpNamesEveryRunModeAndVariable) {
    test_platform::install(Flavour::console);
    std::string words[] = {"pinsmith", "--help"};
    char* argv[] = {words[0].data(), words[1].data(), nullptr};
    int status = -1;
    ASSERT_TRUE(pinsmith_info_option(2, argv, &status));
    const std::string help = test_platform::output(ConsolePath::standard);
    for (const char* word : {"LPT1 TST", "LPT1 READ", "LPT1 VERIFY", "LPT1 flash.hex",
                             "[READ | VERIFY]", "PINSMITH_BENCH", "PINSMITH_SPEED"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word << " missing from:\n" << help;
    }
}

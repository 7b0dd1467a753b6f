// pinsmith-win32.exe run under wine on the bench, as a user runs it with no
// keyboard: whole transcripts against the texts and golden files of the
// Windows build, exit statuses, the chip's state file, and a WinIo DLL
// without the bench clock hand-over.
#include "tests/support/transcript.h"
#include "tests/win32/wine_run.h"

namespace win32_test {
namespace {

const std::string stars = std::string(59, '*');
const std::string dashes = "\n" + std::string(59, '-');
const std::string banner =
    "\n" + stars + "\n    PINSMITH ver 4.2 (32bit) - AVR in-system programmer\n" + stars;
const std::string end_of_run = dashes + "\n\nPress any Key.\n";
const std::string cable_prompt = dashes +
                                 "\n   1 Connect pins 5(MOSI) and 6(MISO) in your ISP cable."
                                 "\n   2 Press any Key." +
                                 dashes + "\n...";
const std::string usage =
    "\n\nInput parameters missing !!!\n"
    "\nusage   : PINSMITH [LPT1 | LPT2] [[TST] | [flash] <eeprom>]"
    "\nTST     - test ISP cable (connect pins 5, 10 in PC-LPT)"
    "\nflash   - (FLASH data) Intel Hex file"
    "\neeprom  - (EEPROM data) Intel Hex file";

struct RunCase {
    const char* name;
    const char* bench;  // nullptr: PINSMITH_BENCH unset
    std::vector<std::string> arguments;
    int status;
    std::string transcript;   // the whole output, CR LF as LF
    const char* golden_file;  // or the Windows build's golden transcript
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

const RunCase run_cases[] = {
    {"usage", "loopback", {"LPT1"}, 2, banner + usage + end_of_run, nullptr},
    {"cable_test_loopback",
     "loopback",
     {"LPT1", "TST"},
     0,
     banner + cable_prompt + "\nTesting LPT port at (0x0378) ...  OK" + end_of_run,
     nullptr},
    {"cable_test_lpt2",
     "loopback,port=0x278",
     {"LPT2", "TST"},
     0,
     banner + cable_prompt + "\nTesting LPT port at (0x0278) ...  OK" + end_of_run,
     nullptr},
    {"cable_test_open_tries_both_lpt1_addresses",
     "open",
     {"lpt1", "tst"},
     1,
     banner + cable_prompt + "\nTesting LPT port at (0x0378) ...  ERROR" +
         "\nTesting LPT port at (0x03BC) ...  ERROR" + end_of_run,
     nullptr},
    {"no_bench_fails_to_open_port_access",
     nullptr,
     {"LPT1", "TST"},
     1,
     banner + "\nERROR initializing WinIO\n" + end_of_run,
     nullptr},
    {"no_bench_shows_no_usage_either",
     nullptr,
     {},
     1,
     banner + "\nERROR initializing WinIO\n" + end_of_run,
     nullptr},
    {"bad_bench_value_names_the_item",
     "ATmega32,min-factor=fast",
     {"LPT1", "TST"},
     1,
     banner +
         "\nPINSMITH_BENCH item \"min-factor=fast\": min-factor must be a whole number from 1 "
         "to 1000" +
         "\nERROR initializing WinIO\n" + end_of_run,
     nullptr},
    {"atmega32_both",
     "ATmega32,wait=none",
     {"LPT1", "blink.hex", "blink.eep.hex"},
     0,
     "",
     "atmega32_both.win32.txt"},
    {"at90s2313_flash",
     "AT90S2313,wait=none",
     {"LPT1", "blink2313.hex"},
     0,
     "",
     "at90s2313_flash.win32.txt"},
    {"no_chip_lpt1", "open,wait=none", {"LPT1", "blink.hex"}, 1, "", "no_chip_lpt1.win32.txt"},
    {"flash_verify_failure",
     "ATmega16,fault=flash-stuck,wait=none",
     {"LPT1", "blink.hex"},
     1,
     "",
     "flash_verify_failure.win32.txt"},
};

class WineRun : public WineTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(WineRun, TranscriptAndStatusAreTheWindowsBuilds) {
    const RunCase& c = GetParam();
    copy_examples();
    WineResult result = run_under_wine(directory, program, c.bench, c.arguments);
    std::string expected =
        c.golden_file != nullptr ? read_file(golden / c.golden_file) : c.transcript;
    ASSERT_FALSE(expected.empty());
    std::string text = from_crlf(result.output);
    EXPECT_EQ(text.find('\r'), std::string::npos) << "a CR without its LF";
    EXPECT_EQ(transcript::without_elapsed_seconds(text),
              transcript::without_elapsed_seconds(expected))
        << "wine said: " << result.errors;
    EXPECT_EQ(result.status, c.status) << "wine said: " << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Win32, WineRun, ::testing::ValuesIn(run_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --help and --version are answered before WinIo is asked for the port: without
// the bench (InitializeWinIo would fail) the answer comes, and no key is waited for.
TEST_F(WineTest, HelpAndVersionNeedNoPortAccess) {
    WineResult version = run_under_wine(directory, program, nullptr, {"--version"});
    EXPECT_EQ(from_crlf(version.output),
              std::string("pinsmith-win32 ") + PINSMITH_PROJECT_VERSION + "\n")
        << "wine said: " << version.errors;
    EXPECT_EQ(version.status, 0);
    for (const char* option : {"--help", "-h"}) {
        WineResult help = run_under_wine(directory, program, nullptr, {option});
        const std::string text = from_crlf(help.output);
        EXPECT_EQ(text.rfind("usage: pinsmith-win32 [LPT1 | LPT2] [[TST] | [flash] <eeprom>]\n", 0),
                  0u)
            << text << "wine said: " << help.errors;
        EXPECT_EQ(text.find("WinIO"), std::string::npos) << text;
        EXPECT_NE(text.find("PINSMITH_BENCH"), std::string::npos) << text;
        EXPECT_EQ(help.status, 0) << option;
    }
}

// Console text goes out as a Windows console program's does: every line
// break as CR LF, the progress backspaces as they are.
TEST_F(WineTest, LineBreaksAreCrLf) {
    copy_examples();
    WineResult result =
        run_under_wine(directory, program, "ATmega32,wait=none", {"LPT1", "blink.hex"});
    ASSERT_EQ(result.status, 0) << result.errors;
    size_t line_feeds = 0;
    size_t crlf = 0;
    for (size_t i = 0; i < result.output.size(); ++i) {
        line_feeds += result.output[i] == '\n' ? 1 : 0;
        crlf += result.output.compare(i, 2, "\r\n") == 0 ? 1 : 0;
    }
    EXPECT_GT(line_feeds, 20u);
    EXPECT_EQ(crlf, line_feeds);
    EXPECT_NE(result.output.find("%\b\b\b\b"), std::string::npos);
}

// The chip's memory after a run, from its state file: the converted images,
// erased cells beyond them, and the fuses the run set.
struct ChipCase {
    const char* name;
    const char* bench;
    std::vector<std::string> arguments;
    size_t flash_size;
    size_t eeprom_size;
    bool with_eeprom;
    uint8_t low_fuse;
    uint8_t high_fuse;
};

void PrintTo(const ChipCase& c, std::ostream* out) {
    *out << c.name;
}

void expect_chip_holds_images(const fs::path& directory, const ChipCase& c) {
    std::string chip = read_file(directory / "chip.bin");
    std::string flash = read_file(directory / "flash.bin");
    std::string eeprom = c.with_eeprom ? read_file(directory / "eeprom.bin") : "";
    ASSERT_EQ(chip.size(), c.flash_size + c.eeprom_size + 3);
    ASSERT_FALSE(flash.empty());
    ASSERT_EQ(c.with_eeprom, !eeprom.empty());
    std::string expected = flash + std::string(c.flash_size - flash.size(), '\xFF') + eeprom +
                           std::string(c.eeprom_size - eeprom.size(), '\xFF');
    expected += static_cast<char>(c.low_fuse);
    expected += static_cast<char>(c.high_fuse);
    expected += '\xFF';
    EXPECT_TRUE(chip == expected) << "the chip does not hold the images";
}

class WineChip : public WineTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(WineChip, StateFileHoldsTheImages) {
    const ChipCase& c = GetParam();
    copy_examples();
    WineResult result = run_under_wine(directory, program, c.bench, c.arguments);
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    expect_chip_holds_images(directory, c);
}

const ChipCase chip_cases[] = {
    {"atmega32_both",
     "ATmega32,state=chip.bin,wait=none",
     {"LPT1", "blink.hex", "blink.eep.hex"},
     32768,
     1024,
     true,
     0xFF,
     0xCF},
    {"at90s2313_flash",
     "AT90S2313,state=chip.bin,wait=none",
     {"LPT1", "blink2313.hex"},
     2048,
     128,
     false,
     0xFF,
     0xFF},
};

INSTANTIATE_TEST_SUITE_P(Win32, WineChip, ::testing::ValuesIn(chip_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fast profile under wine says what the standard one says and leaves the
// same chip, also on chips that start out of step, drift or write slowly.
TEST_F(WineTest, FastSpeedSaysWhatStandardSaysAndLeavesTheSameChip) {
    copy_examples();
    struct Setting {
        const char* bench;
        std::vector<std::string> arguments;
    };
    const Setting settings[] = {
        {"ATmega32,out-of-step=1,drift=20,wait=none,state=",
         {"LPT1", "blink.hex", "blink.eep.hex"}},
        {"AT90S2313,writes=slow,jitter=10,wait=none,state=", {"LPT1", "blink2313.hex"}},
    };
    for (const Setting& setting : settings) {
        std::string text[2];
        std::string chip[2];
        const char* speeds[2] = {"standard", "fast"};
        for (int i = 0; i < 2; ++i) {
            ::setenv("PINSMITH_SPEED", speeds[i], 1);
            const std::string bench = setting.bench + std::string(speeds[i]) + ".bin";
            WineResult result =
                run_under_wine(directory, program, bench.c_str(), setting.arguments);
            ::unsetenv("PINSMITH_SPEED");
            EXPECT_EQ(result.status, 0) << speeds[i] << result.output << result.errors;
            text[i] = transcript::without_elapsed_seconds(from_crlf(result.output));
            chip[i] = read_file(directory / (std::string(speeds[i]) + ".bin"));
            fs::remove(directory / (std::string(speeds[i]) + ".bin"));
        }
        EXPECT_EQ(text[1], text[0]) << setting.bench;
        EXPECT_FALSE(chip[0].empty()) << setting.bench;
        EXPECT_TRUE(chip[1] == chip[0]) << setting.bench << ": the chips differ";
    }
}

// A WinIo DLL without the bench clock hand-over, as a real one is: the
// program still loads, sleeps through its waits itself, and programs the chip.
TEST_F(WineTest, RunsWithAWinIoDllThatLacksTheBenchHandOver) {
    copy_examples();
    fs::copy_file(program, directory / "pinsmith-win32.exe");
    fs::copy_file(plain_winio, directory / "WINIO.dll");
    const ChipCase c = chip_cases[0];
    WineResult result =
        run_under_wine(directory, directory / "pinsmith-win32.exe", "ATmega32,state=chip.bin",
                       {"LPT1", "blink.hex", "blink.eep.hex"});
    EXPECT_EQ(transcript::without_elapsed_seconds(from_crlf(result.output)),
              transcript::without_elapsed_seconds(read_file(golden / "atmega32_both.win32.txt")));
    ASSERT_EQ(result.status, 0) << result.errors;
    expect_chip_holds_images(directory, c);
}

// The converted images are written to files of their own and put in place
// whole: stale, longer images of an earlier run are replaced, the chip gets
// this run's images, and no temporary file stays behind.
TEST_F(WineTest, ImagesReplaceWhatStoodUnderTheirNames) {
    copy_examples();
    write_file(directory / "flash.bin", std::string(40000, '\x5A'));
    write_file(directory / "eeprom.bin", std::string(2000, '\x5A'));
    const ChipCase c = chip_cases[0];
    WineResult result = run_under_wine(directory, program, c.bench, c.arguments);
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(fs::file_size(directory / "flash.bin"), 260u);
    EXPECT_EQ(fs::file_size(directory / "eeprom.bin"), 52u);
    expect_chip_holds_images(directory, c);
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".bin."), std::string::npos) << "left behind: " << name;
    }
}

// READ and VERIFY in the Windows build: the transcripts and the HEX file (CR
// LF line ends) are those of the other console build, and VERIFY finds the
// file equal to the chip and leaves the chip as it was.
TEST_F(WineTest, ReadAndVerifyGiveTheConsoleBuildsTranscriptsAndFile) {
    copy_examples();
    const ChipCase c = chip_cases[0];
    ASSERT_EQ(run_under_wine(directory, program, c.bench, c.arguments).status, 0);
    const std::string chip = read_file(directory / "chip.bin");
    WineResult read =
        run_under_wine(directory, program, c.bench, {"LPT1", "READ", "read.hex", "read.eep.hex"});
    EXPECT_EQ(read.status, 0) << read.output << read.errors;
    EXPECT_EQ(transcript::without_elapsed_seconds(from_crlf(read.output)),
              transcript::without_elapsed_seconds(read_file(golden / "read_atmega32.win32.txt")));
    EXPECT_EQ(read_file(directory / "read.hex"), read_file(golden / "read_atmega32.hex"));
    WineResult verify =
        run_under_wine(directory, program, c.bench, {"LPT1", "VERIFY", "read.hex", "read.eep.hex"});
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
    EXPECT_NE(verify.output.find("\r\nAVR ISP done."), std::string::npos) << verify.output;
    EXPECT_TRUE(read_file(directory / "chip.bin") == chip) << "the chip changed";
}

// WINIO.dll is bound when the program is loaded: without it the program
// does not start at all, and prints nothing.
TEST_F(WineTest, DoesNotStartWithoutWinIoDll) {
    fs::copy_file(program, directory / "pinsmith-win32.exe");
    WineResult result =
        run_under_wine(directory, directory / "pinsmith-win32.exe", "loopback", {"LPT1", "TST"});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output.find("PINSMITH"), std::string::npos) << result.output;
}

// A chip whose state cannot be saved is lost: the run must not end as a
// success, and the message names the file.
TEST_F(WineTest, ChipThatCannotBeSavedFailsTheRun) {
    copy_examples();
    WineResult result =
        run_under_wine(directory, program, "ATmega32,state=no-such-folder/chip.bin,wait=none",
                       {"LPT1", "blink.hex"});
    std::string text = from_crlf(result.output);
    EXPECT_NE(text.find("\nAVR ISP done."), std::string::npos) << text;
    EXPECT_NE(
        text.find("\nPINSMITH_BENCH: cannot save the chip's state to no-such-folder/chip.bin"),
        std::string::npos)
        << text;
    EXPECT_EQ(result.status, 1);
}

// An output of the run named as its input, here through another path to it:
// refused before anything is converted, the file left as it was.
TEST_F(WineTest, RefusesAnOutputAsItsInput) {
    copy_examples();
    const std::string hex = read_file(directory / "blink.eep.hex");
    write_file(directory / "flash.bin", hex);
    fs::create_directory(directory / "sub");
    WineResult result = run_under_wine(directory, program, "ATmega32,wait=none",
                                       {"LPT1", "blink.hex", "sub\\..\\flash.bin"});
    std::string text = from_crlf(result.output);
    EXPECT_EQ(result.status, 1) << text;
    EXPECT_NE(text.find("\nERROR sub\\..\\flash.bin is the flash.bin file this run writes"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("HEX to BIN"), std::string::npos) << text;
    EXPECT_TRUE(read_file(directory / "flash.bin") == hex);
}

}  // namespace
}  // namespace win32_test

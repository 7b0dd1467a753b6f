// The main job as a user runs it: each Linux-hosted program programs the
// example firmware into a simulated ATmega32 kept in a state file, twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/spawn.h"
#include "tests/support/transcript.h"

namespace {

namespace fs = std::filesystem;
using spawn_test::read_file;

// Runs each program as a child process against a chip described by a bench string, then judges it
// by exit status, output and the files it leaves. The fixture gives every test an empty directory
// of its own, and run() starts the program there, so relative names such as chip.bin land in it.
// One run affects the next only through files in that directory, above all the chip's state file.
// The test parameter is the program's path, so both builds must meet the same expectations.
struct Result {
    int status;
    std::string output;
};

// speed: the PINSMITH_SPEED value, or nullptr to leave it unset.
Result run(const fs::path& directory, const std::string& program, const std::string& bench,
           std::vector<std::string> arguments, const char* speed = nullptr) {
    // Without a speed the entry is the bare name with no '=', which asks for the variable to be
    // unset; "fast" gives PINSMITH_SPEED=fast.
    const std::string speed_entry =
        speed == nullptr ? "PINSMITH_SPEED" : "PINSMITH_SPEED=" + std::string(speed);
    const spawn_test::Launch launch{.program = program,
                                    .arguments = std::move(arguments),
                                    .directory = directory,
                                    .bench = bench,
                                    .input = spawn_test::Input::none,
                                    .ignored_signals = {},
                                    .environment = {speed_entry}};
    Result result;
    result.status = spawn_test::run(launch, &result.output);
    return result;
}

class MainJob : public ::testing::TestWithParam<const char*> {
   protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterized test's name contains a slash, which would otherwise split the directory
        // name into two levels.
        for (char& c : name) {
            c = c == '/' ? '-' : c;
        }
        // The process id and the test name together keep tests that run at the same time out of
        // each other's files.
        directory = fs::temp_directory_path() /
                    ("pinsmith-main-job-" + std::to_string(::getpid()) + "-" + name);
        // Process ids come round again, and a chip.bin left from an earlier run would be taken as
        // the chip's starting state.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }
    fs::path directory;
};

TEST_P(MainJob, ProgramsTheExampleAndProgramsItAgainOnTheSameChip) {
    const std::string examples = PINSMITH_EXAMPLES;
    const std::vector<std::string> arguments = {"LPT1", examples + "/blink/blink.hex",
                                                examples + "/blink/blink.eep.hex"};
    // The second pass starts from the chip.bin the first one saved, so it has to program a chip
    // that is no longer blank.
    for (int pass = 0; pass < 2; ++pass) {
        Result result = run(directory, GetParam(), "ATmega32,state=chip.bin,wait=none", arguments);
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("(device ATmega32)"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("AVR ISP done."), std::string::npos) << result.output;
    }
    // The chip holds the converted images; all beyond them is erased.
    std::string chip = read_file(directory / "chip.bin");
    // The directory started empty, so these two images were written by the program itself during
    // the runs.
    std::string flash = read_file(directory / "flash.bin");
    std::string eeprom = read_file(directory / "eeprom.bin");
    // The flash starts at 0 and the EEPROM at 32768, with 3 more bytes after its 1024; the offsets
    // below depend on this layout.
    ASSERT_EQ(chip.size(), 32768u + 1024u + 3u);
    // An empty image would match any chip, and the comparisons below would then prove nothing.
    ASSERT_FALSE(flash.empty());
    ASSERT_FALSE(eeprom.empty());
    EXPECT_EQ(chip.substr(0, flash.size()), flash);
    // The subtraction is unsigned, so this needs an image no larger than the flash. The same holds
    // for the EEPROM's 1024 bytes below.
    EXPECT_EQ(chip.substr(flash.size(), 32768 - flash.size()),
              std::string(32768 - flash.size(), '\xFF'));
    EXPECT_EQ(chip.substr(32768, eeprom.size()), eeprom);
    EXPECT_EQ(chip.substr(32768 + eeprom.size(), 1024 - eeprom.size()),
              std::string(1024 - eeprom.size(), '\xFF'));
}

TEST_P(MainJob, DataPollingTimeOutEndsAtOnceAndStillSavesTheChip) {
    const std::vector<std::string> arguments = {
        "LPT1", std::string(PINSMITH_EXAMPLES) + "/blink/blink2313.hex"};
    Result result = run(directory, GetParam(),
                        "AT90S2313,fault=flash-stuck,state=chip.bin,wait=none", arguments);
    EXPECT_EQ(result.status, 1);
    const std::string timeout = " ERROR (ISP communication Time Out)\n";
    // Guards the subtraction below: with a shorter output it would wrap round and substr would
    // throw.
    ASSERT_GE(result.output.size(), timeout.size());
    EXPECT_EQ(result.output.substr(result.output.size() - timeout.size()), timeout)
        << "nothing may follow the time-out";
    // The failed run must still leave a state file of full size, 2179 bytes; its contents are not
    // compared.
    EXPECT_EQ(fs::file_size(directory / "chip.bin"), 2048u + 128u + 3u);
}

// A chip whose state cannot be saved has lost what the run wrote: the run that
// programmed and verified it still fails, with the reason as the last line, on
// both ways out (the normal end, and the time-out from deep inside the run).
TEST_P(MainJob, AChipThatCannotBeSavedFailsTheRun) {
    const std::string examples = std::string(PINSMITH_EXAMPLES) + "/blink/";
    // The directory "gone" is not created, so both saves fail. The first way would otherwise end
    // with status 0, the second fails already by its stuck flash.
    const std::pair<const char*, std::string> ways[] = {
        {"ATmega32,state=gone/chip.bin,wait=none", examples + "blink.hex"},
        {"AT90S2313,fault=flash-stuck,state=gone/chip.bin,wait=none", examples + "blink2313.hex"},
    };
    for (const auto& [bench, hex] : ways) {
        Result result = run(directory, GetParam(), bench, {"LPT1", hex});
        EXPECT_EQ(result.status, 1) << bench << ":\n" << result.output;
        // The leading newline makes the reason start a line of its own, and ends_with allows
        // nothing after it.
        const std::string reason =
            "\nPINSMITH_BENCH: cannot save the chip's state to gone/chip.bin (No such file or "
            "directory)\n";
        EXPECT_TRUE(result.output.ends_with(reason)) << bench << ":\n" << result.output;
    }
}

TEST_P(MainJob, BadBenchValueStopsWithStatusOne) {
    Result result = run(directory, GetParam(), "ATmega32,min-factor=fast", {"LPT1", "TST"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("min-factor"), std::string::npos) << result.output;
    // The bad value must be refused before the requested port test prints anything.
    EXPECT_EQ(result.output.find("Testing LPT"), std::string::npos) << result.output;
}

// On chips that drift, jitter, write slowly or start out of step too.
TEST_P(MainJob, FastSpeedProgramsTheSameChipAndSaysTheSame) {
    const std::string examples = PINSMITH_EXAMPLES;
    struct Setting {
        const char* bench;
        const char* firmware;
    };
    for (const Setting setting :
         {Setting{"ATmega32", "blink"}, Setting{"ATmega32,out-of-step=1,drift=20", "blink"},
          Setting{"AT90S2313,writes=slow,jitter=10", "blink2313"},
          Setting{"AT90S2313,min-factor=6,out-of-step=1", "blink2313"}}) {
        const std::vector<std::string> arguments = {
            "LPT1", examples + "/blink/" + setting.firmware + ".hex",
            examples + "/blink/" + setting.firmware + ".eep.hex"};
        // state= comes last so that each run can append its own file name, as in
        // "ATmega32,wait=none,state=fast.bin".
        const std::string bench = std::string(setting.bench) + ",wait=none,state=";
        Result standard = run(directory, GetParam(), bench + "standard.bin", arguments, "standard");
        // A state file of its own lets the fast run start from a new chip; on standard.bin it
        // would find the result already there.
        Result fast = run(directory, GetParam(), bench + "fast.bin", arguments, "fast");
        // The standard run is the reference, so a failure here ends the test, including the
        // settings still to come.
        ASSERT_EQ(standard.status, 0) << setting.bench << standard.output;
        EXPECT_EQ(fast.status, 0) << setting.bench << fast.output;
        // The elapsed time differs from run to run, so it is taken out of both transcripts before
        // they are compared.
        EXPECT_EQ(transcript::without_elapsed_seconds(fast.output),
                  transcript::without_elapsed_seconds(standard.output))
            << setting.bench;
        EXPECT_EQ(read_file(directory / "fast.bin"), read_file(directory / "standard.bin"))
            << setting.bench;
        // The names are used again for the next setting, which must not start from this chip's
        // contents, or even from another type of chip.
        fs::remove(directory / "fast.bin");
        fs::remove(directory / "standard.bin");
    }
}

TEST_P(MainJob, UnknownSpeedStopsWithStatusOneBeforeAnyPortAccess) {
    const std::vector<std::string> arguments = {
        "LPT1", std::string(PINSMITH_EXAMPLES) + "/blink/blink.hex"};
    Result result = run(directory, GetParam(), "ATmega32,log=bench.log", arguments, "turbo");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("PINSMITH_SPEED=\"turbo\" is not a speed profile"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Programming"), std::string::npos) << result.output;
    // The bench logs every change of the supply and reset lines and every frame
    // (the DOS build opens it at start, the Linux build not even that).
    EXPECT_EQ(read_file(directory / "bench.log"), "");
}

// The suffix follows the position in Values, so the Linux binary must stay first. A third program
// would also be called "dos", and GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Programs, MainJob, ::testing::Values(PINSMITH_BINARY, PINSMITH_DOS_BINARY),
                         [](const auto& info) { return info.index == 0 ? "linux" : "dos"; });

}  // namespace

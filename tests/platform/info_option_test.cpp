// --help, -h and --version in the real programs: answered before anything else
// of a run (no screen, no port access, no bench, no key wait), the version the
// one CMake gives; every other first argument runs as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/spawn.h"
#include "tests/support/case_name.h"

namespace spawn_test {
namespace {

struct InfoCase {
    const char* name;
    const char* program;
    const char* program_name;
    const char* option;
};

const InfoCase info_cases[] = {
    {"linux_help", PINSMITH_BINARY, "pinsmith", "--help"},
    {"linux_h", PINSMITH_BINARY, "pinsmith", "-h"},
    {"linux_version", PINSMITH_BINARY, "pinsmith", "--version"},
    {"dos_help", PINSMITH_DOS_BINARY, "pinsmith-dos", "--help"},
    {"dos_h", PINSMITH_DOS_BINARY, "pinsmith-dos", "-h"},
    {"dos_version", PINSMITH_DOS_BINARY, "pinsmith-dos", "--version"},
};

void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.name;
}

class InfoOption : public ::testing::TestWithParam<InfoCase> {
   protected:
    void SetUp() override { directory = scratch_directory(std::string("info-") + GetParam().name); }
    void TearDown() override { fs::remove_all(directory); }

    // With a bench that would leave its files and a speed a run would refuse:
    // an answer that touched either shows. On a terminal that never gives a
    // key, a key wait would hang (and be killed); other runs get no keyboard.
    int run_with(const std::vector<std::string>& arguments, std::string* output,
                 Input input = Input::none) {
        Child child = start({.program = GetParam().program,
                             .arguments = arguments,
                             .directory = directory,
                             .bench = "ATmega32,state=chip.bin,log=bench.log,wait=none",
                             .input = input,
                             .ignored_signals = {},
                             .environment = {"PINSMITH_SPEED=bogus"}});
        return finish(child, output);
    }
    fs::path directory;
};

TEST_P(InfoOption, AnswersAtOnceAndTouchesNothing) {
    const InfoCase& c = GetParam();
    std::string output;
    EXPECT_EQ(run_with({c.option}, &output, Input::terminal), 0) << output;
    EXPECT_FALSE(fs::exists(directory / "bench.log")) << "the bench was set up";
    EXPECT_FALSE(fs::exists(directory / "chip.bin"));
    EXPECT_EQ(output.find("PINSMITH"), output.find("PINSMITH_")) << "a banner:\n" << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "the screen was drawn";
    EXPECT_EQ(output.find("Press any Key"), std::string::npos);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');

    const std::string name = c.program_name;
    if (c.option == std::string("--version")) {
        EXPECT_EQ(output, name + " " + PINSMITH_PROJECT_VERSION + "\n");
    } else {
        const std::string usage = "usage: " + name + " [LPT1 | LPT2] [[TST] | [flash] <eeprom>]\n";
        EXPECT_EQ(output.rfind(usage, 0), 0u) << output;
        for (const char* item :
             {"TST", "PINSMITH_BENCH", "PINSMITH_SPEED", "--version", "Exit status"}) {
            EXPECT_NE(output.find(item), std::string::npos) << item << " missing:\n" << output;
        }
    }
}

// Only the exact first argument is an option; anything else is the command
// line of a run, as it always was.
TEST_P(InfoOption, OtherCommandLinesRunAsBefore) {
    const std::string option = GetParam().option;
    std::string output;
    EXPECT_EQ(run_with({option + "x"}, &output), 1) << output;
    EXPECT_NE(output.find("PINSMITH_SPEED=\"bogus\" is not a speed profile"), std::string::npos)
        << output;
    EXPECT_EQ(run_with({"LPT1", option}, &output), 1) << output;
    EXPECT_NE(output.find("is not a speed profile"), std::string::npos) << output;
    EXPECT_EQ(output.find("usage: "), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Programs, InfoOption, ::testing::ValuesIn(info_cases), CaseName{});

}  // namespace
}  // namespace spawn_test

// Runs whose surroundings go away or were set up to ignore signals: an output
// reader that quits early, and signals ignored from the start (nohup, the
// background job of a script). Each run still programs and verifies the whole
// chip, saves it at its real end, and puts the terminal back.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "tests/platform/spawn.h"

namespace spawn_test {
namespace {

const char* const first_prompt = "3 Press any Key.";

struct SignalRun {
    const char* program;
    int signal_number;  // 0: none
};

void PrintTo(const SignalRun& c, std::ostream* out) {
    *out << c.signal_number;
}

std::string program_name(const char* program) {
    return program == std::string(PINSMITH_BINARY) ? "linux" : "dos";
}

class Surroundings : public ::testing::TestWithParam<SignalRun> {
   protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        directory = scratch_directory("signals-" + name);
        write_hex(directory / "f.hex", flash);
    }
    void TearDown() override { fs::remove_all(directory); }

    // An ATmega16 (16384 bytes of flash) that must end up holding `flash`.
    void expect_chip_programmed(const std::string& output) const {
        std::string state = read_file(directory / "chip.bin");
        ASSERT_EQ(state.size(), 16384u + 512u + 3u) << output;
        EXPECT_TRUE(state.substr(0, 16384) == flash + std::string(16384 - flash.size(), '\xFF'))
            << output;
    }

    static bool terminal_put_back(int terminal) {
        struct termios after;
        return tcgetattr(terminal, &after) == 0 &&
               (after.c_lflag & (ICANON | ECHO)) == static_cast<tcflag_t>(ICANON | ECHO);
    }

    Launch launch(const char* program, std::vector<int> ignored) const {
        return Launch{program,         {"LPT1", "f.hex"},
                      directory,       "ATmega16,state=chip.bin,wait=none",
                      Input::terminal, std::move(ignored)};
    }

    fs::path directory;
    const std::string flash = pattern(9000, 21);
};

class OutputReader : public Surroundings {};
class IgnoredSignal : public Surroundings {};

// The reader of the output quits at the first prompt (`| head`); the operator
// goes on pressing keys.
TEST_P(OutputReader, QuittingEarlyDoesNotStopTheRun) {
    Child child = start(launch(GetParam().program, {}));
    ASSERT_GT(child.pid, 0);
    std::string seen = read_until(child, first_prompt);
    ASSERT_NE(seen.find(first_prompt), std::string::npos) << seen;
    ::close(child.output);
    child.output = -1;
    ASSERT_EQ(::write(child.input, "   ", 3), 3);

    int status = finish(child);

    EXPECT_EQ(status, 0) << "the chip was programmed and verified";
    expect_chip_programmed(seen);
    EXPECT_TRUE(terminal_put_back(child.input));
    ::close(child.input);
}

// A signal that was ignored when the run started stays ignored: it neither
// ends the run nor takes the bench's snapshot in place of its final state.
TEST_P(IgnoredSignal, StaysIgnoredAndTheFinalStateIsSaved) {
    const SignalRun& c = GetParam();
    Child child = start(launch(c.program, {c.signal_number}));
    ASSERT_GT(child.pid, 0);
    std::string seen = read_until(child, first_prompt);
    ASSERT_NE(seen.find(first_prompt), std::string::npos) << seen;
    ASSERT_EQ(::kill(child.pid, c.signal_number), 0);
    ASSERT_EQ(::write(child.input, "   ", 3), 3);

    std::string output = seen;
    int status = finish(child, &output);

    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("AVR ISP done."), std::string::npos) << output;
    expect_chip_programmed(output);
    EXPECT_TRUE(terminal_put_back(child.input));
    ::close(child.input);
}

class CaughtSignal : public Surroundings {};

// A signal that is not ignored ends the run and the bench saves the chip as it
// stands, through a new temporary file: a link planted under that name is
// replaced, not written through.
TEST_P(CaughtSignal, EndsTheRunAndSavesTheChipThroughANewFile) {
    const SignalRun& c = GetParam();
    const std::string kept = "another user's file";
    write_file(directory / "target.txt", kept);
    fs::create_symlink(directory / "target.txt", directory / "chip.bin.tmp");
    Child child = start(launch(c.program, {}));
    ASSERT_GT(child.pid, 0);
    std::string seen = read_until(child, first_prompt);
    ASSERT_NE(seen.find(first_prompt), std::string::npos) << seen;
    ASSERT_EQ(::kill(child.pid, c.signal_number), 0);

    int status = finish(child);

    EXPECT_EQ(status, -c.signal_number);
    EXPECT_EQ(read_file(directory / "target.txt"), kept);
    EXPECT_EQ(fs::file_size(directory / "chip.bin"), 16384u + 512u + 3u);
    EXPECT_TRUE(terminal_put_back(child.input));
    ::close(child.input);
}

std::vector<SignalRun> signal_runs() {
    std::vector<SignalRun> runs;
    for (const char* program : {PINSMITH_BINARY, PINSMITH_DOS_BINARY}) {
        for (int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
            runs.push_back({program, signal_number});
        }
    }
    return runs;
}

std::string run_name(const ::testing::TestParamInfo<SignalRun>& info) {
    std::string name = program_name(info.param.program);
    if (info.param.signal_number != 0) {
        name = name + "_" + sigabbrev_np(info.param.signal_number);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputReader,
                         ::testing::Values(SignalRun{PINSMITH_BINARY, 0},
                                           SignalRun{PINSMITH_DOS_BINARY, 0}),
                         run_name);
INSTANTIATE_TEST_SUITE_P(Programs, IgnoredSignal, ::testing::ValuesIn(signal_runs()), run_name);
INSTANTIATE_TEST_SUITE_P(Programs, CaughtSignal, ::testing::ValuesIn(signal_runs()), run_name);

}  // namespace
}  // namespace spawn_test

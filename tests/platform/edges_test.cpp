// The real programs at the edges of the process: started without a standard
// descriptor, given a FIFO or one of their own outputs as a HEX file, ended by
// a signal halfway through writing a chip, and saving where a power cut could
// follow.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/platform/spawn.h"
#include "tests/support/fifo.h"

namespace spawn_test {
namespace {

std::string program_name(const char* program) {
    return program == std::string(PINSMITH_BINARY) ? "linux" : "dos";
}

const char* const programs[] = {PINSMITH_BINARY, PINSMITH_DOS_BINARY};

class Edges : public ::testing::Test {
   protected:
    void SetUp() override {
        directory =
            scratch_directory(std::string("edges-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        write_hex(directory / "f.hex", flash);
        write_hex(directory / "e.hex", eeprom);
    }
    void TearDown() override { fs::remove_all(directory); }

    // An ATmega16 holding `flash` and `eeprom` (16384 + 512 bytes, fuses after).
    bool chip_holds_images() const {
        std::string state = read_file(directory / "chip.bin");
        return state.size() == 16384u + 512u + 3u && state.substr(0, flash.size()) == flash &&
               state.substr(16384, eeprom.size()) == eeprom;
    }
    // The names in the folder that are none of the run's own files.
    std::vector<std::string> strays() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            std::string name = entry.path().filename().string();
            if (name != "f.hex" && name != "e.hex" && name != "chip.bin" && name != "flash.bin" &&
                name != "eeprom.bin" && name != "bench.log" && name != "target.txt") {
                names.push_back(name);
            }
        }
        return names;
    }

    fs::path directory;
    const std::string flash = pattern(9000, 31);
    const std::string eeprom = pattern(200, 32);
    const std::string bench = "ATmega16,state=chip.bin,wait=none";
};

// --- Closed standard descriptors -----------------------------------------------

struct ClosedCase {
    const char* program;
    int descriptor;
};

class ClosedDescriptor : public Edges, public ::testing::WithParamInterface<ClosedCase> {};

// Without the null device in its place, the next file opened would take the
// number: console text written into flash.bin, key waits reading a HEX file.
TEST_P(ClosedDescriptor, RunsAsWithTheNullDevice) {
    const ClosedCase& c = GetParam();
    std::string output;
    int status = run({c.program,
                      {"LPT1", "f.hex", "e.hex"},
                      directory,
                      bench,
                      Input::none,
                      {},
                      {},
                      {c.descriptor}},
                     &output);

    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(read_file(directory / "flash.bin") == flash);
    EXPECT_TRUE(read_file(directory / "eeprom.bin") == eeprom);
    EXPECT_TRUE(chip_holds_images());
    if (c.descriptor == STDIN_FILENO) {
        EXPECT_NE(output.find("AVR ISP done."), std::string::npos) << output;
    }
}

std::vector<ClosedCase> closed_cases() {
    std::vector<ClosedCase> cases;
    for (const char* program : programs) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
            cases.push_back({program, fd});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedDescriptor, ::testing::ValuesIn(closed_cases()),
                         [](const ::testing::TestParamInfo<ClosedCase>& info) {
                             return program_name(info.param.program) +
                                    (info.param.descriptor == 0 ? "_stdin" : "_stdout");
                         });

class Program : public Edges, public ::testing::WithParamInterface<const char*> {};

// --- FIFOs and the run's own outputs as inputs --------------------------------

TEST_P(Program, ReadsAFifoWithAWriterAsTheFileItself) {
    ASSERT_EQ(::mkfifo((directory / "f.fifo").c_str(), 0600), 0);
    const std::string hex = read_file(directory / "f.hex");
    const fs::path fifo = directory / "f.fifo";
    std::thread writer([&] {
        int fd = fifo_test::open_writer(fifo.c_str());
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, hex.data(), hex.size()), static_cast<ssize_t>(hex.size()));
            ::close(fd);
        }
    });
    std::string output;
    int status =
        run({GetParam(), {"LPT1", "f.fifo", "e.hex"}, directory, bench, Input::none, {}}, &output);
    writer.join();

    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("HEX to BIN ... (flash.bin 9000B)"), std::string::npos) << output;
    EXPECT_TRUE(chip_holds_images());
}

// `cp blink.eep.hex flash.bin; pinsmith LPT1 blink.hex flash.bin`: converting
// the flash would replace the EEPROM file before it is read. VERIFY converts
// its files as a programming run does, so it refuses the same.
TEST_P(Program, RefusesAnOutputAsItsInputAndTouchesNeitherFileNorChip) {
    const std::string hex = read_file(directory / "e.hex");
    write_file(directory / "flash.bin", hex);
    const std::vector<std::string> runs[] = {{"LPT1", "f.hex", "flash.bin"},
                                             {"LPT1", "VERIFY", "f.hex", "flash.bin"}};
    for (const std::vector<std::string>& arguments : runs) {
        std::string output;
        int status = run({GetParam(), arguments, directory, bench, Input::none, {}}, &output);

        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("\nERROR flash.bin is the flash.bin file this run writes: copy it "
                              "to another name first"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("HEX to BIN"), std::string::npos) << output;
        EXPECT_TRUE(read_file(directory / "flash.bin") == hex);
        std::string state = read_file(directory / "chip.bin");
        EXPECT_TRUE(state.empty() || state.substr(0, 16) == std::string(16, '\xFF'));
    }
}

// --- A signal halfway through writing the chip --------------------------------

// With the bench's own waits (about 100 ms a page) the flash write lasts
// seconds, so the signal lands in it: the supply group goes off and RESET
// low before the end, the log shows it, and no private file stays behind.
TEST_P(Program, ASignalWhileWritingPutsTheLinesAtRestAndLeavesNoPrivateFile) {
    Child child = start({GetParam(),
                         {"LPT1", "f.hex", "e.hex"},
                         directory,
                         "ATmega16,state=chip.bin,log=bench.log",
                         Input::pipe,
                         {}});
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(::write(child.input, "  ", 2), 2);
    std::string seen = read_until(child, "AVR FLASH write ...");
    // Sent whatever was seen, so that a run gone wrong ends with the test.
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_NE(seen.find("AVR FLASH write ..."), std::string::npos) << seen;

    int status = finish(child, &seen);

    EXPECT_EQ(status, -SIGTERM) << seen;
    std::istringstream log(read_file(directory / "bench.log"));
    std::string last_enable;
    std::string last_reset;
    for (std::string line; std::getline(log, line);) {
        if (line.find(" # enable ") != std::string::npos) {
            last_enable = line.substr(line.find('#'));
        } else if (line.find(" # reset ") != std::string::npos) {
            last_reset = line.substr(line.find('#'));
        }
    }
    EXPECT_EQ(last_enable, "# enable 0") << "the target stayed powered";
    EXPECT_EQ(last_reset, "# reset 0");
    EXPECT_EQ(fs::file_size(directory / "chip.bin"), 16384u + 512u + 3u);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// --- The bench's own files ----------------------------------------------------

// A FIFO named as one of the bench's own output files (the log, the VCD) is
// refused at once (it would hang the run); a link there is replaced, never
// written through.
TEST_P(Program, TheBenchsOutputFilesNeverHangOnAFifoNorWriteThroughALink) {
    struct OutputFile {
        const char* item;
        const char* refusal;
        const char* content;  // what the file holds after a run
    };
    const OutputFile files[] = {
        {"log", "cannot write the log file: not a regular file", "# enable 1"},
        {"vcd", "cannot write the VCD file: not a regular file", "$enddefinitions"},
    };
    for (const OutputFile& file : files) {
        const std::string fifo = std::string("fifo.") + file.item;
        const std::string name = std::string("bench.") + file.item;
        ASSERT_EQ(::mkfifo((directory / fifo).c_str(), 0600), 0);
        std::string output;
        int status = run({GetParam(),
                          {"LPT1", "TST"},
                          directory,
                          bench + "," + file.item + "=" + fifo,
                          Input::none,
                          {}},
                         &output);
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find(file.refusal), std::string::npos) << output;

        const std::string kept = "another user's file";
        const std::string target = std::string("target.") + file.item;
        write_file(directory / target, kept);
        fs::create_symlink(directory / target, directory / name);
        status = run({GetParam(),
                      {"LPT1", "f.hex"},
                      directory,
                      bench + "," + file.item + "=" + name,
                      Input::none,
                      {}},
                     &output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(read_file(directory / target), kept) << file.item;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / name))) << file.item;
        EXPECT_NE(read_file(directory / name).find(file.content), std::string::npos) << file.item;
    }
}

// Runs sharing one state file each save through a name of their own: none
// fails to save, and what stays is one whole chip.
TEST_P(Program, RunsSharingOneStateFileAllSave) {
    std::vector<Child> children;
    for (int i = 0; i < 8; ++i) {
        children.push_back(start({GetParam(), {"LPT1", "TST"}, directory, bench, Input::none, {}}));
    }
    for (Child& child : children) {
        ASSERT_GT(child.pid, 0);
        std::string output;
        EXPECT_EQ(finish(child, &output), 1) << "the cable test fails on a chip";
        EXPECT_NE(output.find("Press any Key."), std::string::npos) << output;
        EXPECT_EQ(output.find("cannot save"), std::string::npos) << output;
    }
    EXPECT_EQ(fs::file_size(directory / "chip.bin"), 16384u + 512u + 3u);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A save at a signal that cannot be made (no file can be made in /proc, not
// even by root) says so, and leaves nothing.
TEST_P(Program, ASaveAtASignalThatCannotBeMadeSaysSo) {
    const std::string state = "/proc/pinsmith-never-saved.bin";
    ASSERT_FALSE(fs::exists(state));
    Child child = start({GetParam(),
                         {"LPT1", "f.hex"},
                         directory,
                         "ATmega16,wait=none,state=" + state,
                         Input::pipe,
                         {}});
    ASSERT_GT(child.pid, 0);
    std::string seen = read_until(child, "1 Switch OFF");
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);

    int status = finish(child, &seen);

    EXPECT_EQ(status, -SIGTERM) << seen;
    EXPECT_NE(seen.find("\nPINSMITH_BENCH: cannot save the chip's state to " + state),
              std::string::npos)
        << seen;
    EXPECT_FALSE(fs::exists(state));
}

// --- Durable saves ----------------------------------------------------------------

// Each file the run leaves (flash.bin, eeprom.bin, the bench's state) is
// synced before its rename and its folder after it.
TEST_P(Program, SyncsEverySaveBeforeAndAfterItsRename) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const fs::path trace = directory / "trace.txt";
    // The leak check of a sanitized build cannot run under a tracer.
    std::string command = "cd '" + directory.string() + "' && PINSMITH_BENCH='" + bench +
                          "' ASAN_OPTIONS=detect_leaks=0 strace -qq -f -e trace=fsync,rename -o '" +
                          trace.string() + "' '" + GetParam() +
                          "' LPT1 f.hex e.hex </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (!fs::exists(trace) || fs::file_size(trace) == 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::istringstream lines(read_file(trace));
    std::string calls;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fsync(") != std::string::npos) {
            calls += "S";
        } else if (line.find("rename(") != std::string::npos) {
            calls += "R";
        }
    }
    fs::remove(trace);
    EXPECT_EQ(calls, "SRSSRSSRS") << "flash.bin, eeprom.bin, chip.bin: each synced, renamed, "
                                     "then its folder synced";
}

INSTANTIATE_TEST_SUITE_P(Programs, Program, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return program_name(info.param);
                         });

}  // namespace
}  // namespace spawn_test

// The real pinsmith binary with PINSMITH_BENCH set: the bench chosen in the
// port layer, its value checked before any port access, its state saved on
// the way out. Standard input is /dev/null (or a pipe held open).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Ended {
    std::string output;
    int status;  // exit status, or -signal
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts pinsmith with the arguments and the `extra` environment; PINSMITH_BENCH
// is set to `bench` unless it is null. Standard input is /dev/null, or the read
// end of `keyboard`.
pid_t start(const char* bench, const std::vector<std::string>& arguments, int* output_fd,
            int keyboard = -1, const Environment& extra = {}) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        int input = keyboard >= 0 ? keyboard : open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        if (bench != nullptr) {
            setenv("PINSMITH_BENCH", bench, 1);
        } else {
            unsetenv("PINSMITH_BENCH");
        }
        for (const auto& [name, value] : extra) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(PINSMITH_BINARY)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(PINSMITH_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    *output_fd = out[0];
    return child;
}

// Reads until `text` has appeared (or the output ends).
void read_until(int fd, std::string& output, const std::string& text) {
    char buffer[4096];
    while (output.find(text) == std::string::npos) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        output.append(buffer, static_cast<size_t>(got));
    }
}

Ended finish(pid_t child, int fd, std::string output = "") {
    read_until(fd, output, std::string(1, '\0'));  // everything, to the end
    close(fd);
    int status = 0;
    waitpid(child, &status, 0);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)};
}

Ended run(const char* bench, const std::vector<std::string>& arguments,
          const Environment& extra = {}) {
    int fd = -1;
    pid_t child = start(bench, arguments, &fd, -1, extra);
    EXPECT_GT(child, 0);
    return finish(child, fd);
}

class PinsmithBinary : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bench-binary-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

struct CableRun {
    const char* name;
    const char* bench;
    const char* port;
    std::vector<std::string> reports;  // the report lines, in order
    int status;
};

const CableRun cable_runs[] = {
    {"lpt1_looped", "loopback", "LPT1", {"(0x0378) ...  OK"}, 0},
    {"lpt1_alt_looped",
     "loopback,port=0x3BC",
     "LPT1",
     {"(0x0378) ...  ERROR", "(0x03BC) ...  OK"},
     0},
    {"lpt2_looped", "loopback,port=0x278", "LPT2", {"(0x0278) ...  OK"}, 0},
    {"lpt2_plug_elsewhere", "loopback,port=0x3BC", "LPT2", {"(0x0278) ...  ERROR"}, 1},
    {"lpt1_open", "open", "LPT1", {"(0x0378) ...  ERROR", "(0x03BC) ...  ERROR"}, 1},
    {"lpt1_chip", "ATmega32", "LPT1", {"(0x0378) ...  ERROR", "(0x03BC) ...  ERROR"}, 1},
};

class CableTestRun : public PinsmithBinary, public ::testing::WithParamInterface<CableRun> {};

TEST_P(CableTestRun, RunsOnTheBench) {
    const CableRun& r = GetParam();
    Ended ended = run(r.bench, {r.port, "TST"});
    EXPECT_EQ(ended.status, r.status) << ended.output;
    std::string expected;
    for (const std::string& report : r.reports) {
        expected += "\nTesting LPT port at " + report;
    }
    std::string::size_type first = ended.output.find("\nTesting LPT port");
    ASSERT_NE(first, std::string::npos) << ended.output;
    std::string::size_type end = ended.output.find("\n---", first);
    EXPECT_EQ(ended.output.substr(first, end - first), expected);
}

INSTANTIATE_TEST_SUITE_P(Cables, CableTestRun, ::testing::ValuesIn(cable_runs),
                         [](const ::testing::TestParamInfo<CableRun>& info) {
                             return std::string(info.param.name);
                         });

struct BadValue {
    const char* name;
    const char* value;  // the PINSMITH_BENCH value
    const char* item;   // the item the message must name
    bool state_file;    // a state file cut short is named at the end of both
};

class BadBenchRun : public PinsmithBinary, public ::testing::WithParamInterface<BadValue> {};

TEST_P(BadBenchRun, StopsBeforeAnyPortAccessNamingTheItem) {
    std::string value = GetParam().value;
    std::string item = GetParam().item;
    if (GetParam().state_file) {
        std::string short_state = (dir_ / "short.bin").string();
        FILE* f = fopen(short_state.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("short", f);
        fclose(f);
        value += short_state;
        item += short_state;
    }
    const std::string message = "PINSMITH_BENCH item \"" + item + "\": ";

    Ended ended = run(value.c_str(), {"LPT1", "TST"});
    EXPECT_EQ(ended.status, 1) << value;
    std::string::size_type at = ended.output.find("\n" + message);
    ASSERT_NE(at, std::string::npos) << ended.output;
    std::string::size_type line_end = ended.output.find('\n', at + 1);
    const std::string port_error = "\nERROR initializing port access\n";
    EXPECT_EQ(ended.output.substr(line_end, port_error.size()), port_error) << ended.output;
    EXPECT_EQ(ended.output.find("Testing LPT"), std::string::npos) << ended.output;
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadBenchRun,
    ::testing::Values(BadValue{"bad_min_factor", "ATmega32,min-factor=x", "min-factor=x", false},
                      BadValue{"unknown_chip", "ATmega99", "ATmega99", false},
                      BadValue{"state_cut_short", "ATmega32,state=", "state=", true}),
    [](const ::testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

TEST_F(PinsmithBinary, WithoutPinsmithBenchRealPortAccessStillFailsHonestly) {
    // A machine with no parallel port, whatever this one has: the fake ppdev
    // shows the program an empty port tree in place of the kernel's.
    const std::string no_tree = (dir_ / "no-parport").string();
    Ended ended = run(nullptr, {"LPT1", "TST"},
                      {{"LD_PRELOAD", FAKE_PPDEV_LIBRARY},
                       {"PINSMITH_FAKE_PPDEV_TREE", no_tree},
                       {"PINSMITH_FAKE_PPDEV_DEV", (dir_ / "no-dev").string()},
                       // A sanitizer build's runtime need not come first for this run.
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.output.find("\nERROR initializing port access\nNo parallel port found in "
                                "/proc/sys/dev/parport ("),
              std::string::npos)
        << ended.output;
    EXPECT_EQ(ended.output.find("Testing LPT"), std::string::npos);
}

TEST_F(PinsmithBinary, StateFileIsSavedAtTheEndOfTheRun) {
    std::string state = (dir_ / "chip.bin").string();
    Ended ended = run(("ATmega16,state=" + state).c_str(), {"LPT1", "TST"});
    EXPECT_EQ(ended.status, 1);
    ASSERT_TRUE(fs::exists(state)) << ended.output;
    EXPECT_EQ(fs::file_size(state), 16384u + 512u + 3u);
    EXPECT_FALSE(fs::exists(state + ".tmp"));
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find("chip.bin.tmp"), std::string::npos)
            << entry.path();
    }
}

TEST_F(PinsmithBinary, StateThatCannotBeSavedFailsTheRun) {
    // No file can be made in /proc, not even by root.
    std::string state = "/proc/pinsmith-never-saved.bin";
    ASSERT_FALSE(fs::exists(state));
    Ended ended = run(("ATmega16,state=" + state).c_str(), {});
    EXPECT_EQ(ended.status, 1) << "the usage run alone would end with 2";
    EXPECT_NE(ended.output.find("\nPINSMITH_BENCH: cannot save the chip's state to " + state),
              std::string::npos)
        << ended.output;
    EXPECT_FALSE(fs::exists(state));
}

TEST_F(PinsmithBinary, StateFileIsSavedWhenTheRunIsInterrupted) {
    std::string state = (dir_ / "chip.bin").string();
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    int fd = -1;
    pid_t child = start(("AT90S2313,state=" + state).c_str(), {"LPT1", "TST"}, &fd, keys[0]);
    close(keys[0]);
    std::string output;
    read_until(fd, output, "\n...");  // waiting for the key of the cable prompt
    ASSERT_FALSE(fs::exists(state));
    kill(child, SIGINT);
    Ended ended = finish(child, fd, output);
    close(keys[1]);
    EXPECT_EQ(ended.status, -SIGINT);
    ASSERT_TRUE(fs::exists(state)) << ended.output;
    EXPECT_EQ(fs::file_size(state), 2048u + 128u + 3u);
}

// READ and VERIFY in the native build: its HEX files end their lines with LF
// alone, hold the chip, and neither mode changes the saved state by one byte.
TEST_F(PinsmithBinary, ReadWritesLineFeedFilesAndNeitherModeChangesTheChip) {
    // The converted images are written in the current directory; it is put
    // back however the test ends.
    struct InDirectory {
        fs::path previous = fs::current_path();
        ~InDirectory() { fs::current_path(previous); }
    } back;
    fs::current_path(dir_);
    FILE* hex = fopen("in.hex", "wb");
    ASSERT_NE(hex, nullptr);
    fputs(":0400000001020304F2\r\n:01001000AA45\r\n:00000001FF\r\n", hex);
    fclose(hex);
    const std::string bench = "AT90S2313,wait=none,state=" + (dir_ / "chip.bin").string();
    Ended programmed = run(bench.c_str(), {"LPT1", "in.hex"});
    ASSERT_EQ(programmed.status, 0) << programmed.output;
    const auto state_bytes = [this] {
        std::vector<char> bytes(fs::file_size(dir_ / "chip.bin"));
        FILE* f = fopen((dir_ / "chip.bin").c_str(), "rb");
        EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
        return bytes;
    };
    const std::vector<char> before = state_bytes();

    Ended read = run(bench.c_str(), {"LPT1", "READ", "out.hex"});
    EXPECT_EQ(read.status, 0) << read.output;
    FILE* out = fopen("out.hex", "rb");
    ASSERT_NE(out, nullptr);
    char text[256] = "";
    size_t length = fread(text, 1, sizeof text - 1, out);
    fclose(out);
    EXPECT_EQ(std::string(text, length),
              ":1000000001020304FFFFFFFFFFFFFFFFFFFFFFFFF2\n:01001000AA45\n:00000001FF\n");
    Ended verify = run(bench.c_str(), {"LPT1", "VERIFY", "out.hex"});
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("\nAVR ISP done."), std::string::npos) << verify.output;
    EXPECT_TRUE(state_bytes() == before);
}

}  // namespace

// The real Linux program on real ports as a user runs it, as far as a machine
// without a parallel port can show it: a port tree in a temporary directory and
// a fake ppdev preloaded into the program, with the bench or a loop-back plug
// behind the faked devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TreePort {
    int number;
    const char* base_addr;  // the kernel's text
    const char* device;     // the fake device's first word, or nullptr for no /dev node
};

struct Ended {
    int status;  // exit status, or -1 when ended by a signal
    int signal;
    std::string output;
};

class RealPort : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            c = c == '/' ? '-' : c;
        }
        dir = fs::temp_directory_path() /
              ("pinsmith-real-port-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir / "tree");
        fs::create_directories(dir / "dev");
    }
    void TearDown() override { fs::remove_all(dir); }

    void add_ports(const std::vector<TreePort>& ports) {
        for (const TreePort& port : ports) {
            const std::string name = "parport" + std::to_string(port.number);
            fs::create_directories(dir / "tree" / name);
            std::ofstream(dir / "tree" / name / "base-addr") << port.base_addr;
            if (port.device != nullptr) {
                std::ofstream(dir / "dev" / name) << port.device << "\n";
            }
        }
    }

    // In the child: the environment of a user's run on the faked machine.
    void child_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
        ::unsetenv("PINSMITH_BENCH");
        ::setenv("PINSMITH_FAKE_PPDEV_TREE", (dir / "tree").c_str(), 1);
        ::setenv("PINSMITH_FAKE_PPDEV_DEV", (dir / "dev").c_str(), 1);
        ::setenv("PINSMITH_FAKE_PPDEV_LOG", (dir / "ppdev.log").c_str(), 1);
        ::setenv("LD_PRELOAD", FAKE_PPDEV_LIBRARY, 1);
        // A sanitizer build's runtime need not come first for this run.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        for (const auto& [name, value] : extra) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            ::signal(signal_number, SIG_DFL);
        }
        if (::chdir(dir.c_str()) != 0) {
            _exit(126);
        }
    }

    [[noreturn]] static void exec_program(const std::vector<std::string>& arguments) {
        std::vector<char*> argv = {const_cast<char*>(PINSMITH_BINARY)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(PINSMITH_BINARY, argv.data());
        _exit(127);
    }

    static Ended ended_by(int status, std::string output) {
        if (WIFSIGNALED(status)) {
            return {-1, WTERMSIG(status), std::move(output)};
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0, std::move(output)};
    }

    // A run with no keyboard: standard input at end of file.
    Ended run(const std::vector<std::string>& arguments,
              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        pid_t pid = ::fork();
        if (pid == 0) {
            child_environment(extra);
            int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || in < 0) {
                _exit(126);
            }
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            exec_program(arguments);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return ended_by(status, read_file(dir / "out.txt"));
    }

    // A run stopped by `signal_number` while it waits at the first prompt.
    Ended run_until_prompt_then(int signal_number, const std::vector<std::string>& arguments) {
        int keyboard[2];
        int screen[2];
        if (::pipe(keyboard) != 0 || ::pipe(screen) != 0) {
            return {-2, 0, "no pipes"};
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            child_environment({});
            ::dup2(keyboard[0], STDIN_FILENO);
            ::dup2(screen[1], STDOUT_FILENO);
            ::close(keyboard[1]);
            ::close(screen[0]);
            exec_program(arguments);
        }
        ::close(keyboard[0]);
        ::close(screen[1]);
        std::string seen;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen.find("\n...") == std::string::npos &&
               std::chrono::steady_clock::now() < give_up) {
            struct pollfd readable = {screen[0], POLLIN, 0};
            if (::poll(&readable, 1, 200) <= 0) {
                continue;
            }
            char buffer[256];
            ssize_t got = ::read(screen[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            seen.append(buffer, static_cast<size_t>(got));
        }
        ::kill(pid, signal_number);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(keyboard[1]);
        ::close(screen[0]);
        return ended_by(status, seen);
    }

    std::vector<std::string> log() {
        std::vector<std::string> lines;
        std::istringstream in(read_file(dir / "ppdev.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The log lines of one device, without the name.
    std::vector<std::string> log_of(const std::string& device) {
        std::vector<std::string> lines;
        for (const std::string& line : log()) {
            if (line.rfind(device + " ", 0) == 0) {
                lines.push_back(line.substr(device.size() + 1));
            }
        }
        return lines;
    }

    fs::path dir;
};

const std::vector<std::string> claim = {"open", "PPEXCL", "PPCLAIM"};
const std::vector<std::string> release = {"PPRELEASE", "close"};

// What a loop-back plug makes of the cable test on a port whose data register
// starts at 0x00, and of the end's isp_idle after it: one ioctl per access. ACK
// (status bit 6) follows MOSI; the other status bits do not matter.
std::vector<std::string> loopback_pass() {
    std::vector<std::string> lines;
    for (int cycle = 0; cycle < 4; ++cycle) {
        lines.insert(lines.end(), {"PPRDATA 0x00", "PPWDATA 0x08", "PPRSTATUS high", "PPRDATA 0x08",
                                   "PPWDATA 0x00", "PPRSTATUS low"});
    }
    for (int step = 0; step < 3; ++step) {
        lines.insert(lines.end(), {"PPRDATA 0x00", "PPWDATA 0x00"});
    }
    return lines;
}

// Status reads shown as the MISO level they give.
std::vector<std::string> as_miso(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        if (line.rfind("PPRSTATUS 0x", 0) == 0) {
            unsigned value = std::stoul(line.substr(12), nullptr, 16);
            line = (value & 0x40) != 0 ? "PPRSTATUS high" : "PPRSTATUS low";
        }
    }
    return lines;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// --- The cable test through ppdev ----------------------------------------------

struct CableCase {
    const char* name;
    std::vector<TreePort> ports;
    const char* keyword;
    std::vector<std::string> results;  // the cable test's lines, in order
    int plugged;                       // parportN the loop-back plug is on
};

void PrintTo(const CableCase& c, std::ostream* out) {
    *out << c.name;
}

class RealPortCable : public RealPort, public ::testing::WithParamInterface<CableCase> {};

TEST_P(RealPortCable, PassesOnTheLoopBackPlugWithOneIoctlPerAccess) {
    const CableCase& c = GetParam();
    add_ports(c.ports);
    Ended ended = run({c.keyword, "TST"});
    EXPECT_EQ(ended.status, 0) << ended.output;
    std::string::size_type at = 0;
    for (const std::string& result : c.results) {
        at = ended.output.find("\nTesting LPT port at " + result, at);
        EXPECT_NE(at, std::string::npos) << result << " in:\n" << ended.output;
    }
    for (const TreePort& port : c.ports) {
        const std::string device = "parport" + std::to_string(port.number);
        std::vector<std::string> lines = as_miso(log_of(device));
        if (port.number == c.plugged) {
            EXPECT_EQ(lines, joined({claim, loopback_pass(), release})) << device;
        } else {
            ASSERT_GE(lines.size(), 5u) << device;
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), claim);
            EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), release);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RealPortCable,
    ::testing::Values(CableCase{"SingleCardAnswersAsLpt1",
                                {{0, "53504\t53496\n", "cable"}},
                                "LPT1",
                                {"(0x0378) ...  OK"},
                                0},
                      CableCase{"Lpt1FallsBackFromAnEmptyPortTo3BC",
                                {{0, "888\t1912\n", "empty"}, {1, "956\t-1\n", "cable"}},
                                "LPT1",
                                {"(0x0378) ...  ERROR", "(0x03BC) ...  OK"},
                                1},
                      // No port at 0x378 at all: the empty slot reads 0xFF and fails at once.
                      CableCase{"Lpt1FallsBackThroughAnEmptySlot",
                                {{0, "956\n", "cable"}},
                                "LPT1",
                                {"(0x0378) ...  ERROR", "(0x03BC) ...  OK"},
                                0},
                      CableCase{"Lpt2IsThePortAt278BesideACard",
                                {{0, "53504\n", "empty"}, {1, "632\n", "cable"}},
                                "LPT2",
                                {"(0x0278) ...  OK"},
                                1},
                      CableCase{"SecondCardAnswersAsLpt2",
                                {{0, "53504\n", "empty"}, {1, "52988\n", "cable"}},
                                "LPT2",
                                {"(0x0278) ...  OK"},
                                1}),
    [](const auto& info) { return info.param.name; });

// --- Failures: the reason on the line after the error --------------------------

struct FailureCase {
    const char* name;
    std::vector<TreePort> ports;
    const char* reason_start;  // naming the kernel's paths, which the program opens
    std::vector<std::string> parport0_log;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class RealPortFailing : public RealPort, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RealPortFailing, StopsWithTheReasonBeforeAnyAccess) {
    const FailureCase& c = GetParam();
    add_ports(c.ports);
    Ended ended = run({"LPT1", "TST"});
    EXPECT_EQ(ended.status, 1) << ended.output;
    const std::string reason = c.reason_start;
    const std::string error = "\nERROR initializing port access\n";
    std::string::size_type at = ended.output.find(error);
    ASSERT_NE(at, std::string::npos) << ended.output;
    std::string rest = ended.output.substr(at + error.size());
    EXPECT_EQ(rest.substr(0, reason.size()), reason) << ended.output;
    // The reason is one line; the end sequence follows it.
    std::string::size_type line_end = rest.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_EQ(rest.substr(line_end, 4), "\n---") << ended.output;
    EXPECT_EQ(ended.output.find("Testing LPT"), std::string::npos) << ended.output;
    EXPECT_EQ(log_of("parport0"), c.parport0_log);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RealPortFailing,
    ::testing::Values(
        FailureCase{"NoPort", {}, "No parallel port found in /proc/sys/dev/parport (", {}},
        FailureCase{"DeviceMissing", {{0, "888\n", nullptr}}, "/dev/parport0 missing (", {}},
        FailureCase{"PermissionDenied",
                    {{0, "888\n", "denied"}},
                    "Permission denied on /dev/parport0 (",
                    {"open"}},
        FailureCase{"PortBusy",
                    {{0, "888\n", "busy"}},
                    "/dev/parport0 is busy: ",
                    {"open", "PPEXCL", "PPCLAIM", "close"}},
        // A later port refusing gives back the one already claimed.
        FailureCase{"SecondPortBusy",
                    {{0, "888\n", "cable"}, {1, "632\n", "busy"}},
                    "/dev/parport1 is busy: ",
                    {"open", "PPEXCL", "PPCLAIM", "PPRELEASE", "close"}}),
    [](const auto& info) { return info.param.name; });

// Nothing in the environment moves the program off the kernel's paths: a port
// tree named there, with a cable behind it, is never looked at.
TEST_F(RealPort, EnvironmentCannotPointTheProgramAtOtherPorts) {
    add_ports({{0, "888\n", "cable"}});
    Ended ended = run({"LPT1", "TST"}, {{"PINSMITH_FAKE_PPDEV_TREE", (dir / "none").string()},
                                        {"PINSMITH_TEST_PARPORT_TREE", (dir / "tree").string()},
                                        {"PINSMITH_TEST_PARPORT_DEV", (dir / "dev").string()}});
    EXPECT_EQ(ended.status, 1) << ended.output;
    EXPECT_NE(ended.output.find("\nERROR initializing port access\nNo parallel port found in "
                                "/proc/sys/dev/parport ("),
              std::string::npos)
        << ended.output;
    EXPECT_TRUE(log().empty()) << "no device may be opened";
}

// --- The bench first, and the release on every way out --------------------------

TEST_F(RealPort, PinsmithBenchTakesPrecedenceOverTheRealPorts) {
    add_ports({{0, "888\n", "busy"}});
    Ended ended = run({"LPT1", "TST"}, {{"PINSMITH_BENCH", "loopback"}});
    EXPECT_EQ(ended.status, 0) << ended.output;
    EXPECT_NE(ended.output.find("(0x0378) ...  OK"), std::string::npos) << ended.output;
    EXPECT_TRUE(log().empty()) << "no device may be opened";
}

TEST_F(RealPort, ProgramsTheExampleThroughPpdev) {
    add_ports({{0, "53504\n", "cable"}});
    const std::string examples = PINSMITH_EXAMPLES;
    Ended ended =
        run({"LPT1", examples + "/blink/blink.hex", examples + "/blink/blink.eep.hex"},
            {{"PINSMITH_FAKE_PPDEV_BENCH", "ATmega32"}, {"PINSMITH_FAKE_PPDEV_QUIET", "1"}});
    EXPECT_EQ(ended.status, 0) << ended.output;
    EXPECT_NE(ended.output.find("(device ATmega32)"), std::string::npos) << ended.output;
    EXPECT_NE(ended.output.find("AVR ISP done."), std::string::npos) << ended.output;
    EXPECT_EQ(log_of("parport0"), joined({claim, release}));
}

TEST_F(RealPort, DataPollingTimeOutStillReleasesThePorts) {
    add_ports({{0, "888\n", "cable"}, {1, "632\n", "empty"}});
    Ended ended = run({"LPT1", std::string(PINSMITH_EXAMPLES) + "/blink/blink2313.hex"},
                      {{"PINSMITH_FAKE_PPDEV_BENCH", "AT90S2313,fault=flash-stuck"},
                       {"PINSMITH_FAKE_PPDEV_QUIET", "1"}});
    EXPECT_EQ(ended.status, 1);
    const std::string timeout = " ERROR (ISP communication Time Out)\n";
    ASSERT_GE(ended.output.size(), timeout.size()) << ended.output;
    EXPECT_EQ(ended.output.substr(ended.output.size() - timeout.size()), timeout);
    EXPECT_EQ(log_of("parport0"), joined({claim, release}));
    EXPECT_EQ(log_of("parport1"), joined({claim, release}));
}

// Ctrl-C on a real terminal: the ports are released and the terminal's own
// restore still runs after it.
TEST_F(RealPort, CtrlCOnATerminalReleasesThePortsAndPutsTheTerminalBack) {
    add_ports({{0, "888\n", "cable"}});
    int terminal = -1;
    pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        child_environment({});
        exec_program({"LPT1", "TST"});
    }
    ASSERT_GT(pid, 0);
    std::string seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find("\r\n...") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        struct pollfd readable = {terminal, POLLIN, 0};
        if (::poll(&readable, 1, 200) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<size_t>(got));
    }
    ASSERT_NE(seen.find("\r\n..."), std::string::npos) << seen;
    ASSERT_EQ(::write(terminal, "\x03", 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    struct termios after;
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    ::close(terminal);
    EXPECT_EQ(log_of("parport0"), joined({claim, release}));
}

class RealPortSignal : public RealPort, public ::testing::WithParamInterface<int> {};

TEST_P(RealPortSignal, EndsAtThePromptWithThePortsReleased) {
    add_ports({{0, "888\n", "cable"}});
    Ended ended = run_until_prompt_then(GetParam(), {"LPT1", "TST"});
    ASSERT_NE(ended.output.find("\n..."), std::string::npos) << ended.output;
    EXPECT_EQ(ended.signal, GetParam()) << "status " << ended.status;
    EXPECT_EQ(log_of("parport0"), joined({claim, release}));
}

INSTANTIATE_TEST_SUITE_P(Signals, RealPortSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGINT    ? "SIGINT"
                                    : info.param == SIGTERM ? "SIGTERM"
                                                            : "SIGHUP";
                         });

}  // namespace

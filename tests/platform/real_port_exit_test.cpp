// The real Linux program on faked real ports (real_port_fixture.h) when it
// cannot have them, and on its ways out: the reason for every failure to open
// them, no other port tree taken from the environment, and the ports released
// at a data-polling time-out, on Ctrl-C at a terminal and on the signals that
// end it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/real_port_fixture.h"

namespace real_port_test {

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

// --- The release on every way out ------------------------------------------------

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

}  // namespace real_port_test

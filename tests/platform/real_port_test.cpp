// The real Linux program on real ports as a user runs it, as far as a machine
// without a parallel port can show it: the fake ppdev preloaded into the
// program (real_port_fixture.h), with the bench or a loop-back plug behind the
// faked devices. Here the ports found and mapped and each register access as
// one ioctl; the failures and the release on every way out are in
// real_port_exit_test.cpp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/real_port_fixture.h"

namespace real_port_test {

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

// --- The bench first, and a whole run through ppdev ------------------------------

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

}  // namespace real_port_test

// The cable loop-back test and its one-line report.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "link/link.h"
#include "tests/support/case_name.h"
#include "tests/support/test_platform.h"

namespace {

// Simulates the cable by answering reads of the status register, then checks the result of the
// loop-back test, how many checks it made and the level it left on MOSI. The simulated MISO is
// worked out at the moment of each read from the current data register, so it reflects the write
// just made. The report tests go through lpt_test and compare its return value and console text,
// including that the head is printed before the port is used. The byte_to_hex cases stand apart
// and touch no port.
class Loopback : public ::testing::Test {
   protected:
    void SetUp() override {
        test_platform::install(Flavour::console);
        link_reset();
    }
};

struct LoopCase {
    const char* name;
    // MISO (status bit 6) as a function of the MOSI level and the check number.
    std::function<bool(bool mosi, int check)> miso;
    uint8_t result;
    int status_reads;  // checks made before the test stopped
    bool mosi_after;
};

// Odd checks see MOSI high and even ones see it low, so four cycles make eight checks. A line held
// low fails at check 1 with MOSI still high; one held high passes check 1 and fails at check 2
// with MOSI low. Sticking from check 7 fails at 7 if low, but only at 8 if high.
const LoopCase loop_cases[] = {
    {"looped", [](bool mosi, int) { return mosi; }, 1, 8, false},
    {"held high", [](bool, int) { return true; }, 0, 2, false},
    {"held low", [](bool, int) { return false; }, 0, 1, true},
    {"sticks high in the fourth cycle", [](bool mosi, int check) { return check >= 7 || mosi; }, 0,
     8, false},
    {"sticks low in the fourth cycle", [](bool mosi, int check) { return check < 7 && mosi; }, 0, 7,
     true},
};

class LoopbackCheck : public Loopback, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopbackCheck, ChecksMisoAfterEveryMosiChangeAndStopsAtTheFirstFailure) {
    const LoopCase& c = GetParam();
    test_platform::data_register_start(0x01);  // D0 high must stay high
    int check = 0;
    test_platform::status_callback([&](uint16_t port) -> uint8_t {
        ++check;
        // The status register lies one above the data register, so port - 1 leads back to the MOSI
        // level in bit 3.
        bool mosi = (test_platform::data_register(static_cast<uint16_t>(port - 1)) & 0x08) != 0;
        // The two replies differ only in bit 6. The other set bits are the same in both, so a test
        // that looked at more than MISO would give wrong results.
        return c.miso(mosi, check) ? 0xC7 : 0x87;
    });
    EXPECT_EQ(lpt_loopback(0x3BC), c.result);
    EXPECT_EQ(check, c.status_reads);
    // The port tried stays selected after a failed test as well as after a good one.
    EXPECT_EQ(link_state.lpt_base, 0x3BC);
    uint8_t data = test_platform::data_register(0x3BC);
    EXPECT_EQ((data & 0x08) != 0, c.mosi_after);
    EXPECT_EQ(data & 0xF7, 0x01) << "only MOSI may move";
    // Every status read directly follows a write: no waits in the test.
    const auto& log = test_platform::accesses();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].port == 0x3BD) {
            // Guards the i - 1 below, which would wrap round for an unsigned index of 0.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(log[i - 1].kind, 'w');
        }
    }
    EXPECT_TRUE(test_platform::delays().empty());
}

INSTANTIATE_TEST_SUITE_P(Cables, LoopbackCheck, ::testing::ValuesIn(loop_cases), CaseName{});

struct ReportCase {
    const char* name;
    uint16_t port;
    bool looped;
    const char* text;
};

const ReportCase report_cases[] = {
    {"lpt1_looped", 0x378, true, "\nTesting LPT port at (0x0378) ...  OK"},
    {"lpt1_alt_open", 0x3BC, false, "\nTesting LPT port at (0x03BC) ...  ERROR"},
    {"lpt2_looped", 0x278, true, "\nTesting LPT port at (0x0278) ...  OK"},
};

class LoopbackReport : public Loopback, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(LoopbackReport, IsOneLineWithFourUpperCaseDigits) {
    const ReportCase& c = GetParam();
    if (c.looped) {
        test_platform::status_follows_mosi();
    } else {
        // MISO stays high here, so the test passes with MOSI high and fails once MOSI goes low.
        test_platform::status_fixed(0xFF);
    }
    EXPECT_EQ(lpt_test(c.port), c.looped ? 1 : 0);
    EXPECT_EQ(test_platform::output(ConsolePath::window), c.text);
}

INSTANTIATE_TEST_SUITE_P(Ports, LoopbackReport, ::testing::ValuesIn(report_cases), CaseName{});

TEST_F(Loopback, ReportHeadIsOutBeforeThePortIsTouched) {
    // 99 means the head has not been seen yet. It is replaced once, at the first status read that
    // finds the head printed; if that never happens, 99 remains and the final check fails.
    size_t accesses_when_printed = 99;
    test_platform::status_callback([&](uint16_t) -> uint8_t {
        if (accesses_when_printed == 99 &&
            test_platform::output().find(") ...") != std::string::npos) {
            accesses_when_printed = test_platform::accesses().size();
        }
        return 0x40;
    });
    (void)lpt_test(0x378);
    EXPECT_EQ(accesses_when_printed, 2u);  // the first MOSI write, then this read
}

struct HexCase {
    uint8_t value;
    // Also used as the test's name, so the values must differ from each other.
    const char* name;  // the two digits expected
};

class ByteToHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ByteToHex, UsesUpperCaseDigitsAndTerminates) {
    // Filled with non-null characters, so the terminator has to come from byte_to_hex itself.
    char buffer[3] = {'x', 'x', 'x'};
    EXPECT_STREQ(byte_to_hex(buffer, GetParam().value), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Values, ByteToHex,
                         ::testing::Values(HexCase{0x00, "00"}, HexCase{0x03, "03"},
                                           HexCase{0xBC, "BC"}, HexCase{0xFF, "FF"},
                                           HexCase{0xA0, "A0"}),
                         CaseName{});

}  // namespace

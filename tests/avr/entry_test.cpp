// Programming-mode entry on a scripted chip: the order of power-up, attempts,
// erase and vendor-code check; the speeds tried; the marks and the report; the
// resynchronising SCK pulse and the DOS build's extra reset pulse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avr/avr.h"
#include "link/link.h"
#include "tests/avr/scripted_chip.h"
#include "tests/support/test_platform.h"

namespace {

using Timeline = std::vector<std::string>;

const std::string fifty_marks(50, '.');

// What isp_release and isp_power_up show on a chip that starts with all lines low.
const Timeline power_up = {"wait 1", "reset 1", "wait 1", "reset 0", "wait 30"};

Timeline joined(Timeline first, const Timeline& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int status_reads(uint16_t port) {
    int count = 0;
    for (const test_platform::PortAccess& access : test_platform::accesses()) {
        count += access.port == port ? 1 : 0;
    }
    return count;
}

struct Entry : public ::testing::TestWithParam<Flavour> {
    void SetUp() override {
        test_platform::install(GetParam());
        link_reset();
        avr_reset();
        chip.attach();
    }
    bool dos() const { return GetParam() == Flavour::dos; }
    scripted::Chip chip{0x00};
};

TEST_P(Entry, ChipAnsweringAtOnceIsErasedAndReportedWithFactor1) {
    chip.reply = scripted::answer(0x1E);
    EXPECT_EQ(isp_connect(0x378, 1), 1);
    EXPECT_EQ(test_platform::output(ConsolePath::standard), "OK (1)");
    EXPECT_EQ(test_platform::output(ConsolePath::window), "");
    EXPECT_EQ(link_state.bit_delay_factor, 3u);
    EXPECT_EQ(link_state.lpt_base, 0x378);
    EXPECT_EQ(chip.timeline(),
              joined(power_up,
                     {"wait 10", "wait 50", "AC 53 00 00", "AC 80 00 00", "wait 50", "reset 1",
                      "wait 1", "reset 0", "wait 50", "AC 53 00 00", "wait 50", "30 00 00 00"}));
    // Powered and in programming mode: group high, reset, SCK and MOSI low.
    EXPECT_EQ(chip.data(), 0xF0);
}

TEST_P(Entry, WithoutEraseFlagOnlyEnableAndVendorCode) {
    chip.reply = scripted::answer(0x1E);
    EXPECT_EQ(isp_connect(0x378, 0), 1);
    EXPECT_EQ(chip.timeline(),
              joined(power_up, {"wait 10", "wait 50", "AC 53 00 00", "30 00 00 00"}));
}

TEST_P(Entry, NoChipTriesFactors1To99WithAClockPulseAfterEach) {
    chip.reply = [](const std::vector<uint8_t>&) { return 0xFF; };  // MISO floats high
    EXPECT_EQ(isp_connect(0x378, 1), 0);
    EXPECT_EQ(test_platform::output(ConsolePath::standard), fifty_marks);
    EXPECT_EQ(link_state.bit_delay_factor, 101u);
    EXPECT_EQ(chip.data(), 0x00);
    // Fifty Programming Enable frames and one lone SCK pulse after each.
    EXPECT_EQ(chip.sck_edges(), 50u * 32 + 50);
    // At factor f an attempt reads the status register 4f times per pulse for
    // 33 pulses, plus 8 MISO samples: summed over f = 1, 3, ..., 99.
    EXPECT_EQ(status_reads(0x379), 132 * 2500 + 50 * 8);
    // The DOS build pulses reset after every failed attempt, the other never.
    EXPECT_EQ(chip.reset_raises(), dos() ? 51 : 1);
    if (dos()) {
        const Timeline& events = chip.timeline();
        Timeline last_attempt_end(events.end() - 4, events.end());
        EXPECT_EQ(last_attempt_end, (Timeline{"wait 1", "reset 1", "wait 1", "reset 0"}));
    }
}

TEST_P(Entry, EchoWithoutVendorCodeFailsAtEverySpeedWithoutClockPulses) {
    chip.reply = scripted::answer(0xFF);
    EXPECT_EQ(isp_connect(0x378, 1), 0);
    EXPECT_EQ(test_platform::output(), fifty_marks);
    EXPECT_EQ(link_state.bit_delay_factor, 101u);
    // Each attempt: enable, erase, re-enable, signature, and nothing unframed.
    EXPECT_EQ(chip.frames_with_code(0x30), 50);
    EXPECT_EQ(chip.frames_with_code(0xAC), 150);
    EXPECT_EQ(chip.sck_edges(), 200u * 32);
    EXPECT_EQ(chip.reset_raises(), 1 + 50 + (dos() ? 50 : 0));
    EXPECT_EQ(chip.data(), 0x00);
}

// A single attempt: which frames go out, and when it counts as entered.
struct AttemptCase {
    const char* name;
    uint8_t erase;
    int lost_after_reset;  // the re-enable after the erase gets no echo
    int no_echo;
    uint8_t result;
    int enable_frames;
    int erase_frames;
};

const AttemptCase attempt_cases[] = {
    {"enable_only", 0, 0, 0, 1, 1, 0},
    {"enable_and_erase", 1, 0, 0, 1, 2, 1},
    {"no_echo_no_erase", 1, 0, 1, 0, 1, 0},
    {"erase_re_enable_fails", 1, 1, 0, 0, 2, 1},
};

class Attempt : public ::testing::TestWithParam<AttemptCase> {};

TEST_P(Attempt, EntersOnlyWhenEveryEnableWasEchoed) {
    const AttemptCase& item = GetParam();
    test_platform::install(Flavour::console);
    link_reset();
    avr_reset();
    scripted::Chip chip{0xF0};
    chip.reply = [&](const std::vector<uint8_t>& sent) -> uint8_t {
        bool silent = item.no_echo != 0 || (item.lost_after_reset != 0 && chip.reset_raises() > 0);
        return silent ? 0x00 : scripted::echo_late(sent);
    };
    chip.attach();

    EXPECT_EQ(avr_enter_programming(item.erase), item.result);
    EXPECT_EQ(chip.frames_with_code(0xAC), item.enable_frames + item.erase_frames);
    EXPECT_EQ(chip.reset_raises(), item.erase_frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, Attempt, ::testing::ValuesIn(attempt_cases),
                         [](const ::testing::TestParamInfo<AttemptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(Entry, SecondCallStartsOverOnTheOtherPort) {
    scripted::Chip at_3bc{0x00, 0x3BC};
    at_3bc.reply = scripted::answer(0x1E);
    at_3bc.attach();  // 0x378 is an empty slot now: every read gives 0xFF

    EXPECT_EQ(isp_connect(0x378, 1), 0);
    EXPECT_EQ(link_state.bit_delay_factor, 101u);
    EXPECT_EQ(isp_connect(0x3BC, 1), 1);
    EXPECT_EQ(test_platform::output(), fifty_marks + "OK (1)");
    EXPECT_EQ(link_state.bit_delay_factor, 3u);
    EXPECT_EQ(link_state.lpt_base, 0x3BC);
    EXPECT_EQ(at_3bc.timeline().front(), "wait 1");
    EXPECT_EQ(at_3bc.reset_raises(), 2);  // its own power-up and the erase
}

INSTANTIATE_TEST_SUITE_P(Flavours, Entry, ::testing::Values(Flavour::console, Flavour::dos),
                         [](const ::testing::TestParamInfo<Flavour>& info) {
                             return info.param == Flavour::dos ? "dos" : "win32";
                         });

}  // namespace

// Cutting what a terminal sends into key presses, and reading them as a DOS
// keyboard's codes, on a pipe standing for the terminal (or a packet socket,
// where one key press must come in two reads).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/terminal.h"

namespace {

// Checks how terminal bytes become key presses at two levels: key_cut on strings in memory, then
// terminal_key_state and terminal_key_read on a descriptor handed to keyboard_reset. Tables of
// cases drive the first level and the split-press test, while the Keyboard fixture drives the
// rest. The keyboard's state is shared by the whole process, so a descriptor test points it at its
// own end first and back at standard input afterwards. Readers ask for the state before each code
// and, after a 0x00 or 0xE0, ask again for a second code.
struct CutCase {
    const char* name;
    std::string bytes;
    // Decides what an unfinished key means: a lone ESC gives length 0 when this is true, and a
    // one-byte Escape key when it is false.
    bool more_may_follow;
    size_t length;  // 0: wait for more
    // Left empty where length is 0, since no key was cut and the test does not compare codes.
    std::vector<uint8_t> codes;
};

// GoogleTest finds this by argument type, so a failure shows the case's name instead of a dump of
// the struct.
void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyCutting : public ::testing::TestWithParam<CutCase> {};

TEST_P(KeyCutting, FirstKeyEndsWhereItsPressEnds) {
    const CutCase& c = GetParam();
    // The size goes along with the pointer because the input may hold a zero byte, as ctrl_at
    // does.
    KeyCut cut = key_cut(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                         c.more_may_follow);
    EXPECT_EQ(cut.length, c.length);
    if (c.length != 0) {
        // Comparing whole vectors checks the number of codes as well as their values.
        EXPECT_EQ(std::vector<uint8_t>(cut.codes, cut.codes + cut.code_count), c.codes);
    }
}

// A sequence gives 0x00 and the last byte of the cut: ESC [ 1 ; 5 C is six bytes and gives 0x00,
// 'C'. With a control byte after ESC [ 1, the cut stops before it at three bytes and gives 0x00,
// '1'. A multi-byte character gives its first byte only, except after 0xE0: readers take that for
// a prefix, so 0xA4 follows it.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCutting,
    ::testing::Values(CutCase{"letter", "xy", true, 1, {'x'}},
                      CutCase{"enter", "\r", true, 1, {'\r'}},
                      CutCase{"escape_may_go_on", "\x1b", true, 0, {}},
                      CutCase{"lone_escape", "\x1b", false, 1, {0x1B}},
                      CutCase{"arrow", "\x1b[A", true, 3, {0x00, 'A'}},
                      CutCase{"arrow_then_letter", "\x1b[Ax", true, 3, {0x00, 'A'}},
                      CutCase{"arrow_then_arrow", "\x1b[A\x1b[B", true, 3, {0x00, 'A'}},
                      CutCase{"function_key_f5", "\x1b[15~", true, 5, {0x00, '~'}},
                      CutCase{"ctrl_arrow", "\x1b[1;5C", true, 6, {0x00, 'C'}},
                      CutCase{"ss3_f1", "\x1bOP", true, 3, {0x00, 'P'}},
                      CutCase{"linux_console_f1", "\x1b[[A", true, 4, {0x00, 'A'}},
                      CutCase{"linux_console_half", "\x1b[[", true, 0, {}},
                      CutCase{"half_sequence_may_go_on", "\x1b[15", true, 0, {}},
                      CutCase{"half_sequence_at_the_end", "\x1b[15", false, 4, {0x00, '5'}},
                      CutCase{"sequence_cut_by_control", "\x1b[1\x03", true, 3, {0x00, '1'}},
                      CutCase{"alt_x", "\x1bx", true, 2, {0x00, 'x'}},
                      CutCase{"alt_arrow", "\x1b\x1b[A", true, 4, {0x00, 'A'}},
                      CutCase{"two_escapes", "\x1b\x1bx", true, 1, {0x1B}},
                      CutCase{"escape_then_enter", "\x1b\r", true, 1, {0x1B}},
                      CutCase{"ctrl_at", std::string(1, '\0'), true, 1, {0x00, 0x03}},
                      CutCase{"two_byte_character", "\xc3\xa9x", true, 2, {0xC3}},
                      CutCase{"half_character_may_go_on", "\xe2\x82", true, 0, {}},
                      CutCase{"character_led_by_e0", "\xe0\xa4\x85", true, 3, {0xE0, 0xA4}},
                      CutCase{"stray_continuation_byte", "\xa9", true, 1, {0xA9}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// The keyboard on a pipe; no gap: what is not in the pipe yet never comes.
class Keyboard : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(pipe(ends), 0);
        keyboard_reset(ends[0], 0);
    }
    void TearDown() override {
        close(ends[0]);
        // end_input leaves -1 here; closing the old number a second time could hit a descriptor
        // opened since.
        if (ends[1] >= 0) {
            close(ends[1]);
        }
        // The keyboard must not stay on the closed pipe, whose number the system may hand out
        // again.
        keyboard_reset(STDIN_FILENO, keyboard_gap_ms);
    }
    // The strings are far smaller than a pipe's buffer, so the write does not block although
    // nobody is reading yet. A failed ASSERT leaves only this helper, not the calling test.
    void type(const std::string& bytes) {
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void end_input() {
        // With the only write end closed, reads still drain what is queued and then report end of
        // input, which the tests see as KeyState::ended.
        close(ends[1]);
        ends[1] = -1;
    }
    // Each key as its codes, read as the key wait reads them, until none is ready.
    std::vector<std::vector<uint8_t>> presses() {
        std::vector<std::vector<uint8_t>> all;
        while (terminal_key_state(0) == KeyState::ready) {
            std::vector<uint8_t> codes = {terminal_key_read()};
            // Both values announce a second code. The state is asked again before reading it, so a
            // prefix with nothing after it stays a press of one code.
            if ((codes[0] == 0x00 || codes[0] == 0xE0) &&
                terminal_key_state(0) == KeyState::ready) {
                codes.push_back(terminal_key_read());
            }
            all.push_back(codes);
        }
        return all;
    }
    int ends[2] = {-1, -1};
};

using Presses = std::vector<std::vector<uint8_t>>;

// The final ESC has nothing after it, so it comes out as the Escape key, not as the start of a
// sequence.
TEST_F(Keyboard, KeysTypedTogetherComeOnePressAtATime) {
    type("\x1b[Aq\x1b[15~\xc3\xa9\x1b");
    end_input();
    EXPECT_EQ(presses(), (Presses{{0x00, 'A'}, {'q'}, {0x00, '~'}, {0xC3}, {0x1B}}));
    EXPECT_EQ(terminal_key_state(0), KeyState::ended);
    EXPECT_TRUE(terminal_input_ended());
}

TEST_F(Keyboard, LoneEscapeIsOneKeyOnceTheGapIsOver) {
    type("\x1b");
    EXPECT_EQ(presses(), (Presses{{0x1B}}));
    // The write end is still open here, so an empty pipe means none rather than ended.
    EXPECT_EQ(terminal_key_state(0), KeyState::none);
    EXPECT_FALSE(terminal_input_ended());
}

TEST_F(Keyboard, SequenceAcrossTheEndOfTheBufferStaysOneKey) {
    // The buffer takes 64 bytes at a time: the arrow's ESC is the 64th.
    type(std::string(63, 'a') + "\x1b[A" + "z");
    end_input();
    Presses got = presses();
    // 63 letters, one arrow and the z make 65 presses; an arrow cut at the buffer's end would give
    // more.
    ASSERT_EQ(got.size(), 65u);
    EXPECT_EQ(got[62], (std::vector<uint8_t>{'a'}));
    EXPECT_EQ(got[63], (std::vector<uint8_t>{0x00, 'A'}));
    EXPECT_EQ(got[64], (std::vector<uint8_t>{'z'}));
}

TEST_F(Keyboard, SecondCodeIsReadyWithoutWaitingForInput) {
    type("\x1bOQ");
    ASSERT_EQ(terminal_key_state(0), KeyState::ready);
    EXPECT_EQ(terminal_key_read(), 0x00);
    end_input();  // nothing more will come, yet the key's second code is there
    ASSERT_EQ(terminal_key_state(0), KeyState::ready);
    EXPECT_EQ(terminal_key_read(), 'Q');
    EXPECT_EQ(terminal_key_state(0), KeyState::ended);
}

// A key press whose bytes come in two reads (a slow line, a terminal that
// flushes mid-sequence) is still one key: each write below is one packet, so
// the first read gets only the first part.
struct SplitCase {
    const char* name;
    std::string first;
    std::string rest;
    // Holds only the split key; the test itself adds the 'z' that follows it.
    Presses presses;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class SplitPress : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPress, IsOneKey) {
    const SplitCase& c = GetParam();
    int ends[2];
    // Packets keep their boundaries, whereas a pipe could hand both parts to one read and the
    // split would go untested.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    keyboard_reset(ends[0], keyboard_gap_ms);
    // The trailing z shows where the key ended: a cut too long would swallow it, and one too short
    // would leave extra presses before it.
    for (const std::string& part : {c.first, c.rest, std::string("z")}) {
        ASSERT_EQ(write(ends[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    // Closed before reading so that the loop below meets the end of input after the queued
    // packets.
    close(ends[1]);
    Presses got;
    while (terminal_key_state(0) == KeyState::ready) {
        std::vector<uint8_t> codes = {terminal_key_read()};
        if ((codes[0] == 0x00 || codes[0] == 0xE0) && terminal_key_state(0) == KeyState::ready) {
            codes.push_back(terminal_key_read());
        }
        got.push_back(codes);
    }
    close(ends[0]);
    keyboard_reset(STDIN_FILENO, keyboard_gap_ms);
    Presses expected = c.presses;
    expected.push_back({'z'});
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SplitPress,
    ::testing::Values(SplitCase{"escape_then_rest", "\x1b", "[A", {{0x00, 'A'}}},
                      SplitCase{"inside_the_parameters", "\x1b[1", ";5C", {{0x00, 'C'}}},
                      SplitCase{"before_the_final", "\x1b[15", "~", {{0x00, '~'}}},
                      SplitCase{"ss3", "\x1bO", "P", {{0x00, 'P'}}},
                      SplitCase{"character", "\xe2\x82", "\xac", {{0xE2}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace

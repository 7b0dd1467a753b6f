// The DOS build's screen on a real terminal: put back on every way out, drawn
// line by line whatever the terminal's settings, cleared whole however large,
// and left standing after an unattended run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/platform/pty_child.h"

namespace {

namespace fs = std::filesystem;

// Cancel any sequence half written, whole scrolling region (cursor kept where
// it is), default attributes.
const std::string put_back =
    "\x18\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m";
const std::string clear_all = "\x1b[2J";

// The length check comes first because the unsigned subtraction would wrap on a text shorter than
// the tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class DosScreen : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterised test names contain a slash, which would otherwise split the folder name
        // into nested folders.
        for (char& c : test) {
            c = c == '/' ? '-' : c;
        }
        // Process ID and test name together keep tests that run side by side in separate folders.
        directory = fs::temp_directory_path() /
                    ("pinsmith-screen-" + std::to_string(::getpid()) + "-" + test);
        fs::create_directories(directory);
    }
    void TearDown() override {
        // The child is closed before the folder it runs in is deleted.
        pty_child::close_all(child);
        fs::remove_all(directory);
    }
    // Callers set only the terminal's properties; program, arguments, bench and directory are
    // overwritten here.
    void start_cable_test(pty_child::Options options = {}) {
        options.program = PINSMITH_DOS_BINARY;
        options.arguments = {"LPT1", "TST"};
        options.bench = "loopback";
        options.directory = directory.string();
        child = pty_child::start(options);
        ASSERT_GT(child.pid, 0);
    }
    void expect_terminal_mode_back() {
        struct termios after;
        ASSERT_EQ(tcgetattr(child.terminal, &after), 0);
        // Both bits must be set again, line input and echo; the other local flags are masked out
        // and not compared.
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    }
    fs::path directory;
    pty_child::Child child;
};

struct WayOut {
    const char* name;
    const char* bench;
    bool programming;  // a programming run, else the cable test
    // Ends the run once it waits at its first prompt.
    std::function<bool(pty_child::Child&)> end;
    int signal_number;  // 0: the program ends itself
    // Compared only when signal_number is 0, so the signal rows carry a 0 that is not looked at.
    int status;
};

// GoogleTest finds this by its name and prints the case by it instead of as raw bytes.
void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

void key(pty_child::Child& child) {
    pty_child::send(child, "k");
}

class DosScreenWayOut : public DosScreen, public ::testing::WithParamInterface<WayOut> {};

TEST_P(DosScreenWayOut, ScrollingRegionAndColoursAreBack) {
    const WayOut& way = GetParam();
    pty_child::Options options;
    options.program = PINSMITH_DOS_BINARY;
    options.bench = way.bench;
    options.directory = directory.string();
    options.arguments = {"LPT1", way.programming
                                     ? std::string(PINSMITH_EXAMPLES) + "/blink/blink2313.hex"
                                     : std::string("TST")};
    child = pty_child::start(options);
    ASSERT_GT(child.pid, 0);
    // The prompt's text alone does not show that the program is reading yet, so the wait for input
    // follows before the run is ended.
    ASSERT_TRUE(pty_child::read_until(child, "\r\n...")) << child.seen;
    ASSERT_TRUE(pty_child::wait_until_waiting(child));
    ASSERT_TRUE(way.end(child)) << child.seen;
    pty_child::finish(child);
    if (way.signal_number != 0) {
        // The process must die of the signal itself; exiting normally with some status after
        // cleaning up would fail here.
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == way.signal_number);
    } else {
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), way.status);
    }
    // The sequence has to be the very last output, so anything the program prints after putting
    // the screen back fails the test.
    EXPECT_TRUE(ends_with(child.seen, put_back)) << child.seen;
    expect_terminal_mode_back();
}

// The first key starts the cable test and the second answers the prompt after its result. That
// prompt is searched for from "Testing LPT" on, so the same words earlier in the output cannot
// match.
bool final_key(pty_child::Child& child) {
    key(child);
    if (!pty_child::read_until(child, "Testing LPT") ||
        !pty_child::read_until(child, "Press any Key.", child.seen.find("Testing LPT")) ||
        !pty_child::wait_until_waiting(child)) {
        return false;
    }
    key(child);
    return true;
}

// Answers the two prompts of a programming run, which then goes on to the stuck flash and ends
// itself with status 1.
bool both_prompts(pty_child::Child& child) {
    key(child);
    if (!pty_child::read_until(child, "Switch ON the Power Supply.") ||
        !pty_child::wait_until_waiting(child)) {
        return false;
    }
    key(child);
    return true;
}

// Goes in as a typed byte, so SIGINT comes from the terminal's own handling of Ctrl-C and not from
// kill().
bool ctrl_c(pty_child::Child& child) {
    pty_child::send(child, "\x03");
    return true;
}

// Sent straight to the process, past the terminal. A failed kill() returns false and stops the
// test before it waits for an end that nothing has caused.
bool sigterm(pty_child::Child& child) {
    return kill(child.pid, SIGTERM) == 0;
}

bool sighup(pty_child::Child& child) {
    return kill(child.pid, SIGHUP) == 0;
}

// The lambda makes each row's name part of the test's name, so the names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, DosScreenWayOut,
    ::testing::Values(WayOut{"final_key", "loopback", false, final_key, 0, 0},
                      WayOut{"data_polling_time_out", "AT90S2313,fault=flash-stuck,wait=none", true,
                             both_prompts, 0, 1},
                      WayOut{"ctrl_c", "loopback", false, ctrl_c, SIGINT, 0},
                      WayOut{"sigterm", "loopback", false, sigterm, SIGTERM, 0},
                      WayOut{"sighup", "loopback", false, sighup, SIGHUP, 0}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST_F(DosScreen, WithoutOutputTranslationEveryLineStillStartsAtColumnOne) {
    pty_child::Options options;
    options.output_translation = false;  // stty -onlcr
    start_cable_test(options);
    // Waits for the line feed without asking for the carriage return, so that a missing one is
    // reported by the loop below with its position.
    ASSERT_TRUE(pty_child::read_until(child, "\n...")) << child.seen;
    ASSERT_TRUE(pty_child::wait_until_waiting(child));
    key(child);
    ASSERT_TRUE(pty_child::read_until(child, "Testing LPT")) << child.seen;
    ASSERT_TRUE(pty_child::read_until(child, "Press any Key.", child.seen.find("Testing LPT")));
    ASSERT_TRUE(pty_child::wait_until_waiting(child));
    key(child);
    pty_child::finish(child);
    // Shows that the run got as far as its result, so the loop below checks the lines of a whole
    // run.
    ASSERT_NE(child.seen.find("(0x0378) ...  OK"), std::string::npos) << child.seen;
    for (size_t at = child.seen.find('\n'); at != std::string::npos;
         at = child.seen.find('\n', at + 1)) {
        // A line feed as the very first byte has nothing before it, and at - 1 would wrap.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(child.seen[at - 1], '\r') << "line feed without carriage return at " << at;
    }
}

TEST_F(DosScreen, LargerTerminalIsClearedWholeAtStartAndEnd) {
    pty_child::Options options;
    // Ten rows more than the PC's 25, so a clear limited to the PC's screen would leave text below
    // it.
    options.rows = 35;
    options.columns = 100;
    start_cable_test(options);
    ASSERT_TRUE(pty_child::read_until(child, "\r\n...")) << child.seen;
    ASSERT_TRUE(pty_child::wait_until_waiting(child));
    key(child);
    ASSERT_TRUE(pty_child::read_until(child, "Testing LPT")) << child.seen;
    ASSERT_TRUE(pty_child::read_until(child, "Press any Key.", child.seen.find("Testing LPT")));
    ASSERT_TRUE(pty_child::wait_until_waiting(child));
    // Taken before the last key is sent, so the search from here sees only what follows the final
    // prompt, not the clear at the start.
    size_t last_prompt = child.seen.rfind("Press any Key.");
    key(child);
    pty_child::finish(child);
    size_t banner = child.seen.find("PINSMITH (DOS)");
    ASSERT_NE(banner, std::string::npos);
    // Also fails when there is no clear at all: find() then gives npos, which is larger than any
    // position.
    EXPECT_LT(child.seen.find(clear_all), banner) << "the old text stays below row 25";
    EXPECT_NE(child.seen.find(clear_all, last_prompt), std::string::npos)
        << "the result stays below row 25 after the end";
}

TEST_F(DosScreen, UnattendedRunLeavesItsResultOnTheScreen) {
    pty_child::Options options;
    // No key is sent in this test; the prompts meet the end of input and the run has to finish by
    // itself.
    options.input_at_end = true;
    start_cable_test(options);
    pty_child::finish(child);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    size_t last_prompt = child.seen.rfind("Press any Key.");
    ASSERT_NE(last_prompt, std::string::npos) << child.seen;
    // A missing result fails too, since npos is never less than the prompt's position.
    EXPECT_GT(last_prompt, child.seen.find("(0x0378) ...  OK"));
    // The opposite of the attended run, where a clear must follow the last prompt.
    EXPECT_EQ(child.seen.find(clear_all, last_prompt), std::string::npos)
        << "the result was wiped before anyone could read it";
    EXPECT_TRUE(ends_with(child.seen, put_back)) << child.seen;
}

}  // namespace

// The PC's colour numbers reach the terminal as the ANSI colours they are (PC
// blue is 1, ANSI blue 4; the bright ones from 8 up as 90 and above): each
// part of the run in its colour, before the text it colours.
TEST_F(DosScreen, EachPartOfTheRunHasItsColourOnTheTerminal) {
    pty_child::Options options;
    options.input_at_end = true;
    start_cable_test(options);
    pty_child::finish(child);
    struct Coloured {
        const char* colour;
        const char* text;  // the first text after it, or "" for the end
    };
    // The rows are in the order of the run, and each search starts at the text found for the row
    // before.
    const Coloured parts[] = {
        {"\x1b[0;36;40m", "PINSMITH (DOS)"},  // banner: cyan
        {"\x1b[0;91;40m", "Connect pins 5"},  // prompt: light red
        {"\x1b[0;92;40m", "Testing LPT"},     // result: light green
        {"\x1b[0;37;40m", ""},                // put back: light grey
    };
    size_t from = 0;
    for (const Coloured& part : parts) {
        size_t colour = child.seen.find(part.colour, from);
        // The + 1 skips the escape character, so the failure message shows the sequence instead of
        // colouring the tester's own terminal.
        ASSERT_NE(colour, std::string::npos)
            << "no " << part.colour + 1 << " after " << from << " in:\n"
            << child.seen;
        // The last row has no text to find; its colour only has to appear after "Testing LPT".
        if (*part.text != '\0') {
            size_t text = child.seen.find(part.text, colour);
            ASSERT_NE(text, std::string::npos) << part.text;
            // Searching from colour + 1 passes over the sequence just found. With the colour at 40
            // and its text at 60, another colour at 50 fails and one at 90 passes.
            size_t next = child.seen.find("\x1b[0;", colour + 1);
            EXPECT_TRUE(next == std::string::npos || next > text)
                << "another colour before " << part.text;
            from = text;
        }
    }
}

// One key press answers one key wait on a real terminal, whatever the key
// sends, and nothing the operator typed is left for the shell.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/pty_child.h"

namespace {

namespace fs = std::filesystem;

struct KeyCase {
    const char* name;
    std::string bytes;
};

struct Program {
    const char* name;
    const char* path;
};

void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.name;
}
void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

const Program programs[] = {{"linux", PINSMITH_BINARY}, {"dos", PINSMITH_DOS_BINARY}};

const KeyCase keys[] = {
    {"arrow", "\x1b[A"},         {"function_key_f5", "\x1b[15~"}, {"ss3_f1", "\x1bOP"},
    {"ctrl_arrow", "\x1b[1;5C"}, {"linux_console_f1", "\x1b[[A"}, {"lone_escape", "\x1b"},
    {"alt_x", "\x1bx"},          {"utf8_character", "\xc3\xa9"},
};

class KeyPressOnTerminal : public ::testing::TestWithParam<std::tuple<Program, KeyCase>> {
   protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("pinsmith-keys-" + std::to_string(::getpid()) + "-" +
                     std::get<0>(GetParam()).name + "-" + std::get<1>(GetParam()).name);
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override {
        pty_child::close_all(child);
        fs::remove_all(directory);
    }
    fs::path directory;
    pty_child::Child child;
};

// Each prompt of a programming run (found after `after`), and the text that
// shows the run went past it.
struct Step {
    const char* after;
    const char* prompt;
    const char* next;
};
const Step steps[] = {
    {"", "Connect programmer cable.", "Switch ON the Power Supply."},
    {"", "Switch ON the Power Supply.", "Programming ..."},
    {"AVR ISP done.", "Press any Key.", nullptr},
};

TEST_P(KeyPressOnTerminal, EachPromptTakesExactlyOnePress) {
    const std::string key = std::get<1>(GetParam()).bytes;
    const std::string examples = PINSMITH_EXAMPLES;
    child = pty_child::start({std::get<0>(GetParam()).path,
                              {"LPT1", examples + "/blink/blink.hex"},
                              "ATmega32,wait=none",
                              directory.string()});
    ASSERT_GT(child.pid, 0);
    size_t from = 0;
    for (const Step& step : steps) {
        ASSERT_TRUE(pty_child::read_until(child, step.after, from)) << child.seen;
        from = child.seen.find(step.after, from);
        ASSERT_TRUE(pty_child::read_until(child, step.prompt, from)) << child.seen;
        from = child.seen.find(step.prompt, from) + 1;
        // Still at this prompt: the last key's leftovers did not answer it.
        ASSERT_TRUE(pty_child::wait_until_waiting(child)) << "ended early:" << child.seen;
        if (step.next != nullptr) {
            EXPECT_EQ(child.seen.find(step.next, from), std::string::npos) << child.seen;
        }
        pty_child::send(child, key);
    }
    pty_child::finish(child);
    ASSERT_TRUE(WIFEXITED(child.status)) << child.seen;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.seen;
    EXPECT_NE(child.seen.find("AVR ISP done."), std::string::npos) << child.seen;
    EXPECT_EQ(pty_child::unread_input(child), 0) << "left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPressOnTerminal,
                         ::testing::Combine(::testing::ValuesIn(programs),
                                            ::testing::ValuesIn(keys)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Whatever the operator typed after the last key the program read is thrown
// away when it ends, on a signal as on any other way out.
TEST(KeyboardInput, TypedAheadInputIsDiscardedWhenASignalEndsTheRun) {
    for (const Program& program : programs) {
        pty_child::Child child = pty_child::start({program.path, {"LPT1", "TST"}, "loopback", ""});
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(pty_child::read_until(child, "Connect pins 5(MOSI)")) << child.seen;
        ASSERT_TRUE(pty_child::wait_until_waiting(child));
        // Typed while the program cannot read it; the signal comes first when
        // it runs again.
        kill(child.pid, SIGSTOP);
        pty_child::send(child, "ls -l\r");
        kill(child.pid, SIGTERM);
        kill(child.pid, SIGCONT);
        pty_child::finish(child);
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGTERM) << program.name;
        EXPECT_EQ(pty_child::unread_input(child), 0) << program.name;
        pty_child::close_all(child);
    }
}

}  // namespace

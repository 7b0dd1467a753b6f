// The real program on a real terminal (a pseudo-terminal) and with no keyboard
// at all: key waits that end, keys read without echo, the terminal put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Reads what the child wrote until `wanted` shows up or the child is gone.
std::string read_until(int fd, const std::string& wanted, std::string so_far = "") {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (so_far.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        struct pollfd readable = {fd, POLLIN, 0};
        // Short waits let the loop check its time bound while the program is silent.
        if (poll(&readable, 1, 200) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        // On Linux, reading the master side fails with EIO once the program's side is closed, so a
        // negative result is the normal end here.
        if (got <= 0) {
            break;
        }
        so_far.append(buffer, static_cast<size_t>(got));
    }
    return so_far;
}

// terminal is the master side; the test owns it and closes it last, since the terminal's settings
// are still read through it after the program has ended.
struct Child {
    pid_t pid;
    int terminal;
};

Child start_on_terminal() {
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Set after the fork, so the test process keeps its own environment.
        setenv("PINSMITH_BENCH", "loopback", 1);
        execl(PINSMITH_BINARY, PINSMITH_BINARY, "LPT1", "TST", static_cast<char*>(nullptr));
        _exit(127);
    }
    return {pid, terminal};
}

// Returns the raw wait status, to be taken apart with WIFEXITED, WIFSIGNALED and their companions.
int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(Terminal, KeyIsReadWithoutEchoAndTheTerminalIsPutBack) {
    Child child = start_on_terminal();
    ASSERT_GT(child.pid, 0);
    // The prompt must have appeared before the settings are sampled; earlier, the program may not
    // have changed them yet.
    std::string seen = read_until(child.terminal, "\r\n...");
    ASSERT_NE(seen.find("Connect pins 5(MOSI)"), std::string::npos) << seen;

    // Both sides of a pseudo-terminal share one set of attributes, so the master shows what the
    // program has set on its side.
    struct termios during;
    ASSERT_EQ(tcgetattr(child.terminal, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);

    // One key answers the cable-test prompt, the next the final one.
    ASSERT_EQ(write(child.terminal, "q", 1), 1);
    seen = read_until(child.terminal, "\r\n\r\nPress any Key.", seen);
    EXPECT_NE(seen.find("(0x0378) ...  OK"), std::string::npos) << seen;
    ASSERT_EQ(write(child.terminal, "w", 1), 1);
    // The program must have ended before the settings are read again, or the check could run ahead
    // of the restoring.
    int status = wait_status(child.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    struct termios after;
    ASSERT_EQ(tcgetattr(child.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    // Collects what is left up to the hang-up, so that a late echo is caught too.
    std::string rest = read_until(child.terminal, "never", "");
    // This works only while the program's own text contains neither a lower-case q nor a w.
    EXPECT_EQ((seen + rest).find('q'), std::string::npos) << "a key was echoed";
    EXPECT_EQ((seen + rest).find('w'), std::string::npos) << "a key was echoed";
    close(child.terminal);
}

TEST(Terminal, CtrlCAtAPromptPutsTheTerminalBack) {
    Child child = start_on_terminal();
    ASSERT_GT(child.pid, 0);
    // Waiting for the prompt makes the interrupt arrive during the key wait, not during start-up.
    read_until(child.terminal, "\r\n...");
    ASSERT_EQ(write(child.terminal, "\x03", 1), 1);
    int status = wait_status(child.pid);
    // The status must show death by SIGINT, not an exit code, so a program that catches the signal
    // to restore the terminal still has to end by it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    struct termios after;
    ASSERT_EQ(tcgetattr(child.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    close(child.terminal);
}

struct InputCase {
    const char* name;
    const char* before;  // shell text before the program
    const char* after;   // and after it
};

class EndedInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(EndedInput, EndsEveryKeyWait) {
    const std::string program = std::string(PINSMITH_BINARY) + " LPT1 TST";
    // The third case becomes "true | program LPT1 TST", where the pipe's writer leaves without
    // sending anything. The shell reports the status of the pipeline's last command, which is the
    // program.
    const std::string command = GetParam().before + program + GetParam().after;
    // The variable is exported first because an assignment in front of "true | program" would
    // reach only true.
    int status =
        std::system(("export PINSMITH_BENCH=loopback; " + command + " > /dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

INSTANTIATE_TEST_SUITE_P(Terminal, EndedInput,
                         ::testing::Values(InputCase{"at_end_of_file", "", " < /dev/null"},
                                           InputCase{"closed", "", " <&-"},
                                           InputCase{"pipe_writer_gone", "true | ", ""}),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace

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
        if (poll(&readable, 1, 200) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        so_far.append(buffer, static_cast<size_t>(got));
    }
    return so_far;
}

struct Child {
    pid_t pid;
    int terminal;
};

Child start_on_terminal() {
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        unsetenv("PINSMITH_BENCH");
        execl(PINSMITH_BINARY, PINSMITH_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return {pid, terminal};
}

int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(Terminal, KeyIsReadWithoutEchoAndTheTerminalIsPutBack) {
    Child child = start_on_terminal();
    ASSERT_GT(child.pid, 0);
    std::string seen = read_until(child.terminal, "Press any Key.");
    ASSERT_NE(seen.find("Press any Key."), std::string::npos) << seen;

    struct termios during;
    ASSERT_EQ(tcgetattr(child.terminal, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);

    ASSERT_EQ(write(child.terminal, "q", 1), 1);
    int status = wait_status(child.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // no port access on this machine

    struct termios after;
    ASSERT_EQ(tcgetattr(child.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    std::string rest = read_until(child.terminal, "never", "");
    EXPECT_EQ(rest.find('q'), std::string::npos) << "the key was echoed";
    close(child.terminal);
}

TEST(Terminal, CtrlCAtAPromptPutsTheTerminalBack) {
    Child child = start_on_terminal();
    ASSERT_GT(child.pid, 0);
    read_until(child.terminal, "Press any Key.");
    ASSERT_EQ(write(child.terminal, "\x03", 1), 1);
    int status = wait_status(child.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    struct termios after;
    ASSERT_EQ(tcgetattr(child.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    close(child.terminal);
}

TEST(Terminal, EndedKeyboardInputEndsEveryWait) {
    // Standard input at end of file, closed, and a pipe whose writer is gone.
    const char* inputs[] = {"< /dev/null", "<&-", "| true"};
    for (const char* input : inputs) {
        std::string command =
            std::string("unset PINSMITH_BENCH; ") +
            (std::string(input) == "| true" ? std::string("true | ") + PINSMITH_BINARY
                                            : std::string(PINSMITH_BINARY) + " " + input) +
            " > /dev/null";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << input;
        EXPECT_EQ(WEXITSTATUS(status), 1) << input;
    }
}

}  // namespace

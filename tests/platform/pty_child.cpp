// Running a program on a pseudo-terminal for the tests of the real programs.
#include "tests/platform/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace pty_child {
namespace {

// Takes what the program wrote within wait_ms; false when it closed its side.
bool take_output(Child& child, int wait_ms) {
    struct pollfd readable = {child.terminal, POLLIN, 0};
    // A time-out or a failed poll counts as still open, so false is left for a read that brings
    // nothing.
    if (poll(&readable, 1, wait_ms) <= 0) {
        return true;
    }
    char buffer[4096];
    ssize_t got = read(child.terminal, buffer, sizeof buffer);
    // While the keyboard descriptor from start is open, the terminal keeps a program side even
    // after the program exits, so callers also check the process itself rather than rely on this.
    if (got <= 0) {
        return false;
    }
    child.seen.append(buffer, static_cast<size_t>(got));
    return true;
}

// The process state letter from /proc: 'R', 'S', 'Z', ...
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold spaces or a ')', so the last one is sought: "12 (a)
    // b) S 1" gives 'S', two characters after it.
    size_t end_of_name = line.rfind(')');
    if (end_of_name == std::string::npos || end_of_name + 2 >= line.size()) {
        // A process already reaped has no stat file; the empty line counts as ended too.
        return 'Z';
    }
    return line[end_of_name + 2];
}

// Takes everything the program has written by now.
void drain(Child& child) {
    for (;;) {
        struct pollfd readable = {child.terminal, POLLIN, 0};
        // Polled here as well because take_output returns true when nothing is there, which alone
        // would never end the loop.
        if (poll(&readable, 1, 0) <= 0 || !take_output(child, 0)) {
            return;
        }
    }
}

}  // namespace

Child start(const Options& options) {
    // A terminal as a shell leaves it (stty sane), output translation as asked.
    struct termios mode {};
    mode.c_iflag = ICRNL | IXON;
    // With ONLCR a "\n" from the program arrives in seen as "\r\n".
    mode.c_oflag = OPOST | (options.output_translation ? ONLCR : 0);
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    mode.c_cc[VINTR] = 0x03;
    mode.c_cc[VQUIT] = 0x1C;
    mode.c_cc[VERASE] = 0x7F;
    mode.c_cc[VKILL] = 0x15;
    mode.c_cc[VEOF] = 0x04;
    mode.c_cc[VMIN] = 1;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    struct winsize size = {options.rows, options.columns, 0, 0};

    Child child;
    // Copies, since execv wants writable char pointers; they must outlive argv, which only points
    // into them.
    std::vector<std::string> words = {options.program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    child.pid = forkpty(&child.terminal, nullptr, &mode, &size);
    if (child.pid == 0) {
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
            _exit(126);
        }
        if (options.input_at_end) {
            int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, STDIN_FILENO);
        }
        setenv("PINSMITH_BENCH", options.bench.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child.pid > 0) {
        // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
        child.keyboard = open(ptsname(child.terminal), O_RDWR | O_NOCTTY);
    }
    return child;
}

bool read_until(Child& child, const std::string& wanted, size_t from) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // All of seen from that offset is searched each time, so text split over two reads is still
    // found.
    while (child.seen.find(wanted, from) == std::string::npos) {
        // The ended program is left unreaped here, so its pid stays valid for finish or close_all.
        if (state_of(child.pid) == 'Z') {
            drain(child);  // what it wrote before it ended
            return child.seen.find(wanted, from) != std::string::npos;
        }
        if (std::chrono::steady_clock::now() > give_up || !take_output(child, 100)) {
            return false;
        }
    }
    return true;
}

bool wait_until_waiting(Child& child) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        char state = state_of(child.pid);
        if (state == 'Z' || std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        if (state == 'S') {
            break;
        }
        // The wait of up to 1 ms also paces the polling of /proc.
        take_output(child, 1);
    }
    // Asleep: all it wrote before is on the terminal already.
    drain(child);
    return true;
}

void send(Child& child, const std::string& bytes) {
    (void)!write(child.terminal, bytes.data(), bytes.size());
}

void finish(Child& child) {
    while (take_output(child, 100)) {
        pid_t done = waitpid(child.pid, &child.status, WNOHANG);
        if (done == child.pid) {
            // The program may have written between the last read and its end, so the rest is taken
            // once it is reaped.
            drain(child);
            // A reaped pid can be given to another process; -1 keeps close_all from killing that
            // one.
            child.pid = -1;
            return;
        }
    }
    waitpid(child.pid, &child.status, 0);
    child.pid = -1;
}

int unread_input(const Child& child) {
    // Stays -1 if the ioctl fails, distinct from an empty queue's 0.
    int count = -1;
    ioctl(child.keyboard, FIONREAD, &count);
    return count;
}

void close_all(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &child.status, 0);
        child.pid = -1;
    }
    if (child.keyboard >= 0) {
        close(child.keyboard);
    }
    if (child.terminal >= 0) {
        close(child.terminal);
    }
    // Cleared so that a second call does nothing.
    child.keyboard = child.terminal = -1;
}

}  // namespace pty_child

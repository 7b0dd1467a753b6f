// The terminal and every way out of the process: unbuffered console output,
// the no-echo one-key mode, and the one place that puts the terminal back,
// whether the process returns from main, calls exit (as main does at the end
// of every run, one aborted by the data-polling time-out too) or is ended by a
// signal.
#include "platform/host/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/signals.h"

namespace {

// Opened once for the process: the signal handlers and the exit hook stay
// until the end, so there is nothing to reset. The signal path reads all but
// `opened`; `saved_mode` is filled in before `owns_terminal` is set.
struct TerminalState {
    bool opened;
    // Standard input is a terminal whose mode is in saved_mode.
    bool owns_terminal;
    struct termios saved_mode;
    const char* volatile exit_text;
    volatile sig_atomic_t put_back_done;
};
TerminalState terminal = {false, false, {}, nullptr, 0};

void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nowhere left to write to
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Async-signal-safe: the exit text, the terminal's mode, then the keyboard
// input nobody read, so that it does not land at the shell prompt.
void put_back() {
    if (terminal.put_back_done != 0) {
        return;
    }
    terminal.put_back_done = 1;
    const char* text = terminal.exit_text;
    if (text != nullptr) {
        write_all(STDOUT_FILENO, text, std::strlen(text));
    }
    if (terminal.owns_terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_mode);
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

void put_back_on_signal(int signal_number) {
    int saved_errno = errno;
    put_back();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered, with its default action, on return
    errno = saved_errno;
}

void catch_signals() {
    for (int signal_number : host_ending_signals) {
        host_catch_signal(signal_number, put_back_on_signal, nullptr);
    }
}

}  // namespace

void terminal_open() {
    if (terminal.opened) {
        return;
    }
    terminal.opened = true;
    host_ignore_broken_pipe();
    keyboard_reset(STDIN_FILENO, keyboard_gap_ms);
    // The exit text (the DOS screen's) needs writing even when standard input
    // is no terminal.
    catch_signals();
    std::atexit(terminal_restore);
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &terminal.saved_mode) != 0) {
        return;
    }
    terminal.owns_terminal = true;
    struct termios one_key = terminal.saved_mode;
    one_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    one_key.c_cc[VMIN] = 1;
    one_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
}

void terminal_restore() {
    // No signal may start putting back a second time halfway through.
    host_block_ending_signals(nullptr);
    put_back();
}

void terminal_on_exit_write(const char* text) {
    terminal.exit_text = text;
}

void terminal_write(const char* text, uint32_t length) {
    write_all(STDOUT_FILENO, text, length);
}

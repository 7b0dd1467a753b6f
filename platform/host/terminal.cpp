// Terminal services: unbuffered console output, one-key reads without echo that
// block in poll() instead of spinning, and a keyboard input that ends when
// standard input reaches end of file.
#include "platform/host/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "platform/host/signals.h"

namespace {

struct termios saved_mode;
volatile sig_atomic_t mode_changed = 0;
bool input_ended = false;
bool key_pending = false;
uint8_t pending_code = 0;

void restore_on_signal(int signal_number) {
    if (mode_changed != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
        mode_changed = 0;
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void terminal_open() {
    host_ignore_broken_pipe();
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
        return;
    }
    struct termios one_key = saved_mode;
    one_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    one_key.c_cc[VMIN] = 1;
    one_key.c_cc[VTIME] = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        host_catch_signal(signal_number, restore_on_signal, nullptr);
    }
    std::atexit(terminal_restore);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &one_key) == 0) {
        mode_changed = 1;
    }
}

void terminal_restore() {
    if (mode_changed != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
        mode_changed = 0;
    }
}

void terminal_write(const char* text, uint32_t length) {
    while (length > 0) {
        ssize_t written = ::write(STDOUT_FILENO, text, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nowhere left to write to
        }
        text += written;
        length -= static_cast<uint32_t>(written);
    }
}

KeyState terminal_key_state(uint32_t wait_ms) {
    if (key_pending) {
        return KeyState::ready;
    }
    if (input_ended) {
        return KeyState::ended;
    }
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, static_cast<int>(wait_ms));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return KeyState::none;
    }
    if (ready < 0 || (input.revents & POLLNVAL) != 0) {
        input_ended = true;
        return KeyState::ended;
    }
    // Readable or hung up: one read tells a key from the end of the input.
    ssize_t got = ::read(STDIN_FILENO, &pending_code, 1);
    if (got == 1) {
        key_pending = true;
        return KeyState::ready;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return KeyState::none;
    }
    input_ended = true;
    return KeyState::ended;
}

uint8_t terminal_key_read() {
    key_pending = false;
    return pending_code;
}

uint32_t host_clock_seconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

void host_sleep_ms(uint32_t ms) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    struct timespec until = now;
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void host_exit(int status) {
    std::exit(status);
}

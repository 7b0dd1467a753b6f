// Terminal services: unbuffered console output, one-key reads without echo that
// block in poll() instead of spinning, and a keyboard input that ends when
// standard input reaches end of file.
//
// A terminal sends a cursor or function key as an escape sequence of several
// bytes, all at once. The bytes read are kept in a small buffer and taken from
// it one key at a time: a byte after ESC that arrives within key_gap_ms belongs
// to the same key, as long as it fits the sequence.
#include "platform/host/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int restored_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// How long the rest of a key's sequence may take to follow its first byte. A
// terminal writes a key's bytes together, so they come at once; nobody presses
// two keys within this time.
constexpr int key_gap_ms = 5;
constexpr uint8_t escape = 0x1B;

// The terminal as it was, and what to put back.
bool opened = false;
bool owns_terminal = false;  // standard input is a terminal; saved_mode holds its mode
struct termios saved_mode;
const char* volatile exit_text = nullptr;
volatile sig_atomic_t put_back_done = 0;

// Bytes read from standard input and not yet taken as keys.
uint8_t input[64];
unsigned input_start = 0;
unsigned input_end = 0;
bool input_ended = false;
bool key_pending = false;
uint8_t pending_code = 0;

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
// input nobody read (so that it does not land at the shell prompt).
void put_back() {
    if (put_back_done != 0) {
        return;
    }
    put_back_done = 1;
    const char* text = exit_text;
    if (text != nullptr) {
        write_all(STDOUT_FILENO, text, std::strlen(text));
    }
    if (owns_terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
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
    struct sigaction action {};
    action.sa_handler = put_back_on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : restored_signals) {
        struct sigaction before {};
        ::sigaction(signal_number, nullptr, &before);
        if (before.sa_handler == SIG_IGN) {
            continue;  // a signal the caller chose to ignore stays ignored
        }
        ::sigaction(signal_number, &action, nullptr);
    }
}

// Reads what standard input has, waiting up to wait_ms for it; only called with
// the buffer empty. False when nothing came.
bool fill(int wait_ms, bool retry_when_interrupted) {
    input_start = 0;
    input_end = 0;
    if (input_ended) {
        return false;
    }
    struct pollfd readable = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&readable, 1, wait_ms);
    } while (ready < 0 && errno == EINTR && retry_when_interrupted);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return false;
    }
    if (ready < 0 || (readable.revents & POLLNVAL) != 0) {
        input_ended = true;
        return false;
    }
    // Readable or hung up: one read tells keys from the end of the input.
    ssize_t got = ::read(STDIN_FILENO, input, sizeof input);
    if (got > 0) {
        input_end = static_cast<unsigned>(got);
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return false;
    }
    input_ended = true;
    return false;
}

// The next byte of the key being read, if it is there or follows within the gap.
bool peek(uint8_t& byte) {
    if (input_start == input_end && !fill(key_gap_ms, true)) {
        return false;
    }
    byte = input[input_start];
    return true;
}

uint8_t take() {
    return input[input_start++];
}

bool in_range(uint8_t byte, uint8_t low, uint8_t high) {
    return byte >= low && byte <= high;
}

// After ESC [ or ESC O: parameter and intermediate bytes (0x20-0x3F), then one
// final byte (0x40-0x7E). A byte that fits neither ends the key and stays.
void take_sequence_rest() {
    uint8_t byte;
    while (peek(byte)) {
        if (in_range(byte, 0x20, 0x3F)) {
            take();
            continue;
        }
        if (in_range(byte, 0x40, 0x7E)) {
            take();
        }
        return;
    }
}

// After ESC: the rest of a CSI or SS3 sequence, or the one character of an Alt
// combination; nothing within the gap is a lone ESC.
uint8_t take_escape_key() {
    uint8_t byte;
    if (!peek(byte)) {
        return escape;
    }
    bool prefixed = false;
    if (byte == escape) {
        // Alt with a key that sends a sequence itself: ESC ESC [ A.
        take();
        prefixed = true;
        if (!peek(byte)) {
            return 0;
        }
    }
    if (byte == '[') {
        take();
        if (peek(byte) && byte == '[') {
            // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
            take();
            if (peek(byte) && in_range(byte, 0x40, 0x7E)) {
                take();
            }
        } else {
            take_sequence_rest();
        }
        return 0;
    }
    if (byte == 'O') {
        take();
        take_sequence_rest();
        return 0;
    }
    if (in_range(byte, 0x20, 0x7E)) {
        take();  // Alt and a character
        return 0;
    }
    return prefixed ? 0 : escape;  // a control byte after ESC is a key of its own
}

uint8_t take_key() {
    uint8_t first = take();
    if (first == escape) {
        return take_escape_key();
    }
    if (in_range(first, 0xC2, 0xF4)) {
        // The continuation bytes of a UTF-8 character.
        int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
        uint8_t byte;
        while (more > 0 && peek(byte) && in_range(byte, 0x80, 0xBF)) {
            take();
            --more;
        }
    }
    return first;
}

}  // namespace

void host_timing_open() {
    // 1 ns, the smallest slack there is (0 would mean the default of 50 us).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void terminal_open() {
    if (opened) {
        return;
    }
    opened = true;
    // The exit text (the DOS screen's) needs putting back even when standard
    // input is no terminal.
    catch_signals();
    std::atexit(terminal_restore);
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
        return;
    }
    owns_terminal = true;
    struct termios one_key = saved_mode;
    one_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    one_key.c_cc[VMIN] = 1;
    one_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
}

void terminal_restore() {
    // No signal may put back a second time halfway through.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : restored_signals) {
        sigaddset(&blocked, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    put_back();
}

void terminal_on_exit_write(const char* text) {
    exit_text = text;
}

void terminal_write(const char* text, uint32_t length) {
    write_all(STDOUT_FILENO, text, length);
}

KeyState terminal_key_state(uint32_t wait_ms) {
    if (key_pending) {
        return KeyState::ready;
    }
    if (input_start == input_end && !fill(static_cast<int>(wait_ms), false)) {
        return input_ended ? KeyState::ended : KeyState::none;
    }
    pending_code = take_key();
    key_pending = true;
    return KeyState::ready;
}

uint8_t terminal_key_read() {
    key_pending = false;
    return pending_code;
}

bool terminal_input_ended() {
    return input_ended;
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

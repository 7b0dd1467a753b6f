// Keys from the terminal: reads that block in poll() instead of spinning, one
// key press taken as one key however many bytes it came as, and a keyboard
// input that ends when standard input reaches end of file.
//
// The bytes read wait in a small buffer and are cut into keys there; when the
// bytes so far may go on into a longer key (ESC, or half a sequence), the rest
// is given the gap to follow before the key is taken as it stands.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/terminal.h"

namespace {

struct Keyboard {
    int fd = STDIN_FILENO;
    int gap_ms = keyboard_gap_ms;
    // Bytes read and not yet cut into keys, from bytes[0].
    uint8_t bytes[64] = {};
    size_t count = 0;
    bool ended = false;
    // The codes of the key taken last that have not been read yet.
    uint8_t codes[2] = {};
    uint8_t next_code = 0;
    uint8_t code_count = 0;
};

Keyboard keyboard;

// Appends what the input has, waiting up to wait_ms for it. False when nothing
// came (the wait is over, the buffer is full or the input has ended).
bool read_more(int wait_ms, bool retry_when_interrupted) {
    if (keyboard.ended || keyboard.count == sizeof keyboard.bytes) {
        return false;
    }
    struct pollfd readable = {keyboard.fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&readable, 1, wait_ms);
    } while (ready < 0 && errno == EINTR && retry_when_interrupted);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return false;
    }
    if (ready < 0 || (readable.revents & POLLNVAL) != 0) {
        keyboard.ended = true;
        return false;
    }
    // Readable or hung up: one read tells keys from the end of the input.
    ssize_t got = ::read(keyboard.fd, keyboard.bytes + keyboard.count,
                         sizeof keyboard.bytes - keyboard.count);
    if (got > 0) {
        keyboard.count += static_cast<size_t>(got);
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return false;
    }
    keyboard.ended = true;
    return false;
}

void take_key() {
    KeyCut cut = key_cut(keyboard.bytes, keyboard.count, true);
    while (cut.length == 0) {
        bool came = read_more(keyboard.gap_ms, true);
        bool more_may_follow = came && keyboard.count < sizeof keyboard.bytes;
        cut = key_cut(keyboard.bytes, keyboard.count, more_may_follow);
    }
    keyboard.count -= cut.length;
    std::memmove(keyboard.bytes, keyboard.bytes + cut.length, keyboard.count);
    std::memcpy(keyboard.codes, cut.codes, sizeof keyboard.codes);
    keyboard.next_code = 0;
    keyboard.code_count = cut.code_count;
}

}  // namespace

void keyboard_reset(int fd, int gap_ms) {
    keyboard = Keyboard{};
    keyboard.fd = fd;
    keyboard.gap_ms = gap_ms;
}

KeyState terminal_key_state(uint32_t wait_ms) {
    if (keyboard.next_code < keyboard.code_count) {
        return KeyState::ready;
    }
    if (keyboard.count == 0 && !read_more(static_cast<int>(wait_ms), false)) {
        return keyboard.ended ? KeyState::ended : KeyState::none;
    }
    take_key();
    return KeyState::ready;
}

uint8_t terminal_key_read() {
    if (keyboard.next_code >= keyboard.code_count) {
        return 0;
    }
    return keyboard.codes[keyboard.next_code++];
}

bool terminal_input_ended() {
    return keyboard.ended;
}

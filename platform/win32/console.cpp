// Console output and the key wait on the Win32 API.
//
// Output goes to the standard output handle with WriteFile, each text at once
// (no buffer that waits for a line end), with "\n" written as CR LF as a
// Windows console program's text-mode output is.
//
// Keys. On a console the wait blocks on the console input handle; a key is a
// key-down event of any key but a lone modifier: one with a character, or an
// extended key (arrows, function keys), which is one key press and answers one
// wait. A key held down until it repeats is still one press. When standard
// input is a file or a pipe one byte is one key, and at its end (or with no
// standard input at all) every wait returns at once.
#include "platform/win32/console.h"

#include <windows.h>

#include <cstdlib>

#include "platform/win32/key_events.h"

namespace {

enum class Input : uint8_t { none, console, stream };

// The standard handles and the keys read from them; win32_console_open starts
// it afresh.
struct ConsoleState {
    HANDLE output;
    HANDLE input;
    Input input_kind;
    bool input_ended;
    bool key_pending;
    uint8_t pending_code;
    HeldKeys keys;
};

// No handles yet, no key read.
ConsoleState fresh_console() {
    return {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, Input::none, false, false, 0, {}};
}

ConsoleState console_state = fresh_console();

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void write_all(const char* bytes, DWORD length) {
    while (length > 0) {
        DWORD written = 0;
        if (WriteFile(console_state.output, bytes, length, &written, nullptr) == FALSE ||
            written == 0) {
            return;  // nowhere left to write to
        }
        bytes += written;
        length -= written;
    }
}

void drop_waiting_keys() {
    FlushConsoleInputBuffer(console_state.input);
}

static_assert(virtual_key::shift == VK_SHIFT && virtual_key::control == VK_CONTROL &&
              virtual_key::menu == VK_MENU && virtual_key::capital == VK_CAPITAL &&
              virtual_key::left_windows == VK_LWIN && virtual_key::right_windows == VK_RWIN &&
              virtual_key::num_lock == VK_NUMLOCK && virtual_key::scroll == VK_SCROLL &&
              virtual_key::left_shift == VK_LSHIFT && virtual_key::right_shift == VK_RSHIFT &&
              virtual_key::left_control == VK_LCONTROL &&
              virtual_key::right_control == VK_RCONTROL && virtual_key::left_menu == VK_LMENU &&
              virtual_key::right_menu == VK_RMENU);

// One console input event: true when it is a new key press.
bool take_event(const INPUT_RECORD& record) {
    KeyEvent event{KeyEvent::Kind::other, false, 0, 0};
    if (record.EventType == FOCUS_EVENT) {
        event.kind = KeyEvent::Kind::focus;
    } else if (record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        event = {KeyEvent::Kind::key, key.bKeyDown != FALSE, key.wVirtualKeyCode,
                 static_cast<uint8_t>(key.uChar.AsciiChar)};
    }
    if (!is_key_press(console_state.keys, event)) {
        return false;
    }
    console_state.pending_code = event.character;
    return true;
}

KeyState console_key_state(uint32_t wait_ms) {
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        DWORD woken = WaitForSingleObject(console_state.input, left);
        if (woken == WAIT_TIMEOUT) {
            return KeyState::none;
        }
        INPUT_RECORD record;
        DWORD got = 0;
        if (woken != WAIT_OBJECT_0 ||
            ReadConsoleInputA(console_state.input, &record, 1, &got) == FALSE) {
            console_state.input_ended = true;
            return KeyState::ended;
        }
        if (got == 1 && take_event(record)) {
            console_state.key_pending = true;
            return KeyState::ready;
        }
    }
}

KeyState stream_key_state() {
    // A file or a pipe: ReadFile blocks until a byte comes or the input ends.
    DWORD got = 0;
    if (ReadFile(console_state.input, &console_state.pending_code, 1, &got, nullptr) != FALSE &&
        got == 1) {
        console_state.key_pending = true;
        return KeyState::ready;
    }
    console_state.input_ended = true;
    return KeyState::ended;
}

}  // namespace

void win32_console_open() {
    console_state = fresh_console();
    console_state.output = GetStdHandle(STD_OUTPUT_HANDLE);
    console_state.input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!usable(console_state.input)) {
        console_state.input_kind = Input::none;
    } else if (GetConsoleMode(console_state.input, &mode) != FALSE) {
        console_state.input_kind = Input::console;
        std::atexit(drop_waiting_keys);
    } else {
        console_state.input_kind = Input::stream;
    }
}

void win32_console_write(const char* text, uint32_t length) {
    if (!usable(console_state.output)) {
        return;
    }
    char buffer[1024];
    DWORD used = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (used + 2 > sizeof buffer) {
            write_all(buffer, used);
            used = 0;
        }
        if (text[i] == '\n') {
            buffer[used++] = '\r';
        }
        buffer[used++] = text[i];
    }
    write_all(buffer, used);
}

KeyState win32_key_state(uint32_t wait_ms) {
    if (console_state.key_pending) {
        return KeyState::ready;
    }
    if (console_state.input_ended) {
        return KeyState::ended;
    }
    switch (console_state.input_kind) {
        case Input::console:
            return console_key_state(wait_ms);
        case Input::stream:
            return stream_key_state();
        case Input::none:
            break;
    }
    console_state.input_ended = true;
    return KeyState::ended;
}

uint8_t win32_key_read() {
    console_state.key_pending = false;
    return console_state.pending_code;
}

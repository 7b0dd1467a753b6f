// The key presses among the console input events (see key_events.h).
#include "platform/win32/key_events.h"

// Turns key events into single presses by remembering in the caller's HeldKeys which keys are
// down, so the same table must be passed for every event.
bool is_lone_modifier(uint16_t key) {
    switch (key) {
        case virtual_key::shift:
        case virtual_key::control:
        case virtual_key::menu:
        case virtual_key::left_shift:
        case virtual_key::right_shift:
        case virtual_key::left_control:
        case virtual_key::right_control:
        case virtual_key::left_menu:
        case virtual_key::right_menu:
        case virtual_key::left_windows:
        case virtual_key::right_windows:
        case virtual_key::capital:
        case virtual_key::num_lock:
        case virtual_key::scroll:
            return true;
        default:
            return false;
    }
}

bool is_key_press(HeldKeys& keys, const KeyEvent& event) {
    if (event.kind == KeyEvent::Kind::focus) {
        // Key-ups that happen in another window never reach this one.
        for (bool& key : keys.held) {
            // A slot left set would make that key's next press look like a repeat and be dropped.
            key = false;
        }
        return false;
    }
    if (event.kind != KeyEvent::Kind::key) {
        return false;
    }
    // The low byte keeps the index within the 256 slots: left_windows, 0x5B, uses slot 91.
    uint8_t slot = static_cast<uint8_t>(event.virtual_key & 0xFF);
    if (!event.down) {
        keys.held[slot] = false;
        return false;
    }
    // A repeated key-down finds its slot set; a modifier is refused before it takes one.
    if (keys.held[slot] || (event.character == 0 && is_lone_modifier(event.virtual_key))) {
        return false;
    }
    keys.held[slot] = true;
    return true;
}

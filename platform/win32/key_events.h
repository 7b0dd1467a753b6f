// Which console input events of pinsmith-win32 are key presses: a key-down of
// any key but a lone modifier, once per press however long the key is held
// (it repeats its key-down meanwhile), and held keys forgotten when the
// window loses the focus. Plain logic on the event's fields, so that it is
// tested on any machine; console.cpp hands the Win32 records over.
#pragma once

#include <cstdint>

// Windows' virtual-key codes of the modifier and lock keys (the values of
// windows.h, which console.cpp checks at compile time).
namespace virtual_key {
constexpr uint16_t shift = 0x10;
constexpr uint16_t control = 0x11;
constexpr uint16_t menu = 0x12;  // Alt
constexpr uint16_t capital = 0x14;
constexpr uint16_t left_windows = 0x5B;
constexpr uint16_t right_windows = 0x5C;
constexpr uint16_t num_lock = 0x90;
constexpr uint16_t scroll = 0x91;
constexpr uint16_t left_shift = 0xA0;
constexpr uint16_t right_shift = 0xA1;
constexpr uint16_t left_control = 0xA2;
constexpr uint16_t right_control = 0xA3;
constexpr uint16_t left_menu = 0xA4;
constexpr uint16_t right_menu = 0xA5;
}  // namespace virtual_key

struct KeyEvent {
    enum class Kind : uint8_t { key, focus, other };
    Kind kind;
    bool down;
    uint16_t virtual_key;
    uint8_t character;  // 0: none (an extended or a modifier key)
};

// The keys whose key-down answered a wait and whose key-up has not come yet.
struct HeldKeys {
    bool held[256];
};

bool is_lone_modifier(uint16_t virtual_key);

// True when the event is a new key press; it then answers one wait with
// event.character as its code.
bool is_key_press(HeldKeys& keys, const KeyEvent& event);

// The operator's key wait, the command-line keywords and the fixed texts that
// frame every prompt.
#include <cstring>

#include "app/app.h"
#include "platform/services.h"

void wait_key() {
    // Blocks in the platform until a key comes; a keyboard input that has ended
    // (a closed or finished standard input) can never deliver one.
    for (;;) {
        KeyState state = platform().key_state(1000);
        if (state == KeyState::ended) {
            return;
        }
        if (state == KeyState::ready) {
            // A DOS keyboard gives its extended keys (cursor and function keys)
            // as two codes, 0 or 0xE0 and then the key's own: one press, one wait.
            uint8_t code = platform().key_read();
            if ((code == 0x00 || code == 0xE0) && platform().key_state(0) == KeyState::ready) {
                (void)platform().key_read();
            }
            return;
        }
    }
}

// Upper-cases a to z only and compares exactly: no abbreviations, no blanks.
bool is_keyword(const char* argument, const char* keyword) {
    size_t length = std::strlen(argument);
    if (length != std::strlen(keyword)) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = argument[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != keyword[i]) {
            return false;
        }
    }
    return true;
}

namespace {
constexpr const char* separator_line =
    "\n-----------------------------------------------------------";
}

void print_separator() {
    console_text(ConsolePath::window, separator_line);
}

void print_block_start() {
    // The DOS build starts each block at the top of a freshly cleared window.
    console_text(ConsolePath::window,
                 build_profile().block_starts_at_window_top ? separator_line + 1 : separator_line);
}

void print_prompt_block(const char* const* lines, int count) {
    print_block_start();
    for (int i = 0; i < count; ++i) {
        console_text(ConsolePath::window, lines[i]);
    }
    print_separator();
    console_text(ConsolePath::window, "\n...");
}

// The DOS text screen on an ANSI terminal.
//
//   row 1      (empty)
//   rows 2-4   banner
//   rows 5-25  working window: a scrolling region, so the banner never moves
//
// Text in the window goes to the terminal as it is: the terminal wraps at the
// right edge, scrolls inside the region, stops backspaces at column 1 and sounds
// the bell. Standard output lands at the cursor, as it does under DOS.
#include "platform/dos/screen.h"

#include <unistd.h>

#include <cstdio>

#include "platform/host/terminal.h"

namespace {

struct Window {
    uint8_t left = 1;
    uint8_t top = 1;
    uint8_t right = 80;
    uint8_t bottom = 25;
};

Window window;
bool drawing = false;
bool at_line_start = true;

void control(const char* sequence) {
    if (drawing) {
        char buffer[32];
        int length = std::snprintf(buffer, sizeof buffer, "\x1b[%s", sequence);
        terminal_write(buffer, static_cast<uint32_t>(length));
    }
}

void move_to(uint8_t row, uint8_t column) {
    char sequence[16];
    std::snprintf(sequence, sizeof sequence, "%u;%uH", row, column);
    control(sequence);
}

// PC colour numbers 0-7 in ANSI order (PC: blue is 1, ANSI: red is 1).
constexpr uint8_t ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void dos_screen_open() {
    drawing = isatty(STDOUT_FILENO) != 0;
}

void dos_console_write(ConsolePath, const char* text, uint32_t length) {
    terminal_write(text, length);
    if (length > 0) {
        at_line_start = text[length - 1] == '\n';
    }
}

void dos_set_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    window = {left, top, right, bottom};
    char sequence[16];
    std::snprintf(sequence, sizeof sequence, "%u;%ur", top, bottom);
    control(sequence);
    move_to(top, left);
}

void dos_set_colour(uint8_t foreground, uint8_t background) {
    char sequence[24];
    uint8_t fg = ansi_of_pc[foreground & 7];
    uint8_t bg = ansi_of_pc[background & 7];
    std::snprintf(sequence, sizeof sequence, "0;%u;%um", (foreground & 8) != 0 ? 90 + fg : 30 + fg,
                  40 + bg);
    control(sequence);
}

void dos_clear_window() {
    if (!drawing) {
        // In a log a cleared window is a fresh line, so texts do not run together.
        if (!at_line_start) {
            dos_console_write(ConsolePath::window, "\n", 1);
        }
        return;
    }
    for (uint8_t row = window.top; row <= window.bottom; ++row) {
        move_to(row, window.left);
        control("2K");
    }
    move_to(window.top, window.left);
    if (window.top == 1 && window.bottom == 25) {
        control("r");  // the whole screen again: no scrolling region left behind
        move_to(1, 1);
    }
}

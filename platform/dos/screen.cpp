// The DOS text screen on an ANSI terminal.
//
//   row 1      (empty)
//   rows 2-4   banner
//   rows 5-25  working window: a scrolling region, so the banner never moves
//
// Text goes to the terminal as it is, except that the screen writes "\n" as
// carriage return and line feed itself, so that it does not depend on the
// terminal's output translation (stty -onlcr). The terminal wraps at the right
// edge, scrolls inside the region, stops backspaces at column 1 and sounds the
// bell. Standard output lands at the cursor, as it does under DOS.
//
// A terminal may be larger than 80 x 25: clearing the whole screen clears the
// whole terminal. However the process ends, the terminal gets its whole
// scrolling region and its default attributes back (terminal_on_exit_write).
#include "platform/dos/screen.h"

#include <unistd.h>

#include <cstdio>

#include "platform/host/terminal.h"

namespace {

struct Window {
    uint8_t left = 1;
    uint8_t top = 1;
    uint8_t right = screen_columns;
    uint8_t bottom = screen_rows;
};

// Cancel a sequence a signal may have cut short, the whole scrolling region
// (which homes the cursor, hence the cursor saved and restored around it), then
// the terminal's default attributes.
constexpr const char* put_back_sequences =
    "\x18\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m";

struct Screen {
    Window window;
    // Standard output is a terminal.
    bool drawing = false;
    bool at_line_start = true;
    // The whole screen has been cleared once: the banner is up.
    bool started = false;
    // The run ends with no keyboard left, so nobody has read its result yet:
    // the final clearing leaves it standing.
    bool keeping_result = false;
};

Screen screen;

void control(const char* sequence) {
    if (screen.drawing) {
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

bool whole_screen(const Window& w) {
    return w.left == 1 && w.top == 1 && w.right == screen_columns && w.bottom == screen_rows;
}

// Each "\n" as "\r\n".
void write_lines(const char* text, uint32_t length) {
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            terminal_write(text + start, i - start);
            terminal_write("\r\n", 2);
            start = i + 1;
        }
    }
    terminal_write(text + start, length - start);
}

// PC colour numbers 0-7 in ANSI order (PC: blue is 1, ANSI: red is 1).
constexpr uint8_t ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void dos_screen_open() {
    screen.drawing = isatty(STDOUT_FILENO) != 0;
    if (screen.drawing) {
        terminal_on_exit_write(put_back_sequences);
    }
}

void dos_console_write(ConsolePath, const char* text, uint32_t length) {
    if (screen.drawing) {
        write_lines(text, length);
    } else {
        terminal_write(text, length);
    }
    if (length > 0) {
        screen.at_line_start = text[length - 1] == '\n';
    }
}

void dos_set_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    screen.window = {left, top, right, bottom};
    if (screen.drawing && screen.started && whole_screen(screen.window) && terminal_input_ended()) {
        // The end of an unattended run watched on the terminal: the final key
        // wait returned at once, so nobody has read the result yet.
        screen.keeping_result = true;
        return;
    }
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
    if (!screen.drawing) {
        // In a log a cleared window is a fresh line, so texts do not run together.
        if (!screen.at_line_start) {
            dos_console_write(ConsolePath::window, "\n", 1);
        }
        return;
    }
    if (screen.keeping_result) {
        // Leave the result; the shell's prompt goes on a line of its own.
        terminal_write("\r\n", 2);
        screen.at_line_start = true;
        return;
    }
    if (whole_screen(screen.window)) {
        // The whole terminal, however large, and no scrolling region left behind.
        control("r");
        control("2J");
        move_to(1, 1);
        screen.started = true;
        return;
    }
    for (uint8_t row = screen.window.top; row <= screen.window.bottom; ++row) {
        move_to(row, screen.window.left);
        control("2K");
    }
    move_to(screen.window.top, screen.window.left);
}

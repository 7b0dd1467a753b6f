// Screen steps of the DOS build: a banner area on rows 1 to 4, a working window
// on rows 5 to 25, and colours for banner (cyan), prompts (light red) and
// results (light green). The other builds write plain lines: they only end the
// last one.
#include "app/app.h"
#include "platform/services.h"

namespace {
constexpr uint8_t colour_banner = pc_colour::cyan;
constexpr uint8_t colour_exit = pc_colour::light_grey;
constexpr uint8_t colour_black = pc_colour::black;
constexpr uint8_t working_top = 5;

void whole_screen(uint8_t colour) {
    platform().set_window(1, 1, screen_columns, screen_rows);
    platform().set_colour(colour, colour_black);
    platform().clear_window();
}
}  // namespace

void screen_start() {
    if (build_profile().draws_screen) {
        whole_screen(colour_banner);
    }
}

void screen_usage() {
    if (build_profile().draws_screen) {
        platform().set_colour(colour_prompt, colour_black);
    }
}

void screen_working(uint8_t colour) {
    if (build_profile().draws_screen) {
        platform().set_window(1, working_top, screen_columns, screen_rows);
        platform().set_colour(colour, colour_black);
        platform().clear_window();
    }
}

void screen_clear_working() {
    if (build_profile().draws_screen) {
        platform().set_window(1, working_top, screen_columns, screen_rows);
        platform().clear_window();
    }
}

void screen_restore() {
    if (build_profile().draws_screen) {
        whole_screen(colour_exit);
    } else {
        // The last line ends, so the shell's prompt starts on a line of its own.
        console_text(ConsolePath::window, "\n");
    }
}

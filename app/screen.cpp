// Screen steps of the DOS build: a banner area on rows 1 to 4, a working window
// on rows 5 to 25, and colours for banner (cyan), prompts (light red) and
// results (light green). The other builds write plain lines: they only end the
// last one.
#include "app/app.h"
#include "platform/services.h"

namespace {
constexpr uint8_t colour_banner = 3;
constexpr uint8_t colour_prompt = 12;
constexpr uint8_t colour_exit = 7;
constexpr uint8_t colour_black = 0;

void whole_screen(uint8_t colour) {
    platform().set_window(1, 1, 80, 25);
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
        platform().set_window(1, 5, 80, 25);
        platform().set_colour(colour, colour_black);
        platform().clear_window();
    }
}

void screen_clear_working() {
    if (build_profile().draws_screen) {
        platform().set_window(1, 5, 80, 25);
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

// The three builds' profiles. The native Linux build shows everything as the
// Windows build does except its banner, the port-access message and its text
// files' line ends, so the two are made from one console record.
#include "platform/profile.h"

const BuildProfile dos_profile = {
    .program_name = "pinsmith-dos",
    .banner_title = "\n    PINSMITH (DOS) ver 4.2",
    .port_access_error = "",
    .opens_port_access = false,
    .draws_screen = true,
    .block_starts_at_window_top = true,
    .ok_text = " OK",
    .progress_format = "%3u%%\b\b\b\b",
    .flash_verify_marks = true,
    .reset_pulse_between_attempts = true,
    .warns_missing_eeprom = false,
    // The DOS build ends its report with a line break and the bell.
    .done_format = " (%u sec)\n\a",
    .text_line_end = "\r\n",
};

namespace {

// The Windows and the native Linux builds show a run alike: plain lines on a
// console. They differ only in their name, their banner, their port-access
// message and the line ends of the text files they write.
constexpr BuildProfile console_profile(const char* program_name, const char* banner_title,
                                       const char* port_access_error,
                                       const char* text_line_end) {
    return {
        .program_name = program_name,
        .banner_title = banner_title,
        .port_access_error = port_access_error,
        .opens_port_access = true,
        .draws_screen = false,
        .block_starts_at_window_top = false,
        .ok_text = " OK ",
        .progress_format = "%03u%%\b\b\b\b",
        .flash_verify_marks = false,
        .reset_pulse_between_attempts = false,
        .warns_missing_eeprom = true,
        .done_format = " (%u sec)",
        .text_line_end = text_line_end,
    };
}

}  // namespace

const BuildProfile win32_profile =
    console_profile("pinsmith-win32", "\n    PINSMITH ver 4.2 (32bit)", "\nERROR initializing WinIO\n",
                    "\r\n");

const BuildProfile linux_profile =
    console_profile("pinsmith", "\n    PINSMITH ver 4.2 (Linux)",
                    "\nERROR initializing port access\n", "\n");

const BuildProfile& profile_of(Flavour flavour) {
    return flavour == Flavour::dos ? dos_profile : win32_profile;
}

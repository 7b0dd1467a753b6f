// The three builds' profiles. The native Linux build shows everything as the
// Windows build does except its banner and the port-access message.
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
};

const BuildProfile win32_profile = {
    .program_name = "pinsmith-win32",
    .banner_title = "\n    PINSMITH ver 4.2 (32bit)",
    .port_access_error = "\nERROR initializing WinIO\n",
    .opens_port_access = true,
    .draws_screen = false,
    .block_starts_at_window_top = false,
    .ok_text = " OK ",
    .progress_format = "%03u%%\b\b\b\b",
    .flash_verify_marks = false,
    .reset_pulse_between_attempts = false,
    .warns_missing_eeprom = true,
    .done_format = " (%u sec)",
};

const BuildProfile linux_profile = {
    .program_name = "pinsmith",
    .banner_title = "\n    PINSMITH ver 4.2 (Linux)",
    .port_access_error = "\nERROR initializing port access\n",
    .opens_port_access = true,
    .draws_screen = false,
    .block_starts_at_window_top = false,
    .ok_text = " OK ",
    .progress_format = "%03u%%\b\b\b\b",
    .flash_verify_marks = false,
    .reset_pulse_between_attempts = false,
    .warns_missing_eeprom = true,
    .done_format = " (%u sec)",
};

const BuildProfile& profile_of(Flavour flavour) {
    return flavour == Flavour::dos ? dos_profile : win32_profile;
}

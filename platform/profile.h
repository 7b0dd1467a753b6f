// The build profile: every difference between the builds in what the program
// shows and does, as one record each build's platform hands over with its
// services. The records themselves are in platform/profile.cpp, side by side.
#pragma once

#include <cstdint>

// What the console looks like: the DOS build's text windows and colours, or
// plain lines on a console (the Windows and the native Linux builds).
enum class Flavour : uint8_t { dos, console };

struct BuildProfile {
    // The program's file name, as --help and --version show it.
    const char* program_name;
    // The second banner line: "\n    PINSMITH ..." without the notice after it.
    const char* banner_title;
    // Printed when opening port access fails ("\nERROR initializing WinIO\n").
    const char* port_access_error;
    // Port access is opened right after the banner and closed in the end
    // sequence; without it the program touches the ports without any set-up.
    bool opens_port_access;

    // Windows, colours and clearing at the fixed points of a run.
    bool draws_screen;
    // A block of text starts at the top of a freshly cleared window, so its
    // opening separator goes without the line break before it.
    bool block_starts_at_window_top;

    // What follows a memory verification that found every byte right.
    const char* ok_text;
    // The progress percentage, followed by four backspaces ("045%" or " 45%").
    const char* progress_format;
    // The flash verification shows one "=" per 512 words reached instead of
    // the progress percentage.
    bool flash_verify_marks;
    // A reset pulse between two attempts of the programming-mode speed search.
    bool reset_pulse_between_attempts;
    // "\nWARNING EEPROM file Not present" when no EEPROM file is given.
    bool warns_missing_eeprom;
    // The elapsed-time report after "AVR ISP done." (printf, seconds).
    const char* done_format;
    // The line end of the text files the program writes ("\r\n" or "\n").
    const char* text_line_end;
};

extern const BuildProfile dos_profile;
extern const BuildProfile win32_profile;
extern const BuildProfile linux_profile;

// The profile a test or tool wants for a flavour: the DOS build's, or the
// Windows build's for the console flavour.
const BuildProfile& profile_of(Flavour flavour);

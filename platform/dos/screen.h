// The DOS text screen hosted on a terminal: text windows, PC text colours and
// clearing, drawn with ANSI control sequences. When standard output is not a
// terminal (a log file, a pipe) no control sequence is written at all and the
// texts go out unchanged.
#pragma once

#include <cstdint>

#include "platform/services.h"

// Hands the terminal the sequences that put the screen back on every way out.
void dos_screen_open();
void dos_console_write(ConsolePath path, const char* text, uint32_t length);
void dos_set_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void dos_set_colour(uint8_t foreground, uint8_t background);
void dos_clear_window();

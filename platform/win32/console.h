// The console services of pinsmith-win32 on the Win32 API: text to standard
// output, written through at once with "\n" as CR LF; the key wait on the
// console input, or on a file or pipe given as standard input.
#pragma once

#include <cstdint>

#include "platform/services.h"

// Takes the standard handles; when standard input is a console, keys still
// waiting there at exit are dropped so that none reaches the shell.
void win32_console_open();

void win32_console_write(const char* text, uint32_t length);
KeyState win32_key_state(uint32_t wait_ms);
uint8_t win32_key_read();

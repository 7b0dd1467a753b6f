// Console and keyboard services on a POSIX terminal, the host clock, sleep and
// exit: shared by the builds hosted on Linux.
#pragma once

#include <cstdint>

#include "platform/services.h"

// Puts the terminal (if standard input is one) into no-echo, one-key mode until
// the process ends; restored on exit and on SIGINT, SIGTERM, SIGHUP, SIGQUIT
// (those not ignored at start). From here on an output that has gone away
// makes writes fail instead of ending the process.
void terminal_open();
void terminal_restore();

void terminal_write(const char* text, uint32_t length);
KeyState terminal_key_state(uint32_t wait_ms);
uint8_t terminal_key_read();

uint32_t host_clock_seconds();
void host_sleep_ms(uint32_t ms);
void host_exit(int status);

// Console and keyboard services on a POSIX terminal, the host clock, sleep and
// exit: shared by the builds hosted on Linux.
#pragma once

#include <cstdint>

#include "platform/services.h"

// Asks the kernel for the smallest timer slack for the process, so that every
// host_sleep_ms ends as close after its deadline as the host allows. Call once
// at program start.
void host_timing_open();

// Puts the terminal (if standard input is one) into no-echo, one-key mode until
// the process ends. From here on the terminal is put back on every way out:
// at exit (std::exit, the return from main) and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT: the text given to terminal_on_exit_write is written, the terminal's
// mode is restored and keyboard input still waiting is discarded, so nothing
// typed during the run reaches the shell.
void terminal_open();
// Puts the terminal back now (the process is about to end); the later ways out
// then do nothing more.
void terminal_restore();
// Text written to standard output on every way out, before the mode is
// restored (the DOS screen's region and colours). It is written as it is from
// a signal handler, so it must stay valid for the whole process.
void terminal_on_exit_write(const char* text);

void terminal_write(const char* text, uint32_t length);
// One key press is one key: a cursor or function key's escape sequence (ESC
// followed within a few milliseconds by the rest of a CSI or SS3 sequence), an
// Alt combination (ESC and one character) and a UTF-8 character are each one
// key; a lone ESC is one key too.
KeyState terminal_key_state(uint32_t wait_ms);
// The key's code: the byte itself, or 0 for a key that came as an escape
// sequence (as a DOS keyboard gives 0 first for its extended keys).
uint8_t terminal_key_read();
// True once the keyboard input has ended (end of file, closed, hung up).
bool terminal_input_ended();

uint32_t host_clock_seconds();
// Sleeps at least `ms` milliseconds, to an absolute deadline.
void host_sleep_ms(uint32_t ms);
void host_exit(int status);

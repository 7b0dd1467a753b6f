// Console and keyboard services on a POSIX terminal, the host clock, sleep and
// exit: shared by the builds hosted on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/services.h"

// --- The terminal and every way out (terminal.cpp) ---------------------------

// Puts the terminal (if standard input is one) into no-echo, one-key mode until
// the process ends. From here on the terminal is put back on every way out: at
// exit (std::exit, the return from main) and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (those not ignored at start). Putting back writes the text given to
// terminal_on_exit_write, restores the terminal's mode and discards the
// keyboard input still waiting, so that nothing typed during the run reaches
// the shell. From here on an output that has gone away makes writes fail
// instead of ending the process.
void terminal_open();
// Puts the terminal back now (the process is about to end); the later ways out
// then do nothing more.
void terminal_restore();
// Text written to standard output on every way out, before the mode is
// restored (the DOS screen's scrolling region and colours). Written as it is
// from a signal handler, so it must stay valid for the whole process.
void terminal_on_exit_write(const char* text);

void terminal_write(const char* text, uint32_t length);

// --- Keys (keyboard.cpp, keys.cpp) -------------------------------------------

// One key press is one key: a cursor or function key's escape sequence (ESC
// followed within a few milliseconds by the rest of a CSI or SS3 sequence), an
// Alt combination (ESC and one character) and a UTF-8 character are each one
// key; a lone ESC is one key too.
KeyState terminal_key_state(uint32_t wait_ms);
// The key's codes one at a time, as a DOS keyboard gives them: a plain key is
// one code; a key that came as a sequence is 0 and then its second code, which
// is waiting as soon as the 0 has been read (so a code of 0 or 0xE0 always has
// its second code ready).
uint8_t terminal_key_read();
// True once the keyboard input has ended (end of file, closed, hung up).
bool terminal_input_ended();
// Keys from `fd` (standard input at program start), nothing read yet; `gap_ms`
// is how long the rest of a key's sequence may take to follow its first byte.
void keyboard_reset(int fd, int gap_ms);
constexpr int keyboard_gap_ms = 10;

// Where the first key in `bytes` ends. `length` 0: the bytes so far may go on
// into a longer key, so wait up to the gap for more and cut again; with
// `more_may_follow` false the cut is final. `codes` are the key's codes.
struct KeyCut {
    size_t length;
    uint8_t codes[2];
    uint8_t code_count;
};
KeyCut key_cut(const uint8_t* bytes, size_t count, bool more_may_follow);

// --- Host time and exit (host_time.cpp) --------------------------------------

// Asks the kernel for the smallest timer slack for the process, so that every
// host_sleep_ms ends as close after its deadline as the host allows. Call once
// at program start.
void host_timing_open();
uint32_t host_clock_seconds();
// Sleeps at least `ms` milliseconds, to an absolute deadline, without spinning.
void host_sleep_ms(uint32_t ms);
void host_exit(int status);

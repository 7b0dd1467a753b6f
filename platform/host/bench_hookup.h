// The bench in place of the port, for the builds hosted on Linux: chosen by
// PINSMITH_BENCH, once, at the moment the build opens its port access.
//
//   unset  -> the build's own port functions stay in the services table
//   set    -> the bench's read, write and delay are put in their place; a
//             value that does not parse prints its message, and port access
//             fails before any access is made
//
// Once the bench is chosen its state file is saved on every way out: the
// build's exit_process (bench_hookup_finish, which every end of a run goes
// through), and SIGINT, SIGTERM, SIGHUP, SIGQUIT (those not ignored at start:
// an ignored one leaves the save to the end).
// At such a signal the cable's lines are first put at rest, as at a normal
// end, and the log written out. Call it after terminal_open so that the
// terminal's own signal handlers still run after the save. It needs no
// platform services installed: its message goes straight to the terminal.
#pragma once

#include <cstdint>

#include "platform/services.h"

enum class BenchChoice : uint8_t { real_port, bench, failed };

// Whether PINSMITH_BENCH asks for the bench (it is set), before anything is
// configured: a build that must do something first for the real port only asks.
bool bench_hookup_wanted();

// The first call decides and, for the bench, rewires `services`; later calls
// give the same answer and change nothing.
BenchChoice bench_hookup_open(PlatformServices& services);

// Saves the bench's state file, when the bench was chosen and its state has not
// been saved yet. False, with the reason printed, when the chip's contents
// could not be kept: the run must then end as a failure. Each build's
// exit_process calls it before it ends the process.
[[nodiscard]] bool bench_hookup_finish();

// The bench's files through the host (bench_files.cpp): the log never through
// a link or on a FIFO, the state saves synced to the disk.
void bench_hookup_use_host_files();

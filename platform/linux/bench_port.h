// The bench in place of the port, for the builds that run on Linux: chosen by
// PINSMITH_BENCH, read once when port access is opened.
//
//   unset  -> the build's real port access
//   set    -> the bench; a value that does not parse prints its message and
//             port access fails before any access is made
//
// Once the bench is chosen its state file is saved on every way out: the
// normal end, exit_process (std::exit), and SIGINT, SIGTERM, SIGHUP, SIGQUIT.
// Call bench_choice_open after terminal_open so that the terminal's own signal
// handlers still run after the save. It needs no platform services installed:
// its message goes straight to the terminal.
#pragma once

#include <cstdint>

enum class BenchChoice : uint8_t { real_port, bench, failed };

// The first call decides; later calls give the same answer.
BenchChoice bench_choice_open();
// Non-zero once the bench replaces the port.
uint8_t bench_chosen();

// Port operations for a build that chose the bench: the bench's registers, and
// a delay that really sleeps while the bench adds it to its own clock.
uint8_t bench_choice_read(uint16_t port);
void bench_choice_write(uint16_t port, uint8_t value);
void bench_choice_delay_ms(uint32_t ms);

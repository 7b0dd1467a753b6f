// The bench: a simulated parallel port with an ISP cable and what hangs on it
// (an AVR chip, a loop-back plug, or nothing). It stands where the real port
// stands, behind a build's port layer; the program never knows it is there.
//
// The bench keeps its own clock: 1 us per port access, n ms per delay.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets the bench up from a PINSMITH_BENCH value ("ATmega32,state=chip.bin,...").
// Returns 1 on success; 0 with a message naming the bad item in `error`.
// Loads the state file if one is named.
uint8_t bench_configure(const char* spec, char* error, size_t error_size);

// Forgets everything: no cable, nothing configured (for tests and program start).
void bench_reset();

uint8_t bench_port_read(uint16_t port);
void bench_port_write(uint16_t port, uint8_t value);
void bench_delay_ms(uint32_t ms);

// Writes the state file (temporary file, then rename) and closes the log.
// Safe to call more than once; returns 0 with a message if the state could not
// be saved.
uint8_t bench_finish(char* error, size_t error_size);

// Port access of the DOS build: the processor's port instructions.
#pragma once

#include <cstdint>

// Makes the three parallel ports reachable (ioperm for exactly their three
// register ranges); false with a message when it cannot.
bool dos_claim_ports(char* error, unsigned error_size);

// The message of a refused ioperm: the kernel's reason (`error`, an errno
// value) and what to do about it, which differs when the program already runs
// as root (`as_root`: its effective user ID is 0).
void dos_port_refusal(char* text, unsigned text_size, int error, bool as_root);

// Gives up for good whatever IDs a set-user-ID or set-group-ID start raised:
// group IDs, then user IDs (real, effective and saved) become the real user's,
// each change checked. Call it right after dos_claim_ports and before any file
// is opened. False with a message when the IDs could not be dropped.
bool dos_drop_privileges(char* error, unsigned error_size);

// From here on a run ended by a signal puts the lines of the port it drove
// at rest first (the supply group off, then RESET and SCK low).
void dos_rest_lines_on_signals();

uint8_t dos_port_read(uint16_t port);
void dos_port_write(uint16_t port, uint8_t value);

// Port access of the DOS build: the processor's port instructions.
#pragma once

#include <cstdint>

// Makes the three parallel ports reachable; false with a message when it cannot.
bool dos_claim_ports(char* error, unsigned error_size);
uint8_t dos_port_read(uint16_t port);
void dos_port_write(uint16_t port, uint8_t value);

// Port access of the native Linux build.
#pragma once

#include <cstdint>

// Real parallel ports are not reached yet: opening them fails.
bool linux_open_real_ports();
void linux_close_real_ports();
uint8_t linux_port_read(uint16_t port);
void linux_port_write(uint16_t port, uint8_t value);

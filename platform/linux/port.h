// Port access of the native Linux build.
#pragma once

#include <cstdint>

uint8_t linux_open_port_access();
void linux_close_port_access();
uint8_t linux_port_read(uint16_t port);
void linux_port_write(uint16_t port, uint8_t value);
void linux_delay_ms(uint32_t ms);

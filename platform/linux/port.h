// Port access of the native Linux build: the real parallel ports through ppdev
// (platform/linux/ppdev.h), opened for the run and released however it ends.
#pragma once

#include <cstdint>

// Opens the real ports. On failure it leaves the reason, one line for the
// operator, in `reason` (the run frame prints it after "ERROR initializing port
// access") and returns false. The ports are released and closed also when the
// process exits without closing them (a run aborted by the data-polling
// time-out returns to main with port access still open, and main then exits
// as at any other end) and on SIGINT, SIGTERM, SIGHUP and SIGQUIT. The ports
// are always the kernel's own (/proc/sys/dev/parport and /dev/parportN):
// nothing outside the program can point it at other files.
bool linux_open_real_ports(char* reason, uint32_t reason_size);
void linux_close_real_ports();
uint8_t linux_port_read(uint16_t port);
void linux_port_write(uint16_t port, uint8_t value);

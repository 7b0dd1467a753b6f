// Port access of the native Linux build. Real parallel ports are reached
// through ppdev in a later version; until then opening them fails, and the
// bench (put in place of these functions when chosen) is the only port.
#include "platform/linux/port.h"

bool linux_open_real_ports() {
    return false;
}

void linux_close_real_ports() {}

uint8_t linux_port_read(uint16_t) {
    return 0xFF;
}

void linux_port_write(uint16_t, uint8_t) {}

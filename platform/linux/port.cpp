// Port access of the native Linux build. Real parallel ports are reached
// through ppdev in a later version; until then opening port access fails.
#include "platform/linux/port.h"

#include "platform/linux/terminal.h"

uint8_t linux_open_port_access() {
    return 0;
}

void linux_close_port_access() {}

uint8_t linux_port_read(uint16_t) {
    return 0xFF;
}

void linux_port_write(uint16_t, uint8_t) {}

void linux_delay_ms(uint32_t ms) {
    host_sleep_ms(ms);
}

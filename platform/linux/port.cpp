// Port access of the native Linux build. With PINSMITH_BENCH set the bench
// stands in for the port; real parallel ports are reached through ppdev in a
// later version, so until then opening real port access fails.
#include "platform/linux/port.h"

#include "platform/linux/bench_port.h"
#include "platform/linux/terminal.h"

uint8_t linux_open_port_access() {
    return bench_choice_open() == BenchChoice::bench ? 1 : 0;
}

void linux_close_port_access() {}

uint8_t linux_port_read(uint16_t port) {
    return bench_chosen() != 0 ? bench_choice_read(port) : 0xFF;
}

void linux_port_write(uint16_t port, uint8_t value) {
    if (bench_chosen() != 0) {
        bench_choice_write(port, value);
    }
}

void linux_delay_ms(uint32_t ms) {
    if (bench_chosen() != 0) {
        bench_choice_delay_ms(ms);
    } else {
        host_sleep_ms(ms);
    }
}

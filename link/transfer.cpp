// Bit-serial transfer with the programmer as clock master. Time inside a bit is
// counted in status-register reads, so these loops must really touch the port.
//
//   one bit:  MOSI set | 1 U low | SCK up, 2 U high | SCK down | 1 U low
#include "link/link.h"

void bit_delay(uint32_t units) {
    uint32_t count = units * link_state.bit_delay_factor;
    const uint16_t status = static_cast<uint16_t>(link_state.lpt_base + 1);
    while (count != 0) {
        (void)port_read(status);
        --count;
    }
}

void isp_clock_pulse() {
    bit_delay(1);
    line_raise(line_sck_raise);
    bit_delay(2);
    line_lower(line_sck_lower);
    bit_delay(1);
}

void isp_send_byte(uint8_t value) {
    line_lower(line_sck_lower);
    line_lower(line_mosi_lower);
    for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
        if ((value & mask) != 0) {
            line_raise(line_mosi_raise);
        } else {
            line_lower(line_mosi_lower);
        }
        isp_clock_pulse();
    }
    line_lower(line_sck_lower);
    line_lower(line_mosi_lower);
}

uint8_t isp_receive_byte() {
    uint8_t result = 0;
    line_lower(line_sck_lower);
    for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
        if (line_miso()) {
            result = static_cast<uint8_t>(result | mask);
        }
        isp_clock_pulse();
    }
    line_lower(line_sck_lower);
    return result;
}

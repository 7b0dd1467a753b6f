// Bit-serial transfer with the programmer as clock master. Time inside a bit is
// counted in status-register reads, so these loops must really touch the port.
//
//   standard, one bit:  MOSI set | 1 U low | SCK up, 2 U high | SCK down | 1 U low
//
// When the speed profile counts phases in port accesses, a phase of P accesses
// runs from one SCK edge's write to the next edge's write:
//
//   low phase:   SCK down | MOSI slot (send) | P-2 reads | MISO read (receive)
//   high phase:  SCK up   | P-1 reads
//
// so SCK is high for P accesses and low for P (at least the two of the edge
// and the slot). MOSI changes right after the falling edge and MISO is read as
// late as the low phase allows, the moments the chip itself uses. A MOSI slot
// whose level does not change is a status read, so every bit costs the same.
#include "link/link.h"

namespace {

uint32_t low_pad() {
    return link_state.sck_phase > 2 ? link_state.sck_phase - 2 : 0;
}

uint32_t high_pad() {
    return link_state.sck_phase > 1 ? link_state.sck_phase - 1 : 0;
}

void phased_high_phase() {
    line_raise(line_sck_raise);
    phase_pad(high_pad());
    line_lower(line_sck_lower);
}

void phased_send_byte(uint8_t value) {
    line_lower(line_sck_lower);
    for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
        uint8_t before = link_state.line_copy;
        if ((value & mask) != 0) {
            line_raise(line_mosi_raise);
        } else {
            line_lower(line_mosi_lower);
        }
        if (link_state.line_copy == before) {
            phase_pad(1);
        }
        phase_pad(low_pad());
        phased_high_phase();
    }
    // A byte received next is clocked with MOSI low (0x00 goes out).
    line_lower(line_mosi_lower);
}

uint8_t phased_receive_byte() {
    uint8_t result = 0;
    line_lower(line_sck_lower);
    for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
        phase_pad(low_pad());
        if (line_miso()) {
            result = static_cast<uint8_t>(result | mask);
        }
        phased_high_phase();
    }
    return result;
}

}  // namespace

void phase_pad(uint32_t accesses) {
    const uint16_t status = static_cast<uint16_t>(link_state.lpt_base + 1);
    for (uint32_t i = 0; i < accesses; ++i) {
        (void)port_read(status);
    }
}

void bit_delay(uint32_t units) {
    uint32_t count = units * link_state.bit_delay_factor;
    const uint16_t status = static_cast<uint16_t>(link_state.lpt_base + 1);
    while (count != 0) {
        (void)port_read(status);
        --count;
    }
}

void isp_clock_pulse() {
    if (link_state.speed->phases_in_accesses) {
        phase_pad(link_state.sck_phase);
        phased_high_phase();
        phase_pad(link_state.sck_phase);
        return;
    }
    bit_delay(1);
    line_raise(line_sck_raise);
    bit_delay(2);
    line_lower(line_sck_lower);
    bit_delay(1);
}

void isp_send_byte(uint8_t value) {
    if (link_state.speed->phases_in_accesses) {
        phased_send_byte(value);
        return;
    }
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
    if (link_state.speed->phases_in_accesses) {
        return phased_receive_byte();
    }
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

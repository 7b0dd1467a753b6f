// Fuse reading and writing. Only chips whose record has a fuse policy have
// fuses on the serial interface; on every other record (the AT90S chips, and
// "NONE" before identification) nothing goes on the wire.
#include "avr/avr.h"
#include "avr/frame.h"
#include "link/link.h"

uint8_t avr_read_fuse(bool high) {
    if (!device_has_fuses(*avr_state.current_device)) {
        return 0xFF;
    }
    if (high) {
        return avr_read_frame(0x58, 0x08, 0x00);
    }
    return avr_read_frame(0x50, 0x00, 0x00);
}

void avr_write_fuse(uint8_t value, bool high) {
    if (!device_has_fuses(*avr_state.current_device)) {
        return;
    }
    if (data_sheet_waits()) {
        // The frame whole, then the chip's fuse time before anything else.
        avr_send_frame(0xAC, high ? 0xA8 : 0xA0, 0x00, value);
        wait_at_least_us(avr_state.current_device->write_times.fuse_us);
        return;
    }
    // The clock rests during the waits; the chip sees the same four-byte frame.
    isp_send_byte(0xAC);
    delay_ms(50);
    isp_send_byte(high ? 0xA8 : 0xA0);
    delay_ms(50);
    isp_send_byte(0x00);
    delay_ms(50);
    isp_send_byte(value);
    delay_ms(50);
}

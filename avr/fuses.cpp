// Fuse reading and writing. Only the paged ATmega chips have fuses on the
// serial interface; on every other catalogue entry (the AT90S chips and "NONE"
// before identification) nothing goes on the wire.
#include "avr/avr.h"
#include "avr/frame.h"
#include "link/link.h"

uint8_t avr_read_fuse(uint8_t high) {
    if (!device_is_paged(current_device)) {
        return 0xFF;
    }
    if (high != 0) {
        return avr_read_frame(0x58, 0x08, 0x00);
    }
    return avr_read_frame(0x50, 0x00, 0x00);
}

void avr_write_fuse(uint8_t value, uint8_t high) {
    if (!device_is_paged(current_device)) {
        return;
    }
    // The clock rests during the waits; the chip sees the same four-byte frame.
    isp_send_byte(0xAC);
    delay_ms(50);
    isp_send_byte(high != 0 ? 0xA8 : 0xA0);
    delay_ms(50);
    isp_send_byte(0x00);
    delay_ms(50);
    isp_send_byte(value);
    delay_ms(50);
}

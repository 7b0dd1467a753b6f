// Frames on the wire through the link layer.
#include "tests/bench/wire.h"

namespace wire {

void power_up() {
    isp_release();
    isp_power_up();
    delay_ms(10);
}

uint8_t enable() {
    delay_ms(50);
    isp_send_byte(0xAC);
    isp_send_byte(0x53);
    // The chip sends byte two back while byte three is shifted, so a chip in step answers 0x53
    // here. The last byte completes the frame.
    uint8_t echo = isp_receive_byte();
    isp_send_byte(0x00);
    return echo;
}

void send(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    isp_send_byte(b1);
    isp_send_byte(b2);
    isp_send_byte(b3);
    isp_send_byte(b4);
}

uint8_t read(uint8_t b1, uint8_t b2, uint8_t b3) {
    isp_send_byte(b1);
    isp_send_byte(b2);
    isp_send_byte(b3);
    return isp_receive_byte();
}

void reset_pulse() {
    line_raise(line_reset_raise);
    delay_ms(1);
    line_lower(line_reset_lower);
}

uint32_t search() {
    // The factor that got the echo stays set in link_state for the frames that follow.
    for (uint32_t factor = 1; factor < 100; factor += 2) {
        link_state.bit_delay_factor = factor;
        delay_ms(10);
        if (enable() == 0x53) {
            return factor;
        }
        // The extra clock moves a chip that is out of step by one bit.
        isp_clock_pulse();
    }
    return 0;
}

}  // namespace wire

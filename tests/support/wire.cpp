// Decoding the wire, and frames clocked through the link layer.
#include "tests/support/wire.h"

#include "link/link.h"

namespace wire {

bool Decoder::write(uint8_t value) {
    bool rising = (level & sck_bit) == 0 && (value & sck_bit) != 0;
    // Stored before the early return, so falling edges are remembered too. From 0x00, the writes
    // 0x08, 0x0C, 0x08, 0x0C give two rising edges, each shifting in a 1.
    level = value;
    if (!rising) {
        return false;
    }
    shift = static_cast<uint8_t>((shift << 1) | ((value & mosi_bit) != 0 ? 1 : 0));
    ++edges;
    // The edge count is never reset, so byte boundaries are counted from the first edge seen, and
    // one extra pulse moves all later ones.
    if (edges % 8 != 0) {
        return false;
    }
    bytes.push_back(shift);
    shift = 0;
    return true;
}

Decoder decode(const std::vector<test_platform::PortAccess>& accesses, uint16_t base,
               uint8_t start) {
    Decoder decoder;
    decoder.level = start;
    for (const test_platform::PortAccess& access : accesses) {
        if (access.kind == 'w' && access.port == base) {
            decoder.write(access.value);
        }
    }
    return decoder;
}

// Edge 0 picks bit 7 and edge 7 picks bit 0; edge 8 starts the byte again. For 0x53 the levels
// begin low, high, low, high.
bool miso_high(uint8_t reply, uint64_t edges) {
    return ((reply >> (7 - edges % 8)) & 1) != 0;
}

void power_up() {
    isp_release();
    isp_power_up();
    delay_ms(10);
}

uint8_t enable() {
    delay_ms(50);
    isp_send_byte(0xAC);
    isp_send_byte(0x53);
    uint8_t echo = isp_receive_byte();
    // Completes the four-byte frame even when the echo is wrong.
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

// The factor that got the echo stays set in link_state for the frames that follow; after a failed
// search it is left at 99.
uint32_t search() {
    for (uint32_t factor = 1; factor < 100; factor += 2) {
        link_state.bit_delay_factor = factor;
        delay_ms(10);
        if (enable() == 0x53) {
            return factor;
        }
        // Shifts the bit position by one against the chip, so the next attempt tries another
        // alignment.
        isp_clock_pulse();
    }
    return 0;
}

}  // namespace wire

// Port access, the link variables and the two rest sequences of the cable lines.
#include "link/link.h"
#include "platform/services.h"

LinkState link_state = {lpt1_base, 1};

void link_reset() {
    link_state = LinkState{lpt1_base, 1};
}

uint8_t port_read(uint16_t port) {
    return platform().port_read(port);
}

void port_write(uint16_t port, uint8_t value) {
    platform().port_write(port, value);
}

void delay_ms(uint32_t ms) {
    platform().delay_ms(ms);
}

void line_raise(uint8_t raise_mask) {
    uint8_t levels = port_read(link_state.lpt_base);
    port_write(link_state.lpt_base, static_cast<uint8_t>(levels | raise_mask));
}

void line_lower(uint8_t lower_mask) {
    uint8_t levels = port_read(link_state.lpt_base);
    port_write(link_state.lpt_base, static_cast<uint8_t>(levels & lower_mask));
}

bool line_miso() {
    return (port_read(static_cast<uint16_t>(link_state.lpt_base + 1)) & status_miso) != 0;
}

void isp_idle() {
    line_lower(line_group_lower);
    line_lower(line_reset_lower);
    line_lower(line_sck_lower);
}

void isp_release() {
    line_lower(line_group_lower);
    line_lower(line_reset_lower);
    line_lower(line_sck_lower);
    line_lower(line_mosi_lower);
}

// Port access, the link variables, line changes and the two rest sequences of
// the cable lines.
#include "link/link.h"
#include "platform/services.h"

LinkState link_state;

void link_reset() {
    link_state = LinkState{};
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

namespace {

// The levels the port in use holds. The copy is read from the port the first
// time it is needed, so every bit the program does not drive (D0) is written
// back as the machine left it.
uint8_t kept_levels() {
    if (!link_state.copy_held || link_state.copy_port != link_state.lpt_base) {
        link_state.line_copy = port_read(link_state.lpt_base);
        link_state.copy_port = link_state.lpt_base;
        link_state.copy_held = true;
    }
    return link_state.line_copy;
}

void write_from_copy(uint8_t levels) {
    if (levels != kept_levels()) {
        link_state.line_copy = levels;
        port_write(link_state.lpt_base, levels);
    }
}

}  // namespace

void line_raise(uint8_t raise_mask) {
    if (link_state.speed->keeps_line_copy) {
        write_from_copy(static_cast<uint8_t>(kept_levels() | raise_mask));
        return;
    }
    uint8_t levels = port_read(link_state.lpt_base);
    port_write(link_state.lpt_base, static_cast<uint8_t>(levels | raise_mask));
}

void line_lower(uint8_t lower_mask) {
    if (link_state.speed->keeps_line_copy) {
        write_from_copy(static_cast<uint8_t>(kept_levels() & lower_mask));
        return;
    }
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

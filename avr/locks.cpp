// The read-only side of a chip's protection and configuration: the lock byte,
// whether it forbids reading the memories, and the fuse report of a run that
// must not change the chip. Nothing here sends an instruction that writes.
//
//   58 00 xx oo   lock byte in oo: bit 0 LB1, bit 1 LB2, 0 = programmed
//   LB1 and LB2 programmed: flash and EEPROM reads give no data worth keeping
#include "avr/avr.h"
#include "avr/frame.h"
#include "platform/services.h"

namespace {

constexpr uint8_t lock_read_forbidden_mask = 0x03;

void print_byte(const char* label, uint8_t value) {
    console_print(ConsolePath::standard, "\n%s = 0x%X", label, value);
}

}  // namespace

uint8_t avr_read_lock() {
    // The chips with fuses on the serial interface are the ones whose lock
    // byte can be read; the AT90S chips cannot tell theirs.
    if (!device_has_fuses(*avr_state.current_device)) {
        return 0xFF;
    }
    return avr_read_frame(0x58, 0x00, 0x00);
}

bool avr_memory_read_locked() {
    return (avr_read_lock() & lock_read_forbidden_mask) == 0;
}

void avr_report_fuses() {
    // The same lines a programming run shows after its fuse policy, each read
    // from the chip as it stands, and the lock byte where it can be read.
    switch (avr_state.current_device->fuse_policy) {
        case FusePolicy::atmega32_fixed:
            print_byte("HFB", avr_read_fuse(true));
            print_byte("LFB", avr_read_fuse(false));
            break;
        case FusePolicy::low_nibble_crystal:
        case FusePolicy::none:
            print_byte("LFB", avr_read_fuse(false));
            break;
    }
    if (device_has_fuses(*avr_state.current_device)) {
        print_byte("LOCK", avr_read_lock());
    }
}

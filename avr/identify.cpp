// Identification: the signature bytes name a catalogue record and both images
// are checked against the chip, neither writing anything; the record's fuse
// policy is applied only once the run is known to go ahead.
//
//   byte 0  must be 0x1E (Atmel)
//   bytes 1 and 2 must both match one catalogue record: other Atmel parts
//           share byte 1 with catalogue chips (an ATmega8, 1E 93 07, with
//           the AT90S8515, 1E 93 01), and taking one for the other would
//           erase and program the wrong chip
// All three are read on every chip, before any of them is judged.
#include "avr/avr.h"
#include "avr/frame.h"
#include "platform/services.h"

namespace {

const DeviceInfo* device_from_signature(const uint8_t signature[3]) {
    for (const DeviceInfo& device : device_catalogue) {
        if (device.signature[1] == signature[1] && device.signature[2] == signature[2]) {
            return &device;
        }
    }
    return nullptr;
}

void report_fuse(const char* label, bool high) {
    // A fresh read, so the report shows what the chip accepted.
    console_print(ConsolePath::standard, "\n%s = 0x%X", label, avr_read_fuse(high));
}

}  // namespace

const DeviceInfo* avr_identify() {
    uint8_t signature[3];
    for (uint8_t index = 0; index < 3; ++index) {
        signature[index] = avr_read_signature(index);
    }
    if (signature[0] != atmel_vendor_code) {
        console_text(ConsolePath::standard, " (NON Atmel device !!!)");
        return nullptr;
    }
    const DeviceInfo* device = device_from_signature(signature);
    if (device == nullptr) {
        console_text(ConsolePath::standard, " (unknow device !!!)");
        return nullptr;
    }
    avr_state.current_device = device;
    console_print(ConsolePath::standard, " (device %s)", device->name);
    return device;
}

void avr_apply_fuse_policy() {
    const FuseValues& values = avr_state.current_device->fuse_values;
    switch (avr_state.current_device->fuse_policy) {
        case FusePolicy::atmega32_fixed:
            // Written on every run.
            avr_write_fuse(values.high, true);
            report_fuse("HFB", true);
            avr_write_fuse(values.low, false);
            report_fuse("LFB", false);
            return;
        case FusePolicy::low_nibble_crystal: {
            // The clock select in the low nibble; the high nibble stays as it is.
            const uint8_t clock_select = values.low & 0x0F;
            if ((avr_read_fuse(false) & 0x0F) != clock_select) {
                avr_write_fuse(static_cast<uint8_t>((avr_read_fuse(false) & 0xF0) | clock_select),
                               false);
            }
            report_fuse("LFB", false);
            return;
        }
        case FusePolicy::none:
            // Nothing on the wire: the fuse read gives 0xFF on these chips.
            report_fuse("LFB", false);
            return;
    }
}

bool avr_check_sizes(uint16_t flash_bytes, uint16_t eeprom_bytes) {
    const DeviceInfo& device = *avr_state.current_device;
    if (flash_bytes > device.flash_size) {
        console_print(ConsolePath::standard, "\nProgram too big %i Bytes!!!",
                      static_cast<int>(flash_bytes));
        return false;
    }
    if (eeprom_bytes > device.eeprom_size) {
        console_print(ConsolePath::standard, "\nEEPROM image too big %i Bytes!!!",
                      static_cast<int>(eeprom_bytes));
        return false;
    }
    return true;
}

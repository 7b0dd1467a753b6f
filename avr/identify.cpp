// Identification: the signature bytes name a catalogue record and both images
// are checked against the chip, neither writing anything; the record's fuse
// policy is applied only once the run is known to go ahead.
//
//   byte 0  must be 0x1E (Atmel)
//   byte 1  looked up in the catalogue; byte 2 is read only when more than one
//           record shares byte 1 (the AT90S chips are told apart by byte 1)
#include "avr/avr.h"
#include "avr/frame.h"
#include "platform/services.h"

namespace {

int records_with_byte1(uint8_t byte1) {
    int count = 0;
    for (const DeviceInfo& device : device_catalogue) {
        if (device.signature[1] == byte1) {
            ++count;
        }
    }
    return count;
}

const DeviceInfo* device_from_signature() {
    uint8_t byte1 = avr_read_signature(1);
    int sharing = records_with_byte1(byte1);
    if (sharing == 0) {
        return nullptr;
    }
    bool need_byte2 = sharing > 1;
    uint8_t byte2 = need_byte2 ? avr_read_signature(2) : 0;
    for (const DeviceInfo& device : device_catalogue) {
        if (device.signature[1] == byte1 && (!need_byte2 || device.signature[2] == byte2)) {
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
    if (avr_read_signature(0) != atmel_vendor_code) {
        console_text(ConsolePath::standard, " (NON Atmel device !!!)");
        return nullptr;
    }
    const DeviceInfo* device = device_from_signature();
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

// Identification: signature bytes to catalogue entry, the fuse policy, and the
// check that both images fit the chip.
//
//   byte 0  must be 0x1E (Atmel)
//   byte 1  0x90..0x93  -> AT90S1200/2313/4414/8515 (byte 2 not read)
//           0x94        -> byte 2: 01 mega161, 04 mega162, 02 mega163, 03 mega16
//           0x95        -> byte 2: 01 mega323, 02 mega32
#include "avr/avr.h"
#include "avr/frame.h"
#include "platform/services.h"

namespace {

constexpr uint8_t atmega32 = 9;
constexpr uint8_t unknown = device_none;

struct SignatureEntry {
    uint8_t byte1;
    uint8_t byte2;
    uint8_t index;
};

// Entries of family 0x94 and 0x95, told apart by the third signature byte.
constexpr SignatureEntry paged_signatures[] = {
    {0x94, 0x01, 4}, {0x94, 0x04, 5}, {0x94, 0x02, 6},
    {0x94, 0x03, 7}, {0x95, 0x01, 8}, {0x95, 0x02, 9},
};

uint8_t device_from_signature() {
    uint8_t byte1 = avr_read_signature(1);
    if (byte1 >= 0x90 && byte1 <= 0x93) {
        return static_cast<uint8_t>(byte1 - 0x90);
    }
    if (byte1 != 0x94 && byte1 != 0x95) {
        return unknown;
    }
    uint8_t byte2 = avr_read_signature(2);
    for (const SignatureEntry& entry : paged_signatures) {
        if (entry.byte1 == byte1 && entry.byte2 == byte2) {
            return entry.index;
        }
    }
    return unknown;
}

void apply_fuse_policy() {
    if (current_device == atmega32) {
        // External crystal, JTAG off, CKOPT on: written on every run.
        avr_write_fuse(0xCF, 1);
        console_print(ConsolePath::standard, "\nHFB = 0x%X", avr_read_fuse(1));
        avr_write_fuse(0xFF, 0);
        console_print(ConsolePath::standard, "\nLFB = 0x%X", avr_read_fuse(0));
        return;
    }
    // Clock select 1010 in the low nibble; the high nibble stays as the chip has it.
    if ((avr_read_fuse(0) & 0x0F) != 0x0A) {
        avr_write_fuse(static_cast<uint8_t>((avr_read_fuse(0) & 0xF0) | 0x0A), 0);
    }
    // A fresh read, so the report shows what the chip accepted.
    console_print(ConsolePath::standard, "\nLFB = 0x%X", avr_read_fuse(0));
}

}  // namespace

uint8_t avr_identify(uint16_t flash_bytes, uint16_t eeprom_bytes) {
    if (avr_read_signature(0) != atmel_vendor_code) {
        console_text(ConsolePath::standard, " (NON Atmel device !!!)");
        return 0;
    }
    uint8_t index = device_from_signature();
    if (index == unknown) {
        console_text(ConsolePath::standard, " (unknow device !!!)");
        return 0;
    }
    current_device = index;
    const DeviceInfo& device = device_catalogue[index];
    console_print(ConsolePath::standard, " (device %s)", device.name);
    apply_fuse_policy();
    if (flash_bytes > device.flash_size) {
        console_print(ConsolePath::standard, "\nProgram too big %i Bytes!!!",
                      static_cast<int>(flash_bytes));
        return 0;
    }
    if (eeprom_bytes > device.eeprom_size) {
        console_print(ConsolePath::standard, "\nEEPROM image too big %i Bytes!!!",
                      static_cast<int>(eeprom_bytes));
        return 0;
    }
    return 1;
}

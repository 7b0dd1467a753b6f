// EEPROM programming and verification: one write instruction per byte with a
// fixed wait (0xFF bytes skipped), then a read-back from the top down with one
// "=" per 32-byte block reached. The fast profile reads each byte first and
// writes only where the chip's byte differs, so an EEPROM that kept its
// contents through the erase gets exactly the bytes it lacks.
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "platform/services.h"

namespace {
constexpr uint16_t progress_interval = 20;
constexpr uint16_t verify_mark_mask = 0x1F;
}  // namespace

void eeprom_write(uint16_t start, uint16_t bytes) {
    uint16_t address = start;
    for (uint32_t index = 0; index < bytes; ++index) {
        uint32_t remaining = bytes - 1u - index;
        if (remaining % progress_interval == 0) {
            show_progress(static_cast<uint16_t>(bytes - remaining), bytes);
        }
        const uint8_t data = image_state.eeprom_image[index];
        if (!link_state.speed->eeprom_writes_differences || avr_read_eeprom_byte(address) != data) {
            avr_write_eeprom_byte(address, data);
        }
        ++address;
    }
    console_text(ConsolePath::standard, " OK  ");
}

void show_eeprom_walk(uint16_t address) {
    if ((address & verify_mark_mask) == 0) {
        console_text(ConsolePath::standard, "=");
    }
}

// Every byte is compared, the skipped 0xFF bytes included.
bool eeprom_verify(uint16_t bytes) {
    for (uint32_t next = bytes; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        show_eeprom_walk(address);
        if (avr_read_eeprom_byte(address) != image_state.eeprom_image[address]) {
            console_print(ConsolePath::standard, " (error at %i)", static_cast<int>(address));
            return false;
        }
    }
    return true;
}

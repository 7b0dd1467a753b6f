// Reading flash and EEPROM back without writing anything: into the images (a
// chip saved to files) or against them (a chip checked against files). Both
// walk from the top down with the verifiers' progress, so an operator sees
// the same display whichever run reads the chip.
//
//   flash byte address b = word b / 2, high byte when b is odd
//   the image's own bytes only: an odd image's filler byte is not compared
#include "avr/avr.h"
#include "image/image.h"
#include "memory/memory.h"

namespace {

void note_difference(MemoryDifferences& differences, uint16_t address, uint8_t chip, uint8_t file) {
    // Walking down, the last one noted is the lowest.
    ++differences.count;
    differences.first_address = address;
    differences.chip_byte = chip;
    differences.file_byte = file;
}

}  // namespace

void flash_read_image(uint16_t words) {
    for (uint32_t next = words; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        show_flash_walk(address, words);
        image_state.flash_image[address] = flash_read_word(address);
    }
}

void eeprom_read_image(uint16_t bytes) {
    for (uint32_t next = bytes; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        show_eeprom_walk(address);
        image_state.eeprom_image[address] = avr_read_eeprom_byte(address);
    }
}

MemoryDifferences flash_compare(uint16_t bytes) {
    MemoryDifferences differences{0, 0, 0, 0};
    const uint16_t words = static_cast<uint16_t>((bytes + 1u) / 2u);
    for (uint32_t next = words; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        show_flash_walk(address, words);
        const uint16_t file = image_state.flash_image[address];
        const uint32_t low_byte = address * 2u;
        if (low_byte + 1 < bytes) {
            uint8_t high = avr_read_flash_byte(address, true);
            if (high != static_cast<uint8_t>(file >> 8)) {
                note_difference(differences, static_cast<uint16_t>(low_byte + 1), high,
                                static_cast<uint8_t>(file >> 8));
            }
        }
        uint8_t low = avr_read_flash_byte(address, false);
        if (low != static_cast<uint8_t>(file & 0xFF)) {
            note_difference(differences, static_cast<uint16_t>(low_byte), low,
                            static_cast<uint8_t>(file & 0xFF));
        }
    }
    return differences;
}

MemoryDifferences eeprom_compare(uint16_t bytes) {
    MemoryDifferences differences{0, 0, 0, 0};
    for (uint32_t next = bytes; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        show_eeprom_walk(address);
        uint8_t chip = avr_read_eeprom_byte(address);
        if (chip != image_state.eeprom_image[address]) {
            note_difference(differences, address, chip, image_state.eeprom_image[address]);
        }
    }
    return differences;
}

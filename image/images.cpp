// The flash and EEPROM images, their counts, and loading them from HEX files.
#include <cstring>

#include "image/image.h"

uint16_t flash_image[flash_image_words];
uint16_t flash_word_count = 0;
uint8_t eeprom_image[eeprom_image_bytes];
uint16_t eeprom_byte_count = 0;
uint8_t eeprom_loaded = 0;

void image_reset() {
    std::memset(flash_image, 0xFF, sizeof flash_image);
    std::memset(eeprom_image, 0xFF, sizeof eeprom_image);
    flash_word_count = 0;
    eeprom_byte_count = 0;
    eeprom_loaded = 0;
}

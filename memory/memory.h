// Memory programming: writing and verifying flash and EEPROM, with the
// progress display.
#pragma once

#include <cstdint>

struct MemoryState {
    // Word index inside the page being loaded.
    uint16_t page_word_index;
};
extern MemoryState memory_state;

void memory_reset();

// How a flash write ended: every word went out, or a byte never showed the
// chip's acceptance and the run must end at once.
enum class FlashWriteResult : uint8_t { written, timed_out };

void show_progress(uint16_t done, uint16_t total);
[[nodiscard]] FlashWriteResult flash_write(uint16_t start, uint16_t words);
[[nodiscard]] FlashWriteResult flash_write_word_byte_mode(uint16_t word_address, uint16_t word);
void flash_write_word_page_mode(uint16_t word_address, uint16_t word);
uint16_t flash_read_word(uint16_t word_address);
[[nodiscard]] bool flash_verify(uint16_t words);
void eeprom_write(uint16_t start, uint16_t bytes);
[[nodiscard]] bool eeprom_verify(uint16_t bytes);

// The verifiers' progress, shown at each address they reach walking from the
// top down: flash percentages or one "=" per 512 words, EEPROM one "=" per 32
// bytes. Every walk over a memory shows it the same way.
void show_flash_walk(uint16_t address, uint16_t words);
void show_eeprom_walk(uint16_t address);

// Reading a chip back without writing, walked and shown as the verifiers do.
// The read_* functions put the chip's first `count` units (words, bytes) into
// the flash or EEPROM image; the compare_* functions compare the chip with the
// image's first `bytes` bytes and report the differences.
struct MemoryDifferences {
    uint32_t count;          // bytes that differ
    uint16_t first_address;  // the lowest byte address that differs
    uint8_t chip_byte;       // what the chip holds there
    uint8_t file_byte;       // what the image holds there
};
void flash_read_image(uint16_t words);
void eeprom_read_image(uint16_t bytes);
MemoryDifferences flash_compare(uint16_t bytes);
MemoryDifferences eeprom_compare(uint16_t bytes);

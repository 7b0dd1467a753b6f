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

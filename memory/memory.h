// Memory programming: writing and verifying flash and EEPROM, with the
// progress display.
#pragma once

#include <cstdint>

extern uint16_t page_word_index;

void memory_reset();

void show_progress(uint16_t done, uint16_t total);
void flash_write(uint16_t start, uint16_t words);
void flash_write_word_byte_mode(uint16_t word_address, uint16_t word);
void flash_write_word_page_mode(uint16_t word_address, uint16_t word);
uint16_t flash_read_word(uint16_t word_address);
uint8_t flash_verify(uint16_t words);
void eeprom_write(uint16_t start, uint16_t bytes);
uint8_t eeprom_verify(uint16_t bytes);

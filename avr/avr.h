// AVR serial programming: the four-byte instructions, programming-mode entry
// with its speed search, and the device catalogue with identification.
#pragma once

#include <cstdint>

struct DeviceInfo {
    char name[20];
    uint16_t flash_size;   // bytes
    uint16_t eeprom_size;  // bytes
};

constexpr uint8_t device_count = 11;
constexpr uint8_t device_none = 10;
extern const DeviceInfo device_catalogue[device_count];
extern uint8_t current_device;

// Catalogue indices 4 to 9 are written in pages and are the only ones with fuses.
inline bool device_is_paged(uint8_t index) {
    return index >= 4 && index <= 9;
}

// Puts current_device back to "NONE".
void avr_reset();

uint8_t avr_programming_enable();
uint8_t avr_chip_erase();
uint8_t avr_read_signature(uint8_t index);
uint8_t avr_read_fuse(uint8_t high);
void avr_write_fuse(uint8_t value, uint8_t high);
void avr_write_flash_byte(uint16_t word_address, uint8_t data, uint8_t high);
uint8_t avr_read_flash_byte(uint16_t word_address, uint8_t high);
void avr_load_flash_page(uint16_t word_index, uint8_t data, uint8_t high);
void avr_write_flash_page(uint16_t word_address, uint8_t fourth_byte);
void avr_write_eeprom_byte(uint16_t address, uint8_t data);
uint8_t avr_read_eeprom_byte(uint16_t address);

uint8_t avr_enter_programming(uint8_t erase);
uint8_t isp_connect(uint16_t port, uint8_t erase);

uint8_t avr_identify(uint16_t flash_bytes, uint16_t eeprom_bytes);

// Flash programming and verification: byte by byte with data polling on the
// AT90S chips, through the 64-word page buffer on the ATmega chips.
//
//   page-written chip, one page:
//     word 0 .. 63:  load low byte, load high byte (index 0 .. 63)
//     after word 63: write page (0x4C, address of word 63, its high byte)
#include "avr/avr.h"
#include "image/image.h"
#include "memory/memory.h"
#include "platform/services.h"

namespace {
constexpr uint16_t page_words = 64;
constexpr uint16_t page_offset_mask = page_words - 1;
constexpr uint16_t verify_mark_interval = 512;
constexpr uint16_t progress_interval = 20;
}  // namespace

void flash_write_word_byte_mode(uint16_t word_address, uint16_t word) {
    avr_write_flash_byte(word_address, static_cast<uint8_t>(word >> 8), 1);
    avr_write_flash_byte(word_address, static_cast<uint8_t>(word & 0xFF), 0);
}

void flash_write_word_page_mode(uint16_t word_address, uint16_t word) {
    if ((word_address & page_offset_mask) == 0) {
        page_word_index = 0;
    }
    avr_load_flash_page(page_word_index, static_cast<uint8_t>(word & 0xFF), 0);
    avr_load_flash_page(page_word_index, static_cast<uint8_t>(word >> 8), 1);
    ++page_word_index;
    if (((word_address + 1) & page_offset_mask) == 0) {
        avr_write_flash_page(word_address, static_cast<uint8_t>(word >> 8));
    }
}

void flash_write(uint16_t start, uint16_t words) {
    // A page reaches the chip only when its last word is loaded, so the count
    // is brought up to whole pages; the words beyond the image are 0xFFFF.
    uint32_t total =
        (static_cast<uint32_t>(words) + page_offset_mask) & ~uint32_t{page_offset_mask};
    uint16_t address = start;
    for (uint32_t index = 0; index < total; ++index) {
        uint32_t remaining = total - 1 - index;
        if (remaining % progress_interval == 0) {
            show_progress(static_cast<uint16_t>(total - remaining), static_cast<uint16_t>(total));
        }
        uint16_t word = flash_image[index];
        if (device_is_paged(current_device)) {
            flash_write_word_page_mode(address, word);
        } else {
            flash_write_word_byte_mode(address, word);
        }
        ++address;
    }
    console_text(ConsolePath::standard, " OK  ");
}

uint16_t flash_read_word(uint16_t word_address) {
    uint8_t high = avr_read_flash_byte(word_address, 1);
    uint8_t low = avr_read_flash_byte(word_address, 0);
    return static_cast<uint16_t>(high * 256u + low);
}

// From the top down; the filler words that completed the last page are not read.
uint8_t flash_verify(uint16_t words) {
    for (uint32_t next = words; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        if (build_profile().flash_verify_marks) {
            if (address % verify_mark_interval == 0) {
                console_text(ConsolePath::standard, "=");
            }
        } else if (address % progress_interval == 0) {
            show_progress(static_cast<uint16_t>(words - address), words);
        }
        if (flash_read_word(address) != flash_image[address]) {
            console_print(ConsolePath::standard, " (error at %i)", static_cast<int>(address));
            return 0;
        }
    }
    return 1;
}

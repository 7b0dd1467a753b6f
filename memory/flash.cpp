// Flash programming and verification: byte by byte with data polling on the
// chips written that way, through the page buffer on the paged chips.
//
//   paged chip, one page of P words:
//     word 0 .. P-1:  load low byte, load high byte (index 0 .. P-1)
//     after word P-1: write page (0x4C, address of word P-1, its high byte)
//
// The fast profile leaves out the pages whose words are all 0xFFFF: the erase
// has left them so. The progress display is the same either way.
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "platform/services.h"

// Every chip's whole flash and EEPROM fit the image buffers the writers read.
static_assert(catalogue_largest_flash_bytes <= flash_image_bytes);
static_assert(catalogue_largest_eeprom_bytes <= eeprom_image_bytes);

namespace {
// Chips written byte by byte have their count brought up to whole blocks of
// this many words too; the filler words are 0xFFFF, skipped byte by byte.
constexpr uint16_t byte_mode_block_words = 64;
constexpr uint16_t verify_mark_interval = 512;
constexpr uint16_t progress_interval = 20;
// The word bits inside one page of the current chip (or one block of a chip
// written byte by byte).
uint16_t page_offset_mask() {
    uint16_t words = avr_state.current_device->page_words;
    return static_cast<uint16_t>((words == 0 ? byte_mode_block_words : words) - 1);
}

bool page_is_erased(uint32_t first_word, uint32_t words) {
    for (uint32_t index = first_word; index < first_word + words; ++index) {
        if (image_state.flash_image[index] != 0xFFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

FlashWriteResult flash_write_word_byte_mode(uint16_t word_address, uint16_t word) {
    if (avr_write_flash_byte(word_address, static_cast<uint8_t>(word >> 8), true) ==
        FlashByteResult::timed_out) {
        return FlashWriteResult::timed_out;
    }
    if (avr_write_flash_byte(word_address, static_cast<uint8_t>(word & 0xFF), false) ==
        FlashByteResult::timed_out) {
        return FlashWriteResult::timed_out;
    }
    return FlashWriteResult::written;
}

void flash_write_word_page_mode(uint16_t word_address, uint16_t word) {
    const uint16_t mask = page_offset_mask();
    if ((word_address & mask) == 0) {
        memory_state.page_word_index = 0;
    }
    avr_load_flash_page(memory_state.page_word_index, static_cast<uint8_t>(word & 0xFF), false);
    avr_load_flash_page(memory_state.page_word_index, static_cast<uint8_t>(word >> 8), true);
    ++memory_state.page_word_index;
    if (((word_address + 1) & mask) == 0) {
        avr_write_flash_page(word_address, static_cast<uint8_t>(word >> 8));
    }
}

FlashWriteResult flash_write(uint16_t start, uint16_t words) {
    // A page reaches the chip only when its last word is loaded, so the count
    // is brought up to whole pages; the words beyond the image are 0xFFFF.
    const uint32_t mask = page_offset_mask();
    uint32_t total = (static_cast<uint32_t>(words) + mask) & ~mask;
    const bool paged = device_is_paged(*avr_state.current_device);
    const bool skips_erased = paged && link_state.speed->skips_erased_pages;
    bool page_erased = false;
    uint16_t address = start;
    for (uint32_t index = 0; index < total; ++index) {
        uint32_t remaining = total - 1 - index;
        if (remaining % progress_interval == 0) {
            show_progress(static_cast<uint16_t>(total - remaining), static_cast<uint16_t>(total));
        }
        uint16_t word = image_state.flash_image[index];
        if (skips_erased && (address & mask) == 0) {
            page_erased = page_is_erased(index, mask + 1);
        }
        if (page_erased) {
            // Nothing to load or write: the erase left this page all 0xFF.
        } else if (paged) {
            flash_write_word_page_mode(address, word);
        } else if (flash_write_word_byte_mode(address, word) == FlashWriteResult::timed_out) {
            return FlashWriteResult::timed_out;
        }
        ++address;
    }
    console_text(ConsolePath::standard, " OK  ");
    return FlashWriteResult::written;
}

uint16_t flash_read_word(uint16_t word_address) {
    uint8_t high = avr_read_flash_byte(word_address, true);
    uint8_t low = avr_read_flash_byte(word_address, false);
    return static_cast<uint16_t>(high * 256u + low);
}

void show_flash_walk(uint16_t address, uint16_t words) {
    if (build_profile().flash_verify_marks) {
        if (address % verify_mark_interval == 0) {
            console_text(ConsolePath::standard, "=");
        }
    } else if (address % progress_interval == 0) {
        show_progress(static_cast<uint16_t>(words - address), words);
    }
}

// From the top down; the filler words that completed the last page are not read.
bool flash_verify(uint16_t words) {
    for (uint32_t next = words; next > 0; --next) {
        uint16_t address = static_cast<uint16_t>(next - 1);
        show_flash_walk(address, words);
        if (flash_read_word(address) != image_state.flash_image[address]) {
            console_print(ConsolePath::standard, " (error at %i)", static_cast<int>(address));
            return false;
        }
    }
    return true;
}

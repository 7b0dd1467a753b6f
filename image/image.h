// Image preparation: the Intel HEX converter and the flash and EEPROM images
// that the memory writers program from.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t flash_image_bytes = 32768;
constexpr uint16_t flash_image_words = 16384;
constexpr uint16_t eeprom_image_bytes = 1024;
constexpr uint32_t hex_scratch_bytes = 65536;

struct ImageState {
    // Program words, little-endian from the file: word n = byte 2n | byte 2n+1 << 8.
    uint16_t flash_image[flash_image_words];
    uint16_t flash_word_count;
    // The flash image's own length in bytes (an odd last byte is a word of its own).
    uint16_t flash_byte_count;
    uint8_t eeprom_image[eeprom_image_bytes];
    uint16_t eeprom_byte_count;
    bool eeprom_loaded;
    // One byte per 16-bit address; every conversion starts from all 0xFF.
    uint8_t hex_scratch[hex_scratch_bytes];
};
extern ImageState image_state;

// Puts the images and counts back to their values at program start.
void image_reset();

// Converts the opened HEX file (taken over and closed) into the flat binary file
// output_name, written privately and put in place in one step. Returns the
// image size in bytes, or 0 when the conversion failed (its message printed;
// the output file is then not touched). When `written` is given it receives
// this run's own file, open and rewound, for reading back what was converted
// whatever the name points at by then; the caller closes it.
uint32_t hex_to_bin(std::FILE* input, const char* input_name, const char* output_name,
                    std::FILE** written = nullptr);

// true: the run goes on; false: the run stops, the reason printed.
// Neither HEX file (eeprom_hex_name may be nullptr) may be flash.bin or
// eeprom.bin of the current folder, under any name: converting would replace
// the very file the run still has to read.
[[nodiscard]] bool check_inputs_apart(const char* flash_hex_name, const char* eeprom_hex_name);
[[nodiscard]] bool load_flash_image(const char* flash_hex_name);
[[nodiscard]] bool load_eeprom_image(const char* eeprom_hex_name);  // nullptr when not given

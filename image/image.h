// Image preparation: the Intel HEX converter and the flash and EEPROM images
// that the memory writers program from.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t flash_image_bytes = 32768;
constexpr uint16_t flash_image_words = 16384;
constexpr uint16_t eeprom_image_bytes = 1024;
constexpr uint32_t hex_scratch_bytes = 65536;
static_assert(flash_image_words * 2u == flash_image_bytes);
// Either image is converted in the scratch first, so it holds the larger.
static_assert(hex_scratch_bytes >= flash_image_bytes && hex_scratch_bytes >= eeprom_image_bytes);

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

// "ERROR writting to NAME file", then on the next line NAME and the reason (a
// system error number; 0 when the system gave none): every file the image
// layer cannot write is reported so.
void report_write_failure(const char* name, int reason);

// A HEX file being written: its private file beside its name, made before the
// data is there (a name that cannot be written is then known before a chip is
// read) and put in place in one step once the data is in.
struct HexOutput {
    const char* name;  // nullptr: nothing open
    std::FILE* file;
    char temp_name[512];
};
// Makes the private file for output_name. false when it cannot (the message
// and reason printed; nothing is made).
[[nodiscard]] bool hex_output_open(HexOutput* output, const char* output_name);
// Writes size bytes of data into an opened output, trailing 0xFF bytes left
// out, and puts it in place under its name. false when it cannot be written
// (the message and reason printed; nothing is left under the name or beside it).
[[nodiscard]] bool hex_output_finish(HexOutput* output, const uint8_t* data, uint32_t size);
// Removes an output that was opened and not finished; nothing when there is none.
void hex_output_discard(HexOutput* output);
// Opens and finishes in one go.
[[nodiscard]] bool bin_to_hex(const uint8_t* data, uint32_t size, const char* output_name);
// The first `words` words of the flash image, or the first `bytes` bytes of
// the EEPROM image, written into an opened output.
[[nodiscard]] bool save_flash_image(HexOutput* output, uint16_t words);
[[nodiscard]] bool save_eeprom_image(HexOutput* output, uint16_t bytes);

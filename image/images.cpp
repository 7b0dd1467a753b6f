// The flash and EEPROM images, their counts, and loading them from HEX files.
//
//   HEX file --hex_to_bin--> flash.bin  --2-byte units, little-endian--> flash_image
//   HEX file --hex_to_bin--> eeprom.bin --bytes----------------------->  eeprom_image
//
// A temporary file is read back only right after this run's conversion wrote
// it; a failed conversion stops the run, so a file left by an earlier run is
// never programmed.
#include <cstring>

#include "image/image.h"
#include "platform/services.h"

ImageState image_state;

namespace {

constexpr const char* flash_temp_name = "flash.bin";
constexpr const char* eeprom_temp_name = "eeprom.bin";

void say(const char* text) {
    console_text(ConsolePath::standard, text);
}

// A final odd byte makes a word of its own whose high half stays erased.
// Never more than the image holds, whatever the file's length.
uint16_t read_flash_words(std::FILE* file) {
    uint16_t words = 0;
    while (words < flash_image_words) {
        uint8_t unit[2];
        size_t got = std::fread(unit, 1, 2, file);
        if (got == 0) {
            break;
        }
        uint16_t high = got == 2 ? unit[1] : 0xFF;
        image_state.flash_image[words] = static_cast<uint16_t>(high << 8 | unit[0]);
        ++words;
        if (got < 2) {
            break;
        }
    }
    return words;
}

// Converts the named HEX file into its temporary file and opens that for
// reading back; nullptr when the run must stop (the reason printed). The file
// is opened only right after this run's conversion wrote it, and not being able
// to read it back is a failure, never an absent image.
std::FILE* convert_to_temp(const char* hex_name, const char* temp_name, uint32_t limit,
                           const char* too_long) {
    std::FILE* hex = std::fopen(hex_name, "rb");
    if (hex == nullptr) {
        say("\nFile openning error !!!");
        return nullptr;
    }
    uint32_t size = hex_to_bin(hex, hex_name, temp_name);
    if (size == 0) {
        return nullptr;
    }
    if (size > limit) {
        say(too_long);
        return nullptr;
    }
    std::FILE* temp = std::fopen(temp_name, "rb");
    if (temp == nullptr) {
        say("\nERROR openning TEMP file");
    }
    return temp;
}

}  // namespace

void image_reset() {
    std::memset(image_state.flash_image, 0xFF, sizeof image_state.flash_image);
    std::memset(image_state.eeprom_image, 0xFF, sizeof image_state.eeprom_image);
    std::memset(image_state.hex_scratch, 0xFF, sizeof image_state.hex_scratch);
    image_state.flash_word_count = 0;
    image_state.eeprom_byte_count = 0;
    image_state.eeprom_loaded = false;
}

bool load_flash_image(const char* flash_hex_name) {
    std::memset(image_state.flash_image, 0xFF, sizeof image_state.flash_image);
    std::memset(image_state.eeprom_image, 0xFF, sizeof image_state.eeprom_image);
    image_state.flash_word_count = 0;

    std::FILE* temp = convert_to_temp(flash_hex_name, flash_temp_name, flash_image_bytes,
                                      "\nERROR FLASH image too long");
    if (temp == nullptr) {
        return false;
    }
    image_state.flash_word_count = read_flash_words(temp);
    std::fclose(temp);
    return true;
}

bool load_eeprom_image(const char* eeprom_hex_name) {
    image_state.eeprom_loaded = false;
    image_state.eeprom_byte_count = 0;

    if (eeprom_hex_name == nullptr) {
        if (build_profile().warns_missing_eeprom) {
            say("\nWARNING EEPROM file Not present");
        }
        return true;
    }
    // A file the operator named that cannot be opened stops the run: going on
    // without it would program the flash alone and still call the run a success.
    std::FILE* temp = convert_to_temp(eeprom_hex_name, eeprom_temp_name, eeprom_image_bytes,
                                      "\nERROR EEPROM image too long");
    if (temp == nullptr) {
        return false;
    }
    image_state.eeprom_byte_count =
        static_cast<uint16_t>(std::fread(image_state.eeprom_image, 1, eeprom_image_bytes, temp));
    std::fclose(temp);
    image_state.eeprom_loaded = true;
    return true;
}

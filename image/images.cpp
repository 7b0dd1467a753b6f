// The flash and EEPROM images, their counts, and loading them from HEX files.
//
//   HEX file --hex_to_bin--> flash.bin  --2-byte units, little-endian--> flash_image
//   HEX file --hex_to_bin--> eeprom.bin --bytes----------------------->  eeprom_image
//
// What is read back is this run's own conversion, through the file it wrote:
// a failed conversion stops the run, so a file left by an earlier run is never
// programmed, and a file another run puts under the same name meanwhile is
// never read. A read-back shorter than the conversion stops the run too.
#include <cerrno>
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
// Never more than the image holds, whatever the file's length. Returns the
// number of bytes read.
uint32_t read_flash_words(std::FILE* file) {
    uint32_t bytes = 0;
    for (uint16_t word = 0; word < flash_image_words; ++word) {
        uint8_t unit[2];
        size_t got = std::fread(unit, 1, 2, file);
        if (got == 0) {
            break;
        }
        uint16_t high = got == 2 ? unit[1] : 0xFF;
        image_state.flash_image[word] = static_cast<uint16_t>(high << 8 | unit[0]);
        bytes += static_cast<uint32_t>(got);
        if (got < 2) {
            break;
        }
    }
    return bytes;
}

uint32_t read_eeprom_bytes(std::FILE* file) {
    return static_cast<uint32_t>(std::fread(image_state.eeprom_image, 1, eeprom_image_bytes, file));
}

// Opens a HEX file the operator named; nullptr with the message and the
// system's reason when it cannot be read. A directory opens on some systems
// and fails only at the first read, so one character is tried and put back
// (a pipe cannot be rewound).
std::FILE* open_hex(const char* hex_name) {
    char reason[256] = "";
    std::FILE* hex = platform().open_input_file(hex_name, reason, sizeof reason);
    if (hex != nullptr) {
        errno = 0;
        int first = std::fgetc(hex);
        if (first == EOF && std::ferror(hex) != 0) {
            std::snprintf(reason, sizeof reason, "%s",
                          errno != 0 ? std::strerror(errno) : "cannot be read");
            std::fclose(hex);
            hex = nullptr;
        } else if (first != EOF) {
            std::ungetc(first, hex);
        }
    }
    if (hex == nullptr) {
        say("\nFile openning error !!!");
        console_print(ConsolePath::standard, "\n%s: %s", hex_name,
                      reason[0] != '\0' ? reason : "cannot be read");
    }
    return hex;
}

// Converts the named HEX file into its temporary file and reads this run's
// conversion back into an image; false when the run must stop (the reason
// printed). `read_back` returns the number of bytes it read.
bool convert_and_read_back(const char* hex_name, const char* temp_name, uint32_t limit,
                           const char* too_long, uint32_t (*read_back)(std::FILE*),
                           uint32_t& bytes) {
    std::FILE* hex = open_hex(hex_name);
    if (hex == nullptr) {
        return false;
    }
    std::FILE* temp = nullptr;
    uint32_t size = hex_to_bin(hex, hex_name, temp_name, &temp);
    if (size == 0) {
        return false;
    }
    if (size > limit) {
        std::fclose(temp);
        say(too_long);
        return false;
    }
    bytes = read_back(temp);
    std::fclose(temp);
    if (bytes != size) {
        console_print(ConsolePath::standard, "\nERROR reading back %s file (%lu of %luB)",
                      temp_name, static_cast<unsigned long>(bytes),
                      static_cast<unsigned long>(size));
        return false;
    }
    return true;
}

}  // namespace

bool check_inputs_apart(const char* flash_hex_name, const char* eeprom_hex_name) {
    const char* inputs[] = {flash_hex_name, eeprom_hex_name};
    const char* outputs[] = {flash_temp_name, eeprom_temp_name};
    for (const char* input : inputs) {
        for (const char* output : outputs) {
            if (input != nullptr && platform().same_file(input, output)) {
                console_print(ConsolePath::standard,
                              "\nERROR %s is the %s file this run writes: copy it to another "
                              "name first",
                              input, output);
                return false;
            }
        }
    }
    return true;
}

void image_reset() {
    std::memset(image_state.flash_image, 0xFF, sizeof image_state.flash_image);
    std::memset(image_state.eeprom_image, 0xFF, sizeof image_state.eeprom_image);
    std::memset(image_state.hex_scratch, 0xFF, sizeof image_state.hex_scratch);
    image_state.flash_word_count = 0;
    image_state.flash_byte_count = 0;
    image_state.eeprom_byte_count = 0;
    image_state.eeprom_loaded = false;
}

bool load_flash_image(const char* flash_hex_name) {
    std::memset(image_state.flash_image, 0xFF, sizeof image_state.flash_image);
    std::memset(image_state.eeprom_image, 0xFF, sizeof image_state.eeprom_image);
    image_state.flash_word_count = 0;
    image_state.flash_byte_count = 0;

    uint32_t bytes = 0;
    if (!convert_and_read_back(flash_hex_name, flash_temp_name, flash_image_bytes,
                               "\nERROR FLASH image too long", read_flash_words, bytes)) {
        // Nothing half-read is kept for the writers.
        std::memset(image_state.flash_image, 0xFF, sizeof image_state.flash_image);
        return false;
    }
    image_state.flash_byte_count = static_cast<uint16_t>(bytes);
    image_state.flash_word_count = static_cast<uint16_t>((bytes + 1) / 2);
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
    uint32_t bytes = 0;
    if (!convert_and_read_back(eeprom_hex_name, eeprom_temp_name, eeprom_image_bytes,
                               "\nERROR EEPROM image too long", read_eeprom_bytes, bytes)) {
        std::memset(image_state.eeprom_image, 0xFF, sizeof image_state.eeprom_image);
        return false;
    }
    image_state.eeprom_byte_count = static_cast<uint16_t>(bytes);
    image_state.eeprom_loaded = true;
    return true;
}

// The Intel HEX writer: a memory image out as a HEX text file, the converter's
// counterpart for reading a chip back.
//
//   :10 AAAA 00 DD..DD CC   16 data bytes a record (the last may be shorter)
//   :02 0000 04 HHHH CC     only before the first record above 0xFFFF, and at
//                           every further 64 KiB boundary
//   :00 0000 01 FF          the end of file
//
// Trailing 0xFF bytes are left out (an erased memory gives the end-of-file
// record alone); everything below the last other byte is written, so that the
// file converts back to the same image from address 0. Lines end as the
// build's text files do. The file is written privately beside its name and
// put in place in one step, as the converted images are: nothing half-written
// ever stands under the name, and a link there is replaced, never followed.
#include <cerrno>

#include "image/image.h"
#include "platform/services.h"

namespace {

constexpr uint32_t record_bytes = 16;
constexpr uint8_t type_data = 0x00;
constexpr uint8_t type_end_of_file = 0x01;
constexpr uint8_t type_linear_address = 0x04;

// One record as text, its line end included; returns its length.
size_t format_record(char* line, size_t size, uint8_t type, uint16_t address, const uint8_t* data,
                     uint32_t count) {
    unsigned sum = count + (address >> 8) + (address & 0xFFu) + type;
    int length = std::snprintf(line, size, ":%02X%04X%02X", static_cast<unsigned>(count),
                               static_cast<unsigned>(address), static_cast<unsigned>(type));
    for (uint32_t i = 0; i < count; ++i) {
        length += std::snprintf(line + length, size - length, "%02X", data[i]);
        sum += data[i];
    }
    length += std::snprintf(line + length, size - length, "%02X%s",
                            (0x100u - (sum & 0xFFu)) & 0xFFu, build_profile().text_line_end);
    return static_cast<size_t>(length);
}

bool put_record(std::FILE* output, uint8_t type, uint16_t address, const uint8_t* data,
                uint32_t count) {
    char line[16 + 2 * record_bytes + 8];
    size_t length = format_record(line, sizeof line, type, address, data, count);
    return std::fwrite(line, 1, length, output) == length;
}

bool put_records(std::FILE* output, const uint8_t* data, uint32_t used) {
    uint32_t segment = 0;
    for (uint32_t at = 0; at < used; at += record_bytes) {
        if ((at >> 16) != segment) {
            segment = at >> 16;
            const uint8_t upper[2] = {static_cast<uint8_t>(segment >> 8),
                                      static_cast<uint8_t>(segment & 0xFF)};
            if (!put_record(output, type_linear_address, 0, upper, 2)) {
                return false;
            }
        }
        uint32_t count = used - at < record_bytes ? used - at : record_bytes;
        if (!put_record(output, type_data, static_cast<uint16_t>(at & 0xFFFF), data + at, count)) {
            return false;
        }
    }
    return put_record(output, type_end_of_file, 0, nullptr, 0);
}

// The bytes of data up to its last byte that is not 0xFF.
uint32_t hex_used_bytes(const uint8_t* data, uint32_t size) {
    uint32_t used = size;
    while (used > 0 && data[used - 1] == 0xFF) {
        --used;
    }
    return used;
}

}  // namespace

bool hex_output_open(HexOutput* output, const char* output_name) {
    errno = 0;
    output->file =
        platform().create_private_file(output_name, output->temp_name, sizeof output->temp_name);
    if (output->file == nullptr) {
        output->name = nullptr;
        report_write_failure(output_name, errno);
        return false;
    }
    output->name = output_name;
    return true;
}

bool hex_output_finish(HexOutput* output, const uint8_t* data, uint32_t size) {
    console_text(ConsolePath::standard, "\nBIN to HEX ...");
    const char* name = output->name;
    const uint32_t used = hex_used_bytes(data, size);
    errno = 0;
    bool written = put_records(output->file, data, used) && std::fflush(output->file) == 0;
    int reason = errno;
    // Closed before it takes the name, so that every byte is in it by then.
    written = std::fclose(output->file) == 0 && written;
    output->file = nullptr;
    reason = reason != 0 ? reason : errno;
    errno = 0;
    written = written && platform().replace_file(output->temp_name, name);
    reason = reason != 0 ? reason : errno;
    if (!written) {
        std::remove(output->temp_name);
    }
    output->name = nullptr;
    if (!written) {
        report_write_failure(name, reason);
        return false;
    }
    console_print(ConsolePath::standard, " (%s %luB)", name, static_cast<unsigned long>(used));
    return true;
}

void hex_output_discard(HexOutput* output) {
    if (output->name == nullptr) {
        return;
    }
    std::fclose(output->file);
    std::remove(output->temp_name);
    output->file = nullptr;
    output->name = nullptr;
}

bool bin_to_hex(const uint8_t* data, uint32_t size, const char* output_name) {
    HexOutput output{};
    return hex_output_open(&output, output_name) && hex_output_finish(&output, data, size);
}

bool save_flash_image(HexOutput* output, uint16_t words) {
    // Program words are stored low byte first, as the converter read them.
    for (uint32_t word = 0; word < words; ++word) {
        image_state.hex_scratch[2 * word] = static_cast<uint8_t>(image_state.flash_image[word]);
        image_state.hex_scratch[2 * word + 1] =
            static_cast<uint8_t>(image_state.flash_image[word] >> 8);
    }
    return hex_output_finish(output, image_state.hex_scratch, 2u * words);
}

bool save_eeprom_image(HexOutput* output, uint16_t bytes) {
    return hex_output_finish(output, image_state.eeprom_image, bytes);
}

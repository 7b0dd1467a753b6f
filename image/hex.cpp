// The Intel HEX converter: HEX text in, a flat binary image file out.
//
//   :LL AAAA TT DD..DD CC     LL data bytes at AAAA (+ offset), type TT,
//   |                         CC makes the sum of all bytes 0 mod 256
//   +-- every record starts with ':'; between records any run of
//       CR, LF, blanks and tabs is allowed
//
//   type 00 data, 01 end of file, 02/04 set the address offset,
//   03/05 start addresses (of no use to a programmer, skipped);
//   every record, the end of file included, is read whole and its sum checked
//
// The output is hex_scratch from address 0 up to the highest address written,
// 0xFF wherever no record gave data. Addresses beyond the scratch are never
// stored, but they still raise the highest address, so the caller's size check
// refuses such an image.
#include <cerrno>
#include <cstring>

#include "image/image.h"
#include "platform/services.h"

namespace {

enum class Outcome : uint8_t { ok, end_of_file, bad_record, bad_checksum, no_end_record };

constexpr uint8_t type_data = 0x00;
constexpr uint8_t type_end_of_file = 0x01;
constexpr uint8_t type_segment_address = 0x02;
constexpr uint8_t type_start_segment = 0x03;
constexpr uint8_t type_linear_address = 0x04;
constexpr uint8_t type_start_linear = 0x05;

struct Record {
    uint8_t count;
    uint16_t address;
    uint8_t type;
    uint8_t data[255];
};

// Where the reading stands, for the line numbers in the messages.
struct Reader {
    std::FILE* input;
    unsigned long line;
    // The line-end character that began the line end being read, if its
    // partner may still follow (CR after LF, LF after CR); otherwise 0.
    int open_line_end;
};

int hex_digit(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Skips the separators before a record and returns the first other character.
// CR LF and LF CR are one line end each; a lone CR or LF is one too. Line ends
// before the end of the input are not counted, so a missing end-of-file record
// is reported on the last line that holds a record.
int skip_separators(Reader& reader) {
    unsigned long line_ends = 0;
    reader.open_line_end = 0;
    for (;;) {
        int c = std::fgetc(reader.input);
        if (c == EOF) {
            return c;
        }
        if (c == '\r' || c == '\n') {
            if (reader.open_line_end != 0 && reader.open_line_end != c) {
                reader.open_line_end = 0;  // the second half of a pair
            } else {
                ++line_ends;
                reader.open_line_end = c;
            }
            continue;
        }
        reader.open_line_end = 0;
        if (c != ' ' && c != '\t') {
            reader.line += line_ends;
            return c;
        }
    }
}

bool read_byte(Reader& reader, uint8_t& value) {
    int high = hex_digit(std::fgetc(reader.input));
    if (high < 0) {
        return false;
    }
    int low = hex_digit(std::fgetc(reader.input));
    if (low < 0) {
        return false;
    }
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// Reads one record after its ':', the end-of-file record as whole as any other:
// one cut short or with a wrong checksum makes the file malformed. Nothing after
// it is read.
Outcome read_record(Reader& reader, Record& record) {
    uint8_t head[4];
    for (uint8_t& byte : head) {
        if (!read_byte(reader, byte)) {
            return Outcome::bad_record;
        }
    }
    record.count = head[0];
    record.address = static_cast<uint16_t>(head[1] << 8 | head[2]);
    record.type = head[3];
    uint8_t sum = static_cast<uint8_t>(head[0] + head[1] + head[2] + head[3]);
    for (uint8_t i = 0; i < record.count; ++i) {
        if (!read_byte(reader, record.data[i])) {
            return Outcome::bad_record;
        }
        sum = static_cast<uint8_t>(sum + record.data[i]);
    }
    uint8_t checksum;
    if (!read_byte(reader, checksum)) {
        return Outcome::bad_record;
    }
    if (static_cast<uint8_t>(sum + checksum) != 0) {
        return Outcome::bad_checksum;
    }
    return record.type == type_end_of_file ? Outcome::end_of_file : Outcome::ok;
}

// Applies one record that is not the end of file. Addresses are kept 64 bits
// wide: an extended linear offset near 4 GiB plus a record must not wrap.
Outcome apply_record(const Record& record, uint64_t& offset, uint64_t& highest) {
    switch (record.type) {
        case type_data:
            for (uint16_t i = 0; i < record.count; ++i) {
                uint64_t address = offset + record.address + i;
                if (address < hex_scratch_bytes) {
                    image_state.hex_scratch[address] = record.data[i];
                }
                if (address > highest) {
                    highest = address;
                }
            }
            return Outcome::ok;
        case type_segment_address:
        case type_linear_address: {
            if (record.count != 2) {
                return Outcome::bad_record;
            }
            uint64_t base = static_cast<uint64_t>(record.data[0]) << 8 | record.data[1];
            offset = record.type == type_segment_address ? base << 4 : base << 16;
            return Outcome::ok;
        }
        case type_start_segment:
        case type_start_linear:
            return Outcome::ok;
        default:
            return Outcome::bad_record;
    }
}

Outcome convert_records(Reader& reader, uint64_t& highest) {
    Record record;
    uint64_t offset = 0;
    for (;;) {
        int start = skip_separators(reader);
        if (start == EOF) {
            return Outcome::no_end_record;
        }
        if (start != ':') {
            return Outcome::bad_record;
        }
        Outcome outcome = read_record(reader, record);
        if (outcome == Outcome::ok) {
            outcome = apply_record(record, offset, highest);
        }
        if (outcome != Outcome::ok) {
            return outcome;
        }
    }
}

// The image goes into a private file of this run, which then takes the output
// name in one step: another run using the same name never sees half of it, and
// a link or file planted under the name is replaced, never written through.
// Every write is checked: a short file must never pass for a converted image.
// Above the scratch there is nothing to write; such an image is refused by its
// size anyway. On success the file is rewound for reading back; on failure
// `reason` holds the system's error (0 when it gave none).
std::FILE* write_image(const char* output_name, uint64_t highest, int& reason) {
    char temp_name[512];
    errno = 0;
    std::FILE* output = platform().create_private_file(output_name, temp_name, sizeof temp_name);
    if (output == nullptr) {
        reason = errno;
        return nullptr;
    }
    size_t length = highest < hex_scratch_bytes ? static_cast<size_t>(highest + 1)
                                                : static_cast<size_t>(hex_scratch_bytes);
    errno = 0;
    bool written = std::fwrite(image_state.hex_scratch, 1, length, output) == length &&
                   std::fflush(output) == 0 && std::fseek(output, 0, SEEK_SET) == 0;
    if (!written || !platform().replace_file(temp_name, output_name)) {
        reason = errno;
        std::fclose(output);
        std::remove(temp_name);
        return nullptr;
    }
    return output;
}

const char* reason_text(int reason) {
    return reason != 0 ? std::strerror(reason) : "the system gave no reason";
}

}  // namespace

void report_write_failure(const char* name, int reason) {
    console_print(ConsolePath::standard, "\nERROR writting to %s file\n%s: %s", name, name,
                  reason_text(reason));
}

uint32_t hex_to_bin(std::FILE* input, const char* input_name, const char* output_name,
                    std::FILE** written) {
    std::memset(image_state.hex_scratch, 0xFF, sizeof image_state.hex_scratch);
    uint64_t highest = 0;
    console_text(ConsolePath::standard, "\nHEX to BIN ...");

    Reader reader{input, 1, 0};
    errno = 0;
    Outcome outcome = convert_records(reader, highest);
    bool read_failed = std::ferror(input) != 0;
    int read_error = read_failed ? errno : 0;
    std::fclose(input);
    if (read_failed) {
        // The file stopped giving its text: whatever record stands cut short
        // there is no fault of the file's.
        console_print(ConsolePath::standard, "\nERROR reading %s line %lu\n%s", input_name,
                      reader.line,
                      read_error == ETIMEDOUT ? "nothing more was written to it in time"
                                              : reason_text(read_error));
        return 0;
    }
    if (outcome == Outcome::bad_checksum) {
        console_print(ConsolePath::standard, "\nERROR checksum in %s line %lu", input_name,
                      reader.line);
        return 0;
    }
    if (outcome == Outcome::bad_record || outcome == Outcome::no_end_record) {
        console_print(ConsolePath::standard, "\nERROR bad HEX record in %s line %lu", input_name,
                      reader.line);
        if (outcome == Outcome::no_end_record) {
            console_text(ConsolePath::standard,
                         "\nthe file ends without its end-of-file record (:00000001FF)");
        }
        return 0;
    }
    int reason = 0;
    std::FILE* output = write_image(output_name, highest, reason);
    if (output == nullptr) {
        report_write_failure(output_name, reason);
        return 0;
    }
    if (written != nullptr) {
        *written = output;
    } else {
        std::fclose(output);
    }
    uint32_t size = highest < UINT32_MAX ? static_cast<uint32_t>(highest + 1) : UINT32_MAX;
    console_print(ConsolePath::standard, " (%s %luB)", output_name,
                  static_cast<unsigned long>(size));
    return size;
}

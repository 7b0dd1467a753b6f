// The Intel HEX converter: what reaches the output file, the size, the
// messages, and that a failed conversion leaves an existing file alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tests/image/image_fixture.h"
#include "tests/support/case_name.h"

namespace image_test {
namespace {

using test_platform::output;

// The input must be closed by the converter whatever the outcome.
bool input_closed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1;
}

uint32_t convert_watching_input(const std::string& path, const char* output_name, bool& closed) {
    std::FILE* input = std::fopen(path.c_str(), "rb");
    EXPECT_NE(input, nullptr) << path;
    if (input == nullptr) {
        return 0;
    }
    int descriptor = fileno(input);
    uint32_t size = hex_to_bin(input, path.c_str(), output_name);
    closed = input_closed(descriptor);
    return size;
}

struct ConvertCase {
    const char* fixture;
    uint32_t size;
    std::vector<std::pair<uint32_t, Bytes>> data;
};

Bytes counting(uint8_t first, size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

Bytes long_record() {
    Bytes bytes = counting(0x00, 0x80);
    bytes.push_back(0xC0);
    bytes.push_back(0xC1);
    return bytes;
}

class HexToBin : public ImageTest {};

const ConvertCase convert_cases[] = {
    {"eof_only.hex", 1, {}},
    {"data16_crlf.hex", 16, {{0x0000, counting(0x00, 16)}}},
    {"data16_at0100.hex", 272, {{0x0100, counting(0x10, 16)}}},
    {"lf.hex", 8, {{0x0000, counting(0x01, 8)}}},
    {"blank_lines.hex", 4, {{0x0000, {0xA1, 0xA2, 0xA3, 0xA4}}}},
    {"same_address.hex", 4, {{0x0000, {0x11, 0x22, 0xAA, 0xBB}}}},
    {"lowercase.hex", 0xAE, {{0x00AB, {0xAB, 0xCD, 0xEF}}}},
    {"long_record.hex", 0x82, {{0x0000, long_record()}}},
    {"after_eof.hex", 1, {{0x0000, {0x42}}}},
    // An end record may carry bytes; they are read and summed, not stored.
    {"eof_with_data.hex", 2, {{0x0000, {0x01, 0x02}}}},
    {"type02.hex", 0x102, {{0x0100, {0x51, 0x52}}}},
    {"type04.hex", 2, {{0x0000, {0x61, 0x62}}}},
    {"type03.hex", 2, {{0x0000, {0x71, 0x72}}}},
    {"type05.hex", 2, {{0x0000, {0x81, 0x82}}}},
    {"odd_length.hex", 5, {{0x0000, {1, 2, 3, 4, 5}}}},
    {"flash_32768.hex", 32768, {{0x7FFF, {0x5A}}}},
    {"flash_32769.hex", 32769, {{0x8000, {0xA5}}}},
    // Beyond the 64 KiB scratch nothing is stored, but the size says how
    // far the image reaches; the file holds what the scratch holds.
    {"beyond_ffff.hex", 0x10010, {{0xFFF0, counting(0xE0, 16)}}},
    {"linear_high.hex", 0x10004, {}},
};

class Convert : public ImageTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(Convert, WritesTheImageFromAddressZeroToTheHighestAddress) {
    const ConvertCase& c = GetParam();
    bool closed = false;
    EXPECT_EQ(convert_watching_input(fixture(c.fixture), "out.bin", closed), c.size);
    EXPECT_TRUE(closed);
    EXPECT_EQ(output(ConsolePath::standard),
              "\nHEX to BIN ... (out.bin " + std::to_string(c.size) + "B)");
    size_t length = c.size < hex_scratch_bytes ? c.size : hex_scratch_bytes;
    EXPECT_EQ(read_file("out.bin"), erased_with(length, c.data));
}

INSTANTIATE_TEST_SUITE_P(Files, Convert, ::testing::ValuesIn(convert_cases),
                         [](const ::testing::TestParamInfo<ConvertCase>& info) {
                             return test_name(info.param.fixture);
                         });

TEST_F(HexToBin, EveryConversionStartsFromAnErasedScratch) {
    ASSERT_EQ(convert("data16_crlf.hex", "out.bin"), 16u);
    ASSERT_EQ(convert("data16_at0100.hex", "out.bin"), 272u);
    EXPECT_EQ(read_file("out.bin"), erased_with(272, {{0x0100, counting(0x10, 16)}}));
}

struct FailCase {
    const char* fixture;
    const char* error;  // the message up to " in"
    unsigned long line;
    const char* detail = "";  // the line after the message, if any
};

const char* const no_end_record = "\nthe file ends without its end-of-file record (:00000001FF)";

const FailCase fail_cases[] = {
    {"bad_checksum.hex", "checksum", 2},
    {"bad_checksum_mixed.hex", "checksum", 4},
    {"bad_digit.hex", "bad HEX record", 3},
    {"short_record.hex", "bad HEX record", 2},
    {"cut_short.hex", "bad HEX record", 2},
    {"no_eof.hex", "bad HEX record", 2, no_end_record},
    {"empty.hex", "bad HEX record", 1, no_end_record},
    {"not_a_record.hex", "bad HEX record", 2},
    {"unknown_type.hex", "bad HEX record", 2},
    {"bad_offset_count.hex", "bad HEX record", 1},
    // The end-of-file record is checked like every other record.
    {"eof_bad_checksum.hex", "checksum", 2},
    {"eof_cut_short.hex", "bad HEX record", 2},
    // LF CR is one line end, as CR LF is.
    {"lf_cr.hex", "checksum", 3},
};

class Refuse : public ImageTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Refuse, NamesTheFaultAndLeavesTheOutputUntouched) {
    const FailCase& c = GetParam();
    const Bytes stale = {0x0C, 0x94, 0x2A, 0x00};
    fresh(Flavour::dos);
    write_file("out.bin", stale);
    std::string path = fixture(c.fixture);
    bool closed = false;
    EXPECT_EQ(convert_watching_input(path, "out.bin", closed), 0u);
    EXPECT_TRUE(closed);
    EXPECT_EQ(output(ConsolePath::standard), std::string("\nHEX to BIN ...\nERROR ") + c.error +
                                                 " in " + path + " line " + std::to_string(c.line) +
                                                 c.detail);
    EXPECT_EQ(output(ConsolePath::window), "");
    EXPECT_EQ(read_file("out.bin"), stale);
}

INSTANTIATE_TEST_SUITE_P(Files, Refuse, ::testing::ValuesIn(fail_cases),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             return test_name(info.param.fixture);
                         });

// An output that cannot be put in place, and one whose data never reaches the
// disk: both are failures in both builds, never a size report, and no
// temporary file stays behind.
TEST_F(HexToBin, AnOutputThatCannotBeWrittenFailsTheConversion) {
    std::filesystem::create_directory("out.bin");
    struct Case {
        const char* name;
        test_platform::PrivateFiles files;
        const char* reason;
    };
    std::vector<Case> cases = {{"out.bin", test_platform::PrivateFiles::host, "Is a directory"}};
    if (std::filesystem::is_character_file("/dev/full")) {
        cases.push_back(
            {"full.bin", test_platform::PrivateFiles::writes_fail, "No space left on device"});
    }
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            fresh(flavour);
            test_platform::private_files(c.files);
            EXPECT_EQ(convert("data16_crlf.hex", c.name), 0u);
            EXPECT_EQ(output(ConsolePath::standard),
                      std::string("\nHEX to BIN ...\nERROR writting to ") + c.name + " file\n" +
                          c.name + ": " + c.reason);
            int entries = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) {
                ++entries;
            }
            EXPECT_EQ(entries, 1) << "only the directory out.bin";
        }
    }
}

}  // namespace
}  // namespace image_test

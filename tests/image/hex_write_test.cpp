// The HEX writer: the records it writes, what it leaves out, its line ends,
// that its files convert back to the same bytes (by this program's converter
// and by srec_cat), and that a file it cannot write leaves nothing behind.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/image/image_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/srec.h"

namespace image_test {
namespace {

using test_platform::output;

Bytes counting(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// Leaves no 0xFF in a run, so that the bytes survive exactly where they stand.
Bytes no_erased(Bytes bytes) {
    for (uint8_t& byte : bytes) {
        byte = byte == 0xFF ? 0x5A : byte;
    }
    return bytes;
}

class HexWrite : public ImageTest {
   protected:
    static std::string text_of(const char* name) {
        Bytes bytes = read_file(name);
        return {bytes.begin(), bytes.end()};
    }

    // The names in the current directory, the written file's included.
    static std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

struct RecordCase {
    const char* name;
    Bytes data;
    const char* text;  // with CR LF line ends
    const char* report;
};

const RecordCase record_cases[] = {
    {"erased memory", Bytes(64, 0xFF), ":00000001FF\r\n", " (out.hex 0B)"},
    {"nothing at all", {}, ":00000001FF\r\n", " (out.hex 0B)"},
    {"one zero byte", {0x00}, ":0100000000FF\r\n:00000001FF\r\n", " (out.hex 1B)"},
    {"trailing 0xFF left out",
     {0x0C, 0x94, 0xFF, 0x12, 0xFF, 0xFF, 0xFF},
     ":040000000C94FF124B\r\n:00000001FF\r\n",
     " (out.hex 4B)"},
    {"a full record and one byte", erased_with(40, {{0, counting(17)}}),
     ":1000000001080F161D242B323940474E555C636A98\r\n:01001000717E\r\n:00000001FF\r\n",
     " (out.hex 17B)"},
    {"an erased record inside stays", erased_with(48, {{0, {0x01}}, {32, {0x02}}}),
     ":1000000001FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE\r\n"
     ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
     ":0100200002DD\r\n:00000001FF\r\n",
     " (out.hex 33B)"},
};

class HexRecords : public HexWrite, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(HexRecords, SixteenBytesARecordUpToTheLastByteInUse) {
    const RecordCase& c = GetParam();
    ASSERT_TRUE(bin_to_hex(c.data.data(), static_cast<uint32_t>(c.data.size()), "out.hex"));
    EXPECT_EQ(text_of("out.hex"), c.text);
    EXPECT_EQ(output(ConsolePath::standard), std::string("\nBIN to HEX ...") + c.report);
}

INSTANTIATE_TEST_SUITE_P(Images, HexRecords, ::testing::ValuesIn(record_cases), CaseName{});

TEST_F(HexWrite, BothBuildsWithFilesOfTheirOwnWriteCarriageReturnAndLineFeed) {
    // The native Linux build's LF is seen in its own binary's runs.
    for (Flavour flavour : {Flavour::dos, Flavour::console}) {
        fresh(flavour);
        const Bytes data = {0x11, 0x22};
        ASSERT_TRUE(bin_to_hex(data.data(), 2, "out.hex"));
        EXPECT_EQ(text_of("out.hex"), ":020000001122CB\r\n:00000001FF\r\n");
    }
}

TEST_F(HexWrite, ConvertsBackToTheSameBytesWithThisConverterAndWithSrecCat) {
    Bytes data = erased_with(
        32768, {{0, counting(5000)}, {0x4000, Bytes(300, 0xFF)}, {0x7000, counting(4093)}});
    ASSERT_TRUE(bin_to_hex(data.data(), static_cast<uint32_t>(data.size()), "out.hex"));
    const uint32_t used = 0x7000 + 4093;
    std::FILE* hex = std::fopen("out.hex", "rb");
    ASSERT_NE(hex, nullptr);
    ASSERT_EQ(hex_to_bin(hex, "out.hex", "out.bin"), used);
    EXPECT_TRUE(read_file("out.bin") == Bytes(data.begin(), data.begin() + used));
    if (!srec::available()) {
        GTEST_SKIP() << srec::missing;
    }
    Bytes judged;
    ASSERT_TRUE(srec::to_binary((directory_ / "out.hex").string(), judged));
    EXPECT_TRUE(judged == Bytes(data.begin(), data.begin() + used));
}

TEST_F(HexWrite, AnAddressAbove64KiBGetsItsLinearAddressRecordAndNoOtherDoes) {
    Bytes data = no_erased(counting(0x10000 + 40));
    ASSERT_TRUE(bin_to_hex(data.data(), static_cast<uint32_t>(data.size()), "out.hex"));
    std::string text = text_of("out.hex");
    size_t linear = text.find(":020000040001F9\r\n");
    ASSERT_NE(linear, std::string::npos);
    EXPECT_EQ(text.find(":02000004"), linear) << "only one type 04 record";
    EXPECT_EQ(text.find(":02000002"), std::string::npos);
    // The record after it starts again at 0000.
    EXPECT_EQ(text.compare(linear + 17, 9, ":10000000"), 0);
    if (!srec::available()) {
        GTEST_SKIP() << srec::missing;
    }
    Bytes judged;
    ASSERT_TRUE(srec::to_binary((directory_ / "out.hex").string(), judged));
    EXPECT_TRUE(judged == data);
}

TEST_F(HexWrite, AFileThatCannotBeWrittenNamesItsReasonAndLeavesNothing) {
    write_file("out.hex", {'o', 'l', 'd'});
    test_platform::private_files(test_platform::PrivateFiles::writes_fail);
    const Bytes data = counting(4096);
    EXPECT_FALSE(bin_to_hex(data.data(), 4096, "out.hex"));
    EXPECT_EQ(output(ConsolePath::standard),
              "\nBIN to HEX ...\nERROR writting to out.hex file\nout.hex: No space left on device");
    // The file that stood there is untouched and no private file is left.
    EXPECT_EQ(text_of("out.hex"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"out.hex"});

    test_platform::clear_output();
    test_platform::private_files(test_platform::PrivateFiles::host);
    // A name that cannot even be made is told before anything is converted.
    EXPECT_FALSE(bin_to_hex(data.data(), 4096, "missing/out.hex"));
    EXPECT_EQ(output(ConsolePath::standard),
              "\nERROR writting to missing/out.hex file\n"
              "missing/out.hex: No such file or directory");
}

TEST_F(HexWrite, ALinkUnderTheNameIsReplacedAndItsTargetLeftAlone) {
    write_file("target.txt", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(::symlink("target.txt", "out.hex"), 0);
    const Bytes data = {0x01};
    ASSERT_TRUE(bin_to_hex(data.data(), 1, "out.hex"));
    EXPECT_EQ(text_of("target.txt"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink("out.hex"));
    EXPECT_EQ(text_of("out.hex"), ":0100000001FE\r\n:00000001FF\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"out.hex", "target.txt"}));
}

}  // namespace
}  // namespace image_test

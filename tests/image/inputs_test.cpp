// HEX files that are no plain files, and HEX files that are the run's own
// outputs: a pipe or a FIFO with a writer converts as the same file would, a
// FIFO nobody writes to ends within the bound with its reason, and an input
// that is flash.bin or eeprom.bin under another name stops the run untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/image/image_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/fifo.h"

namespace image_test {
namespace {

using test_platform::output;

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            return;
        }
        done += static_cast<size_t>(wrote);
    }
}

class StreamInput : public ImageTest {};

TEST_F(StreamInput, APipeConvertsAsTheSameFileWould) {
    const std::string hex = text_of(fixture("long_record.hex"));
    ASSERT_EQ(load_flash_image(fixture("long_record.hex").c_str()), 1);
    const std::string expected = text_of("flash.bin");
    const std::string expected_report = output();
    std::remove("flash.bin");
    test_platform::clear_output();

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Written in two pieces, so that the reader meets a wait halfway.
    std::thread writer([&] {
        write_all(ends[1], hex.substr(0, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write_all(ends[1], hex.substr(20));
        ::close(ends[1]);
    });
    std::string name = "/dev/fd/" + std::to_string(ends[0]);
    bool loaded = load_flash_image(name.c_str());
    writer.join();
    ::close(ends[0]);

    EXPECT_TRUE(loaded) << output();
    EXPECT_EQ(text_of("flash.bin"), expected);
    EXPECT_EQ(output(), expected_report);
    EXPECT_EQ(image_state.flash_word_count, 65);
}

TEST_F(StreamInput, AFifoWithAWriterIsReadAsAStream) {
    ASSERT_EQ(load_eeprom_image(fixture("data16_crlf.hex").c_str()), 1);
    const std::string expected = text_of("eeprom.bin");
    std::remove("eeprom.bin");
    test_platform::clear_output();
    ASSERT_EQ(::mkfifo("eeprom.fifo", 0600), 0);
    const std::string hex = text_of(fixture("data16_crlf.hex"));
    std::thread writer([&] {
        int fd = fifo_test::open_writer("eeprom.fifo");
        if (fd >= 0) {
            write_all(fd, hex);
            ::close(fd);
        }
    });

    bool loaded = load_eeprom_image("eeprom.fifo");
    writer.join();

    EXPECT_TRUE(loaded) << output();
    EXPECT_EQ(text_of("eeprom.bin"), expected);
    EXPECT_EQ(output(), "\nHEX to BIN ... (eeprom.bin 16B)");
}

TEST_F(StreamInput, AFifoNobodyWritesToEndsAtTheBoundWithItsReason) {
    ASSERT_EQ(::mkfifo("flash.fifo", 0600), 0);
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        fresh(flavour);
        test_platform::input_wait(50);
        EXPECT_EQ(load_flash_image("flash.fifo"), 0);
        EXPECT_EQ(output(),
                  "\nFile openning error !!!\nflash.fifo: nothing was written to it within 1 "
                  "seconds");
        EXPECT_FALSE(exists("flash.bin"));
    }
}

TEST_F(StreamInput, AWriterThatStopsHalfwayEndsTheReadWithItsReason) {
    test_platform::input_wait(50);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    write_all(ends[1], ":10000000000102030405");  // and then nothing more, the end kept open
    std::string name = "/dev/fd/" + std::to_string(ends[0]);

    EXPECT_EQ(load_flash_image(name.c_str()), 0);
    ::close(ends[1]);
    ::close(ends[0]);

    EXPECT_EQ(output(), "\nHEX to BIN ...\nERROR reading " + name +
                            " line 1\nnothing more was written to it in time");
    EXPECT_FALSE(exists("flash.bin"));
}

// The run's outputs under other names: a link, a hard link, a path through
// the folder. Converting the flash first would replace the EEPROM file (or
// the flash file itself) before it is read.
struct SameFileCase {
    const char* name;
    const char* output;    // flash.bin or eeprom.bin, holding the HEX text
    const char* named_as;  // what the operator names
    bool as_eeprom;        // named as the EEPROM file (else the flash file)
    int (*make)(const char* target, const char* name);  // nullptr: the name itself
};

int symbolic(const char* target, const char* name) {
    return ::symlink(target, name);
}
int hard(const char* target, const char* name) {
    return ::link(target, name);
}

const SameFileCase same_file_cases[] = {
    {"eeprom_file_is_flash_bin", "flash.bin", "flash.bin", true, nullptr},
    {"flash_file_is_eeprom_bin", "eeprom.bin", "eeprom.bin", false, nullptr},
    {"through_a_symbolic_link", "flash.bin", "data.eep.hex", true, symbolic},
    {"through_a_hard_link", "eeprom.bin", "data.eep.hex", true, hard},
    {"through_a_relative_path", "flash.bin", "./sub/../flash.bin", false, nullptr},
};

class SameFile : public ImageTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, StopsTheRunBeforeAnythingIsConvertedAndLeavesTheFile) {
    const SameFileCase& c = GetParam();
    std::filesystem::create_directory("sub");
    const std::string hex = text_of(fixture("data16_crlf.hex"));
    write_file(c.output, Bytes(hex.begin(), hex.end()));
    if (c.make != nullptr) {
        ASSERT_EQ(c.make(c.output, c.named_as), 0);
    }
    std::string flash = c.as_eeprom ? fixture("long_record.hex") : c.named_as;
    const char* eeprom = c.as_eeprom ? c.named_as : nullptr;

    EXPECT_FALSE(check_inputs_apart(flash.c_str(), eeprom));

    EXPECT_EQ(output(), std::string("\nERROR ") + c.named_as + " is the " + c.output +
                            " file this run writes: copy it to another name first");
    EXPECT_EQ(text_of(c.output), hex);
}

INSTANTIATE_TEST_SUITE_P(Names, SameFile, ::testing::ValuesIn(same_file_cases), CaseName{});

// A copy is another file: converting over flash.bin leaves it as it was.
TEST_F(StreamInput, ACopyOfAnOutputGoesAhead) {
    const std::string hex = text_of(fixture("data16_crlf.hex"));
    write_file("flash.bin", Bytes(hex.begin(), hex.end()));
    write_file("copy.hex", Bytes(hex.begin(), hex.end()));

    EXPECT_TRUE(check_inputs_apart("copy.hex", nullptr));
    EXPECT_TRUE(check_inputs_apart(fixture("long_record.hex").c_str(), "copy.hex"));
    EXPECT_EQ(output(), "");
    EXPECT_EQ(load_flash_image("copy.hex"), 1);
    EXPECT_EQ(text_of("copy.hex"), hex);
}

}  // namespace
}  // namespace image_test

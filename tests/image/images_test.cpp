// Loading the flash and EEPROM images: limits, word order, counts, messages,
// the mode of the files left behind, and that nothing but this run's own
// conversion is ever read back.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "tests/image/image_fixture.h"
#include "tests/support/case_name.h"

namespace image_test {
namespace {

using test_platform::output;

// Runs load_flash_image and load_eeprom_image on HEX files and compares four results of each load:
// the return value, the counts and contents in image_state, the recorded console text, and the
// flash.bin or eeprom.bin left in the current directory. image_state and the console text persist
// from one load to the next within a test. Several tests use this by planting old values or
// loading twice, to show that a later load clears what came before. Tests that loop over flavours
// or cases start each pass with a fresh platform, so that its output can be compared whole.
bool flash_erased() {
    return std::all_of(std::begin(image_state.flash_image), std::end(image_state.flash_image),
                       [](uint16_t word) { return word == 0xFFFF; });
}

class LoadImages : public ImageTest {};

TEST_F(LoadImages, FlashWordsAreLittleEndianAndTheRestStaysErased) {
    ASSERT_EQ(load_flash_image(fixture("long_record.hex").c_str()), 1);
    // 65 words are the 130 bytes of the first report below; this load fills words 8 to 64, which
    // the second load has to erase again.
    ASSERT_EQ(image_state.flash_word_count, 65);
    // A second run's smaller image must not keep the first one's words.
    ASSERT_EQ(load_flash_image(fixture("data16_crlf.hex").c_str()), 1);
    EXPECT_EQ(image_state.flash_word_count, 8);
    for (uint16_t n = 0; n < 8; ++n) {
        // The low byte comes first in the file: for n = 3 the bytes 6 and 7 give the word 0x0706.
        EXPECT_EQ(image_state.flash_image[n], (2 * n + 1) << 8 | 2 * n) << n;
    }
    EXPECT_TRUE(std::all_of(image_state.flash_image + 8, std::end(image_state.flash_image),
                            [](uint16_t word) { return word == 0xFFFF; }));
    // Both reports are here because nothing clears the output between the two loads.
    EXPECT_EQ(output(ConsolePath::standard),
              "\nHEX to BIN ... (flash.bin 130B)\nHEX to BIN ... (flash.bin 16B)");
}

// One HEX file with what its load must leave behind. `words` is 0 for a refused image, and the
// test then expects the whole flash array to be erased.
struct FlashCase {
    const char* fixture;
    uint8_t result;
    uint16_t words;
    uint16_t last_word;  // image_state.flash_image[words - 1] when words > 0
    // Compared with the end of the output, so the size report printed before it need not be
    // repeated in each row.
    const char* after_report;
};

// The limit is 16384 words, or 32768 bytes; a longer image is refused whole instead of being cut.
// An odd length is rounded up and the missing high byte stays erased: the bytes 1 to 5 make three
// words, the last 0xFF05. A file without data still counts as one erased word.
const FlashCase flash_cases[] = {
    {"flash_32768.hex", 1, 16384, 0x5AFF, ""},
    {"flash_32769.hex", 0, 0, 0, "\nERROR FLASH image too long"},
    {"beyond_ffff.hex", 0, 0, 0, "\nERROR FLASH image too long"},
    {"odd_length.hex", 1, 3, 0xFF05, ""},
    {"eof_only.hex", 1, 1, 0xFFFF, ""},
};

class FlashLimit : public ImageTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashLimit, SizeLimitAndCounts) {
    const FlashCase& c = GetParam();
    // SetUp installed the console flavour; this replaces it before the load, so the window check
    // below applies to the dos flavour.
    fresh(Flavour::dos);
    EXPECT_EQ(load_flash_image(fixture(c.fixture).c_str()), c.result);
    EXPECT_EQ(image_state.flash_word_count, c.words);
    if (c.words > 0) {
        EXPECT_EQ(image_state.flash_image[c.words - 1], c.last_word);
    } else {
        EXPECT_TRUE(flash_erased());
    }
    std::string standard = output(ConsolePath::standard);
    EXPECT_TRUE(standard.ends_with(c.after_report)) << standard;
    EXPECT_EQ(output(ConsolePath::window), "");
}

// gtest needs a different name for each case, and no fixture occurs twice in the table.
INSTANTIATE_TEST_SUITE_P(Files, FlashLimit, ::testing::ValuesIn(flash_cases),
                         [](const ::testing::TestParamInfo<FlashCase>& info) {
                             return test_name(info.param.fixture);
                         });

// As FlashCase, but counted in bytes. `bytes` also decides the expected eeprom_loaded flag: 1 when
// it is above zero, else 0.
struct EepromCase {
    const char* fixture;
    uint8_t result;
    uint16_t bytes;
    uint8_t last_byte;
    const char* after_report;
};

// 1024 bytes are accepted and 1025 refused. Bytes are not paired here, so the file without data
// counts as one erased byte.
const EepromCase eeprom_cases[] = {
    {"eeprom_1024.hex", 1, 1024, 0x3C, ""},
    {"eeprom_1025.hex", 0, 0, 0, "\nERROR EEPROM image too long"},
    {"eof_only.hex", 1, 1, 0xFF, ""},
};

class EepromLimit : public ImageTest, public ::testing::WithParamInterface<EepromCase> {};

TEST_P(EepromLimit, SizeLimitAndCounts) {
    const EepromCase& c = GetParam();
    fresh(Flavour::console);
    EXPECT_EQ(load_eeprom_image(fixture(c.fixture).c_str()), c.result);
    EXPECT_EQ(image_state.eeprom_byte_count, c.bytes);
    EXPECT_EQ(image_state.eeprom_loaded, c.bytes > 0 ? 1 : 0);
    if (c.bytes > 0) {
        EXPECT_EQ(image_state.eeprom_image[c.bytes - 1], c.last_byte);
        EXPECT_EQ(read_file("eeprom.bin").size(), c.bytes);
    }
    std::string standard = output(ConsolePath::standard);
    EXPECT_TRUE(standard.ends_with(c.after_report)) << standard;
}

INSTANTIATE_TEST_SUITE_P(Files, EepromLimit, ::testing::ValuesIn(eeprom_cases),
                         [](const ::testing::TestParamInfo<EepromCase>& info) {
                             return test_name(info.param.fixture);
                         });

TEST_F(LoadImages, AMissingFlashFileStopsTheRun) {
    // Values planted so that the checks below prove a reset: a flash load clears the EEPROM image
    // as well, even when its own file cannot be opened.
    image_state.eeprom_image[0] = 0x00;
    image_state.flash_word_count = 7;
    EXPECT_EQ(load_flash_image("no-such-file.hex"), 0);
    EXPECT_EQ(output(ConsolePath::standard),
              "\nFile openning error !!!\nno-such-file.hex: No such file or directory");
    EXPECT_EQ(image_state.flash_word_count, 0);
    EXPECT_EQ(image_state.eeprom_image[0], 0xFF);
    EXPECT_FALSE(exists("flash.bin"));
}

struct EepromArgumentCase {
    const char* name;
    Flavour flavour;
    // nullptr means that no EEPROM file was named.
    const char* file;
    uint8_t result;
    const char* message;
};

const EepromArgumentCase eeprom_argument_cases[] = {
    {"absent_console", Flavour::console, nullptr, 1, "\nWARNING EEPROM file Not present"},
    {"absent_dos", Flavour::dos, nullptr, 1, ""},
    {"unopenable_console", Flavour::console, "no-such-file.hex", 0,
     "\nFile openning error !!!\nno-such-file.hex: No such file or directory"},
    {"unopenable_dos", Flavour::dos, "no-such-file.hex", 0,
     "\nFile openning error !!!\nno-such-file.hex: No such file or directory"},
};

class EepromArgument : public ImageTest,
                       public ::testing::WithParamInterface<EepromArgumentCase> {};

// Without a third argument the run goes on without EEPROM; a file the operator
// named but that cannot be opened stops it, in both builds.
TEST_P(EepromArgument, AbsentGoesOnUnopenableStops) {
    const EepromArgumentCase& c = GetParam();
    fresh(c.flavour);
    // Set as if an earlier load had succeeded. Every case must clear both fields, also the absent
    // file, where the result 1 means that the run may go on and not that an EEPROM image is
    // loaded.
    image_state.eeprom_loaded = 1;
    image_state.eeprom_byte_count = 5;
    EXPECT_EQ(load_eeprom_image(c.file), c.result);
    EXPECT_EQ(output(ConsolePath::standard), c.message);
    EXPECT_EQ(image_state.eeprom_loaded, 0);
    EXPECT_EQ(image_state.eeprom_byte_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromArgument, ::testing::ValuesIn(eeprom_argument_cases),
                         CaseName{});

class FailedConversion : public ImageTest, public ::testing::WithParamInterface<const char*> {};

// A temporary file left by an earlier run must never be programmed when this
// run's conversion failed.
TEST_P(FailedConversion, NeverReadsAStaleTemporaryFile) {
    // Read back by mistake, these bytes would give two words that are not erased, so flash_erased
    // would notice them.
    const Bytes stale = {0x0C, 0x94, 0x2A, 0x00};
    fresh(Flavour::console);
    write_file("flash.bin", stale);
    write_file("eeprom.bin", stale);
    std::string path = fixture(GetParam());
    // A good load first sets eeprom_loaded and a count of 5, which the failing load below then has
    // to clear.
    ASSERT_EQ(load_eeprom_image(fixture("odd_length.hex").c_str()), 1);
    // The good load has just replaced eeprom.bin with its own five bytes, so the stale content is
    // planted again.
    write_file("eeprom.bin", stale);

    EXPECT_EQ(load_flash_image(path.c_str()), 0);
    EXPECT_EQ(image_state.flash_word_count, 0);
    EXPECT_TRUE(flash_erased());
    EXPECT_EQ(load_eeprom_image(path.c_str()), 0);
    EXPECT_EQ(image_state.eeprom_loaded, 0);
    EXPECT_EQ(image_state.eeprom_byte_count, 0);
    // A failed conversion leaves the older files byte for byte as they were, neither truncated nor
    // removed.
    EXPECT_EQ(read_file("flash.bin"), stale);
    EXPECT_EQ(read_file("eeprom.bin"), stale);
}

INSTANTIATE_TEST_SUITE_P(Files, FailedConversion,
                         ::testing::Values("bad_checksum.hex", "no_eof.hex", "missing.hex"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return test_name(info.param);
                         });

// The current directory cannot take the temporary file (an entry of that name
// that is a directory fails even for root): the run stops at the write error.
TEST_F(LoadImages, ATemporaryFileThatCannotBeWrittenStopsTheRun) {
    std::filesystem::create_directory("flash.bin");
    std::filesystem::create_directory("eeprom.bin");
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        fresh(flavour);
        EXPECT_EQ(load_flash_image(fixture("data16_crlf.hex").c_str()), 0);
        EXPECT_EQ(image_state.flash_word_count, 0);
        EXPECT_EQ(load_eeprom_image(fixture("data16_crlf.hex").c_str()), 0);
        EXPECT_EQ(image_state.eeprom_loaded, 0);
        // Flash and EEPROM messages stand in one string because both loads run on the same
        // platform.
        EXPECT_EQ(output(ConsolePath::standard),
                  "\nHEX to BIN ...\nERROR writting to flash.bin file"
                  "\nflash.bin: Is a directory"
                  "\nHEX to BIN ...\nERROR writting to eeprom.bin file"
                  "\neeprom.bin: Is a directory");
    }
}

// The message names the file and the system's reason, for both images.
TEST_F(LoadImages, AHexFileThatCannotBeOpenedIsNamedWithTheReason) {
    std::filesystem::create_directory("folder.hex");
    write_file("locked.hex", {});
    // Mode 0200 lets the owner write but not read. Root would still open the file, hence
    // run_unprivileged below.
    ASSERT_EQ(chmod("locked.hex", 0200), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    // Static, as are the two result arrays: run_unprivileged takes a plain function pointer, so
    // the lambda cannot capture, and static locals can be used without capturing.
    static const Case cases[] = {
        {"missing.hex", "No such file or directory"},
        {"folder.hex", "Is a directory"},
        {"locked.hex", "Permission denied"},
    };
    static std::string flash_output[3];
    static std::string eeprom_output[3];
    bool ran = run_unprivileged(directory_, [] {
        for (int i = 0; i < 3; ++i) {
            // A new platform before each load keeps one file's message out of the next one's
            // output.
            test_platform::install(Flavour::dos);
            (void)load_flash_image(cases[i].name);
            flash_output[i] = output(ConsolePath::standard);
            test_platform::install(Flavour::console);
            (void)load_eeprom_image(cases[i].name);
            eeprom_output[i] = output(ConsolePath::standard);
        }
    });
    if (!ran) {
        GTEST_SKIP() << "cannot give up root to make a file unreadable";
    }
    // Compared after the body has returned, when the test has its own user back.
    for (int i = 0; i < 3; ++i) {
        std::string expected =
            std::string("\nFile openning error !!!\n") + cases[i].name + ": " + cases[i].reason;
        EXPECT_EQ(flash_output[i], expected);
        EXPECT_EQ(eeprom_output[i], expected);
    }
    EXPECT_FALSE(exists("flash.bin"));
    EXPECT_FALSE(exists("eeprom.bin"));
}

// Whatever stands under the temporary file's name is replaced by this run's
// own file: a link is not followed, a second name of another file (a hard
// link) does not make the run write into that file, and a write-only file is
// no obstacle. Only the two images and the planted targets remain.
TEST_F(LoadImages, WhatStandsUnderTheNameIsReplacedNeverWrittenInto) {
    const Bytes kept = {0x4B, 0x45, 0x50, 0x54};
    struct Case {
        const char* name;
        // Puts one kind of obstacle at the path `at`; the links expect that path to be free.
        void (*plant)(const char* at);
    };
    const Case cases[] = {
        {"link to a file",
         [](const char* at) { std::filesystem::create_symlink("target.dat", at); }},
        {"dangling link",
         [](const char* at) { std::filesystem::create_symlink("never-made.dat", at); }},
        {"hard link", [](const char* at) { std::filesystem::create_hard_link("target.dat", at); }},
        {"write-only file",
         [](const char* at) {
             write_file(at, {1, 2, 3});
             ASSERT_EQ(chmod(at, 0222), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(Flavour::console);
        // Clears the previous case's results, since creating a link fails where a name is already
        // taken. Removing a link leaves its target alone.
        std::filesystem::remove("flash.bin");
        std::filesystem::remove("eeprom.bin");
        // Written before planting because a hard link needs an existing target, and written anew
        // for each case so that damage done in one cannot show up in the next.
        write_file("target.dat", kept);
        c.plant("flash.bin");
        c.plant("eeprom.bin");

        ASSERT_EQ(load_flash_image(fixture("data16_crlf.hex").c_str()), 1);
        ASSERT_EQ(load_eeprom_image(fixture("odd_length.hex").c_str()), 1);

        EXPECT_EQ(read_file("target.dat"), kept);
        EXPECT_FALSE(exists("never-made.dat"));
        EXPECT_EQ(read_file("flash.bin"),
                  erased_with(16, {{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}}));
        EXPECT_EQ(read_file("eeprom.bin"), (Bytes{1, 2, 3, 4, 5}));
        EXPECT_EQ(image_state.flash_word_count, 8);
        EXPECT_EQ(image_state.eeprom_byte_count, 5);
        for (const char* name : {"flash.bin", "eeprom.bin"}) {
            // symlink_status does not follow links, so a link still in place would fail here even
            // if it led to a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)));
            // A count of 1 shows that the name no longer shares its file with target.dat.
            EXPECT_EQ(std::filesystem::hard_link_count(name), 1u) << name;
        }
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) {
            ++entries;
        }
        // The three are target.dat, flash.bin and eeprom.bin.
        EXPECT_EQ(entries, 3) << "a temporary file was left behind";
    }
}

// The file read back is the run's own; if what it holds is not all that was
// converted, the run stops and nothing half-read is programmed.
TEST_F(LoadImages, AReadBackShorterThanTheConversionStopsTheRun) {
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        fresh(flavour);
        // Set in each pass after fresh, which installs a new platform.
        test_platform::private_files(test_platform::PrivateFiles::reads_short);
        EXPECT_EQ(load_flash_image(fixture("data16_crlf.hex").c_str()), 0);
        EXPECT_EQ(image_state.flash_word_count, 0);
        EXPECT_TRUE(flash_erased());
        EXPECT_EQ(load_eeprom_image(fixture("odd_length.hex").c_str()), 0);
        EXPECT_EQ(image_state.eeprom_loaded, 0);
        EXPECT_EQ(image_state.eeprom_byte_count, 0);
        // The conversion reports its full size before the read-back fails, so both figures appear:
        // 16 bytes converted, 0 read.
        EXPECT_EQ(output(ConsolePath::standard),
                  "\nHEX to BIN ... (flash.bin 16B)\nERROR reading back flash.bin file (0 of 16B)"
                  "\nHEX to BIN ... (eeprom.bin 5B)\nERROR reading back eeprom.bin file (0 of 5B)");
    }
}

// The files left behind are as readable as a plain create makes them: the
// mode the umask allows, not the private file's 0600.
TEST_F(LoadImages, TheFilesLeftBehindHaveTheModeTheUmaskGives) {
    // Expected modes are 0644, 0640 and 0664. The files stay between passes, so the later passes
    // also show that a replaced file takes the current umask and not its predecessor's mode.
    for (mode_t mask : {022, 027, 002}) {
        fresh(Flavour::console);
        // The umask belongs to the whole process, so it is put back before the first ASSERT, which
        // could leave the test early.
        mode_t previous = ::umask(mask);
        uint8_t flash = load_flash_image(fixture("data16_crlf.hex").c_str());
        uint8_t eeprom = load_eeprom_image(fixture("odd_length.hex").c_str());
        ::umask(previous);
        ASSERT_EQ(flash, 1);
        ASSERT_EQ(eeprom, 1);
        for (const char* name : {"flash.bin", "eeprom.bin"}) {
            struct stat status;
            ASSERT_EQ(::stat(name, &status), 0) << name;
            // The mask 07777 drops the file type bits from st_mode and keeps the permission bits.
            EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask)
                << name << " under umask 0" << std::oct << mask;
        }
    }
}

}  // namespace
}  // namespace image_test

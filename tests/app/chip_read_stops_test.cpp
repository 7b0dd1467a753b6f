// READ and VERIFY where they must not read or must stop: locked chips, erased
// chips, refusals that say what a programming run says, missing or clashing
// file names, files that cannot be written, and the keywords and ports as a
// programming run takes them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/chip_read_fixture.h"
#include "tests/support/bench_device.h"
#include "tests/support/case_name.h"

namespace {

// Both modes print this same text, so it speaks of comparing and of writing a file at once. It is
// searched for as one piece: the two lines must follow each other directly.
const char* const locked_text =
    "\nAVR memory locked (lock bits LB1 and LB2 programmed): it cannot be read !!!"
    "\nNothing compared, no file written; only a chip erase unlocks it.";

// Flash is read by 0x20 for the low byte of a word and 0x28 for the high byte, EEPROM by 0xA0.
// Reads of the signature, fuses and lock byte have other codes and stay uncounted, so a run may
// identify the chip and still give 0 here.
int memory_reads() {
    return frames_with(0x20) + frames_with(0x28) + frames_with(0xA0);
}

struct LockCase {
    const char* name;
    // The chip description for attach: a device name, then settings after commas.
    const char* bench;
    Flavour flavour;
    const char* speed;
};

// A lock bit is programmed when it is 0, and LB1 and LB2 are bits 0 and 1. Every value here has
// both clear: 0xFC is 1111 1100 and 0xEC is 1110 1100. In 0xC0, bits 2 to 5 are clear as well,
// which must not change the outcome.
const LockCase lock_cases[] = {
    {"ATmega32 both lock bits", "ATmega32,lock=0xFC", Flavour::console, "standard"},
    {"ATmega16 boot locks too", "ATmega16,lock=0xC0", Flavour::dos, "fast"},
    {"ATmega161", "ATmega161,lock=0xFC", Flavour::dos, "standard"},
    {"ATmega162", "ATmega162,lock=0xEC", Flavour::console, "fast"},
    {"ATmega163", "ATmega163,lock=0xFC", Flavour::console, "standard"},
    {"ATmega323", "ATmega323,lock=0xFC", Flavour::dos, "fast"},
};

class Locked : public ChipReadTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(Locked, NeitherModeReadsTheMemoriesNorWritesAFile) {
    const LockCase& c = GetParam();
    start(c.flavour);
    attach(c.bench);
    write_hex("flash.hex", {{0, pattern_bytes(300, 1)}});
    for (const char* mode : {"READ", "VERIFY"}) {
        // The chip is attached once, before the loop; again() keeps its lock byte and clears the
        // frames, so memory_reads() below counts this mode's run alone.
        again(c.flavour, c.speed);
        const bool read = std::string(mode) == "READ";
        std::vector<std::string> arguments = {"LPT1", mode, "flash.hex"};
        if (read) {
            arguments = {"LPT1", mode, "read.hex", "read.eep.hex"};
        }
        EXPECT_EQ(run_unchanging(arguments), 1);
        std::string text = test_platform::output();
        EXPECT_NE(text.find(locked_text), std::string::npos) << text;
        // The lock byte itself is still read and shown; only the memories are left alone.
        EXPECT_NE(text.find("\nLOCK = 0x"), std::string::npos) << text;
        EXPECT_EQ(memory_reads(), 0) << mode;
        // A failed comparison prints "AVR FLASH Error !!!". Without that text, status 1 comes from
        // the lock and not from a difference found.
        EXPECT_EQ(text.find("AVR FLASH"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists("read.hex"));
        EXPECT_FALSE(std::filesystem::exists("read.eep.hex"));
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, Locked, ::testing::ValuesIn(lock_cases), CaseName{});

TEST_F(ChipReadTest, LockBit1AloneForbidsWritingOnlySoTheChipIsRead) {
    start(Flavour::console);
    // 0xFE is 1111 1110: LB1 is programmed and LB2 is not, so the run must go through with status
    // 0, unlike the 0xFC cases above.
    attach("ATmega32,lock=0xFE");
    std::vector<uint8_t> flash = pattern_bytes(100, 3);
    bench_preload_flash(0, flash.data(), 100);
    again(Flavour::console, "standard");
    ASSERT_EQ(run_unchanging({"LPT1", "READ", "read.hex"}), 0) << test_platform::output();
    std::vector<uint8_t> read;
    ASSERT_TRUE(parse_hex(read_text("read.hex"), read));
    // The file ends at the last byte that is not 0xFF, so the pattern is cut the same way before
    // comparing.
    EXPECT_TRUE(read == trimmed(flash));
    EXPECT_NE(test_platform::output().find("\nLOCK = 0xFE"), std::string::npos);
}

TEST_F(ChipReadTest, AnErasedChipGivesFilesWithTheEndRecordAlone) {
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        start(flavour);
        attach("ATmega32");
        again(flavour, "standard");
        ASSERT_EQ(run_unchanging({"LPT1", "READ", "read.hex", "read.eep.hex"}), 0);
        // No data record at all: count 00, address 0000, type 01, and checksum FF, since 01 + FF =
        // 0x100. The "0B" in the output below is the matching byte count for each file.
        EXPECT_EQ(read_text("read.hex"), ":00000001FF\r\n");
        EXPECT_EQ(read_text("read.eep.hex"), ":00000001FF\r\n");
        std::string text = test_platform::output();
        EXPECT_NE(text.find("\nBIN to HEX ... (read.hex 0B)\nBIN to HEX ... (read.eep.hex 0B)"),
                  std::string::npos)
            << text;
    }
}

// A run refused before the memories are read says, from "AVR ISP Init ..."
// on, what a programming run says, and ends with the same status.
struct RefusalCase {
    const char* name;
    const char* bench;
    const char* port;
    // The flash file, then the EEPROM file if there is one.
    std::vector<std::string> files;
    bool read_refused;  // the chip refused too: READ, which takes no image, stops as well
};

// The first four are refused for the chip, the last four for a file. With sig=3B9403 only the
// first byte differs from an ATmega16's 1E9403, so the maker is what gets refused. The 2000 bytes
// of big.hex exceed the AT90S1200's 1024 bytes of flash and the AT90S2313's 128 bytes of EEPROM.
// No run_mode call writes none.hex.
const RefusalCase refusal_cases[] = {
    {"no chip", "open", "LPT1", {"flash.hex"}, true},
    {"no chip on LPT2", "open", "LPT2", {"flash.hex", "eeprom.hex"}, true},
    {"unknown device", "ATmega32,sig=1E9503", "LPT1", {"flash.hex"}, true},
    {"non Atmel device", "ATmega16,sig=3B9403", "LPT1", {"flash.hex"}, true},
    {"program too big", "AT90S1200", "LPT1", {"big.hex"}, false},
    {"EEPROM image too big", "AT90S2313", "LPT1", {"flash.hex", "big.hex"}, false},
    {"missing file", "ATmega32", "LPT1", {"none.hex"}, false},
    {"bad checksum", "ATmega32", "LPT1", {"flash.hex", "bad.hex"}, false},
};

class Refusal : public ChipReadTest, public ::testing::WithParamInterface<RefusalCase> {
   protected:
    // A null mode makes a programming run. That one goes through run_unchanging too, because each
    // refusal must come before the first write instruction. The output is returned, so the exit
    // status comes back through the reference.
    std::string run_mode(Flavour flavour, const char* mode, int& status) {
        const RefusalCase& c = GetParam();
        start(flavour);
        attach(c.bench);
        write_hex("flash.hex", {{0, pattern_bytes(500, 1)}});
        write_hex("eeprom.hex", {{0, pattern_bytes(50, 2)}});
        write_hex("big.hex", {{0, pattern_bytes(2000, 3)}});
        std::FILE* bad = std::fopen("bad.hex", "wb");
        // The bytes 01 00 00 00 00 FE add up to 0xFF; a checksum of FF would bring them to 0x100.
        // The line is otherwise well formed, so the sum is the only reason to refuse it.
        std::fputs(":0100000000FE\r\n:00000001FF\r\n", bad);
        std::fclose(bad);
        again(flavour, "standard");
        std::vector<std::string> arguments = {c.port};
        if (mode != nullptr) {
            arguments.push_back(mode);
        }
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        status = run_unchanging(arguments);
        if (mode != nullptr) {
            EXPECT_EQ(memory_reads(), 0) << mode;
        }
        return test_platform::output();
    }
};

// What comes before this line depends on the mode, such as its "Reading ..." or "Programming ..."
// heading, so READ is compared from here on. A text that never gets this far gives an empty
// string.
std::string from_init(const std::string& text) {
    size_t at = text.find("\nAVR ISP Init ...");
    return at == std::string::npos ? "" : text.substr(at);
}

TEST_P(Refusal, SaysWhatTheProgrammingRunSays) {
    const RefusalCase& c = GetParam();
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        int programming_status = 0, verify_status = 0;
        std::string programming = run_mode(flavour, nullptr, programming_status);
        std::string verify = run_mode(flavour, "VERIFY", verify_status);
        EXPECT_EQ(verify_status, 1);
        EXPECT_EQ(programming_status, 1);
        std::string expected = programming;
        // 16 is the length of "\nProgramming ..." with its line feed; change both together. The
        // heading must be in the programming run's output, as replace throws when find gives npos.
        // Apart from this heading, VERIFY has to match the whole output.
        expected.replace(expected.find("\nProgramming ..."), 16, "\nVerifying ...");
        EXPECT_EQ(verify, expected);
        if (!c.read_refused) {
            continue;
        }
        int read_status = 0;
        std::string read = run_mode(flavour, "READ", read_status);
        EXPECT_EQ(read_status, 1);
        EXPECT_EQ(from_init(read), from_init(programming));
        EXPECT_FALSE(std::filesystem::exists("read.hex"));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Refusal, ::testing::ValuesIn(refusal_cases), CaseName{});

TEST_F(ChipReadTest, WithoutAFileNameEitherModeShowsItsUsageAndTouchesNoChip) {
    // One keyword is in lower case: it must be taken as a mode even here, and not as the name of a
    // flash file.
    for (const char* mode : {"READ", "verify"}) {
        start(Flavour::console);
        attach("ATmega32");
        // Status 2 marks wrong usage; the refusals of a chip or file in this file end with 1.
        EXPECT_EQ(run({"LPT1", mode}), 2);
        std::string text = test_platform::output();
        EXPECT_NE(text.find("\n\nInput parameters missing !!!\n\nusage   : PINSMITH [LPT1 | LPT2] "
                            "[READ | VERIFY] flash <eeprom>"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Switch OFF"), std::string::npos);
        // This test does not call again(), where frame recording is switched on, so it asks the
        // bench's own counter.
        EXPECT_EQ(bench_counts().frames, 0u);
    }
}

TEST_F(ChipReadTest, ReadRefusesOneNameForBothFilesBeforeTheChipIsTouched) {
    start(Flavour::console);
    attach("ATmega32");
    EXPECT_EQ(run_unchanging({"LPT1", "READ", "same.hex", "same.hex"}), 1);
    EXPECT_NE(test_platform::output().find("\nERROR FLASH and EEPROM files are both same.hex"),
              std::string::npos);
    EXPECT_EQ(bench_counts().frames, 0u);
    EXPECT_FALSE(std::filesystem::exists("same.hex"));
}

TEST_F(ChipReadTest, AFileThatCannotBeWrittenNamesItsReasonAndLeavesNothingHalfWritten) {
    start(Flavour::console);
    attach("ATmega32");
    again(Flavour::console, "standard");
    // The directory "missing" is never created, so opening a file in it fails with the system's
    // reason expected below.
    EXPECT_EQ(run_unchanging({"LPT1", "READ", "missing/read.hex"}), 1);
    std::string text = test_platform::output();
    EXPECT_NE(text.find("\nERROR writting to missing/read.hex file\n"
                        "missing/read.hex: No such file or directory"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("AVR ISP done."), std::string::npos);
    // Told before the chip is touched, not after a whole chip has been read.
    EXPECT_EQ(text.find("AVR ISP Init"), std::string::npos) << text;
    EXPECT_EQ(bench_counts().frames, 0u);

    // A disk that fills: the file that stood under the name stays as it was.
    again(Flavour::dos, "standard");
    // The chip is erased, so a READ that got through would leave the end record alone. One data
    // byte, 0x42, makes the old file differ from that, and an overwrite would show in the
    // comparison with `before`.
    write_hex("read.hex", {{0, {0x42}}});
    const std::string before = read_text("read.hex");
    test_platform::private_files(test_platform::PrivateFiles::writes_fail);
    EXPECT_EQ(run_unchanging({"LPT1", "READ", "read.hex"}), 1);
    EXPECT_NE(test_platform::output().find("read.hex: No space left on device"), std::string::npos);
    EXPECT_EQ(read_text("read.hex"), before);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        // Every entry except read.hex counts, whatever its name, so this test must put no other
        // file into the scratch directory.
        entries += entry.path().filename() == "read.hex" ? 0 : 1;
    }
    EXPECT_EQ(entries, 0) << "a private file was left behind";
}

// The keywords in any case, and the ports as a programming run finds them.
struct PortCase {
    const char* name;
    const char* bench;
    const char* port;
    const char* mode;
};

// The port= settings move the chip to another address: at 0x3BC it must still be found under LPT1,
// and at 0x278 under LPT2.
const PortCase port_cases[] = {
    {"read lower case", "ATmega16", "lpt1", "read"},
    {"verify mixed case", "AT90S2313", "LPT1", "Verify"},
    {"second LPT1 address", "ATmega32,port=0x3BC", "LPT1", "READ"},
    {"LPT2", "ATmega162,port=0x278", "LPT2", "VERIFY"},
};

class Ports : public ChipReadTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(Ports, TheModeRunsOnTheChipThere) {
    const PortCase& c = GetParam();
    start(Flavour::dos);
    attach(c.bench);
    std::vector<uint8_t> flash = pattern_bytes(200, 5);
    bench_preload_flash(0, flash.data(), 200);
    // The same pattern goes into the chip and the file, so VERIFY finds them equal and ends with
    // 0.
    write_hex("flash.hex", {{0, flash}});
    again(Flavour::dos, "fast");
    // Lists the spellings of READ used in port_cases. A row with another one, such as "Read", has
    // to be added here, or its run would get flash.hex as its output file and skip the check
    // below.
    const bool read = std::string(c.mode) == "READ" || std::string(c.mode) == "read";
    EXPECT_EQ(run_unchanging({c.port, c.mode, read ? "read.hex" : "flash.hex"}), 0)
        << test_platform::output();
    if (read) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(parse_hex(read_text("read.hex"), bytes));
        // Compared without trimmed(), so the pattern's last byte must not be 0xFF: the file would
        // then end earlier and the sizes would differ.
        EXPECT_TRUE(bytes == flash);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Ports, ::testing::ValuesIn(port_cases), CaseName{});

}  // namespace

// pinsmith-win32.exe under wine as a live process: keys from a pipe that stays
// open and from a console, and the ways out that skip the end sequence (the
// data-polling time-out, Ctrl-C), after which the bench must still have saved
// the chip.
#include "tests/win32/wine_run.h"

namespace win32_test {
namespace {

// A flash byte that never reads back ends the program at once, without the
// end sequence; the bench still saves the chip as the process ends.
TEST_F(WineTest, DataPollingTimeOutEndsAtOnceAndTheChipIsSaved) {
    copy_examples();
    const size_t flash_size = 2048;
    const size_t eeprom_size = 128;
    // A chip full of zeros: its flash is stuck, but the chip erase clears
    // the EEPROM, and that must show in the saved state.
    write_file(directory / "chip.bin",
               std::string(flash_size + eeprom_size, '\0') + std::string(3, '\xFF'));
    WineResult result =
        run_under_wine(directory, program, "AT90S2313,fault=flash-stuck,state=chip.bin,wait=none",
                       {"LPT1", "blink2313.hex"});
    EXPECT_EQ(result.status, 1) << result.errors;
    std::string text = from_crlf(result.output);
    const std::string timeout = " ERROR (ISP communication Time Out)\n";
    ASSERT_GE(text.size(), timeout.size());
    EXPECT_EQ(text.substr(text.size() - timeout.size()), timeout) << "nothing may follow it";
    std::string chip = read_file(directory / "chip.bin");
    ASSERT_EQ(chip.size(), flash_size + eeprom_size + 3);
    EXPECT_TRUE(chip.substr(flash_size, eeprom_size) == std::string(eeprom_size, '\xFF'))
        << "the erased chip was not saved";
}

// Keys from a pipe: one byte is one key. Two bytes sent together answer the
// cable-test prompt and the final one, and the program ends by itself while
// the pipe is still open.
TEST_F(WineTest, EachByteFromAPipeAnswersOneWait) {
    LiveRun run(directory, "loopback", {"LPT1", "TST"}, LiveRun::Keyboard::pipe);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until("2 Press any Key.")) << run.seen;
    ASSERT_TRUE(run.read_until("\r\n...", run.seen.find("2 Press any Key."))) << run.seen;
    run.send("ab");
    EXPECT_EQ(run.wait_for_end(), 0) << run.seen;
    std::string text = from_crlf(run.seen);
    EXPECT_NE(text.find("\nTesting LPT port at (0x0378) ...  OK"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 17), "\n\nPress any Key.\n");
}

// Ctrl-C at a prompt ends the run at once with a failure status, the chip
// saved, as a signal ends the Linux builds.
TEST_F(WineTest, CtrlCAtAPromptEndsTheRunAndSavesTheChip) {
    copy_examples();
    LiveRun run(directory, "ATmega32,state=chip.bin,wait=none", {"LPT1", "blink.hex"},
                LiveRun::Keyboard::pipe);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until("3 Press any Key.")) << run.seen;
    ASSERT_TRUE(run.read_until("\r\n...", run.seen.find("3 Press any Key."))) << run.seen;
    run.interrupt();
    int status = run.wait_for_end();
    EXPECT_NE(status, 0) << "a stopped run must not look like a success";
    EXPECT_NE(status, -1) << "the run did not end";
    EXPECT_EQ(run.seen.substr(run.seen.size() - 5), "\r\n...") << "the run went on after Ctrl-C";
    ASSERT_TRUE(fs::exists(directory / "chip.bin")) << "the chip was not saved";
    EXPECT_EQ(fs::file_size(directory / "chip.bin"), 32768u + 1024u + 3u);
}

// The save at Ctrl-C makes its temporary file anew: a file planted under the
// temporary name (here a hard link to another file) is removed, never written
// through.
TEST_F(WineTest, CtrlCSaveNeverWritesThroughAPlantedTemporaryFile) {
    copy_examples();
    const std::string victim_text = "not the chip's to overwrite";
    write_file(directory / "victim.txt", victim_text);
    fs::create_hard_link(directory / "victim.txt", directory / "chip.bin.tmp");
    LiveRun run(directory, "ATmega32,state=chip.bin,wait=none", {"LPT1", "blink.hex"},
                LiveRun::Keyboard::pipe);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until("3 Press any Key.")) << run.seen;
    ASSERT_TRUE(run.read_until("\r\n...", run.seen.find("3 Press any Key."))) << run.seen;
    run.interrupt();
    EXPECT_NE(run.wait_for_end(), -1) << "the run did not end";
    EXPECT_TRUE(read_file(directory / "victim.txt") == victim_text)
        << "the save wrote through the planted file";
    ASSERT_TRUE(fs::exists(directory / "chip.bin")) << "the chip was not saved";
    EXPECT_EQ(fs::file_size(directory / "chip.bin"), 32768u + 1024u + 3u);
}

// The text of what a terminal was sent: escape sequences (cursor, title)
// and carriage returns dropped.
std::string terminal_text(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) {
                ++i;
            }
        } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') {
            while (i < bytes.size() && bytes[i] != '\a') {
                ++i;
            }
        } else if (bytes[i] != '\r') {
            text += bytes[i];
        }
    }
    return text;
}

// On a console (wine gives a terminal one) keys are read without echo, and a
// cursor key is one key press: it answers the first prompt of a programming
// run and leaves the next one waiting. Had its second code answered that as
// well, the run would be programming the chip microseconds later, long before
// the Ctrl-C that stops it here.
TEST_F(WineTest, CursorKeyOnTheConsoleAnswersOneWait) {
    copy_examples();
    LiveRun run(directory, "ATmega32,wait=none", {"LPT1", "blink.hex"},
                LiveRun::Keyboard::terminal);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until("3 Press any Key.")) << run.seen;
    size_t first_prompt = run.seen.find("3 Press any Key.");
    ASSERT_TRUE(run.read_until("...", first_prompt)) << run.seen;
    ASSERT_TRUE(run.read_until_keys_are_read());
    first_prompt = run.seen.size();
    run.send("\x1b[A");
    ASSERT_TRUE(run.read_until("...", first_prompt)) << run.seen;
    run.interrupt();
    EXPECT_NE(run.wait_for_end(), -1) << "the run did not end";
    std::string after_key = terminal_text(run.seen.substr(first_prompt));
    EXPECT_NE(after_key.find("Switch ON the Power Supply."), std::string::npos) << after_key;
    EXPECT_EQ(after_key.find("Programming"), std::string::npos)
        << "one cursor key answered two prompts:\n"
        << after_key;
    EXPECT_EQ(after_key.find("[A"), std::string::npos) << "the key was echoed:\n" << after_key;
}

// Ctrl-C while the flash is written (the bench's real waits, about 100 ms a
// page, make that last seconds): the supply group goes off and RESET low
// before the process ends, as the bench log shows.
TEST_F(WineTest, CtrlCWhileWritingPutsTheLinesAtRest) {
    std::string hex;
    for (unsigned address = 0; address < 24576; address += 16) {
        char line[64];
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        std::snprintf(line, sizeof line, ":10%04X00", address);
        hex += line;
        for (unsigned i = 0; i < 16; ++i) {
            unsigned byte = (address + i) * 7 % 251;
            std::snprintf(line, sizeof line, "%02X", byte);
            hex += line;
            sum += byte;
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        hex += line;
    }
    write_file(directory / "big.hex", hex + ":00000001FF\r\n");
    LiveRun run(directory, "ATmega32,state=chip.bin,log=bench.log", {"LPT1", "big.hex"},
                LiveRun::Keyboard::pipe);
    ASSERT_TRUE(run.started());
    run.send("  ");
    ASSERT_TRUE(run.read_until("AVR FLASH write ...")) << run.seen;
    run.interrupt();
    EXPECT_NE(run.wait_for_end(), 0) << run.seen;
    EXPECT_EQ(run.seen.find("AVR FLASH verify"), std::string::npos) << "Ctrl-C came too late";
    std::string log = read_file(directory / "bench.log");
    size_t last_enable = log.rfind(" # enable ");
    ASSERT_NE(last_enable, std::string::npos) << log;
    EXPECT_EQ(log.substr(last_enable, 11), " # enable 0") << "the target stayed powered";
    size_t last_reset = log.rfind(" # reset ");
    ASSERT_NE(last_reset, std::string::npos);
    EXPECT_EQ(log.substr(last_reset, 10), " # reset 0");
}

}  // namespace
}  // namespace win32_test

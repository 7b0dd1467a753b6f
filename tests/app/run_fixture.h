// Whole programming runs: every test runs in its own scratch directory (the
// program leaves flash.bin and eeprom.bin in the current directory), on a
// fresh test platform with all layers reset, and writes its HEX files there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// A run of bytes at an address, as one or more HEX data records.
struct HexBlock {
    uint16_t address;
    std::vector<uint8_t> bytes;
};

// Intel HEX with CRLF line ends, 16 bytes per record, then the end record.
void write_hex(const std::string& path, const std::vector<HexBlock>& blocks);

// size bytes of a pattern that differs from erased flash almost everywhere.
std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed);

// The flat image the blocks give: from address 0 to the highest byte, 0xFF in
// the gaps (what the chip must hold after programming).
std::vector<uint8_t> flat_image(const std::vector<HexBlock>& blocks);

// The bench chip's memories as they stand.
std::vector<uint8_t> chip_flash();
std::vector<uint8_t> chip_eeprom();

// The separator line, "\n\nPress any Key.": how every run that returns ends.
extern const std::string end_text;

class RunTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the platform for the flavour, resets the layers and queues the
    // three keys a programming run asks for (two prompts and the last one).
    void start(Flavour flavour);
    void start(const BuildProfile& profile);
    // Puts the bench chip or plug that a PINSMITH_BENCH value names behind the port (frames not
    // kept).
    void attach(const std::string& bench_value);
    int run(const std::vector<std::string>& arguments);
    // Fills the attached chip's flash and EEPROM with 0x00, so that what a run
    // fails to erase shows, and writes flash.hex (and eeprom.hex when
    // with_eeprom): the arguments of a programming run on LPT1.
    std::vector<std::string> prepare_programming(const std::vector<HexBlock>& flash,
                                                 bool with_eeprom,
                                                 const std::vector<HexBlock>& eeprom);

    std::string scratch;

   private:
    std::string previous_directory;
};

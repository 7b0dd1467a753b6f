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

class RunTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the platform for the flavour, resets the layers and queues the
    // three keys a programming run asks for (two prompts and the last one).
    void start(Flavour flavour);
    int run(const std::vector<std::string>& arguments);

    std::string scratch;

   private:
    std::string previous_directory;
};

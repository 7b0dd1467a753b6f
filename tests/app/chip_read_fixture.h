// The READ and VERIFY runs' tests: a strict reader of the HEX files the
// program writes, the chip's whole state, the bench's frames, and further runs
// on the chip already attached.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/run_fixture.h"

std::string read_text(const std::string& path);

// What the program must write: upper-case records, each ending in CR LF, sums
// right, data records of 1 to 16 bytes and the end-of-file record only, the
// end record last. Gives the bytes from address 0, 0xFF in gaps.
::testing::AssertionResult parse_hex(const std::string& text, std::vector<uint8_t>& bytes);

// A memory as a file holds it: up to its last byte that is not 0xFF.
std::vector<uint8_t> trimmed(std::vector<uint8_t> bytes);

// Frames the bench took in since they were last cleared: those that write
// (load, program, erase, fuse or lock), and those with a first byte.
int write_frames();
int frames_with(uint8_t code);

struct ChipState {
    std::vector<uint8_t> flash, eeprom;
    uint8_t low, high, lock;
    bool operator==(const ChipState&) const = default;
};

ChipState chip_state();

class ChipReadTest : public RunTest {
   protected:
    // A further run on the chip already attached, as it stands, its frames kept.
    void again(Flavour flavour, const char* speed);
    // A run that must change nothing on the chip and send no write.
    int run_unchanging(const std::vector<std::string>& arguments);
};

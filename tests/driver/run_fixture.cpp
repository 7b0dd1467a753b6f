// Scratch directories, HEX files and the platform set-up of the whole runs.
#include "tests/driver/run_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "avr/avr.h"
#include "driver/driver.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"

void write_hex(const std::string& path, const std::vector<HexBlock>& blocks) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    for (const HexBlock& block : blocks) {
        for (size_t at = 0; at < block.bytes.size(); at += 16) {
            size_t count = std::min<size_t>(16, block.bytes.size() - at);
            // Addresses wrap at 64 KiB and no extended address record is written: the second
            // record of a block at 0xFFF8 gets address 0x0008.
            unsigned address = (block.address + at) & 0xFFFF;
            unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF);
            std::fprintf(out, ":%02X%04X00", static_cast<unsigned>(count), address);
            for (size_t i = 0; i < count; ++i) {
                std::fprintf(out, "%02X", block.bytes[at + i]);
                sum += block.bytes[at + i];
            }
            // The checksum makes all bytes of the record add up to 0 modulo 256: a sum of 0x02
            // gives FE. The outer mask turns 0x100, from a sum of 0, into 00.
            std::fprintf(out, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        }
    }
    std::fputs(":00000001FF\r\n", out);
    std::fclose(out);
}

// The same size and seed give the same bytes on each call. They come from bits 16 to 23 of a
// linear congruential generator, whose lowest bits repeat after short periods.
std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// The current directory belongs to the whole process, so the old one is noted first and TearDown
// goes back to it before deleting the scratch directory.
void RunTest::SetUp() {
    previous_directory = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "pinsmith-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    std::filesystem::current_path(scratch);
}

void RunTest::TearDown() {
    std::filesystem::current_path(previous_directory);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void RunTest::start(Flavour flavour) {
    test_platform::install(flavour);
    test_platform::record_accesses(false);
    test_platform::keys({' ', ' ', ' '});
    link_reset();
    image_reset();
    avr_reset();
    memory_reset();
}

int RunTest::run(const std::vector<std::string>& arguments) {
    return test_platform::run_program(arguments);
}

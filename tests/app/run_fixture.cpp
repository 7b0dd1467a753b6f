// Scratch directories, HEX files and the platform set-up of the whole runs.
#include "tests/app/run_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "tests/support/bench_device.h"

// Gives a whole programming run its surroundings: a temporary working directory, HEX files in it,
// a reset platform and a bench chip. The tests call start, attach, prepare_programming and run in
// that order; prepare_programming takes its sizes from the attached chip, and run gets the file
// names it returns. Those names are relative, so they resolve only while SetUp's change of
// directory holds.
void write_hex(const std::string& path, const std::vector<HexBlock>& blocks) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    for (const HexBlock& block : blocks) {
        for (size_t at = 0; at < block.bytes.size(); at += 16) {
            size_t count = std::min<size_t>(16, block.bytes.size() - at);
            // Wraps at 64 KB, since a record has room for four address digits.
            unsigned address = (block.address + at) & 0xFFFF;
            unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF);
            std::fprintf(out, ":%02X%04X00", static_cast<unsigned>(count), address);
            for (size_t i = 0; i < count; ++i) {
                std::fprintf(out, "%02X", block.bytes[at + i]);
                sum += block.bytes[at + i];
            }
            // Two's complement of the sum's low byte: 0C 94 7F 00 FF 12 at address 0 sums with the
            // count 6 to 0x236, giving CA. The outer mask turns 0x100 into 00.
            std::fprintf(out, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        }
    }
    std::fputs(":00000001FF\r\n", out);
    std::fclose(out);
}

std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The generator's low bits repeat after short periods, so the byte comes from bits 16 to
        // 23.
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::vector<uint8_t> flat_image(const std::vector<HexBlock>& blocks) {
    std::vector<uint8_t> image;
    for (const HexBlock& block : blocks) {
        size_t end = block.address + block.bytes.size();
        // Grows only, so blocks may come in any order; where they overlap, the later one wins.
        if (image.size() < end) {
            image.resize(end, 0xFF);
        }
        std::copy(block.bytes.begin(), block.bytes.end(), image.begin() + block.address);
    }
    return image;
}

std::vector<uint8_t> chip_flash() {
    return {bench_flash(), bench_flash() + bench_flash_size()};
}

std::vector<uint8_t> chip_eeprom() {
    return {bench_eeprom(), bench_eeprom() + bench_eeprom_size()};
}

const std::string end_text =
    "\n-----------------------------------------------------------\n\nPress any Key.";

void RunTest::SetUp() {
    previous_directory = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "pinsmith-run-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    std::filesystem::current_path(scratch);
}

void RunTest::TearDown() {
    bench_reset();
    // Leaves scratch before it is deleted; the error_code overload keeps a failed removal from
    // throwing.
    std::filesystem::current_path(previous_directory);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void RunTest::start(Flavour flavour) {
    start(profile_of(flavour));
}

void RunTest::start(const BuildProfile& profile) {
    test_platform::install(profile);
    test_platform::record_accesses(false);
    test_platform::keys({' ', ' ', ' '});
    link_reset();
    image_reset();
    avr_reset();
    memory_reset();
}

void RunTest::attach(const std::string& bench_value) {
    ASSERT_EQ(test_platform::attach_bench(bench_value, false), "");
}

std::vector<std::string> RunTest::prepare_programming(const std::vector<HexBlock>& flash,
                                                      bool with_eeprom,
                                                      const std::vector<HexBlock>& eeprom) {
    // One buffer serves both memories, which relies on the EEPROM being no larger than the flash.
    std::vector<uint8_t> old(bench_flash_size(), 0x00);
    bench_preload_flash(0, old.data(), bench_flash_size());
    bench_preload_eeprom(0, old.data(), bench_eeprom_size());
    write_hex("flash.hex", flash);
    std::vector<std::string> arguments = {"LPT1", "flash.hex"};
    if (with_eeprom) {
        write_hex("eeprom.hex", eeprom);
        arguments.push_back("eeprom.hex");
    }
    return arguments;
}

int RunTest::run(const std::vector<std::string>& arguments) {
    return test_platform::run_program(arguments);
}

// The image tests' fixture: a fresh test platform and image layer, and a fresh
// temporary directory as the current directory, because the temporary files
// flash.bin and eeprom.bin are written there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "tests/support/test_platform.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

// An erased image of `length` bytes with runs of data written into it.
Bytes erased_with(size_t length, const std::vector<std::pair<uint32_t, Bytes>>& runs);

class ImageTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh platform of the given flavour and a reset image layer.
    static void fresh(Flavour flavour);

    static std::string fixture(const char* name);
    // Converts a fixture into output_name; the input name given is its path.
    static uint32_t convert(const char* fixture_name, const char* output_name);

    static bool exists(const char* name);
    static Bytes read_file(const char* name);
    static void write_file(const char* name, const Bytes& bytes);

    std::filesystem::path directory_;

   private:
    std::filesystem::path previous_;
};

// Runs `body` unable to read files that are not readable by their mode: as a
// plain user when the test runs as root. Returns false when that cannot be had.
bool run_unprivileged(const std::filesystem::path& directory, void (*body)());

}  // namespace image_test

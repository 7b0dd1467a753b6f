// The committed example HEX files are what the example sources build to: each
// converts to exactly the bytes avr-objcopy gives for a fresh build of the
// same program (built by CMake when the AVR toolchain is present).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/app/run_fixture.h"

namespace {

#ifdef PINSMITH_EXAMPLE_BUILD
std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
#endif

class ExampleTest : public RunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExampleTest, CommittedHexMatchesAFreshBuild) {
#ifndef PINSMITH_EXAMPLE_BUILD
    GTEST_SKIP() << "no AVR toolchain: the example was not rebuilt";
#else
    start(Flavour::console);
    const std::string name = GetParam();
    const std::string committed = std::string(PINSMITH_EXAMPLES) + "/blink/" + name + ".hex";
    const std::string built = std::string(PINSMITH_EXAMPLE_BUILD) + "/" + name + ".bin";
    std::FILE* input = std::fopen(committed.c_str(), "rb");
    ASSERT_NE(input, nullptr) << committed;
    uint32_t size = hex_to_bin(input, committed.c_str(), "converted.bin");
    std::vector<char> expected = file_bytes(built);
    ASSERT_FALSE(expected.empty()) << built;
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(file_bytes("converted.bin"), expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Programs, ExampleTest,
                         ::testing::Values("blink", "blink.eep", "blink2313", "blink2313.eep"));

}  // namespace

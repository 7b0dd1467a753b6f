// EEPROM writing with its skipped 0xFF bytes, and verification from the top
// down with one "=" per 32-byte block.
#include <algorithm>

#include "tests/memory/memory_fixture.h"

namespace {

// Runs eeprom_write and eeprom_verify against a simulated chip and checks its cells, the frames
// sent, the waits and the console text. Frames are picked out by their first byte, 0xC0 for writes
// and 0xA0 for reads. The usual image is a pattern masked to 0x7F, so it holds no 0xFF and bytes
// are skipped only where a test puts one in. Each test calls start() before it fills the image or
// the chip, and clears the output between writing and verifying when only the verify text matters.
void load_eeprom(uint16_t bytes) {
    for (uint16_t i = 0; i < bytes; ++i) {
        image_state.eeprom_image[i] = static_cast<uint8_t>((i * 5u + 1) & 0x7F);
    }
    image_state.eeprom_byte_count = bytes;
    image_state.eeprom_loaded = 1;
}

// Adds up the waits alone; frames in the same event list count as 0 ms.
uint32_t total_wait(const frame_chip::Chip& chip) {
    uint32_t ms = 0;
    for (const auto& event : chip.events) {
        ms += event.is_frame ? 0 : event.ms;
    }
    return ms;
}

TEST_F(MemoryTest, EepromBytesGoOutWithTheirWaitAndFFIsSkipped) {
    start(Flavour::console, at90s2313);
    load_eeprom(200);
    image_state.eeprom_image[7] = 0xFF;
    image_state.eeprom_image[150] = 0xFF;
    eeprom_write(0, 200);
    // Each step stands for 20 of the 200 bytes. Skipped bytes count as done, so the display still
    // reaches 100%.
    EXPECT_EQ(shown(),
              "010%\b\b\b\b020%\b\b\b\b030%\b\b\b\b040%\b\b\b\b050%\b\b\b\b060%\b\b\b\b"
              "070%\b\b\b\b080%\b\b\b\b090%\b\b\b\b100%\b\b\b\b OK  ");
    EXPECT_TRUE(
        std::equal(image_state.eeprom_image, image_state.eeprom_image + 200, chip->eeprom.begin()));
    auto addresses = frame_chip::addresses_of(0xC0);
    EXPECT_EQ(addresses.size(), 198u);
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), 7), 0);
    // A skipped byte costs no wait either: 198 bytes at 10 ms make 1980 ms.
    EXPECT_EQ(total_wait(*chip), 198u * 10u);
    // The total equals the number of write frames, so nothing else is sent, such as a read to poll
    // the chip.
    EXPECT_EQ(frame_chip::frames().size(), 198u);
}

TEST_F(MemoryTest, ErasedEepromImagePutsNothingOnTheWireAndVerifies) {
    start(Flavour::console, atmega32);
    // Only the count is set: the test relies on the image still being all 0xFF after start().
    image_state.eeprom_byte_count = 200;
    eeprom_write(0, 200);
    EXPECT_TRUE(chip->events.empty());
    test_platform::clear_output();
    EXPECT_EQ(eeprom_verify(200), 1);
    EXPECT_EQ(shown(), "=======");  // 192, 160, ... 0
}

struct SmallCase {
    Flavour flavour;
    uint16_t bytes;
    // The 64-byte texts fit updates after 4, 24, 44 and 64 bytes, that is, whenever a multiple of
    // 20 is left: 400 / 64 is 6, 2400 / 64 is 37 and 4400 / 64 is 68, rounded down. An empty image
    // shows no percentage at all.
    const char* shown;
};

// Counts below 100 show the true percentage.
const SmallCase small_cases[] = {
    {Flavour::console, 64, "006%\b\b\b\b037%\b\b\b\b068%\b\b\b\b100%\b\b\b\b OK  "},
    {Flavour::dos, 64, "  6%\b\b\b\b 37%\b\b\b\b 68%\b\b\b\b100%\b\b\b\b OK  "},
    {Flavour::console, 1, "100%\b\b\b\b OK  "},
    {Flavour::console, 0, " OK  "},
};

void PrintTo(const SmallCase& c, std::ostream* out) {
    *out << c.bytes << " bytes";
}

class EepromSmallTest : public MemoryTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(EepromSmallTest, WritesEveryByteOfASmallImage) {
    const SmallCase& c = GetParam();
    start(c.flavour, device_by_name("AT90S1200"));
    load_eeprom(c.bytes);
    eeprom_write(0, c.bytes);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(frame_chip::addresses_of(0xC0).size(), c.bytes);
    EXPECT_TRUE(std::equal(image_state.eeprom_image, image_state.eeprom_image + c.bytes,
                           chip->eeprom.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromSmallTest, ::testing::ValuesIn(small_cases));

struct VerifyCase {
    uint16_t bytes;
    int bad_address;  // -1: none
    const char* shown;
    // Reading stops at the first mismatch. With 64 bytes and address 5 bad, addresses 63 down to 5
    // are read, which makes 59.
    size_t reads;
};

const VerifyCase verify_cases[] = {
    {64, 5, "= (error at 5)", 59},  // mark at 32; 4 to 0 are not read
    {1, -1, "=", 1},
    {0, -1, "", 0},
    {1024, -1, "================================", 1024},
    {1024, 1023, " (error at 1023)", 1},
};

void PrintTo(const VerifyCase& c, std::ostream* out) {
    *out << c.bytes << " bytes, bad " << c.bad_address;
}

class EepromVerifyTest : public MemoryTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(EepromVerifyTest, ComparesFromTheTopDown) {
    const VerifyCase& c = GetParam();
    for (Flavour flavour : {Flavour::console, Flavour::dos}) {
        start(flavour, atmega32);
        load_eeprom(c.bytes);
        // The chip's cells are filled directly, so these cases test verification without depending
        // on eeprom_write.
        std::copy(image_state.eeprom_image, image_state.eeprom_image + c.bytes,
                  chip->eeprom.begin());
        if (c.bad_address >= 0) {
            // The image bytes all have bit 7 clear, so 0x80 differs from the expected byte at
            // whichever address is chosen.
            chip->stuck_eeprom[static_cast<uint16_t>(c.bad_address)] = 0x80;
        }
        EXPECT_EQ(eeprom_verify(c.bytes), c.bad_address < 0 ? 1 : 0);
        EXPECT_EQ(shown(), c.shown);
        auto reads = frame_chip::addresses_of(0xA0);
        ASSERT_EQ(reads.size(), c.reads);
        for (size_t i = 0; i < reads.size(); ++i) {
            // Reads run down from bytes - 1: for 1024 bytes the first is 1023 and the last 0.
            EXPECT_EQ(reads[i], c.bytes - 1 - i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromVerifyTest, ::testing::ValuesIn(verify_cases));

// A skipped 0xFF byte passes only where the chip already reads 0xFF.
TEST_F(MemoryTest, SkippedByteFailsOverAProgrammedCell) {
    start(Flavour::console, atmega32);
    load_eeprom(40);
    image_state.eeprom_image[33] = 0xFF;
    // The write skips address 33 because its image byte is 0xFF, so this 0x00 survives.
    // Verification starts at 39 and fails at 33, before it reaches 32, which is why no "=" is
    // shown.
    chip->eeprom[33] = 0x00;
    eeprom_write(0, 40);
    test_platform::clear_output();
    EXPECT_EQ(eeprom_verify(40), 0);
    EXPECT_EQ(shown(), " (error at 33)");
}

}  // namespace

// Flash writing in pages and byte by byte, and verification from the top down.
#include <algorithm>
#include <cstring>

#include "tests/memory/memory_fixture.h"

namespace {

using Frame = std::array<uint8_t, 4>;

void load_image(uint16_t words) {
    for (uint16_t i = 0; i < words; ++i) {
        image_state.flash_image[i] = test_word(i);
    }
    image_state.flash_word_count = words;
}

class FlashWriteTest : public MemoryTest,
                       public ::testing::WithParamInterface<const DeviceInfo*> {};

// Both ways of writing leave the image and erased filler on the chip, with
// the same progress line.
TEST_P(FlashWriteTest, WritesTheImageAndFillsTheLastPage) {
    start(Flavour::console, GetParam());
    load_image(100);
    image_state.flash_image[3] = 0x7F12;  // a 0x7F byte cannot be polled
    image_state.flash_image[4] = 0xFF34;  // a 0xFF byte is skipped
    EXPECT_EQ(flash_write(0, 100), FlashWriteResult::written);
    EXPECT_EQ(shown(), "008%\b\b\b\b028%\b\b\b\b048%\b\b\b\b068%\b\b\b\b088%\b\b\b\b OK  ");
    for (uint16_t i = 0; i < 128; ++i) {
        ASSERT_EQ(chip->flash[i], i < 100 ? image_state.flash_image[i] : 0xFFFF) << "word " << i;
    }
    EXPECT_EQ(chip->flash[128], 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Devices, FlashWriteTest, ::testing::Values(atmega32, at90s2313));

TEST_F(MemoryTest, PageWritesFollowTheLastWordOfEachPage) {
    start(Flavour::console, atmega32);
    load_image(130);
    EXPECT_EQ(flash_write(0, 130), FlashWriteResult::written);
    const auto& events = chip->events;
    std::vector<Frame> pages;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].is_frame && events[i].bytes[0] == 0x4C) {
            pages.push_back(events[i].bytes);
            ASSERT_LT(i + 1, events.size());
            EXPECT_FALSE(events[i + 1].is_frame);
            EXPECT_EQ(events[i + 1].ms, 100u);
        }
    }
    std::vector<Frame> expected = {{0x4C, 0x00, 0x00, static_cast<uint8_t>(test_word(63) >> 8)},
                                   {0x4C, 0x00, 0x40, static_cast<uint8_t>(test_word(127) >> 8)},
                                   {0x4C, 0x00, 0x80, 0xFF}};
    EXPECT_EQ(pages, expected);
    // 192 words, each loaded low byte first at its index in the page.
    auto loads = frame_chip::frames();
    loads.erase(
        std::remove_if(loads.begin(), loads.end(), [](const Frame& f) { return f[0] == 0x4C; }),
        loads.end());
    ASSERT_EQ(loads.size(), 384u);
    for (uint16_t word = 0; word < 192; ++word) {
        uint16_t value = word < 130 ? test_word(word) : 0xFFFF;
        uint8_t index = static_cast<uint8_t>(word & 0x3F);
        EXPECT_EQ(loads[2 * word], (Frame{0x40, 0x00, index, static_cast<uint8_t>(value)}));
        EXPECT_EQ(loads[2 * word + 1],
                  (Frame{0x48, 0x00, index, static_cast<uint8_t>(value >> 8)}));
    }
}

TEST_F(MemoryTest, ByteModeWordGoesHighByteFirst) {
    start(Flavour::console, at90s2313);
    EXPECT_EQ(flash_write_word_byte_mode(5, 0x1234), FlashWriteResult::written);
    auto writes = frame_chip::frames();
    writes.erase(std::remove_if(writes.begin(), writes.end(),
                                [](const Frame& f) { return f[0] != 0x48 && f[0] != 0x40; }),
                 writes.end());
    EXPECT_EQ(writes, (std::vector<Frame>{{0x48, 0x00, 0x05, 0x12}, {0x40, 0x00, 0x05, 0x34}}));
    EXPECT_EQ(chip->flash[5], 0x1234);

    // 0xFFFF costs two 1 ms waits and puts nothing on the wire.
    chip->events.clear();
    EXPECT_EQ(flash_write_word_byte_mode(6, 0xFFFF), FlashWriteResult::written);
    ASSERT_EQ(chip->events.size(), 2u);
    for (const auto& event : chip->events) {
        EXPECT_FALSE(event.is_frame);
        EXPECT_EQ(event.ms, 1u);
    }
}

TEST_F(MemoryTest, NothingToWriteShowsOnlyTheEnding) {
    start(Flavour::console, atmega32);
    EXPECT_EQ(flash_write(0, 0), FlashWriteResult::written);
    EXPECT_EQ(shown(), " OK  ");
    EXPECT_TRUE(chip->events.empty());
}

struct MismatchCase {
    Flavour flavour;
    uint16_t stuck_value;  // in place of word 256's 0x1234
    const char* starts;
    const char* ends;
};

// Win32 shows a share at every address that is a multiple of 20 (1020 first, done 4:
// 0 %, 260 last: 76 %); DOS shows only the mark of address 512.
const MismatchCase mismatch_cases[] = {
    {Flavour::console, 0x1235, "000%\b\b\b\b002%\b\b\b\b", "076%\b\b\b\b (error at 256)"},
    {Flavour::console, 0x1334, "000%\b\b\b\b002%\b\b\b\b", "076%\b\b\b\b (error at 256)"},
    {Flavour::dos, 0x0234, "= (error at 256)", ""},
};

void PrintTo(const MismatchCase& c, std::ostream* out) {
    *out << "word 256 reads " << c.stuck_value;
}

class FlashMismatchTest : public MemoryTest, public ::testing::WithParamInterface<MismatchCase> {};

// Every bit of the word counts, and nothing below the bad word is read.
TEST_P(FlashMismatchTest, StopsAtTheFirstBadWordFromTheTop) {
    const MismatchCase& c = GetParam();
    start(c.flavour, atmega32);
    load_image(1024);
    image_state.flash_image[256] = 0x1234;
    std::copy(image_state.flash_image, image_state.flash_image + 1024, chip->flash.begin());
    chip->stuck_flash[256] = c.stuck_value;
    EXPECT_EQ(flash_verify(1024), 0);
    std::string text = shown();
    if (c.flavour == Flavour::dos) {
        EXPECT_EQ(text, c.starts);
    } else {
        EXPECT_EQ(text.substr(0, std::strlen(c.starts)), c.starts);
        ASSERT_GE(text.size(), std::strlen(c.ends));
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.ends)), c.ends);
    }
    auto highs = frame_chip::addresses_of(0x28);
    auto lows = frame_chip::addresses_of(0x20);
    ASSERT_EQ(highs.size(), 1024u - 256u);
    EXPECT_EQ(lows, highs);
    EXPECT_EQ(highs.front(), 1023);
    EXPECT_EQ(highs.back(), 256);
    // High byte before low byte of each word.
    EXPECT_EQ(frame_chip::frames().front()[0], 0x28);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashMismatchTest, ::testing::ValuesIn(mismatch_cases));

struct VerifyCase {
    Flavour flavour;
    uint16_t words;
    const char* shown;
};

const VerifyCase verify_cases[] = {
    {Flavour::dos, 1024, "=="}, {Flavour::dos, 513, "=="},
    {Flavour::dos, 512, "="},   {Flavour::console, 10, "100%\b\b\b\b"},
    {Flavour::console, 0, ""},  {Flavour::dos, 0, ""},
};

void PrintTo(const VerifyCase& c, std::ostream* out) {
    *out << c.words << " words";
}

class FlashVerifyTest : public MemoryTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(FlashVerifyTest, PassesAWrittenChip) {
    const VerifyCase& c = GetParam();
    start(c.flavour, atmega32);
    load_image(c.words);
    std::copy(image_state.flash_image, image_state.flash_image + c.words, chip->flash.begin());
    EXPECT_EQ(flash_verify(c.words), 1);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(frame_chip::frames().size(), 2u * c.words);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlashVerifyTest, ::testing::ValuesIn(verify_cases));

TEST_F(MemoryTest, WinVerifyShowsItsLastShareAtTheBottom) {
    start(Flavour::console, atmega32);
    load_image(1024);
    std::copy(image_state.flash_image, image_state.flash_image + 1024, chip->flash.begin());
    EXPECT_EQ(flash_verify(1024), 1);
    std::string text = shown();
    // Addresses 1020, 1000, ... 0: 52 displays, the last (1024 done) suppressed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '%'), 51);
    EXPECT_EQ(text.substr(text.size() - 8), "100%\b\b\b\b");
}

// A small image on a page-written chip: the filler words go out but only the
// image's own words are read back.
TEST_F(MemoryTest, SmallImageRoundTripsWithoutReadingTheFiller) {
    start(Flavour::console, atmega32);
    load_image(10);
    EXPECT_EQ(flash_write(0, 10), FlashWriteResult::written);
    EXPECT_EQ(shown(), "006%\b\b\b\b037%\b\b\b\b068%\b\b\b\b100%\b\b\b\b OK  ");
    chip->events.clear();
    EXPECT_EQ(flash_verify(10), 1);
    auto highs = frame_chip::addresses_of(0x28);
    ASSERT_EQ(highs.size(), 10u);
    EXPECT_EQ(*std::max_element(highs.begin(), highs.end()), 9);
}

}  // namespace

// The fast speed profile's memory writes against the bench's chips, which
// ignore any write that arrives while they are still busy: the data sheets'
// times pass, anything shorter fails verification; pages the erase left all
// 0xFF are left out; an EEPROM byte the chip already holds is not written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "tests/support/bench_device.h"

namespace {

int frames_with(uint8_t byte1) {
    int count = 0;
    for (size_t i = 0; i < bench_frame_count(); ++i) {
        count += bench_frames()[i].in[0] == byte1 ? 1 : 0;
    }
    return count;
}

uint8_t no_ff(size_t i, uint8_t seed) {
    return static_cast<uint8_t>((i * 37u + seed * 11u + (i >> 3)) % 0xFF);
}

class FastOnBench : public ::testing::Test {
   protected:
    DeviceInfo device{};

    // Fast profile, the chip powered, in programming mode and erased, and the
    // program's record of it (times as given) current.
    void connect(const char* chip, const std::string& bench_options = "") {
        test_platform::install(Flavour::console);
        test_platform::record_accesses(false);
        pinsmith_reset();
        link_state.speed = &fast_speed;
        ASSERT_EQ(test_platform::attach_bench(chip + bench_options), "");
        ASSERT_TRUE(isp_connect(0x378, true)) << test_platform::output();
        device = *device_by_name(chip);
        avr_state.current_device = &device;
        bench_clear_frames();
        test_platform::clear_output();
    }
    void TearDown() override { bench_reset(); }
};

struct WaitCase {
    const char* name;
    const char* chip;
    const char* bench_options;
    bool eeprom;     // the EEPROM, else the flash
    int byte_value;  // every byte the same; -1: a pattern without 0xFF
    uint32_t WriteTimes::*time;
    uint32_t shortened_us;  // 0: the record's own time
};

const WaitCase wait_cases[] = {
    {"page_as_record", "ATmega32", "", false, -1, &WriteTimes::flash_us, 0},
    {"page_short", "ATmega32", "", false, -1, &WriteTimes::flash_us, 3000},
    {"page_short_161", "ATmega161", "", false, -1, &WriteTimes::flash_us, 12000},
    {"eeprom_as_record", "ATmega16", "", true, -1, &WriteTimes::eeprom_us, 0},
    {"eeprom_short", "ATmega16", "", true, -1, &WriteTimes::eeprom_us, 8000},
    {"eeprom_short_163", "ATmega163", "", true, -1, &WriteTimes::eeprom_us, 3000},
    // Polled: the byte's own reply decides, on the slowest AT90S writes too.
    {"eeprom_polled_at90s", "AT90S2313", "", true, -1, &WriteTimes::eeprom_us, 0},
    {"eeprom_polled_at90s_slow", "AT90S2313", ",writes=slow", true, -1, &WriteTimes::eeprom_us, 0},
    {"eeprom_polled_161", "ATmega161", "", true, -1, &WriteTimes::eeprom_us, 0},
    // A busy value cannot be polled: the top of the range is all the program has.
    {"eeprom_busy_value_at90s", "AT90S8515", ",writes=slow", true, 0x80, &WriteTimes::eeprom_us, 0},
    {"eeprom_busy_value_short_at90s", "AT90S8515", ",writes=slow", true, 0x7F,
     &WriteTimes::eeprom_us, 8000},
    {"eeprom_busy_value_1200", "AT90S1200", ",writes=slow", true, 0x00, &WriteTimes::eeprom_us, 0},
    {"eeprom_busy_value_short_1200", "AT90S1200", ",writes=slow", true, 0x00,
     &WriteTimes::eeprom_us, 8000},
    // 0x7F cannot be polled either.
    {"seven_f_as_record", "AT90S4414", "", false, 0x7F, &WriteTimes::flash_us, 0},
    {"seven_f_as_record_slow", "AT90S4414", ",writes=slow", false, 0x7F, &WriteTimes::flash_us, 0},
    {"seven_f_short_slow", "AT90S4414", ",writes=slow", false, 0x7F, &WriteTimes::flash_us, 8000},
};

class FastWaits : public FastOnBench, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(FastWaits, DataSheetTimesPassAndShorterOnesFailVerification) {
    const WaitCase& item = GetParam();
    connect(item.chip, item.bench_options);
    if (item.shortened_us != 0) {
        device.write_times.*item.time = item.shortened_us;
    }
    bool verified;
    if (item.eeprom) {
        image_state.eeprom_byte_count = 64;
        for (uint16_t i = 0; i < 64; ++i) {
            image_state.eeprom_image[i] =
                item.byte_value >= 0 ? static_cast<uint8_t>(item.byte_value) : no_ff(i, 3);
        }
        eeprom_write(0, 64);
        verified = eeprom_verify(64);
    } else {
        image_state.flash_word_count = 256;
        for (uint16_t i = 0; i < 256; ++i) {
            uint8_t low =
                item.byte_value >= 0 ? static_cast<uint8_t>(item.byte_value) : no_ff(2 * i, 5);
            uint8_t high =
                item.byte_value >= 0 ? static_cast<uint8_t>(item.byte_value) : no_ff(2 * i + 1, 5);
            image_state.flash_image[i] = static_cast<uint16_t>(high << 8 | low);
        }
        ASSERT_EQ(flash_write(0, 256), FlashWriteResult::written);
        verified = flash_verify(256);
    }
    const bool shortened = item.shortened_us != 0;
    EXPECT_EQ(verified, !shortened) << test_platform::output();
    if (shortened) {
        EXPECT_GT(bench_counts().ignored, 0u) << "the chip took a write while busy";
    } else {
        EXPECT_EQ(bench_counts().ignored, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Times, FastWaits, ::testing::ValuesIn(wait_cases),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                             return std::string(info.param.name);
                         });

// Page 0 full, page 1 all 0xFF, page 2 one word, page 3 only its last word,
// page 4 ten words (the rest of it filler).
void load_gapped_image() {
    image_state.flash_word_count = 4 * 64 + 10;
    for (uint16_t i = 0; i < 64; ++i) {
        image_state.flash_image[i] = static_cast<uint16_t>(0x1200 + i);
    }
    image_state.flash_image[2 * 64 + 17] = 0x0000;
    image_state.flash_image[3 * 64 + 63] = 0x3456;
    for (uint16_t i = 4 * 64; i < 4 * 64 + 10; ++i) {
        image_state.flash_image[i] = static_cast<uint16_t>(i);
    }
}

TEST_F(FastOnBench, PagesLeftAllFFByTheEraseAreNeitherLoadedNorWritten) {
    connect("ATmega32");
    load_gapped_image();
    ASSERT_EQ(flash_write(0, image_state.flash_word_count), FlashWriteResult::written);
    EXPECT_EQ(frames_with(0x4C), 4);
    EXPECT_EQ(frames_with(0x40) + frames_with(0x48), 4 * 128);
    const std::string progress = test_platform::output();
    bench_clear_frames();
    EXPECT_TRUE(flash_verify(image_state.flash_word_count));
    EXPECT_EQ(frames_with(0x20) + frames_with(0x28), 2 * image_state.flash_word_count)
        << "every word of the image is read back";
    EXPECT_EQ(bench_flash()[2 * (2 * 64 + 17)], 0x00);
    EXPECT_EQ(bench_flash()[2 * 64], 0xFF);
    EXPECT_EQ(bench_flash()[2 * (3 * 64 + 63)], 0x56);
    EXPECT_EQ(bench_flash()[2 * (3 * 64 + 63) + 1], 0x34);
    EXPECT_EQ(bench_counts().ignored, 0u);

    // The progress display is the one the standard profile shows.
    connect("ATmega32");
    link_state.speed = &standard_speed;
    load_gapped_image();
    ASSERT_EQ(flash_write(0, image_state.flash_word_count), FlashWriteResult::written);
    EXPECT_EQ(frames_with(0x4C), 5);
    EXPECT_EQ(test_platform::output(), progress);
}

TEST_F(FastOnBench, EepromBytesTheChipAlreadyHoldsAreNotWritten) {
    connect("ATmega16");
    const uint16_t count = 120;
    image_state.eeprom_byte_count = count;
    for (uint16_t i = 0; i < count; ++i) {
        image_state.eeprom_image[i] = no_ff(i, 9);
    }
    image_state.eeprom_image[100] = 0xFF;  // erased already: nothing to do there
    // The chip holds the first 60 bytes of the image already.
    bench_preload_eeprom(0, image_state.eeprom_image, 60);
    const uint64_t before = test_platform::clock_ms();

    eeprom_write(0, count);

    EXPECT_EQ(frames_with(0xC0), count - 60 - 1);
    EXPECT_EQ(frames_with(0xA0), count) << "each byte read first";
    EXPECT_EQ(test_platform::clock_ms() - before, (count - 60 - 1) * 9u) << "9 ms per byte written";
    EXPECT_TRUE(eeprom_verify(count));
    EXPECT_EQ(bench_counts().ignored, 0u);
    // The standard display: done 20 ... 100 (120 is above 100), one mark per 32 bytes.
    EXPECT_EQ(test_platform::output(),
              "020%\b\b\b\b040%\b\b\b\b060%\b\b\b\b080%\b\b\b\b100%\b\b\b\b OK  ====");
}

}  // namespace

// The device catalogue checked as data: what every record must hold for the
// rest of the program to work, that identification and the lookup by name
// find each record, and that the bench's own chip table (kept apart, so that
// the bench does not trust the program) says the same of every chip.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "avr/avr.h"
#include "bench/model.h"
#include "image/image.h"
#include "tests/avr/scripted_chip.h"

namespace {

bool is_power_of_two(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::string in_case(const char* name, bool upper) {
    std::string text = name;
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return text;
}

TEST(Catalogue, NamesAndSignaturesAreUnique) {
    for (size_t i = 0; i < device_catalogue_size; ++i) {
        for (size_t j = i + 1; j < device_catalogue_size; ++j) {
            const DeviceInfo& a = device_catalogue[i];
            const DeviceInfo& b = device_catalogue[j];
            EXPECT_NE(in_case(a.name, true), in_case(b.name, true)) << a.name << " and " << b.name;
            EXPECT_NE(std::memcmp(a.signature, b.signature, 3), 0) << a.name << " and " << b.name;
        }
    }
}

class CatalogueRecord : public scripted::ChipTest, public ::testing::WithParamInterface<size_t> {
   protected:
    static const DeviceInfo* record() { return &device_catalogue[GetParam()]; }
};

TEST_P(CatalogueRecord, HasAtmelsCodeAndWholePagesOfPowerOfTwoMemories) {
    const DeviceInfo& device = *record();
    EXPECT_EQ(device.signature[0], 0x1E);
    EXPECT_TRUE(is_power_of_two(device.flash_size)) << device.flash_size;
    EXPECT_TRUE(is_power_of_two(device.eeprom_size)) << device.eeprom_size;
    if (device_is_paged(device)) {
        EXPECT_EQ(device.flash_size % (device.page_words * 2u), 0u) << device.page_words;
    }
}

// The images are held in fixed buffers sized for the largest chip: a record
// larger than them could never be programmed whole.
TEST_P(CatalogueRecord, FitsTheImageBuffers) {
    const DeviceInfo& device = *record();
    EXPECT_LE(device.flash_size, flash_image_bytes);
    EXPECT_LE(device.eeprom_size, eeprom_image_bytes);
}

TEST_P(CatalogueRecord, AgreesWithTheBenchsChipOfTheSameName) {
    const DeviceInfo& device = *record();
    const BenchChipModel* chip = bench_find_chip(device.name, std::strlen(device.name));
    ASSERT_NE(chip, nullptr) << "the bench cannot be a " << device.name;
    EXPECT_STREQ(chip->name, device.name);
    EXPECT_EQ(std::memcmp(chip->signature, device.signature, 3), 0);
    EXPECT_EQ(chip->flash_size, device.flash_size);
    EXPECT_EQ(chip->eeprom_size, device.eeprom_size);
    EXPECT_EQ(chip->page_words, device.page_words);
    if (device_is_paged(device)) {
        EXPECT_EQ(chip->flash_busy_us, device.write_times.flash_us);
        EXPECT_EQ(chip->eeprom_busy_us, device.write_times.eeprom_us);
    } else {
        // The AT90S sheets give a range: the bench's chip writes at its bottom
        // (where the program's first poll aims) and with writes=slow at its
        // top (what the program waits where it cannot poll).
        EXPECT_EQ(chip->flash_busy_us, device.write_times.earliest_us);
        EXPECT_EQ(chip->eeprom_busy_us, device.write_times.earliest_us);
        EXPECT_EQ(bench_slow_write_us, device.write_times.flash_us);
        EXPECT_EQ(bench_slow_write_us, device.write_times.eeprom_us);
    }
    EXPECT_EQ(chip->erase_busy_us, device.write_times.erase_us);
    EXPECT_EQ(chip->fuse_busy_us, device.write_times.fuse_us);
}

TEST(Catalogue, HasEveryChipTheBenchCanBe) {
    EXPECT_EQ(device_catalogue_size, bench_chip_count);
    for (const BenchChipModel& chip : bench_chips) {
        EXPECT_NE(device_by_name(chip.name), nullptr) << chip.name;
    }
}

TEST_P(CatalogueRecord, IsFoundByNameInAnyCase) {
    const DeviceInfo* device = record();
    EXPECT_EQ(device_by_name(device->name), device);
    EXPECT_EQ(device_by_name(in_case(device->name, true).c_str()), device);
    EXPECT_EQ(device_by_name(in_case(device->name, false).c_str()), device);
}

TEST_P(CatalogueRecord, IsIdentifiedFromItsOwnSignature) {
    const DeviceInfo* device = record();
    // Signature reads (30 00 nn) answer the record's byte nn.
    chip.reply = [device](const std::vector<uint8_t>& sent) {
        bool signature_read = sent.size() == 3 && sent[0] == 0x30 && sent[2] < 3;
        return signature_read ? device->signature[sent[2]] : scripted::echo_late(sent);
    };
    EXPECT_EQ(avr_identify(), device);
    EXPECT_EQ(avr_state.current_device, device);
    EXPECT_EQ(test_platform::output(), std::string(" (device ") + device->name + ")");
}

INSTANTIATE_TEST_SUITE_P(Every, CatalogueRecord, ::testing::Range(size_t{0}, device_catalogue_size),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(device_catalogue[info.param].name);
                         });

}  // namespace

// The ten chips the bench can be: identity, memories, fuse layout and busy times.
//
// Values marked "assumed" in the chip facts are used as they stand there:
// AT90S busy times (4 ms byte, 20 ms erase), the ATmega161 fuse time, the
// ATmega162 times, the ATmega163/323 fuse defaults. Fixed bits are SPIEN where
// its place is known (bit 5 of the high fuse; bit 5 of the ATmega161's single
// fuse, assumed); the ATmega163 keeps none because its place is not confirmed.
// CKSEL ranges that run without a crystal are the internal RC settings: 1..4
// on the ATmega16/32, 2 on the ATmega162/163/323 (assumed), none on the
// ATmega161. AT90S chips always have their clock. EESAVE (bit 3 of the high
// fuse) is modelled on the ATmega16 and ATmega32, whose fuse layout the chip
// facts give; elsewhere an erase always clears the EEPROM.
#include <cctype>
#include <cstring>

#include "bench/model.h"

namespace {
constexpr uint8_t none_first = 1;
constexpr uint8_t none_last = 0;
constexpr uint8_t spien = 0x20;
}  // namespace

// clang-format off
constexpr BenchChipModel bench_chips[bench_chip_count] = {
    // name        signature          flash  eeprom page family                hi ext fixL  fixH   rc          low   high  poll1 poll2 flash   eeprom erase  fuse  eesave
    {"AT90S1200", {0x1E, 0x90, 0x01},  1024,   64,  0,  BenchFamily::at90s,   0, 0, 0,     0,     none_first, none_last, 0xFF, 0xFF, 0x00, 0xFF,  4000,  4000, 20000,    0, 0},
    {"AT90S2313", {0x1E, 0x91, 0x01},  2048,  128,  0,  BenchFamily::at90s,   0, 0, 0,     0,     none_first, none_last, 0xFF, 0xFF, 0x80, 0x7F,  4000,  4000, 20000,    0, 0},
    {"AT90S4414", {0x1E, 0x92, 0x01},  4096,  256,  0,  BenchFamily::at90s,   0, 0, 0,     0,     none_first, none_last, 0xFF, 0xFF, 0x80, 0x7F,  4000,  4000, 20000,    0, 0},
    {"AT90S8515", {0x1E, 0x93, 0x01},  8192,  512,  0,  BenchFamily::at90s,   0, 0, 0,     0,     none_first, none_last, 0xFF, 0xFF, 0x80, 0x7F,  4000,  4000, 20000,    0, 0},
    {"ATmega161", {0x1E, 0x94, 0x01}, 16384,  512, 64,  BenchFamily::mega161, 0, 0, spien, 0,     none_first, none_last, 0xDA, 0xFF, 0xFF, 0xFF, 14000,  3400, 28000, 2000, 0},
    {"ATmega162", {0x1E, 0x94, 0x04}, 16384,  512, 64,  BenchFamily::mega,    1, 1, 0,     spien, 2,          2,         0x62, 0x99, 0xFF, 0xFF,  4500,  9000,  9000, 4500, 0},
    {"ATmega163", {0x1E, 0x94, 0x02}, 16384,  512, 64,  BenchFamily::mega,    1, 0, 0,     0,     2,          2,         0xF2, 0xFF, 0xFF, 0xFF, 16000,  4000, 32000, 2000, 0},
    {"ATmega16",  {0x1E, 0x94, 0x03}, 16384,  512, 64,  BenchFamily::mega,    1, 0, 0,     spien, 1,          4,         0xE1, 0x99, 0xFF, 0xFF,  4500,  9000,  9000, 4500, 0x08},
    {"ATmega323", {0x1E, 0x95, 0x01}, 32768, 1024, 64,  BenchFamily::mega,    1, 0, 0,     spien, 2,          2,         0xF2, 0x99, 0xFF, 0xFF, 16000,  4000, 32000, 2000, 0},
    {"ATmega32",  {0x1E, 0x95, 0x02}, 32768, 1024, 64,  BenchFamily::mega,    1, 0, 0,     spien, 1,          4,         0xE1, 0x99, 0xFF, 0xFF,  4500,  9000,  9000, 4500, 0x08},
};
// clang-format on

namespace {
// Every chip's memories fit the state image, and every page the page buffer
// (a power of two of words, as the page masks need).
constexpr bool every_chip_fits() {
    for (const BenchChipModel& chip : bench_chips) {
        uint32_t page = chip.page_words * 2u;
        if (page > bench_page_buffer_bytes || (chip.page_words & (chip.page_words - 1u)) != 0 ||
            (chip.family != BenchFamily::at90s) != (chip.page_words != 0) ||
            static_cast<uint32_t>(chip.flash_size) + chip.eeprom_size + 3 > bench_image_capacity) {
            return false;
        }
    }
    return true;
}
static_assert(every_chip_fits());
}  // namespace

const BenchChipModel* bench_find_chip(const char* name, size_t length) {
    for (const BenchChipModel& chip : bench_chips) {
        if (std::strlen(chip.name) != length) {
            continue;
        }
        size_t i = 0;
        while (i < length && std::tolower(static_cast<unsigned char>(name[i])) ==
                                 std::tolower(static_cast<unsigned char>(chip.name[i]))) {
            ++i;
        }
        if (i == length) {
            return &chip;
        }
    }
    return nullptr;
}

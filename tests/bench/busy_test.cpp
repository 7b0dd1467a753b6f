// The bench as the judge of a programmer's waits: a write, load or erase that
// arrives while the chip is still busy with another is ignored and counted,
// never taken in silently, so a wait that is too short fails verification.
#include <vector>

#include "tests/bench/bench_fixture.h"

namespace {

struct BusyCase {
    const char* name;
    const char* chip;
    uint8_t first[4];   // starts the busy time
    uint8_t second[4];  // arrives 1 ms later, still inside it
    uint32_t busy_ms;
    uint8_t (*cell)();  // what the second instruction would have changed
    uint8_t cell_after;
};

const BusyCase busy_cases[] = {
    // Had the load been taken, writing the page again would clear the byte.
    {"page_load_during_page_write",
     "ATmega32",
     {0x4C, 0x00, 0x00, 0x00},
     {0x40, 0x00, 0x05, 0x00},
     5,
     [] {
         wire::send(0x4C, 0x00, 0x00, 0x00);
         delay_ms(5);
         return bench_flash()[10];
     },
     0x55},
    {"lock_during_page_write",
     "ATmega16",
     {0x4C, 0x00, 0x00, 0x00},
     {0xAC, 0xE0, 0x00, 0x00},
     5,
     [] { return bench_lock(); },
     0xFF},
    {"fuse_during_erase",
     "ATmega32",
     {0xAC, 0x80, 0x00, 0x00},
     {0xAC, 0xA0, 0x00, 0x00},
     9,
     [] { return bench_fuse_low(); },
     0xE1},
    {"erase_during_eeprom",
     "ATmega16",
     {0xC0, 0x00, 0x01, 0x00},
     {0xAC, 0x80, 0x00, 0x00},
     9,
     [] { return bench_flash()[0]; },
     0x00},
    {"eeprom_during_fuse",
     "ATmega161",
     {0xAC, 0xA0, 0x00, 0xDA},
     {0xC0, 0x00, 0x02, 0x00},
     2,
     [] { return bench_eeprom()[2]; },
     0x55},
    {"flash_byte_during_flash_byte",
     "AT90S2313",
     {0x40, 0x00, 0x01, 0x12},
     {0x48, 0x00, 0x02, 0x00},
     4,
     [] { return bench_flash()[5]; },
     0x55},
    {"flash_byte_during_eeprom",
     "AT90S8515",
     {0xC0, 0x00, 0x00, 0x12},
     {0x40, 0x00, 0x02, 0x00},
     4,
     [] { return bench_flash()[4]; },
     0x55},
};

class BenchBusy : public BenchTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BenchBusy, AWriteArrivingWhileBusyIsIgnoredAndCounted) {
    const BusyCase& c = GetParam();
    enter(c.chip);
    std::vector<uint8_t> known(bench_flash_size(), 0x55);
    known[0] = 0x00;
    bench_preload_flash(0, known.data(), bench_flash_size());
    bench_preload_eeprom(0, known.data() + 1, bench_eeprom_size());
    const uint8_t* a = c.first;
    const uint8_t* b = c.second;
    wire::send(a[0], a[1], a[2], a[3]);
    delay_ms(1);
    wire::send(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(bench_counts().ignored, 1u);
    delay_ms(c.busy_ms + 40);
    if (c.chip[2] == '9') {
        wire::reset_pulse();  // ends what only a reset ends on these chips
    }
    EXPECT_EQ(c.cell(), c.cell_after);
}

INSTANTIATE_TEST_SUITE_P(Writes, BenchBusy, ::testing::ValuesIn(busy_cases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

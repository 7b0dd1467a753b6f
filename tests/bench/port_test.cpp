// The bench's port and cable, its clock, and the PINSMITH_BENCH value.
#include <cstring>

#include "tests/bench/bench_fixture.h"

namespace {

// The order matters: CableCase::passes holds its expected results in the same order.
constexpr uint16_t bases[] = {0x378, 0x3BC, 0x278};

// An empty slot reads FF at both its data and status address. The status of a real port is
// therefore checked to be neither FF nor zero outside bit 0x40, the MISO bit, which reads 1 on the
// open cable.
TEST_F(BenchTest, PortHasDataReadBackStatusWithFixedBitsAndEmptySlotsElsewhere) {
    attach("open,port=0x3BC");
    EXPECT_EQ(port_read(0x3BC), 0x00);
    port_write(0x3BC, 0x5A);
    EXPECT_EQ(port_read(0x3BC), 0x5A);
    uint8_t status = port_read(0x3BD);
    EXPECT_EQ(status & 0x40, 0x40);
    EXPECT_NE(status & 0xBF, 0x00);
    EXPECT_NE(status, 0xFF);
    for (uint16_t other : {0x378, 0x278}) {
        port_write(other, 0x12);
        EXPECT_EQ(port_read(other), 0xFF) << other;
        EXPECT_EQ(port_read(static_cast<uint16_t>(other + 1)), 0xFF) << other;
    }
    EXPECT_EQ(port_read(0x3BC), 0x5A) << "writes to empty slots must not reach the cable";
}

// The loopback cable ties MISO to MOSI, so bit 0x40 must follow the line while the other seven
// bits stay equal. At neither level may the status look like 00 or like the FF of an empty slot.
TEST_F(BenchTest, StatusOtherBitsStayFixedWhatEverMisoDoes) {
    attach("loopback");
    line_lower(line_mosi_lower);
    uint8_t low = port_read(0x379);
    line_raise(line_mosi_raise);
    uint8_t high = port_read(0x379);
    EXPECT_EQ(low & 0x40, 0x00);
    EXPECT_EQ(high & 0x40, 0x40);
    EXPECT_EQ(low & 0xBF, high & 0xBF);
    EXPECT_NE(low, 0x00);
    EXPECT_NE(high, 0xFF);
}

struct CableCase {
    const char* spec;
    uint8_t passes[3];  // lpt_loopback at 0x378, 0x3BC, 0x278
};

// The open cable and the chip fail even at 0x378, where a port does answer: a readable port is not
// enough, MISO has to follow MOSI.
const CableCase cable_cases[] = {
    {"loopback", {1, 0, 0}},
    {"loopback,port=0x3BC", {0, 1, 0}},
    {"loopback,port=0x278", {0, 0, 1}},
    {"open", {0, 0, 0}},
    {"ATmega32", {0, 0, 0}},
};

class BenchCableTest : public BenchTest, public ::testing::WithParamInterface<CableCase> {};

TEST_P(BenchCableTest, LoopbackPassesOnlyWhereTheCableIsPlugged) {
    for (int i = 0; i < 3; ++i) {
        // Attaching again for each base keeps a probe from starting with the lines as the previous
        // one left them.
        attach(GetParam().spec);
        EXPECT_EQ(lpt_loopback(bases[i]), GetParam().passes[i]) << "at " << bases[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cables, BenchCableTest, ::testing::ValuesIn(cable_cases), SpecName{});

// Three port accesses take 3 us and the delay 15000 us, which gives 15003. Reading the clock
// itself must cost nothing, or the sum would be off.
TEST_F(BenchTest, ClockCountsOneMicrosecondPerAccessAndTheDelays) {
    attach("open");
    uint64_t start = bench_time_us();
    (void)port_read(0x379);
    port_write(0x378, 0x01);
    (void)port_read(0x279);  // empty slots take their microsecond too
    delay_ms(15);
    EXPECT_EQ(bench_time_us() - start, 15003u);
}

// What a valid value must set up. For a cable without a chip the name is an empty string, not
// null, since EXPECT_STREQ tells the two apart.
struct GoodSpec {
    const char* spec;
    BenchCable cable;
    const char* chip;
    uint16_t base;
};

// These rows cover lower and mixed case, which must come back in the chip's own spelling, spaces
// after commas, a repeated fault item, and numbers with 0x, 0X or no prefix. Without a port item
// the base is 0x378. Signature, fuse and timing items are only checked for being accepted.
const GoodSpec good_specs[] = {
    {"atmega32", BenchCable::chip, "ATmega32", 0x378},
    {"chip=AT90S1200,port=0x278", BenchCable::chip, "AT90S1200", 0x278},
    {"port=0x3bc,chip=atMEGA161", BenchCable::chip, "ATmega161", 0x3BC},
    {"ATmega16, min-factor=3, fault=flash-stuck, fault=fuse-locked", BenchCable::chip, "ATmega16",
     0x378},
    {"ATmega162,sig=1E9502,lfuse=0xE1,hfuse=99,crystal=no,out-of-step=7", BenchCable::chip,
     "ATmega162", 0x378},
    {"loopback,wait=none", BenchCable::loopback, "", 0x378},
    {"open,port=0X278", BenchCable::open, "", 0x278},
};

class BenchConfig : public ::testing::Test {
   protected:
    // These tests call bench_configure themselves. The reset also runs after a failed ASSERT, so
    // no configuration reaches the next test.
    void TearDown() override { bench_reset(); }
};

class GoodBenchValue : public BenchConfig, public ::testing::WithParamInterface<GoodSpec> {};

TEST_P(GoodBenchValue, AcceptsChipsInAnyCaseAndTheItemsInAnyOrder) {
    const GoodSpec& c = GetParam();
    char error[256];
    ASSERT_EQ(bench_configure(c.spec, error, sizeof error), 1) << error;
    EXPECT_EQ(bench_cable(), c.cable);
    EXPECT_STREQ(bench_chip_name(), c.chip);
    EXPECT_EQ(bench_base(), c.base);
}

INSTANTIATE_TEST_SUITE_P(Values, GoodBenchValue, ::testing::ValuesIn(good_specs), SpecName{});

struct BadSpec {
    const char* spec;
    // The quotes are part of the text searched for, so the message must quote the whole item: one
    // that named only port=378 would not match "port=378x".
    const char* item;  // the item the message must name
};

// Several rows sit just past a limit: out-of-step ends at 7, lfuse must fit in one byte, sig needs
// six hex digits. Others are wrong only in their company, such as writes=slow on a loopback cable
// or a second chip name. The vcd and log rows rely on /nonexistent-dir not existing, so that
// opening the file fails during configuration.
const BadSpec bad_specs[] = {
    {"ATmega33", "\"ATmega33\""},
    {"chip=", "\"chip=\""},
    {"", "\"\""},
    {"ATmega32,,port=0x378", "\"\""},
    {"ATmega32,port=0x379", "\"port=0x379\""},
    {"ATmega32,port=378x", "\"port=378x\""},
    {"ATmega32,sig=1E95", "\"sig=1E95\""},
    {"ATmega32,sig=1E95G2", "\"sig=1E95G2\""},
    {"ATmega32,lfuse=0x100", "\"lfuse=0x100\""},
    {"ATmega32,hfuse=", "\"hfuse=\""},
    {"ATmega32,min-factor=0", "\"min-factor=0\""},
    {"ATmega32,min-factor=3x", "\"min-factor=3x\""},
    {"ATmega32,fault=eeprom", "\"fault=eeprom\""},
    {"ATmega32,crystal=maybe", "\"crystal=maybe\""},
    {"ATmega32,wait=soon", "\"wait=soon\""},
    {"ATmega32,out-of-step=8", "\"out-of-step=8\""},
    {"ATmega32,drift=1001", "\"drift=1001\""},
    {"ATmega32,drift=-5", "\"drift=-5\""},
    {"ATmega32,jitter=", "\"jitter=\""},
    {"ATmega32,jitter=2000", "\"jitter=2000\""},
    {"ATmega32,drift-after=16x", "\"drift-after=16x\""},
    {"ATmega32,writes=fast", "\"writes=fast\""},
    {"loopback,writes=slow", "\"writes=slow\""},
    {"open,drift=10", "\"drift=10\""},
    {"ATmega32,vcd=", "\"vcd=\""},
    {"ATmega32,vcd=/nonexistent-dir/run.vcd", "\"vcd=/nonexistent-dir/run.vcd\""},
    {"ATmega32,speed=fast", "\"speed=fast\""},
    {"ATmega32,state=", "\"state=\""},
    {"ATmega32,AT90S2313", "\"AT90S2313\""},
    {"loopback,state=chip.bin", "\"state=chip.bin\""},
    {"port=0x378", "\"port=0x378\""},
    {"ATmega32,log=/nonexistent-dir/bench.log", "\"log=/nonexistent-dir/bench.log\""},
};

class BadBenchValue : public BenchConfig, public ::testing::WithParamInterface<BadSpec> {};

TEST_P(BadBenchValue, IsRefusedNamingTheItem) {
    const BadSpec& c = GetParam();
    char error[256];
    // Clearing the buffer gives strstr a terminated string even if no message was written, so the
    // test then fails cleanly.
    std::memset(error, 0, sizeof error);
    EXPECT_EQ(bench_configure(c.spec, error, sizeof error), 0);
    EXPECT_NE(std::strstr(error, c.item), nullptr) << error;
    // In many rows a good ATmega32 comes before the bad item, and it must not stay behind as a
    // configured cable.
    EXPECT_EQ(bench_cable(), BenchCable::none) << "nothing half-configured";
}

INSTANTIATE_TEST_SUITE_P(Values, BadBenchValue, ::testing::ValuesIn(bad_specs), SpecName{});

}  // namespace

// Bit-serial transfer: what goes out on MOSI at each rising SCK edge, where
// MISO is sampled, and the exact cost in port accesses per bit-delay factor.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "link/link.h"
#include "tests/support/case_name.h"
#include "tests/support/test_platform.h"
#include "tests/support/wire.h"

using test_platform::PortAccess;

namespace {

// Checks the bit-serial routines from the log of port accesses. Sent bytes are recovered by
// replaying the log through a wire decoder, while received bytes come from a simulated chip that
// answers status reads. Delays are made of status register reads, so timing is tested by counting
// those reads, scaled by link_state.bit_delay_factor. SetUp resets the link state, and a test sets
// its factor and starting levels afterwards, before the first access it wants to count.
class Transfer : public ::testing::Test {
   protected:
    void SetUp() override {
        test_platform::install(Flavour::console);
        link_reset();
    }
};

struct Counts {
    int data_reads = 0;
    int data_writes = 0;
    int status_reads = 0;
};

// Anything at 0x379 counts as a status read, and all other accesses are taken as the data
// register's. The counts are therefore right only while the port base is 0x378.
Counts count_accesses() {
    Counts counts;
    for (const PortAccess& access : test_platform::accesses()) {
        if (access.port == 0x379) {
            ++counts.status_reads;
        } else if (access.kind == 'r') {
            ++counts.data_reads;
        } else {
            ++counts.data_writes;
        }
    }
    return counts;
}

// The MOSI level at every rising edge of SCK, as a string of 0s and 1s.
std::string sampled_bits(uint8_t start) {
    // The decoder needs the level before the first write, or it could not tell whether that write
    // makes a rising edge.
    wire::Decoder decoder = wire::decode(test_platform::accesses(), 0x378, start);
    std::string bits;
    for (uint8_t byte : decoder.bytes) {
        bits += std::bitset<8>(byte).to_string();
    }
    // The bits of a byte not yet complete.
    for (uint64_t bit = decoder.edges % 8; bit > 0; --bit) {
        bits += ((decoder.shift >> (bit - 1)) & 1) != 0 ? '1' : '0';
    }
    return bits;
}

// The bit-delay factors: the fastest, a slow chip's and the slowest tried.
class AtFactor : public Transfer, public ::testing::WithParamInterface<uint32_t> {};

std::string factor_name(const ::testing::TestParamInfo<uint32_t>& info) {
    return "factor_" + std::to_string(info.param);
}

TEST_P(AtFactor, BitDelayReadsTheStatusRegisterFactorTimesUnits) {
    link_state.bit_delay_factor = GetParam();
    bit_delay(2);
    Counts counts = count_accesses();
    // With a factor of 3, two units are 6 status reads. The data register must not be touched,
    // since that could move a line during the wait.
    EXPECT_EQ(counts.status_reads, static_cast<int>(2 * GetParam()));
    EXPECT_EQ(counts.data_reads + counts.data_writes, 0);
}

TEST_F(Transfer, ClockPulseIsOneLowTwoHighOneLowUnits) {
    // A factor above 1 shows that each wait is scaled: one, two and one units become 3, 6 and 3
    // reads.
    link_state.bit_delay_factor = 3;
    test_platform::data_register_start(0x0B);
    isp_clock_pulse();
    std::vector<PortAccess> expected;
    auto status = [&](int n) {
        for (int i = 0; i < n; ++i) {
            expected.push_back({'r', 0x379, 0x00});
        }
    };
    status(3);
    // SCK is bit 2, so 0x0B becomes 0x0F and then returns to 0x0B, with the other lines written
    // back as they were read.
    expected.push_back({'r', 0x378, 0x0B});
    expected.push_back({'w', 0x378, 0x0F});
    status(6);
    expected.push_back({'r', 0x378, 0x0F});
    expected.push_back({'w', 0x378, 0x0B});
    status(3);
    EXPECT_EQ(test_platform::accesses(), expected);
}

struct SendCase {
    uint8_t value;
    const char* bits;
};

class SendByte : public Transfer, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendByte, ClocksTheBitsMsbFirstAndEndsWithSckAndMosiLow) {
    test_platform::data_register_start(0xFF);  // SCK and MOSI high before: forced low
    isp_send_byte(GetParam().value);
    EXPECT_EQ(sampled_bits(0xFF), GetParam().bits);
    uint8_t end = test_platform::data_register(0x378);
    EXPECT_EQ(end & 0x0C, 0x00);
    EXPECT_EQ(end & 0xF3, 0xF3);  // reset, group and D0 untouched

    // SCK forced low first, then MOSI, whatever their levels were.
    const std::vector<PortAccess>& log = test_platform::accesses();
    // Even entries are reads and odd ones writes, so log[1] and log[3] are the first two writes:
    // 0xFF without bit 2 is 0xFB, and without bit 3 as well 0xF3.
    EXPECT_EQ(log[1].value, 0xFB);
    EXPECT_EQ(log[3].value, 0xF3);
}

INSTANTIATE_TEST_SUITE_P(Values, SendByte,
                         ::testing::Values(SendCase{0x00, "00000000"}, SendCase{0x80, "10000000"},
                                           SendCase{0xFF, "11111111"}, SendCase{0xA5, "10100101"},
                                           SendCase{0x53, "01010011"}),
                         [](const ::testing::TestParamInfo<SendCase>& info) {
                             return std::string("bits_") + info.param.bits;
                         });

TEST_P(AtFactor, SendAndReceiveCostTheirFixedNumberOfAccesses) {
    uint32_t factor = GetParam();
    link_state.bit_delay_factor = factor;
    isp_send_byte(0x5A);
    Counts sent = count_accesses();
    EXPECT_EQ(sent.data_reads, 28);
    EXPECT_EQ(sent.data_writes, 28);
    // Eight bits at four delay units each make 32 units, the same four units as a single clock
    // pulse. A factor of 3 gives 96 reads.
    EXPECT_EQ(sent.status_reads, static_cast<int>(32 * factor));

    // Without this the accesses of the send would be counted again in the receive totals.
    test_platform::clear_accesses();
    (void)isp_receive_byte();
    Counts received = count_accesses();
    EXPECT_EQ(received.data_reads, 18);
    EXPECT_EQ(received.data_writes, 18);
    // The 8 extra reads are the MISO samples, one per bit, and do not grow with the factor: 104
    // reads at a factor of 3.
    EXPECT_EQ(received.status_reads, static_cast<int>(32 * factor + 8));
}

INSTANTIATE_TEST_SUITE_P(Factors, AtFactor, ::testing::Values(1u, 3u, 99u), factor_name);

struct ReceiveCase {
    const char* name;
    // Gets the number of falling SCK edges so far, so a reply can change from bit to bit. Toggling
    // from high gives 1, 0, 1, 0 and so on, which is 0xAA with the most significant bit first.
    std::function<uint8_t(int falling_edges)> miso;
    uint8_t expected;
};

// Status values other than 0x40 in bit 6 must not matter.
const ReceiveCase receive_cases[] = {
    {"held high", [](int) -> uint8_t { return 0xFF; }, 0xFF},
    {"held low", [](int) -> uint8_t { return 0xBF; }, 0x00},
    {"toggling after each falling edge, high first",
     [](int edges) -> uint8_t { return edges % 2 == 0 ? 0x40 : 0x00; }, 0xAA},
};

class Receive : public Transfer, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(Receive, SamplesMisoBeforeEachRisingEdge) {
    const ReceiveCase& c = GetParam();
    int falling_edges = 0;
    uint8_t data = 0x00;
    test_platform::attach_device({
        [&](uint16_t port) -> uint8_t { return port == 0x379 ? c.miso(falling_edges) : data; },
        [&](uint16_t, uint8_t value) {
            // A falling edge needs the old and the new level of bit 2, so data is updated only
            // after this comparison.
            if ((data & 0x04) != 0 && (value & 0x04) == 0) {
                ++falling_edges;
            }
            data = value;
        },
        nullptr,
    });
    EXPECT_EQ(isp_receive_byte(), c.expected);
    for (const PortAccess& access : test_platform::accesses()) {
        if (access.kind == 'w') {
            // The register starts at 0x00, so a set bit 3 could only have been put there by the
            // receive routine.
            EXPECT_EQ(access.value & 0x08, 0) << "MOSI must not be driven";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Miso, Receive, ::testing::ValuesIn(receive_cases), CaseName{});

TEST_F(Transfer, ClockPulseLeavesMosiResetAndGroupAlone) {
    test_platform::data_register_start(0xFB);  // everything but SCK high
    isp_clock_pulse();
    // The pulse takes the register from 0xFB to 0xFF and back, so any other line it disturbed
    // would show here.
    EXPECT_EQ(test_platform::data_register(0x378), 0xFB);
}

}  // namespace

// The ppdev port layer against a fake kernel (ppdev_fixture.h): the kernel's
// ports mapped to the program's addresses and each opened and claimed, every
// register access one ioctl, and closing. The failures to open are in
// ppdev_failure_test.cpp.
#include "platform/linux/ppdev.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/ppdev_fixture.h"

namespace ppdev_test {

// --- Mapping the kernel's ports to 0x378, 0x278 and 0x3BC -------------------

struct MappingCase {
    const char* name;
    std::vector<TreePort> ports;
    int at_378, at_278, at_3bc;  // parportN behind each address, or -1
};

void PrintTo(const MappingCase& c, std::ostream* out) {
    *out << c.name;
}

class PpdevMapping : public Ppdev, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(PpdevMapping, EachAddressGetsItsPortOrTheNextOtherOne) {
    const MappingCase& c = GetParam();
    make_tree(c.ports);
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    EXPECT_EQ(ppdev_slot_number(0), c.at_378);
    EXPECT_EQ(ppdev_slot_number(1), c.at_278);
    EXPECT_EQ(ppdev_slot_number(2), c.at_3bc);
    // Every mapped device is opened, taken exclusively and claimed, in that
    // order, and nothing else is opened.
    int mapped = 0;
    for (int number : {c.at_378, c.at_278, c.at_3bc}) {
        if (number >= 0) {
            ++mapped;
            EXPECT_EQ(calls_on("parport" + std::to_string(number)),
                      (std::vector<std::string>{"open", "PPEXCL", "PPCLAIM"}));
        }
    }
    EXPECT_EQ(kernel.calls.size(), 3u * mapped);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PpdevMapping,
    ::testing::Values(
        MappingCase{"OnePortAt378", {{0, "888\t1912\n"}}, 0, -1, -1},
        MappingCase{"PortsAt378And3BC", {{0, "888\t1912\n"}, {1, "956\t-1\n"}}, 0, -1, 1},
        MappingCase{"OnlyAPortAt3BC", {{0, "956\n"}}, -1, -1, 0},
        MappingCase{"SingleCardAtD100", {{0, "53504\t53496\n"}}, 0, -1, -1},
        MappingCase{"CardBesideAPortAt278", {{0, "53504\n"}, {1, "632\n"}}, 0, 1, -1},
        MappingCase{"TwoCardsAreLpt1AndLpt2", {{0, "53504\n"}, {1, "52988\n"}}, 0, 1, -1},
        MappingCase{"StandardPortsWinOverCards",
                    {{0, "53504\n"}, {1, "888\n"}, {2, "632\n"}, {3, "52988\n"}},
                    1,
                    2,
                    0},
        // parport10 sorts after parport2, as numbers do.
        MappingCase{"OtherPortsInNumberOrder", {{10, "4096\n"}, {2, "8192\n"}}, 2, 10, -1},
        MappingCase{"UnreadableBaseStillStandsIn", {{0, "junk\n"}}, 0, -1, -1}),
    [](const auto& info) { return info.param.name; });

// --- Register access: one ioctl each -----------------------------------------

TEST_F(Ppdev, EveryAccessIsOneIoctlOnTheRegisterItsAddressNames) {
    make_tree({{0, "888\n"}, {1, "632\n"}});
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    kernel.calls.clear();

    ppdev_write(0x378, 0xA5);
    EXPECT_EQ(ppdev_read(0x378), 0xA5);
    ppdev_write(0x378, 0x08);
    EXPECT_EQ(ppdev_read(0x379), 0xC7);
    ppdev_write(0x278, 0x52);
    EXPECT_EQ(ppdev_read(0x279), 0x87);
    EXPECT_EQ(ppdev_read(0x278), 0x52);
    // The same read twice is two ioctls: nothing is cached.
    EXPECT_EQ(ppdev_read(0x378), 0x08);
    EXPECT_EQ(ppdev_read(0x378), 0x08);

    EXPECT_EQ(kernel.calls, (std::vector<Call>{
                                {"parport0", "PPWDATA", 0xA5},
                                {"parport0", "PPRDATA", 0xA5},
                                {"parport0", "PPWDATA", 0x08},
                                {"parport0", "PPRSTATUS", 0xC7},
                                {"parport1", "PPWDATA", 0x52},
                                {"parport1", "PPRSTATUS", 0x87},
                                {"parport1", "PPRDATA", 0x52},
                                {"parport0", "PPRDATA", 0x08},
                                {"parport0", "PPRDATA", 0x08},
                            }));
}

TEST_F(Ppdev, AddressWithNoPortBehindItReadsFFAndIgnoresWrites) {
    make_tree({{0, "888\n"}});
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    kernel.calls.clear();
    // 0x3BC and 0x278 are empty slots; 0x37A is the control register, never
    // touched; 0x300 is no parallel port at all.
    for (uint16_t port : {0x3BC, 0x3BD, 0x278, 0x279, 0x37A, 0x300}) {
        ppdev_write(port, 0x00);
        EXPECT_EQ(ppdev_read(port), 0xFF) << std::hex << port;
    }
    EXPECT_TRUE(kernel.calls.empty());
}

// The end of a run stopped by a signal: the port the program drove gets its
// supply group off, then RESET, then SCK low, with D0 and MOSI as they were;
// a port it never drove is not written at all.
TEST_F(Ppdev, RestingPutsOnlyTheDrivenPortsLinesAtRestInTheEndOrder) {
    make_tree({{0, "888\n"}, {1, "632\n"}});
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    ppdev_write(0x378, 0xFF);
    kernel.calls.clear();

    ppdev_rest_lines();

    EXPECT_EQ(kernel.calls, (std::vector<Call>{{"parport0", "PPRDATA", 0xFF},
                                               {"parport0", "PPWDATA", 0x0F},
                                               {"parport0", "PPWDATA", 0x0D},
                                               {"parport0", "PPWDATA", 0x09}}));
    EXPECT_EQ(kernel.open_fds.size(), 2u) << "resting releases nothing";
}

TEST_F(Ppdev, ClosingReleasesAndClosesEachDeviceOnce) {
    make_tree({{0, "888\n"}, {1, "956\n"}});
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    kernel.calls.clear();
    ppdev_close();
    ppdev_close();
    EXPECT_EQ(kernel.calls, (std::vector<Call>{{"parport0", "PPRELEASE", -1},
                                               {"parport0", "close", -1},
                                               {"parport1", "PPRELEASE", -1},
                                               {"parport1", "close", -1}}));
    EXPECT_TRUE(kernel.open_fds.empty());
    // Closed ports are empty slots.
    kernel.calls.clear();
    EXPECT_EQ(ppdev_read(0x378), 0xFF);
    EXPECT_TRUE(kernel.calls.empty());
}

TEST_F(Ppdev, OpeningAgainClosesWhatWasOpenFirst) {
    make_tree({{0, "888\n"}});
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    ASSERT_EQ(open_ports(), PpdevFailure::none);
    EXPECT_EQ(calls_on("parport0"),
              (std::vector<std::string>{"open", "PPEXCL", "PPCLAIM", "PPRELEASE", "close", "open",
                                        "PPEXCL", "PPCLAIM"}));
    EXPECT_EQ(kernel.open_fds.size(), 1u);
}

}  // namespace ppdev_test

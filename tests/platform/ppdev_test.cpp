// The ppdev port layer against a fake kernel: a port tree in a temporary
// directory and open/ioctl/close injected, each call recorded.
#include "platform/linux/ppdev.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a device does when the layer opens and claims it.
enum class Device { answers, missing, denied, excl_refused, claim_refused };

struct Call {
    std::string device;  // "parport0"
    std::string what;    // "open", "close" or the ioctl's name
    int value;           // the byte moved by a data or status ioctl, else -1
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& call, std::ostream* out) {
    *out << call.device << " " << call.what;
    if (call.value >= 0) {
        *out << " 0x" << std::hex << call.value << std::dec;
    }
}

struct FakeKernel {
    std::map<std::string, Device> devices;  // by name; absent means answers
    std::map<int, std::string> open_fds;
    std::map<std::string, uint8_t> data;  // data register per device
    std::vector<Call> calls;
    int next_fd = 40;
};
FakeKernel kernel;

std::string name_of_fd(int fd) {
    auto found = kernel.open_fds.find(fd);
    return found == kernel.open_fds.end() ? "fd" + std::to_string(fd) : found->second;
}

int fake_open(const char* path, int flags) {
    std::string name = fs::path(path).filename().string();
    kernel.calls.push_back({name, "open", -1});
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    switch (kernel.devices[name]) {
        case Device::missing:
            errno = ENOENT;
            return -1;
        case Device::denied:
            errno = EACCES;
            return -1;
        default:
            break;
    }
    int fd = kernel.next_fd++;
    kernel.open_fds[fd] = name;
    return fd;
}

int fake_ioctl(int fd, unsigned long request, void* argument) {
    std::string name = name_of_fd(fd);
    unsigned char* byte = static_cast<unsigned char*>(argument);
    Device device = kernel.devices[name];
    switch (request) {
        case PPEXCL:
            kernel.calls.push_back({name, "PPEXCL", -1});
            if (device == Device::excl_refused) {
                errno = EBUSY;
                return -1;
            }
            return 0;
        case PPCLAIM:
            kernel.calls.push_back({name, "PPCLAIM", -1});
            if (device == Device::claim_refused) {
                errno = EBUSY;
                return -1;
            }
            return 0;
        case PPRELEASE:
            kernel.calls.push_back({name, "PPRELEASE", -1});
            return 0;
        case PPWDATA:
            kernel.data[name] = *byte;
            kernel.calls.push_back({name, "PPWDATA", *byte});
            return 0;
        case PPRDATA:
            *byte = kernel.data[name];
            kernel.calls.push_back({name, "PPRDATA", *byte});
            return 0;
        case PPRSTATUS:
            // A loop-back plug: ACK (bit 6) follows D3; the other bits idle high.
            *byte = static_cast<unsigned char>(0x87 | ((kernel.data[name] & 0x08) << 3));
            kernel.calls.push_back({name, "PPRSTATUS", *byte});
            return 0;
        default:
            kernel.calls.push_back({name, "ioctl " + std::to_string(request), -1});
            errno = ENOTTY;
            return -1;
    }
}

int fake_close(int fd) {
    kernel.calls.push_back({name_of_fd(fd), "close", -1});
    kernel.open_fds.erase(fd);
    return 0;
}

struct TreePort {
    int number;
    std::string base_addr;  // the file's text, as the kernel writes it
};

class Ppdev : public ::testing::Test {
   protected:
    void SetUp() override {
        ppdev_reset();
        kernel = FakeKernel{};
        ppdev_calls = {fake_open, fake_ioctl, fake_close};
        root = fs::temp_directory_path() / ("pinsmith-ppdev-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tree" / "default");  // not a port
        tree = (root / "tree").string();
        devices = (root / "dev").string();
    }
    void TearDown() override {
        ppdev_reset();
        fs::remove_all(root);
    }

    void make_tree(const std::vector<TreePort>& ports) {
        for (const TreePort& port : ports) {
            fs::path dir = root / "tree" / ("parport" + std::to_string(port.number));
            fs::create_directories(dir);
            std::ofstream(dir / "base-addr") << port.base_addr;
        }
    }

    PpdevFailure open_ports(std::string* reason = nullptr) {
        char text[512] = "unset";
        PpdevFailure failure = ppdev_open({tree.c_str(), devices.c_str()}, text, sizeof text);
        if (reason != nullptr) {
            *reason = text;
        }
        return failure;
    }

    // The calls made on a device, in order.
    std::vector<std::string> calls_on(const std::string& device) {
        std::vector<std::string> seen;
        for (const Call& call : kernel.calls) {
            if (call.device == device) {
                seen.push_back(call.what);
            }
        }
        return seen;
    }

    fs::path root;
    std::string tree;
    std::string devices;
};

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

// --- Failures: the reason for the operator, nothing left open -----------------

struct FailureCase {
    const char* name;
    Device second_port;  // how parport1 (at 0x278) behaves; parport0 answers
    PpdevFailure failure;
    std::vector<std::string> reason_parts;
    std::vector<std::string> second_port_calls;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class PpdevFailing : public Ppdev, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PpdevFailing, NamesTheReasonAndLeavesNothingClaimed) {
    const FailureCase& c = GetParam();
    make_tree({{0, "888\n"}, {1, "632\n"}});
    kernel.devices["parport1"] = c.second_port;
    std::string reason;
    EXPECT_EQ(open_ports(&reason), c.failure);
    const std::string device = devices + "/parport1";
    for (const std::string& part : c.reason_parts) {
        std::string wanted = part;
        if (std::string::size_type at = wanted.find("DEVICE"); at != std::string::npos) {
            wanted.replace(at, 6, device);
        }
        EXPECT_NE(reason.find(wanted), std::string::npos) << wanted << " in: " << reason;
    }
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    // The port already claimed is given back; the refusing one is closed.
    EXPECT_EQ(calls_on("parport0"),
              (std::vector<std::string>{"open", "PPEXCL", "PPCLAIM", "PPRELEASE", "close"}));
    EXPECT_EQ(calls_on("parport1"), c.second_port_calls);
    EXPECT_TRUE(kernel.open_fds.empty());
    EXPECT_EQ(ppdev_slot_number(0), -1);
    EXPECT_EQ(ppdev_read(0x378), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PpdevFailing,
    ::testing::Values(FailureCase{"DeviceMissing",
                                  Device::missing,
                                  PpdevFailure::missing,
                                  {"DEVICE missing", "modprobe ppdev"},
                                  {"open"}},
                      FailureCase{"PermissionDenied",
                                  Device::denied,
                                  PpdevFailure::permission,
                                  {"Permission denied on DEVICE", "group lp", "log in again"},
                                  {"open"}},
                      FailureCase{"ExclusiveUseRefused",
                                  Device::excl_refused,
                                  PpdevFailure::busy,
                                  {"DEVICE is busy", "another program", "PPEXCL"},
                                  {"open", "PPEXCL", "close"}},
                      FailureCase{"ClaimRefused",
                                  Device::claim_refused,
                                  PpdevFailure::busy,
                                  {"DEVICE is busy", "another program", "PPCLAIM"},
                                  {"open", "PPEXCL", "PPCLAIM", "close"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Ppdev, NoPortInTheTreeNamesTheModule) {
    for (bool tree_exists : {true, false}) {
        if (!tree_exists) {
            fs::remove_all(root / "tree");
        }
        std::string reason;
        EXPECT_EQ(open_ports(&reason), PpdevFailure::no_port);
        EXPECT_NE(reason.find("No parallel port found in " + tree), std::string::npos) << reason;
        EXPECT_NE(reason.find("parport_pc"), std::string::npos) << reason;
        EXPECT_TRUE(kernel.calls.empty());
    }
}

}  // namespace

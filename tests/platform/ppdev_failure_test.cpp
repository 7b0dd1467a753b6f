// The ppdev port layer against a fake kernel (ppdev_fixture.h) when the ports
// cannot be had: a reason for the operator on one line, naming the device or
// the tree and what to do, and nothing left open or claimed; and when an
// access is refused after opening: one report naming the device and reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/ppdev.h"
#include "tests/platform/ppdev_fixture.h"

namespace ppdev_test {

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

// A refused access reads as an empty slot does, and is told once per opening
// with the device and the kernel's reason: a port that goes away mid-run gives
// one line, not one per access, and not silence.
std::vector<std::string> reports;

TEST_F(Ppdev, ARefusedAccessIsReportedOnceWithTheDeviceAndTheReason) {
    make_tree({{0, "888\n"}});
    kernel.devices["parport0"] = Device::access_fails;
    reports.clear();
    ppdev_report_access_failures([](const char* line) { reports.push_back(line); });
    const std::string device = devices + "/parport0";
    struct Access {
        const char* name;
        void (*first)();
    };
    const Access accesses[] = {
        {"PPRSTATUS", [] { EXPECT_EQ(ppdev_read(0x379), 0xFF); }},
        {"PPRDATA", [] { EXPECT_EQ(ppdev_read(0x378), 0xFF); }},
        {"PPWDATA", [] { ppdev_write(0x378, 0x12); }},
    };
    for (const Access& access : accesses) {
        reports.clear();
        ASSERT_EQ(open_ports(), PpdevFailure::none);
        access.first();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ppdev_read(0x379), 0xFF);
            EXPECT_EQ(ppdev_read(0x378), 0xFF);
            ppdev_write(0x378, 0x34);
        }
        EXPECT_EQ(reports,
                  (std::vector<std::string>{"ERROR port access: " + std::string(access.name) +
                                            " on " + device + " failed (Input/output error)"}));
    }
    EXPECT_EQ(calls_on("parport0").back(), "refused");
}

}  // namespace ppdev_test

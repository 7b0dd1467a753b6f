// The fixture of the ppdev layer's tests: a fake kernel behind the layer's
// open/ioctl/close, recording each call (one loop-back plug on every device),
// and a port tree in a temporary directory.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/ppdev.h"

namespace ppdev_test {

namespace fs = std::filesystem;

// What a device does when the layer opens and claims it.
// access_fails: opened and claimed, then every register access refused (EIO,
// as when the port's card is gone).
enum class Device { answers, missing, denied, excl_refused, claim_refused, access_fails };

struct Call {
    std::string device;  // "parport0"
    std::string what;    // "open", "close" or the ioctl's name
    int value;           // the byte moved by a data or status ioctl, else -1
    bool operator==(const Call&) const = default;
};

inline void PrintTo(const Call& call, std::ostream* out) {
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
inline FakeKernel kernel;

inline std::string name_of_fd(int fd) {
    auto found = kernel.open_fds.find(fd);
    return found == kernel.open_fds.end() ? "fd" + std::to_string(fd) : found->second;
}

inline int fake_open(const char* path, int flags) {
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

inline int fake_ioctl(int fd, unsigned long request, void* argument) {
    std::string name = name_of_fd(fd);
    unsigned char* byte = static_cast<unsigned char*>(argument);
    Device device = kernel.devices[name];
    bool register_access = request == PPWDATA || request == PPRDATA || request == PPRSTATUS;
    if (register_access && device == Device::access_fails) {
        kernel.calls.push_back({name, "refused", -1});
        errno = EIO;
        return -1;
    }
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

inline int fake_close(int fd) {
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

}  // namespace ppdev_test

// Real parallel ports through ppdev: each mapped device opened and claimed,
// one ioctl per register access, every device released on the way out.
#include "platform/linux/ppdev.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/signals.h"
#include "platform/services.h"

namespace {

// The C library declares open and ioctl with variable arguments, so their own addresses do not fit
// the fixed signatures in PpdevCalls; these wrappers do.
int system_open(const char* path, int flags) {
    return ::open(path, flags);
}

int system_ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

int system_close(int fd) {
    return ::close(fd);
}

// The devices open and claimed, per slot (-1: none). The signal path reads
// `fd`, so it is written one slot at a time and cleared before each release.
struct PpdevState {
    volatile sig_atomic_t fd[ppdev_slot_count];
    // Keeps its old value after ppdev_close, so it means something only while the slot's fd is not
    // negative.
    int number[ppdev_slot_count];
    // The device folder of the last opening, for the names in a report.
    char devices[1024];
    PpdevReport report;
    bool failure_reported;
    // The program has driven the slot's data lines (the only ones rested).
    volatile sig_atomic_t driven[ppdev_slot_count];
};
// The descriptors start at -1 explicitly, because a zeroed slot would pass for an open descriptor
// 0.
PpdevState state = {{-1, -1, -1}, {-1, -1, -1}, "", nullptr, false, {0, 0, 0}};

void device_path(const PpdevPaths& paths, int number, char* path, size_t size) {
    std::snprintf(path, size, "%s/parport%d", paths.devices, number);
}

// Opens, takes exclusively and claims one device; the fd, or -1 with the reason.
int claim_device(const char* path, PpdevFailure* failure, char* reason, size_t reason_size) {
    // O_CLOEXEC keeps a program started during the run from inheriting the descriptor and holding
    // the port open.
    int fd = ppdev_calls.open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, since the formatting calls below may change errno.
        int error = errno;
        switch (error) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                *failure = PpdevFailure::missing;
                std::snprintf(reason, reason_size,
                              "%s missing (load the ppdev module: sudo modprobe ppdev)", path);
                break;
            case EACCES:
            case EPERM:
                *failure = PpdevFailure::permission;
                std::snprintf(reason, reason_size,
                              "Permission denied on %s (join group lp: sudo usermod -a -G lp "
                              "$USER, then log in again)",
                              path);
                break;
            case EBUSY:
                *failure = PpdevFailure::busy;
                std::snprintf(reason, reason_size,
                              "%s is busy: another program or driver is using the port (open: %s)",
                              path, std::strerror(error));
                break;
            default:
                *failure = PpdevFailure::other;
                std::snprintf(reason, reason_size, "Cannot open %s: %s", path,
                              std::strerror(error));
                break;
        }
        return -1;
    }
    const char* refused = nullptr;
    // The order matters: PPEXCL only marks the descriptor as wanting exclusive use, and the kernel
    // acts on that mark when PPCLAIM registers the device. A port shared with another driver can
    // therefore pass the first call and be refused at the second.
    if (ppdev_calls.ioctl(fd, PPEXCL, nullptr) != 0) {
        refused = "PPEXCL";
    } else if (ppdev_calls.ioctl(fd, PPCLAIM, nullptr) != 0) {
        refused = "PPCLAIM";
    }
    if (refused != nullptr) {
        // Taken before the close, which may overwrite the reason for the refusal.
        int error = errno;
        ppdev_calls.close(fd);
        *failure = PpdevFailure::busy;
        std::snprintf(reason, reason_size,
                      "%s is busy: another program or driver is using the port (%s refused: %s)",
                      path, refused, std::strerror(error));
        return -1;
    }
    return fd;
}

// The first refused access after an opening, told with the kernel's reason.
void report_failure(int slot, const char* access) {
    int error = errno;
    if (state.failure_reported || state.report == nullptr) {
        return;
    }
    // Set before the callback runs, so a further refusal during the report cannot start another
    // one.
    state.failure_reported = true;
    char path[1100];
    device_path(PpdevPaths{"", state.devices}, state.number[slot], path, sizeof path);
    char line[1300];
    std::snprintf(line, sizeof line, "ERROR port access: %s on %s failed (%s)", access, path,
                  std::strerror(error));
    state.report(line);
}

}  // namespace

const PpdevCalls ppdev_system_calls = {system_open, system_ioctl, system_close};
PpdevCalls ppdev_calls = ppdev_system_calls;

PpdevFailure ppdev_open(const PpdevPaths& paths, char* reason, size_t reason_size) {
    // Opening again starts from empty slots, so a failure further down cannot leave a device of
    // the previous opening in place.
    ppdev_close();
    reason[0] = '\0';
    // A copy, because report_failure builds device names from it long after the caller's paths may
    // have gone.
    std::snprintf(state.devices, sizeof state.devices, "%s", paths.devices);
    state.failure_reported = false;
    // Equal to the limit inside ppdev_map_ports, so every port listed here is also considered
    // there.
    constexpr int capacity = 64;
    PpdevPort ports[capacity];
    // Zero covers both an empty tree and one that cannot be opened.
    int count = ppdev_list_ports(paths.tree, ports, capacity);
    if (count == 0) {
        std::snprintf(reason, reason_size,
                      "No parallel port found in %s (the parport_pc module may need loading: "
                      "sudo modprobe parport_pc)",
                      paths.tree);
        return PpdevFailure::no_port;
    }
    int numbers[ppdev_slot_count];
    ppdev_map_ports(ports, count, numbers);
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        // With fewer than three ports some slots stay unmapped. That is no failure: their fd
        // remains -1 and their addresses read 0xFF.
        if (numbers[slot] < 0) {
            continue;
        }
        char path[4096];
        device_path(paths, numbers[slot], path, sizeof path);
        PpdevFailure failure = PpdevFailure::none;
        int fd = claim_device(path, &failure, reason, reason_size);
        if (fd < 0) {
            // All or nothing: if the second device is refused, the first, already claimed, is
            // released too.
            ppdev_close();
            return failure;
        }
        state.number[slot] = numbers[slot];
        state.driven[slot] = 0;
        // Stored last, so a signal handler that finds the descriptor also finds the driven flag
        // already cleared for this opening.
        state.fd[slot] = fd;
    }
    return PpdevFailure::none;
}

void ppdev_close() {
    // The signal handlers may close the ports too: held off while this path
    // closes them, so that no device is released twice.
    sigset_t previous;
    host_block_ending_signals(&previous);
    // Kept for the code a signal handler interrupted, which may be about to look at errno.
    int saved_errno = errno;
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        int fd = state.fd[slot];
        if (fd < 0) {
            continue;
        }
        state.fd[slot] = -1;
        ppdev_calls.ioctl(fd, PPRELEASE, nullptr);
        ppdev_calls.close(fd);
    }
    errno = saved_errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Works through the descriptors in the slots, so it has to run before ppdev_close, as
// release_on_signal does.
void ppdev_rest_lines() {
    int saved_errno = errno;
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        int fd = state.fd[slot];
        if (fd < 0 || state.driven[slot] == 0) {
            continue;
        }
        unsigned char data = 0;
        // The current levels are the starting point, so lines outside the masks keep their state;
        // if they cannot be read, nothing is written to that port.
        if (ppdev_calls.ioctl(fd, PPRDATA, &data) != 0) {
            continue;
        }
        // Each mask is applied to the result of the one before and written separately, so the
        // lines drop in the order of the masks rather than all at once.
        for (uint8_t keep : rest_keep_masks) {
            data = static_cast<unsigned char>(data & keep);
            ppdev_calls.ioctl(fd, PPWDATA, &data);
        }
    }
    errno = saved_errno;
}

void ppdev_reset() {
    // Closes before the calls are swapped back, so each descriptor goes to the same set of calls
    // that opened it.
    ppdev_close();
    ppdev_calls = ppdev_system_calls;
    state.report = nullptr;
    state.failure_reported = false;
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        state.number[slot] = -1;
        state.driven[slot] = 0;
    }
}

int ppdev_slot_number(int slot) {
    if (slot < 0 || slot >= ppdev_slot_count || state.fd[slot] < 0) {
        return -1;
    }
    return state.number[slot];
}

void ppdev_report_access_failures(PpdevReport report) {
    state.report = report;
}

// Addresses are matched against the slot's base, not the kernel's. With the slot at 0x378, port
// 0x378 becomes PPRDATA and 0x379 PPRSTATUS, even if the device behind it sits at 0xD100; 0x37A
// matches nothing and reads 0xFF.
uint8_t ppdev_read(uint16_t port) {
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        int fd = state.fd[slot];
        if (fd < 0) {
            continue;
        }
        unsigned long request;
        if (port == ppdev_slot_bases[slot]) {
            request = PPRDATA;
        } else if (port == ppdev_slot_bases[slot] + 1) {
            request = PPRSTATUS;
        } else {
            continue;
        }
        unsigned char value = 0xFF;
        if (ppdev_calls.ioctl(fd, request, &value) != 0) {
            report_failure(slot, request == PPRDATA ? "PPRDATA" : "PPRSTATUS");
            return 0xFF;
        }
        return value;
    }
    return 0xFF;  // an empty slot
}

void ppdev_write(uint16_t port, uint8_t value) {
    for (int slot = 0; slot < ppdev_slot_count; ++slot) {
        int fd = state.fd[slot];
        if (fd >= 0 && port == ppdev_slot_bases[slot]) {
            // Set before the write, so a signal arriving between the two still has the lines put
            // at rest.
            state.driven[slot] = 1;
            unsigned char byte = value;
            if (ppdev_calls.ioctl(fd, PPWDATA, &byte) != 0) {
                report_failure(slot, "PPWDATA");
            }
            return;
        }
    }
}

// Real parallel ports on Linux through the kernel's ppdev interface, for an
// ordinary user in group lp.
//
// The kernel lists its ports under /proc/sys/dev/parport/parportN; the first
// number of parportN/base-addr is the port's base I/O address and
// /dev/parportN its ppdev device. The program's three base addresses are
// mapped to those ports: a port at one of them is that address; the kernel's
// other ports (PCI and PCIe cards at addresses such as 0xD100) then stand in
// for the addresses still unmapped, in parportN order, for 0x378 first, then
// 0x278, then 0x3BC.
//
// Opening opens every mapped device, with PPEXCL and PPCLAIM. Every read and
// write is then exactly one ioctl (PPRDATA, PPWDATA at the base, PPRSTATUS at
// base + 1); any other address reads 0xFF and ignores writes, as an empty slot
// does. An access the kernel refuses reads 0xFF too, and the first one after
// opening is reported (ppdev_report_access_failures). Closing releases (PPRELEASE) and closes each
// device; it is idempotent and async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// The system calls the ppdev layer makes on devices: the system's own unless a
// test puts others here (before opening).
struct PpdevCalls {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*close)(int fd);
};
extern PpdevCalls ppdev_calls;
extern const PpdevCalls ppdev_system_calls;

// Where the kernel's port tree and the device nodes are.
struct PpdevPaths {
    const char* tree;     // "/proc/sys/dev/parport"
    const char* devices;  // "/dev"
};
extern const PpdevPaths ppdev_default_paths;

// The program's base addresses, in the order the other ports stand in for them.
constexpr int ppdev_slot_count = 3;
extern const uint16_t ppdev_slot_bases[ppdev_slot_count];  // 0x378, 0x278, 0x3BC

// One port the kernel lists: parportN and its base address (-1: unreadable).
struct PpdevPort {
    int number;
    long base;
};

// The kernel's ports in parportN order (at most `capacity` of them); returns
// how many were found. A tree that does not exist lists none.
int ppdev_list_ports(const char* tree, PpdevPort* ports, int capacity);

// For each slot (ppdev_slot_bases order), the parportN that answers for it,
// or -1.
void ppdev_map_ports(const PpdevPort* ports, int count, int numbers[ppdev_slot_count]);

// Why opening failed.
enum class PpdevFailure : uint8_t { none, no_port, missing, permission, busy, other };

// Finds, maps, opens and claims the ports. On failure nothing stays open,
// `reason` holds one line for the operator (without line breaks) and the
// result says which failure it was.
PpdevFailure ppdev_open(const PpdevPaths& paths, char* reason, size_t reason_size);
// Releases and closes every open device. Safe to call at any time, again, and
// from a signal handler.
void ppdev_close();

// Puts the lines of every port the program has driven at rest (the supply
// group off, then RESET and SCK low), the other lines as they are.
// Async-signal-safe: the end of a run stopped by a signal.
void ppdev_rest_lines();

// Closes everything and puts the system's calls back (tests and program start).
void ppdev_reset();

// The parportN open behind a slot, or -1.
int ppdev_slot_number(int slot);

uint8_t ppdev_read(uint16_t port);
void ppdev_write(uint16_t port, uint8_t value);

// Where a refused read or write is told: one line (without line breaks) naming
// the device, the access and the reason, for the first refusal after each
// opening only, so that a cable pulled mid-run gives one message rather than
// thousands. nullptr (the start): not told.
using PpdevReport = void (*)(const char* line);
void ppdev_report_access_failures(PpdevReport report);

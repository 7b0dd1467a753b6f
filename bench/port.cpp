// The bench's parallel port and cable, its clock and its log.
//
//   base+0  data     reads back the last value written (0x00 at start)
//   base+1  status   bit 6 = MISO, the other bits fixed at 0x87
//   anything else (base+2, the other two bases): an empty slot, reads 0xFF
//
//   D1 reset  D2 SCK  D3 MOSI  D4-D7 enable group  -> what hangs on the cable
//
// The enable group is the target's supply: the cable feeds a small target from
// the four data lines, so the chip has power exactly while all four are high.
// The program raises the group as the last step of its power-up, with reset
// and SCK already low, and waits 10 + 50 ms before the first Programming
// Enable, well over the 20 ms a chip needs after power-up with reset low.
//
// Loop-back plug: MISO is MOSI at once. Open cable: MISO floats high.
//
// Every port access costs 1 us of bench time; delays add their milliseconds.
// Accesses are stamped with the time before their own microsecond.
#include <cinttypes>

#include "bench/model.h"

namespace {

void log_event(uint64_t t, const char* line, uint8_t level) {
    if (bench.log != nullptr) {
        std::fprintf(bench.log, "%" PRIu64 " # %s %u\n", t, line, level);
    }
}

uint8_t group_high(uint8_t data) {
    return (data & 0xF0) == 0xF0 ? 1 : 0;
}

}  // namespace

uint8_t bench_miso_level() {
    switch (bench.cable) {
        case BenchCable::chip:
            return chip_miso();
        case BenchCable::loopback:
            return (bench.data & 0x08) != 0 ? 1 : 0;
        case BenchCable::open:
            return 1;
        case BenchCable::none:
            break;
    }
    return 1;
}

uint8_t bench_port_read(uint16_t port) {
    ++bench.now_us;
    if (bench.cable == BenchCable::none) {
        return 0xFF;
    }
    if (port == bench.base) {
        return bench.data;
    }
    if (port == bench.base + 1) {
        return static_cast<uint8_t>(bench_status_other_bits |
                                    (bench_miso_level() != 0 ? 0x40 : 0x00));
    }
    return 0xFF;
}

void bench_port_write(uint16_t port, uint8_t value) {
    uint64_t t = bench.now_us++;
    if (bench.cable == BenchCable::none || port != bench.base) {
        return;
    }
    uint8_t old = bench.data;
    bench.data = value;
    uint8_t changed = static_cast<uint8_t>(old ^ value);
    if (changed == 0) {
        return;
    }
    if (group_high(old) != group_high(value)) {
        log_event(t, "enable", group_high(value));
    }
    if ((changed & 0x02) != 0) {
        log_event(t, "reset", (value & 0x02) != 0 ? 1 : 0);
    }
    if (bench.cable == BenchCable::chip) {
        chip_lines_changed(old, value, t);
    }
    bench_vcd_lines(t);
}

void bench_delay_ms(uint32_t ms) {
    bench.now_us += static_cast<uint64_t>(ms) * 1000;
    if (bench.cable == BenchCable::chip) {
        chip_settle(bench.now_us);  // so memory seen from outside is up to date after a wait
    }
}

uint64_t bench_time_us() {
    return bench.now_us;
}

void bench_log_frame(const BenchFrame& frame) {
    if (bench.log != nullptr) {
        std::fprintf(bench.log, "%" PRIu64 " %02X %02X %02X %02X | %02X %02X %02X %02X\n",
                     frame.time_us, frame.in[0], frame.in[1], frame.in[2], frame.in[3],
                     frame.out[0], frame.out[1], frame.out[2], frame.out[3]);
    }
}

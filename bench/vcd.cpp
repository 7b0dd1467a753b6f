// The cable's lines as a Value Change Dump (vcd=PATH), for PulseView, GTKWave
// and sigrok's decoders: RESET, SCK, MOSI, MISO and SUPPLY (high while all
// four enable lines are), one change per line and moment, stamped in bench
// microseconds (timescale 1 us).
//
//   $var wire 1 r RESET $end   ...   #1234   1c   0o
//
// The file is opened as the log is (bench_file_hooks): made afresh, never
// written through a link, and never waited for at a FIFO.
#include <cinttypes>

#include "bench/model.h"

namespace {

constexpr uint8_t vcd_reset = 0x01;
constexpr uint8_t vcd_sck = 0x02;
constexpr uint8_t vcd_mosi = 0x04;
constexpr uint8_t vcd_miso = 0x08;
constexpr uint8_t vcd_supply = 0x10;

struct VcdLine {
    uint8_t bit;
    char code;
    const char* name;
};

constexpr VcdLine vcd_lines[] = {
    {vcd_reset, 'r', "RESET"}, {vcd_sck, 'c', "SCK"},       {vcd_mosi, 'o', "MOSI"},
    {vcd_miso, 'i', "MISO"},   {vcd_supply, 'p', "SUPPLY"},
};

uint8_t levels_now() {
    uint8_t data = bench.data;
    uint8_t levels = 0;
    levels |= (data & 0x02) != 0 ? vcd_reset : 0;
    levels |= (data & 0x04) != 0 ? vcd_sck : 0;
    levels |= (data & 0x08) != 0 ? vcd_mosi : 0;
    levels |= (data & 0xF0) == 0xF0 ? vcd_supply : 0;
    levels |= bench_miso_level() != 0 ? vcd_miso : 0;
    return levels;
}

}  // namespace

uint8_t bench_open_vcd(const char* path, char* reason, size_t reason_size) {
    bench.vcd = bench_file_hooks().open_log(path, reason, reason_size);
    if (bench.vcd == nullptr) {
        return 0;
    }
    std::fputs("$version PINSMITH bench $end\n$timescale 1us $end\n$scope module isp $end\n",
               bench.vcd);
    for (const VcdLine& line : vcd_lines) {
        std::fprintf(bench.vcd, "$var wire 1 %c %s $end\n", line.code, line.name);
    }
    std::fputs("$upscope $end\n$enddefinitions $end\n", bench.vcd);
    bench.vcd_levels = levels_now();
    bench.vcd_time_us = bench.now_us;
    std::fprintf(bench.vcd, "#%" PRIu64 "\n$dumpvars\n", bench.vcd_time_us);
    for (const VcdLine& line : vcd_lines) {
        std::fprintf(bench.vcd, "%c%c\n", (bench.vcd_levels & line.bit) != 0 ? '1' : '0',
                     line.code);
    }
    std::fputs("$end\n", bench.vcd);
    return 1;
}

void bench_vcd_lines(uint64_t t) {
    if (bench.vcd == nullptr) {
        return;
    }
    uint8_t levels = levels_now();
    uint8_t changed = static_cast<uint8_t>(levels ^ bench.vcd_levels);
    if (changed == 0) {
        return;
    }
    if (t != bench.vcd_time_us) {
        std::fprintf(bench.vcd, "#%" PRIu64 "\n", t);
        bench.vcd_time_us = t;
    }
    for (const VcdLine& line : vcd_lines) {
        if ((changed & line.bit) != 0) {
            std::fprintf(bench.vcd, "%c%c\n", (levels & line.bit) != 0 ? '1' : '0', line.code);
        }
    }
    bench.vcd_levels = levels;
}

void bench_close_vcd() {
    if (bench.vcd != nullptr) {
        // The last moment, so a viewer shows the lines up to the end of the run.
        if (bench.now_us > bench.vcd_time_us) {
            std::fprintf(bench.vcd, "#%" PRIu64 "\n", bench.now_us);
        }
        std::fclose(bench.vcd);
        bench.vcd = nullptr;
    }
}

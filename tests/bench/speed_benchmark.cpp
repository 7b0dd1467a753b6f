// How fast the bench runs the program's traffic: whole ATmega32 pages loaded
// and written through the real link layer, with the bench as the only thing
// behind the platform seam (no recording, no test platform).
#include <benchmark/benchmark.h>

#include "bench/bench.h"
#include "link/link.h"
#include "platform/services.h"
#include "tests/support/quiet_bench.h"
#include "tests/support/wire.h"

namespace {

const PlatformServices bench_only = quiet_bench_services();

void ProgramAtmega32Pages(benchmark::State& state) {
    platform_install(&bench_only);
    link_reset();
    char error[256];
    if (bench_configure("ATmega32,min-factor=3", error, sizeof error) == 0) {
        state.SkipWithError(error);
        return;
    }
    isp_release();
    isp_power_up();
    link_state.bit_delay_factor = 3;
    delay_ms(60);
    wire::send(0xAC, 0x53, 0x00, 0x00);
    uint16_t page = 0;
    for (auto _ : state) {
        for (uint8_t i = 0; i < 64; ++i) {
            wire::send(0x40, 0x00, i, i);
            wire::send(0x48, 0x00, i, static_cast<uint8_t>(~i));
        }
        wire::send(0x4C, static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page), 0x00);
        delay_ms(100);
        page = static_cast<uint16_t>((page + 64) & 0x3FFF);
    }
    state.SetItemsProcessed(state.iterations() * 129);  // frames
    bench_reset();
}
BENCHMARK(ProgramAtmega32Pages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

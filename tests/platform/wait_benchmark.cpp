// How much longer the host's millisecond waits last than they ask for: whole
// programming runs of full images on the bench, waiting in real time. Reported
// per chip as (wall time - processor time) / the waits asked for, with the
// kernel's default timer slack and with the smallest one the program asks for.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "bench/bench.h"
#include "platform/host/files.h"
#include "platform/host/terminal.h"
#include "platform/services.h"
#include "tests/support/quiet_bench.h"

namespace {

namespace fs = std::filesystem;

uint64_t asked_ms = 0;

void counted_wait(uint32_t ms) {
    asked_ms += ms;
    bench_delay_ms(ms);
    host_sleep_ms(ms);
}

const PlatformServices real_waits = [] {
    PlatformServices services = quiet_bench_services();
    services.profile = &linux_profile;
    services.delay_ms = counted_wait;
    services.clock_seconds = host_clock_seconds;
    services.exit_process = host_exit;
    services.create_private_file = host_create_private_file;
    services.replace_file = host_replace_file;
    services.open_input_file = host_open_input_file;
    services.same_file = host_same_file;
    return services;
}();

// An Intel HEX file that fills `bytes` of flash with bytes that all need writing.
void write_full_image(const fs::path& path, uint32_t bytes) {
    std::ofstream out(path);
    for (uint32_t address = 0; address < bytes; address += 16) {
        uint8_t sum = static_cast<uint8_t>(16 + (address >> 8) + address);
        char line[64];
        int at = std::snprintf(line, sizeof line, ":10%04X00", address);
        for (uint32_t i = 0; i < 16; ++i) {
            uint8_t value = static_cast<uint8_t>((address + i) % 255);
            sum = static_cast<uint8_t>(sum + value);
            at += std::snprintf(line + at, sizeof line - at, "%02X", value);
        }
        std::snprintf(line + at, sizeof line - at, "%02X\n", static_cast<uint8_t>(-sum));
        out << line;
    }
    out << ":00000001FF\n";
}

double process_seconds() {
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Arguments: the flash size in bytes, and 1 for the smallest timer slack.
void ProgramFullImage(benchmark::State& state, const char* chip) {
    const uint32_t bytes = static_cast<uint32_t>(state.range(0));
    if (state.range(1) != 0) {
        host_timing_open();
    } else {
        prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);  // the default again
    }
    fs::path directory = fs::temp_directory_path() / ("pinsmith-waits-" + std::to_string(getpid()));
    fs::create_directories(directory);
    fs::path image = directory / "full.hex";
    write_full_image(image, bytes);
    fs::path before = fs::current_path();
    fs::current_path(directory);
    std::string words[] = {"pinsmith", "LPT1", image.string()};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    platform_install(&real_waits);

    double asleep = 0;
    uint64_t asked = 0;
    for (auto _ : state) {
        bench_reset();
        char error[256];
        if (bench_configure(chip, error, sizeof error) == 0) {
            state.SkipWithError(error);
            break;
        }
        asked_ms = 0;
        auto wall_start = std::chrono::steady_clock::now();
        double processor_start = process_seconds();
        int status = pinsmith_main(3, argv);
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        asleep += wall - (process_seconds() - processor_start);
        asked += asked_ms;
        if (status != exit_done) {
            state.SkipWithError("the run did not program the chip");
            break;
        }
    }
    bench_reset();
    fs::current_path(before);
    fs::remove_all(directory);
    state.counters["waits_ms"] = static_cast<double>(asked);
    state.counters["asleep_per_asked"] =
        asked == 0 ? 0 : asleep * 1000.0 / static_cast<double>(asked);
}

BENCHMARK_CAPTURE(ProgramFullImage, ATmega32, "ATmega32")
    ->Args({32768, 0})
    ->Args({32768, 1})
    ->ArgNames({"bytes", "small_slack"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ProgramFullImage, AT90S2313, "AT90S2313")
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->ArgNames({"bytes", "small_slack"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

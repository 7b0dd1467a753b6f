// How long READ takes on a full ATmega32 on the bench, in each speed profile:
// the real program (pinsmith_main) reads 32 KiB of flash and 1 KiB of EEPROM
// of random bytes without 0xFF and writes both HEX files, the bench standing
// behind the platform seam with wait=none. The bench clock (1 us per port
// access plus every wait) is reported as bench_s; limit_s is what the cable
// and the chip allow:
//
//   one read frame per byte (flash and EEPROM) x 32 bits x 2 phases of 4 us
//
// Entry and the fuse and lock reads are left out of the limit. The files are
// checked to hold the chip, so a fast read that reads wrong cannot pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench.h"
#include "platform/services.h"
#include "tests/support/quiet_bench.h"

namespace {

constexpr uint32_t flash_bytes = 32768;
constexpr uint32_t eeprom_bytes = 1024;
constexpr double frame_s = 32 * 2 * 4e-6;

// The data bytes of a HEX file's records, in file order (the records READ
// writes are in address order from 0, 16 bytes each).
std::vector<uint8_t> data_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line.compare(7, 2, "00") != 0) {
            continue;
        }
        unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        for (unsigned i = 0; i < count; ++i) {
            bytes.push_back(
                static_cast<uint8_t>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16)));
        }
    }
    return bytes;
}

void ReadFullChip(benchmark::State& state, const char* speed) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string scratch =
        (std::filesystem::temp_directory_path() / "pinsmith-read-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::filesystem::current_path(scratch);
    const std::vector<uint8_t> flash = quiet_bench_random_bytes(flash_bytes, 1);
    const std::vector<uint8_t> eeprom = quiet_bench_random_bytes(eeprom_bytes, 2);
    quiet_bench_install_with_files(speed);
    char arg0[] = "pinsmith", arg1[] = "LPT1", arg2[] = "READ", arg3[] = "flash.hex",
         arg4[] = "eeprom.hex";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, nullptr};
    double seconds_on_bench = 0;
    int status = 0;
    for (auto _ : state) {
        char error[256];
        if (bench_configure("ATmega32,wait=none", error, sizeof error) == 0) {
            state.SkipWithError(error);
            break;
        }
        bench_preload_flash(0, flash.data(), flash_bytes);
        bench_preload_eeprom(0, eeprom.data(), eeprom_bytes);
        status = pinsmith_main(5, argv);
        seconds_on_bench = static_cast<double>(bench_time_us()) / 1e6;
        bench_reset();
    }
    if (status != exit_done) {
        state.SkipWithError("the chip was not read");
    } else if (data_of("flash.hex") != flash || data_of("eeprom.hex") != eeprom) {
        state.SkipWithError("the files do not hold the chip");
    }
    const double limit = (flash_bytes + eeprom_bytes) * frame_s;
    state.counters["bench_s"] = seconds_on_bench;
    state.counters["limit_s"] = limit;
    state.counters["of_limit"] = seconds_on_bench / limit;
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch);
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* speed : {"standard", "fast"}) {
        std::string name = std::string("ReadFullChip/ATmega32/") + speed;
        benchmark::RegisterBenchmark(name.c_str(), ReadFullChip, speed)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

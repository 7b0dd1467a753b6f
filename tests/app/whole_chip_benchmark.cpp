// How long a whole chip takes on the bench, in each speed profile: the real
// program (pinsmith_main) programs and verifies a full flash and EEPROM of
// random bytes with no 0xFF in them, the bench standing behind the platform
// seam with wait=none. The bench clock (1 us per port access plus every
// wait) is reported for the fast run as fast_s and for the standard run as
// standard_s; limit_s is what the cable and the chip allow at the fast
// profile's margin:
//
//   frames needed x 32 bits x 2 phases of 5 us (the bench chips' shortest
//   phase, 4 us, with the margin: a quarter and at least one access more)
//   + the data sheets' write times (each page or flash byte, each EEPROM byte)
//
// frames needed: paged chips 2 loads per word + 1 page write per page, byte-
// written chips 1 write per byte; then 2 reads per word to verify; per EEPROM
// byte 1 write and 1 read. Entry, erase and fuses are left out of the limit.
// of_limit is fast_s / limit_s, of_standard fast_s / standard_s.
//
// The sweep runs an AT90S2313 (2 KiB and 128 bytes) on slower and slower
// clocks (min-factor), where the standard profile's two factor steps are less
// than the fast profile's quarter: the fast run must never take longer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench.h"
#include "platform/services.h"
#include "tests/support/quiet_bench.h"

namespace {

struct ChipFigures {
    const char* name;
    uint32_t flash_bytes;
    uint32_t eeprom_bytes;
    uint32_t page_words;    // 0: written byte by byte
    double flash_write_s;   // one page, or one byte
    double eeprom_write_s;  // one byte
};

const ChipFigures chips[] = {
    {"ATmega32", 32768, 1024, 64, 4.5e-3, 9.0e-3}, {"ATmega16", 16384, 512, 64, 4.5e-3, 9.0e-3},
    {"ATmega162", 16384, 512, 64, 4.5e-3, 9.0e-3}, {"ATmega163", 16384, 512, 64, 16e-3, 4.0e-3},
    {"ATmega323", 32768, 1024, 64, 16e-3, 4.0e-3}, {"ATmega161", 16384, 512, 64, 14e-3, 3.4e-3},
    {"AT90S8515", 8192, 512, 0, 4.0e-3, 4.0e-3},   {"AT90S4414", 4096, 256, 0, 4.0e-3, 4.0e-3},
    {"AT90S2313", 2048, 128, 0, 4.0e-3, 4.0e-3},   {"AT90S1200", 1024, 64, 0, 4.0e-3, 4.0e-3},
};

// The bench chips' shortest phase, 4 us, with the fast profile's margin.
constexpr double margin_phase_s = 5e-6;
constexpr double frame_s = 32 * 2 * margin_phase_s;

double limit_seconds(const ChipFigures& chip) {
    double frames = 0;
    double writes = 0;
    uint32_t words = chip.flash_bytes / 2;
    if (chip.page_words != 0) {
        uint32_t pages = words / chip.page_words;
        frames += 2.0 * words + pages;
        writes += pages * chip.flash_write_s;
    } else {
        frames += chip.flash_bytes;
        writes += chip.flash_bytes * chip.flash_write_s;
    }
    frames += 2.0 * words + 2.0 * chip.eeprom_bytes;
    writes += chip.eeprom_bytes * chip.eeprom_write_s;
    return frames * frame_s + writes;
}

void write_hex(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    for (size_t at = 0; at < bytes.size(); at += 16) {
        unsigned sum = 16 + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::fprintf(out, ":10%04X00", static_cast<unsigned>(at));
        for (size_t i = at; i < at + 16; ++i) {
            std::fprintf(out, "%02X", bytes[i]);
            sum += bytes[i];
        }
        std::fprintf(out, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    std::fputs(":00000001FF\r\n", out);
    std::fclose(out);
}

// One run of the whole job; the bench seconds, or a negative number when the
// chip was not programmed.
double run_once(const std::string& spec, const char* speed) {
    quiet_bench_install_with_files(speed);
    char arg0[] = "pinsmith", arg1[] = "LPT1", arg2[] = "flash.hex", arg3[] = "eeprom.hex";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    char error[256];
    if (bench_configure(spec.c_str(), error, sizeof error) == 0) {
        return -1;
    }
    int status = pinsmith_main(4, argv);
    double seconds = static_cast<double>(bench_time_us()) / 1e6;
    bench_reset();
    return status == exit_done ? seconds : -1;
}

// The images in a scratch directory of their own for the time of one benchmark.
class Scratch {
   public:
    Scratch(uint32_t flash_bytes, uint32_t eeprom_bytes)
        : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pinsmith-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
        write_hex("flash.hex", quiet_bench_random_bytes(flash_bytes, 1));
        write_hex("eeprom.hex", quiet_bench_random_bytes(eeprom_bytes, 2));
    }
    ~Scratch() {
        std::filesystem::current_path(previous_);
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    bool ready() const { return !path_.empty(); }

   private:
    std::filesystem::path previous_;
    std::string path_;
};

void report(benchmark::State& state, double fast, double standard) {
    if (fast < 0 || standard < 0) {
        state.SkipWithError("the chip was not programmed");
        return;
    }
    state.counters["fast_s"] = fast;
    state.counters["standard_s"] = standard;
    state.counters["of_standard"] = fast / standard;
}

void WholeChip(benchmark::State& state, const ChipFigures& chip) {
    Scratch scratch(chip.flash_bytes, chip.eeprom_bytes);
    if (!scratch.ready()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string spec = std::string(chip.name) + ",wait=none";
    double fast = -1, standard = -1;
    for (auto _ : state) {
        standard = run_once(spec, "standard");
        fast = run_once(spec, "fast");
    }
    report(state, fast, standard);
    state.counters["limit_s"] = limit_seconds(chip);
    state.counters["of_limit"] = fast / limit_seconds(chip);
}

void SlowClock(benchmark::State& state, uint32_t min_factor) {
    Scratch scratch(2048, 128);
    if (!scratch.ready()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string spec = "AT90S2313,wait=none,min-factor=" + std::to_string(min_factor);
    double fast = -1, standard = -1;
    for (auto _ : state) {
        standard = run_once(spec, "standard");
        fast = run_once(spec, "fast");
    }
    report(state, fast, standard);
}

void register_all() {
    for (const ChipFigures& chip : chips) {
        std::string name = std::string("WholeChip/") + chip.name;
        benchmark::RegisterBenchmark(name.c_str(), WholeChip, chip)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (uint32_t min_factor : {10u, 20u, 30u, 40u, 50u}) {
        std::string name = "SlowClock/AT90S2313/min-factor=" + std::to_string(min_factor);
        benchmark::RegisterBenchmark(name.c_str(), SlowClock, min_factor)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

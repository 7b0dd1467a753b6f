// How long a whole chip takes on the bench, in each speed profile: the real
// program (pinsmith_main) programs and verifies a full flash and EEPROM of
// random bytes with no 0xFF in them, the bench standing behind the platform
// seam with wait=none. The bench clock (1 us per port access plus every
// wait) is reported as bench_s; limit_s is what the cable and the chip allow:
//
//   frames needed x 32 bits x 2 phases of 4 us (the bench chips' shortest)
//   + the data sheets' write times (each page or flash byte, each EEPROM byte)
//
// frames needed: paged chips 2 loads per word + 1 page write per page, byte-
// written chips 1 write per byte; then 2 reads per word to verify; per EEPROM
// byte 1 write and 1 read. Entry, erase and fuses are left out of the limit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench.h"
#include "platform/host/files.h"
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
    {"ATmega32", 32768, 1024, 64, 4.5e-3, 9.0e-3},
    {"ATmega16", 16384, 512, 64, 4.5e-3, 9.0e-3},
    {"AT90S2313", 2048, 128, 0, 4.0e-3, 4.0e-3},
};

constexpr double frame_s = 32 * 2 * 4e-6;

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

// Random bytes, none of them 0xFF, so that every byte must be written.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>((state >> 16) % 255);
    }
    return bytes;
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

const char* speed_value = nullptr;

const char* environment(const char* name) {
    return std::string(name) == "PINSMITH_SPEED" ? speed_value : nullptr;
}

const PlatformServices on_bench = [] {
    PlatformServices services = quiet_bench_services();
    services.create_private_file = host_create_private_file;
    services.replace_file = host_replace_file;
    services.open_input_file = host_open_input_file;
    services.same_file = host_same_file;
    services.environment = environment;
    return services;
}();

void WholeChip(benchmark::State& state, const ChipFigures& chip, const char* speed) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string scratch =
        (std::filesystem::temp_directory_path() / "pinsmith-bench-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::filesystem::current_path(scratch);
    write_hex("flash.hex", random_bytes(chip.flash_bytes, 1));
    write_hex("eeprom.hex", random_bytes(chip.eeprom_bytes, 2));
    platform_install(&on_bench);
    speed_value = speed;
    std::string spec = std::string(chip.name) + ",wait=none";
    char arg0[] = "pinsmith", arg1[] = "LPT1", arg2[] = "flash.hex", arg3[] = "eeprom.hex";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    double seconds_on_bench = 0;
    int status = 0;
    for (auto _ : state) {
        char error[256];
        if (bench_configure(spec.c_str(), error, sizeof error) == 0) {
            state.SkipWithError(error);
            break;
        }
        status = pinsmith_main(4, argv);
        seconds_on_bench = static_cast<double>(bench_time_us()) / 1e6;
        bench_reset();
    }
    if (status != exit_done) {
        state.SkipWithError("the chip was not programmed");
    }
    state.counters["bench_s"] = seconds_on_bench;
    state.counters["limit_s"] = limit_seconds(chip);
    state.counters["of_limit"] = seconds_on_bench / limit_seconds(chip);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch);
}

void register_all() {
    for (const ChipFigures& chip : chips) {
        for (const char* speed : {"standard", "fast"}) {
            std::string name = std::string("WholeChip/") + chip.name + "/" + speed;
            benchmark::RegisterBenchmark(name.c_str(), WholeChip, chip, speed)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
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

// How closely pinsmith-win32's waits under wine follow what it asks for: a
// live ATmega32 run (the example firmware, both files) whose real sleeping
// time is compared with the sum of the waits the same run asks for. Not a
// test: run it by hand (build/tests/win32/win32_live_benchmark).
//
//   waits asked   the run on the in-process test platform with the bench,
//                 every delay_ms added up
//   sleeping      wall time of the run under wine with wait=real, less that
//                 of the same run with wait=none (wine's start, the port
//                 traffic and the console)
//
// Without the 1 ms system timer each Sleep(1) would last a 15.6 ms tick and
// the sleeping time would be several times the waits asked.
#include <chrono>
#include <cstdio>
#include <numeric>

#include "tests/support/bench_device.h"
#include "tests/support/run_program.h"
#include "tests/win32/wine_run.h"

namespace {

using namespace win32_test;

double seconds_under_wine(const fs::path& directory, const char* bench) {
    auto start = std::chrono::steady_clock::now();
    WineResult result =
        run_under_wine(directory, program, bench, {"LPT1", "blink.hex", "blink.eep.hex"});
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (result.status != 0 || result.output.find("AVR ISP done.") == std::string::npos) {
        std::fprintf(stderr, "the run under wine failed (status %d):\n%s%s\n", result.status,
                     result.output.c_str(), result.errors.c_str());
        return -1;
    }
    return took.count();
}

}  // namespace

int main() {
    if (wine_missing()) {
        std::fprintf(stderr, "wine not found: nothing to measure\n");
        return 1;
    }
    fs::path directory = fs::path(PINSMITH_WIN32_DIR) / "live-benchmark";
    fs::remove_all(directory);
    fs::create_directories(directory);
    for (const char* name : {"blink.hex", "blink.eep.hex"}) {
        fs::copy_file(examples / name, directory / name);
    }

    fs::current_path(directory);
    test_platform::install(Flavour::console);
    std::string error = test_platform::attach_bench("ATmega32", false);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    test_platform::run_program({"LPT1", "blink.hex", "blink.eep.hex"});
    std::vector<uint32_t> delays = test_platform::delays();
    double asked = std::accumulate(delays.begin(), delays.end(), 0.0) / 1000.0;

    // The first start after a while pays for wine's server: not measured.
    (void)seconds_under_wine(directory, "ATmega32,wait=none");
    const int rounds = 3;
    double best_real = 1e9;
    double best_none = 1e9;
    for (int i = 0; i < rounds; ++i) {
        double real = seconds_under_wine(directory, "ATmega32,wait=real");
        double none = seconds_under_wine(directory, "ATmega32,wait=none");
        if (real < 0 || none < 0) {
            return 1;
        }
        best_real = std::min(best_real, real);
        best_none = std::min(best_none, none);
    }
    double sleeping = best_real - best_none;
    double off = (sleeping - asked) / asked * 100.0;
    std::printf("waits asked:        %zu waits, %.3f s\n", delays.size(), asked);
    std::printf("run, wait=real:     %.3f s (best of %d)\n", best_real, rounds);
    std::printf("run, wait=none:     %.3f s (best of %d)\n", best_none, rounds);
    std::printf("sleeping:           %.3f s, %+.1f %% of the waits asked (%s 5 %%)\n", sleeping,
                off, off <= 5.0 && off >= -5.0 ? "within" : "NOT within");
    fs::current_path(PINSMITH_WIN32_DIR);
    fs::remove_all(directory);
    return 0;
}

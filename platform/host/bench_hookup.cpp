// Choosing the bench from PINSMITH_BENCH, and saving its state however the
// process ends. The signal path uses only async-signal-safe calls on buffers
// prepared when the bench was configured.
#include "platform/host/bench_hookup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"

namespace {

// Decided once for the process: the signal handlers it installs stay until
// the end, so there is nothing to reset. The signal path
// reads and sets `state_saved` and reads `previous` (each entry filled in by
// the call that installs its handler).
struct HookupState {
    bool decided;
    BenchChoice choice;
    volatile sig_atomic_t state_saved;
    struct sigaction previous[NSIG];
};
HookupState hookup = {false, BenchChoice::real_port, 0, {}};

// Straight to the terminal, so that a build may choose before it installs its
// platform services.
void print_line(const char* text) {
    terminal_write("\n", 1);
    terminal_write(text, static_cast<uint32_t>(std::strlen(text)));
}

void write_state_raw() {
    size_t size = 0;
    const uint8_t* image = bench_state_image(&size);
    if (size == 0) {
        return;
    }
    // As the normal save does: a new file, never one planted under the name.
    ::unlink(bench_state_temp_path());
    int fd = ::open(bench_state_temp_path(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t written = ::write(fd, image + done, size - done);
        if (written <= 0) {
            ::close(fd);
            return;
        }
        done += static_cast<size_t>(written);
    }
    if (::close(fd) == 0) {
        std::rename(bench_state_temp_path(), bench_state_path());
    }
}

void save_on_signal(int signal_number) {
    if (hookup.state_saved == 0) {
        hookup.state_saved = 1;
        write_state_raw();
    }
    // Hand the signal on to whoever had it before (the terminal's restore,
    // which ends the process), or end the process as the default would.
    ::sigaction(signal_number, &hookup.previous[signal_number], nullptr);
    ::raise(signal_number);
}

// A signal ignored at start stays ignored: the run goes on and the state is
// saved at its real end.
void catch_signals() {
    for (int signal_number : host_ending_signals) {
        host_catch_signal(signal_number, save_on_signal, &hookup.previous[signal_number]);
    }
}

const char* bench_value() {
    return std::getenv("PINSMITH_BENCH");
}

// A delay that really sleeps (unless the bench says not to) while the bench
// adds it to its own clock.
void bench_hookup_delay_ms(uint32_t ms) {
    bench_delay_ms(ms);
    if (bench_real_waits() != 0) {
        host_sleep_ms(ms);
    }
}

}  // namespace

bool bench_hookup_wanted() {
    return bench_value() != nullptr;
}

BenchChoice bench_hookup_open(PlatformServices& services) {
    if (hookup.decided) {
        return hookup.choice;
    }
    hookup.decided = true;
    const char* value = bench_value();
    if (value == nullptr) {
        hookup.choice = BenchChoice::real_port;
        return hookup.choice;
    }
    char error[512];
    if (bench_configure(value, error, sizeof error) == 0) {
        print_line(error);
        hookup.choice = BenchChoice::failed;
        return hookup.choice;
    }
    catch_signals();
    services.port_read = bench_port_read;
    services.port_write = bench_port_write;
    services.delay_ms = bench_hookup_delay_ms;
    hookup.choice = BenchChoice::bench;
    return hookup.choice;
}

bool bench_hookup_finish() {
    if (!hookup.decided || hookup.choice != BenchChoice::bench) {
        return true;
    }
    // A signal arriving now would save a second time over this save.
    host_block_ending_signals(nullptr);
    if (hookup.state_saved != 0) {
        return true;
    }
    hookup.state_saved = 1;
    char error[512];
    if (bench_finish(error, sizeof error) == 0) {
        print_line(error);
        terminal_write("\n", 1);
        return false;
    }
    return true;
}

// Choosing the bench from PINSMITH_BENCH, and saving its state however the
// process ends. A signal that arrives while the program is inside the bench
// waits until that call returns, so the signal path never meets the bench
// halfway through a change; it then puts the cable's lines at rest as a normal
// end does, writes out the log and saves the state with async-signal-safe
// calls on buffers prepared when the bench was configured.
#include "platform/host/bench_hookup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench.h"
#include "platform/host/files.h"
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
    // The program is inside a bench call; a signal meanwhile waits in `pending`.
    volatile sig_atomic_t inside;
    volatile sig_atomic_t pending;
    struct sigaction previous[NSIG];
};
HookupState hookup = {false, BenchChoice::real_port, 0, 0, 0, {}};

// Straight to the terminal, so that a build may choose before it installs its
// platform services.
void print_line(const char* text) {
    terminal_write("\n", 1);
    terminal_write(text, static_cast<uint32_t>(std::strlen(text)));
}

void say_not_saved() {
    const char* text = "\nPINSMITH_BENCH: cannot save the chip's state to ";
    terminal_write(text, static_cast<uint32_t>(std::strlen(text)));
    terminal_write(bench_state_path(), static_cast<uint32_t>(std::strlen(bench_state_path())));
    terminal_write("\n", 1);
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// As the normal save does: this process's own new file (never one planted
// under the name), synced, then renamed; nothing half written stays.
void write_state_raw() {
    size_t size = 0;
    const uint8_t* image = bench_state_image(&size);
    if (size == 0) {
        return;
    }
    const char* temp = bench_state_temp_path();
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        say_not_saved();
        return;
    }
    bool written = write_all(fd, image, size) && (::fsync(fd) == 0 || errno == EINVAL);
    if (::close(fd) != 0) {
        written = false;
    }
    if (!written || ::rename(temp, bench_state_path()) != 0) {
        ::unlink(temp);
        say_not_saved();
        return;
    }
    (void)host_sync_folder_of(bench_state_path());
}

// As the normal end does, so that the target is not left powered and half
// programmed.
void rest_lines() {
    uint16_t base = bench_base();
    uint8_t data = bench_port_read(base);
    for (uint8_t keep : rest_keep_masks) {
        data = static_cast<uint8_t>(data & keep);
        bench_port_write(base, data);
    }
}

void end_on_signal(int signal_number) {
    int saved_errno = errno;
    if (hookup.state_saved == 0) {
        hookup.state_saved = 1;
        rest_lines();
        bench_flush_log();
        write_state_raw();
    }
    errno = saved_errno;
    // Hand the signal on to whoever had it before (the terminal's restore,
    // which ends the process), or end the process as the default would.
    ::sigaction(signal_number, &hookup.previous[signal_number], nullptr);
    ::raise(signal_number);
}

void save_on_signal(int signal_number) {
    if (hookup.inside != 0) {
        hookup.pending = signal_number;
        return;
    }
    end_on_signal(signal_number);
}

void enter_bench() {
    hookup.inside = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void leave_bench() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    hookup.inside = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    int signal_number = hookup.pending;
    if (signal_number != 0) {
        // As in a handler: no other ending signal may cut the save short.
        sigset_t previous;
        host_block_ending_signals(&previous);
        hookup.pending = 0;
        end_on_signal(signal_number);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);  // the raised signal lands here
    }
}

uint8_t hooked_port_read(uint16_t port) {
    enter_bench();
    uint8_t value = bench_port_read(port);
    leave_bench();
    return value;
}

void hooked_port_write(uint16_t port, uint8_t value) {
    enter_bench();
    bench_port_write(port, value);
    leave_bench();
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
    enter_bench();
    bench_delay_ms(ms);
    leave_bench();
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
    bench_hookup_use_host_files();
    if (bench_configure(value, error, sizeof error) == 0) {
        print_line(error);
        hookup.choice = BenchChoice::failed;
        return hookup.choice;
    }
    catch_signals();
    services.port_read = hooked_port_read;
    services.port_write = hooked_port_write;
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

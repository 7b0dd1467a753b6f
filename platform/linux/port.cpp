// Port access of the native Linux build: ppdev opened for the run, the reason
// handed back when it cannot be, and the ports released on every way out.
#include "platform/linux/port.h"

#include <signal.h>

#include <cstdlib>

#include "platform/host/signals.h"
#include "platform/linux/ppdev.h"
#include "platform/services.h"

namespace {

// Hooked once for the process: the exit hook and the signal handlers stay
// until the end, so there is nothing to reset (the ports themselves have
// ppdev_reset). The signal path reads `previous`, filled in as each handler
// is installed.
struct PortState {
    bool exit_hooked;
    struct sigaction previous[NSIG];
};
PortState port_state = {false, {}};

// A refused port access, on the console where the run's texts are.
void report_on_console(const char* line) {
    console_text(ConsolePath::standard, "\n");
    console_text(ConsolePath::standard, line);
    console_text(ConsolePath::standard, "\n");
}

void release_at_exit() {
    ppdev_close();
}

// Puts the lines at rest and releases the ports, then hands the signal on to whoever had it before
// (the terminal's restore, which ends the process) or ends the process as the default would. The
// signal stays blocked until this handler returns, so the raise takes effect only then, with the
// previous action in place.
void release_on_signal(int signal_number) {
    ppdev_rest_lines();
    ppdev_close();
    ::sigaction(signal_number, &port_state.previous[signal_number], nullptr);
    ::raise(signal_number);
}

// Hooked before the first device opens, so that no way out of the process
// between the claim and the end of the run skips the release.
void hook_every_exit() {
    if (port_state.exit_hooked) {
        return;
    }
    port_state.exit_hooked = true;
    std::atexit(release_at_exit);
    // An ignored signal (nohup) stays ignored: it ends nothing.
    for (int signal_number : host_ending_signals) {
        host_catch_signal(signal_number, release_on_signal, &port_state.previous[signal_number]);
    }
}

}  // namespace

bool linux_open_real_ports(char* reason, uint32_t reason_size) {
    hook_every_exit();
    ppdev_report_access_failures(report_on_console);
    return ppdev_open(ppdev_default_paths, reason, reason_size) == PpdevFailure::none;
}

void linux_close_real_ports() {
    ppdev_close();
}

uint8_t linux_port_read(uint16_t port) {
    return ppdev_read(port);
}

void linux_port_write(uint16_t port, uint8_t value) {
    ppdev_write(port, value);
}

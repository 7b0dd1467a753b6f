// Entry of the DOS build, hosted on a Linux terminal: a text window with
// colours for the run driver, standard output for the rest.
#include "app/app.h"
#include "platform/dos/port.h"
#include "platform/dos/screen.h"
#include "platform/host/bench_hookup.h"
#include "platform/host/terminal.h"
#include "platform/services.h"

namespace {

bool no_open() {
    return true;
}
void no_close() {}

PlatformServices dos_services = {
    &dos_profile,  no_open,           no_close,           dos_port_read,     dos_port_write,
    host_sleep_ms, dos_console_write, terminal_key_state, terminal_key_read, host_clock_seconds,
    host_exit,     dos_set_window,    dos_set_colour,     dos_clear_window,  standard_environment,
};

}  // namespace

int main(int argc, char** argv) {
    platform_install(&dos_services);
    dos_screen_open();
    terminal_open();
    // DOS itself needs no set-up for its ports; hosted here, this is the
    // moment port access opens: the bench, or the kernel's permission, before
    // anything is shown.
    BenchChoice choice = bench_hookup_open(dos_services);
    if (choice == BenchChoice::failed) {
        console_text(ConsolePath::standard, "\n");
        platform_exit(exit_failed);
    }
    char error[160];
    if (choice == BenchChoice::real_port && !dos_claim_ports(error, sizeof error)) {
        console_text(ConsolePath::standard, error);
        platform_exit(exit_failed);
    }
    int status = pinsmith_main(argc, argv);
    platform_exit(status);
}

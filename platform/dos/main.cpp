// Entry of the DOS build, hosted on a Linux terminal: a text window with
// colours for the run driver, standard output for the rest.
#include "app/app.h"
#include "platform/dos/port.h"
#include "platform/dos/screen.h"
#include "platform/host/bench_hookup.h"
#include "platform/host/files.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/services.h"

namespace {

// Every end of a run comes here (the return from the program, and the ends
// from deep inside it through platform_exit): the bench's chip is saved
// first, and a chip that could not be kept makes the run a failure.
void exit_process(int status) {
    host_exit(bench_hookup_finish() ? status : exit_failed);
}

bool no_open(char*, uint32_t) {
    return true;
}
void no_close() {}

PlatformServices dos_services = {
    .profile = &dos_profile,
    .open_port_access = no_open,
    .close_port_access = no_close,
    .port_read = dos_port_read,
    .port_write = dos_port_write,
    .delay_ms = host_sleep_ms,
    .console_write = dos_console_write,
    .key_state = terminal_key_state,
    .key_read = terminal_key_read,
    .clock_seconds = host_clock_seconds,
    .exit_process = exit_process,
    .set_window = dos_set_window,
    .set_colour = dos_set_colour,
    .clear_window = dos_clear_window,
    .create_private_file = host_create_private_file,
    .replace_file = host_replace_file,
    .open_input_file = host_open_input_file,
    .same_file = host_same_file,
    .environment = standard_environment,
};

}  // namespace

int main(int argc, char** argv) {
    host_fill_standard_streams();
    platform_install(&dos_services);
    // Before the screen and the port: --help and --version touch neither.
    int status = exit_done;
    if (pinsmith_info_option(argc, argv, &status)) {
        return status;
    }
    host_timing_open();
    dos_screen_open();
    terminal_open();
    host_remove_private_files_at_every_end();
    // DOS itself needs no set-up for its ports; hosted here, this is the
    // moment port access opens: the bench, or the kernel's permission, before
    // anything is shown. A set-user-ID start gives up root right after ioperm
    // and before any file is opened (the bench's state and log files too).
    char error[320];
    if (!bench_hookup_wanted()) {
        if (!dos_claim_ports(error, sizeof error)) {
            console_text(ConsolePath::standard, error);
            platform_exit(exit_failed);
        }
        dos_rest_lines_on_signals();
    }
    if (!dos_drop_privileges(error, sizeof error)) {
        console_text(ConsolePath::standard, error);
        platform_exit(exit_failed);
    }
    if (bench_hookup_open(dos_services) == BenchChoice::failed) {
        console_text(ConsolePath::standard, "\n");
        platform_exit(exit_failed);
    }
    status = pinsmith_main(argc, argv);
    platform_exit(status);
}

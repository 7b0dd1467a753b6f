// Entry of the native Linux build: plain console output on standard output.
#include "app/app.h"
#include "platform/host/bench_hookup.h"
#include "platform/host/files.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/linux/port.h"
#include "platform/services.h"

namespace {

// Every end of a run comes here (the return from the program, and the ends
// from deep inside it through platform_exit): the bench's chip is saved
// first, and a chip that could not be kept makes the run a failure.
void exit_process(int status) {
    host_exit(bench_hookup_finish() ? status : exit_failed);
}

void console_write(ConsolePath, const char* text, uint32_t length) {
    terminal_write(text, length);
}

bool open_port_access(char* reason, uint32_t reason_size);

PlatformServices linux_services = {
    .profile = &linux_profile,
    .open_port_access = open_port_access,
    .close_port_access = linux_close_real_ports,
    .port_read = linux_port_read,
    .port_write = linux_port_write,
    .delay_ms = host_sleep_ms,
    .console_write = console_write,
    .key_state = terminal_key_state,
    .key_read = terminal_key_read,
    .clock_seconds = host_clock_seconds,
    .exit_process = exit_process,
    .set_window = no_screen_window,
    .set_colour = no_screen_colour,
    .clear_window = no_screen_clear,
    .create_private_file = host_create_private_file,
    .replace_file = host_replace_file,
    .open_input_file = host_open_input_file,
    .same_file = host_same_file,
    .environment = standard_environment,
};

// The bench, when chosen, takes the place of the real ports here; it has
// printed its own message when its value does not parse.
bool open_port_access(char* reason, uint32_t reason_size) {
    switch (bench_hookup_open(linux_services)) {
        case BenchChoice::bench:
            return true;
        case BenchChoice::failed:
            return false;
        case BenchChoice::real_port:
            break;
    }
    return linux_open_real_ports(reason, reason_size);
}

}  // namespace

int main(int argc, char** argv) {
    host_fill_standard_streams();
    platform_install(&linux_services);
    int status = exit_done;
    if (pinsmith_info_option(argc, argv, &status)) {
        return status;
    }
    host_timing_open();
    terminal_open();
    host_remove_private_files_at_every_end();
    status = pinsmith_main(argc, argv);
    platform_exit(status);
}

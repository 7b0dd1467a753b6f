// Entry of the DOS build, hosted on a Linux terminal: a text window with
// colours for the run driver, standard output for the rest.
#include "driver/driver.h"
#include "platform/dos/port.h"
#include "platform/dos/screen.h"
#include "platform/linux/terminal.h"
#include "platform/services.h"

namespace {

uint8_t no_open() {
    return 1;
}
void no_close() {}

const PlatformServices dos_services = {
    Flavour::dos,
    "\n    PINSMITH (DOS) ver 4.2",
    "",
    no_open,
    no_close,
    dos_port_read,
    dos_port_write,
    dos_delay_ms,
    dos_console_write,
    terminal_key_state,
    terminal_key_read,
    host_clock_seconds,
    host_exit,
    dos_set_window,
    dos_set_colour,
    dos_clear_window,
};

}  // namespace

int main(int argc, char** argv) {
    char error[160];
    if (dos_claim_ports(error, sizeof error) == 0) {
        terminal_write(error, static_cast<uint32_t>(__builtin_strlen(error)));
        return exit_failed;
    }
    platform_install(&dos_services);
    dos_screen_open();
    terminal_open();
    int status = pinsmith_main(argc, argv);
    platform_exit(status);
}

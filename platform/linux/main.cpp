// Entry of the native Linux build: plain console output on standard output.
#include "driver/driver.h"
#include "platform/linux/port.h"
#include "platform/linux/terminal.h"
#include "platform/services.h"

namespace {

void console_write(ConsolePath, const char* text, uint32_t length) {
    terminal_write(text, length);
}

void no_window(uint8_t, uint8_t, uint8_t, uint8_t) {}
void no_colour(uint8_t, uint8_t) {}
void no_clear() {}

const PlatformServices linux_services = {
    Flavour::win32,
    "\n    PINSMITH ver 4.2 (Linux)",
    "\nERROR initializing port access\n",
    linux_open_port_access,
    linux_close_port_access,
    linux_port_read,
    linux_port_write,
    linux_delay_ms,
    console_write,
    terminal_key_state,
    terminal_key_read,
    host_clock_seconds,
    host_exit,
    no_window,
    no_colour,
    no_clear,
};

}  // namespace

int main(int argc, char** argv) {
    platform_install(&linux_services);
    terminal_open();
    int status = pinsmith_main(argc, argv);
    platform_exit(status);
}

// Entry of pinsmith-win32, the 32-bit Windows console program: plain console
// output on standard output, port access through WINIO.dll. Nothing here is
// shared with the Linux-hosted builds.
//
// Ctrl-C, Ctrl-Break and closing the console window end the run at once with
// the status Windows gives a program stopped by Ctrl-C, as a signal ends the
// Linux builds: the port's lines are put at rest, the private files not yet
// in place are deleted, and the project's own WINIO.dll saves the bench's
// state as it is unloaded.
#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "app/app.h"
#include "platform/services.h"
#include "platform/win32/console.h"
#include "platform/win32/files.h"
#include "platform/win32/port.h"

namespace {

void console_write(ConsolePath, const char* text, uint32_t length) {
    win32_console_write(text, length);
}

uint32_t clock_seconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

void exit_process(int status) {
    std::exit(status);
}

const PlatformServices win32_services = {
    .profile = &win32_profile,
    .open_port_access = win32_open_port_access,
    .close_port_access = win32_close_port_access,
    .port_read = win32_port_read,
    .port_write = win32_port_write,
    .delay_ms = win32_delay_ms,
    .console_write = console_write,
    .key_state = win32_key_state,
    .key_read = win32_key_read,
    .clock_seconds = clock_seconds,
    .exit_process = exit_process,
    .set_window = no_screen_window,
    .set_colour = no_screen_colour,
    .clear_window = no_screen_clear,
    .create_private_file = win32_create_private_file,
    .replace_file = win32_replace_file,
    .open_input_file = win32_open_input_file,
    .same_file = win32_same_file,
    .environment = standard_environment,
};

// Runs on a thread of its own; the run's thread makes no port access once the
// rest has begun.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            win32_rest_lines();
            win32_remove_private_files();
            ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        default:
            return FALSE;
    }
}

}  // namespace

// Every end of a run goes through platform_exit here, except one the program
// cannot take over: the project's WINIO.dll ends the process itself (status 1)
// when its bench cannot save the chip at ShutdownWinIo. WinIo's ShutdownWinIo
// returns nothing, and any WinIo DLL must be able to stand in for the
// project's unchanged, so the failure has no way back to this entry.
int main(int argc, char** argv) {
    win32_fill_standard_streams();
    platform_install(&win32_services);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    win32_console_open();
    int status = exit_done;
    if (pinsmith_info_option(argc, argv, &status)) {
        return status;
    }
    win32_timer_open();
    win32_port_start();
    status = pinsmith_main(argc, argv);
    platform_exit(status);
}

// Port access through the WinIo functions, imported by name from WINIO.dll
// when the program is loaded; the waits with Sleep. Each port_read and
// port_write is one GetPortVal or SetPortVal of one byte, whose own success
// result is ignored.
#include "platform/win32/port.h"

#include <windows.h>
// mmsystem.h needs the types of windows.h.
#include <mmsystem.h>

#include <cstdlib>

#include "platform/services.h"
#include "platform/win32/winio.h"

namespace {

// What WINIO.dll offers beyond the WinIo functions; win32_port_start looks
// it up afresh.
// Shared with the console event thread: `driven_base`, the last data
// register written (0: none yet); `inside`, the run's thread is in a port
// access; `ending`, the run is being ended and makes no access any more.
struct PortState {
    PinsmithBenchWaitFunction bench_wait;
    volatile LONG driven_base;
    volatile LONG inside;
    volatile LONG ending;
};
PortState port_state = {nullptr, 0, 0, 0};

// Around every access of the run's thread. Once the run is being ended, the
// thread stops here for good, so that the rest is the last thing on the port
// and no access is left halfway (the bench behind WINIO.dll is no place for
// two threads at once).
void enter_access() {
    InterlockedExchange(&port_state.inside, 1);
    if (InterlockedCompareExchange(&port_state.ending, 0, 0) != 0) {
        InterlockedExchange(&port_state.inside, 0);
        Sleep(INFINITE);
    }
}

void leave_access() {
    InterlockedExchange(&port_state.inside, 0);
}

void end_timer_period() {
    timeEndPeriod(1);
}

}  // namespace

void win32_port_start() {
    port_state = {nullptr, 0, 0, 0};
    HMODULE winio = GetModuleHandleA("WINIO.dll");
    if (winio == nullptr) {
        return;
    }
    FARPROC found = GetProcAddress(winio, PINSMITH_BENCH_WAIT_NAME);
    port_state.bench_wait =
        reinterpret_cast<PinsmithBenchWaitFunction>(reinterpret_cast<void*>(found));
}

bool win32_open_port_access(char*, uint32_t) {
    return InitializeWinIo();
}

void win32_close_port_access() {
    ShutdownWinIo();
}

uint8_t win32_port_read(uint16_t port) {
    enter_access();
    DWORD value = 0;
    (void)GetPortVal(port, &value, 1);
    leave_access();
    return static_cast<uint8_t>(value & 0xFF);
}

void win32_port_write(uint16_t port, uint8_t value) {
    enter_access();
    InterlockedExchange(&port_state.driven_base, static_cast<LONG>(port));
    (void)SetPortVal(port, value, 1);
    leave_access();
}

void win32_rest_lines() {
    InterlockedExchange(&port_state.ending, 1);
    // An access in progress is a matter of microseconds.
    for (int waited = 0; waited < 1000 && InterlockedCompareExchange(&port_state.inside, 0, 0) != 0;
         ++waited) {
        Sleep(1);
    }
    uint16_t base =
        static_cast<uint16_t>(InterlockedCompareExchange(&port_state.driven_base, 0, 0));
    if (base == 0) {
        return;
    }
    DWORD value = 0;
    (void)GetPortVal(base, &value, 1);
    for (uint8_t keep : rest_keep_masks) {
        value &= keep;
        (void)SetPortVal(base, value, 1);
    }
}

void win32_delay_ms(uint32_t ms) {
    // The bench counts the wait on its own clock and may say it needs no sleep.
    if (port_state.bench_wait != nullptr && port_state.bench_wait(ms) == FALSE) {
        return;
    }
    Sleep(ms);
}

void win32_timer_open() {
    if (timeBeginPeriod(1) == TIMERR_NOERROR) {
        std::atexit(end_timer_period);
    }
}

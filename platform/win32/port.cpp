// Port access through the WinIo functions, imported by name from WINIO.dll
// when the program is loaded; the waits with Sleep. Each port_read and
// port_write is one GetPortVal or SetPortVal of one byte, whose own success
// result is ignored.
#include "platform/win32/port.h"

#include <windows.h>
// mmsystem.h needs the types of windows.h.
#include <mmsystem.h>

#include <cstdlib>

#include "platform/win32/winio.h"

namespace {

// What WINIO.dll offers beyond the WinIo functions; win32_port_start looks
// it up afresh.
struct PortState {
    PinsmithBenchWaitFunction bench_wait;
};
PortState port_state = {nullptr};

void end_timer_period() {
    timeEndPeriod(1);
}

}  // namespace

void win32_port_start() {
    port_state = {nullptr};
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
    DWORD value = 0;
    (void)GetPortVal(port, &value, 1);
    return static_cast<uint8_t>(value & 0xFF);
}

void win32_port_write(uint16_t port, uint8_t value) {
    (void)SetPortVal(port, value, 1);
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

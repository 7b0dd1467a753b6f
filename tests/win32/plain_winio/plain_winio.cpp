// A WINIO.dll as a real WinIo library looks to the program: the four WinIo
// functions and nothing more (no bench clock hand-over). Behind them hangs the
// bench, living in real time as real hardware does: the time that has passed
// since the last call is added to the bench clock before each port access, so
// the program's own Sleep calls are what lets the chip finish its writes.
#define PINSMITH_WINIO_EXPORTS
#include <cstdlib>

#include "bench/bench.h"
#include "platform/win32/winio.h"

namespace {

bool port_open = false;
LARGE_INTEGER ticks_per_second;
LARGE_INTEGER last_tick;
int64_t spare_us = 0;

// Hands the bench the whole milliseconds of real time since the last call.
void follow_real_time() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    spare_us += (now.QuadPart - last_tick.QuadPart) * 1000000 / ticks_per_second.QuadPart;
    last_tick = now;
    if (spare_us >= 1000) {
        bench_delay_ms(static_cast<uint32_t>(spare_us / 1000));
        spare_us %= 1000;
    }
}

}  // namespace

bool __stdcall InitializeWinIo() {
    const char* value = std::getenv("PINSMITH_BENCH");
    char error[512];
    if (value == nullptr || bench_configure(value, error, sizeof error) == 0) {
        return false;
    }
    QueryPerformanceFrequency(&ticks_per_second);
    QueryPerformanceCounter(&last_tick);
    port_open = true;
    return true;
}

void __stdcall ShutdownWinIo() {
    char error[512];
    if (port_open) {
        port_open = false;
        (void)bench_finish(error, sizeof error);
    }
}

bool __stdcall GetPortVal(WORD port, DWORD* value, BYTE size) {
    if (!port_open || size != 1) {
        return false;
    }
    follow_real_time();
    *value = bench_port_read(port);
    return true;
}

bool __stdcall SetPortVal(WORD port, DWORD value, BYTE size) {
    if (!port_open || size != 1) {
        return false;
    }
    follow_real_time();
    bench_port_write(port, static_cast<uint8_t>(value));
    return true;
}

// The host's clock, its millisecond sleep and process exit.
//
// A sleep ends at an absolute deadline on the monotonic clock, so a signal or
// an early wake-up never shortens it and a late one never adds up. The kernel
// wakes a sleeper up to its timer slack (50 us by default) after the deadline;
// a byte-written chip's run is thousands of 1 ms sleeps, so the slack is set as
// small as it goes.
#include <sys/prctl.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host/terminal.h"

void host_timing_open() {
    // 1 ns: the smallest slack there is (0 would mean the default again).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

uint32_t host_clock_seconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

void host_sleep_ms(uint32_t ms) {
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void host_exit(int status) {
    std::exit(status);
}

// Signal dispositions of the builds hosted on Linux.
#include "platform/host/signals.h"

bool host_catch_signal(int signal_number, void (*handler)(int), struct sigaction* previous) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        if (previous != nullptr) {
            *previous = current;
        }
        return false;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int ending : host_ending_signals) {
        sigaddset(&action.sa_mask, ending);
    }
    return ::sigaction(signal_number, &action, previous) == 0;
}

void host_block_ending_signals(sigset_t* previous) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : host_ending_signals) {
        sigaddset(&blocked, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, previous);
}

void host_ignore_broken_pipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

// Signal dispositions of the builds hosted on Linux.
#include "platform/host/signals.h"

#include <cstdlib>

#include "platform/host/files.h"

namespace {

// Hooked once for the process. The signal path reads `previous`, each entry
// filled in by the call that installs its handler.
struct FileCleanupState {
    bool hooked;
    struct sigaction previous[NSIG];
};
FileCleanupState file_cleanup = {false, {}};

void remove_on_signal(int signal_number) {
    host_remove_private_files();
    ::sigaction(signal_number, &file_cleanup.previous[signal_number], nullptr);
    ::raise(signal_number);  // delivered, with the previous action, on return
}

void remove_at_exit() {
    host_remove_private_files();
}

}  // namespace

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

void host_ignore_broken_pipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

void host_remove_private_files_at_every_end() {
    if (file_cleanup.hooked) {
        return;
    }
    file_cleanup.hooked = true;
    std::atexit(remove_at_exit);
    for (int signal_number : host_ending_signals) {
        host_catch_signal(signal_number, remove_on_signal, &file_cleanup.previous[signal_number]);
    }
}

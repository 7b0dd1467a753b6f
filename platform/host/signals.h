// Signal dispositions of the builds hosted on Linux, set in one place.
#pragma once

#include <signal.h>

// The signals that end a run early. On each, every part of the program that
// holds something for the run (the terminal's mode, the bench's chip, the
// claimed ports) puts it back, then hands the signal on to the one before.
constexpr int host_ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Catches signal_number with handler, unless the signal was ignored when the
// process started (nohup, the background job of a script): such a signal stays
// ignored, as it would be for any well-behaved program. The disposition it had
// goes to *previous. Returns false when the signal was left ignored. While the
// handler runs, the other ending signals wait, so that no two handlers of the
// chain run into each other.
bool host_catch_signal(int signal_number, void (*handler)(int), struct sigaction* previous);

// Holds the ending signals off from here on (until the mask in *previous, when
// given, is set again): a part that puts something back at the end cannot be
// started a second time halfway through.
// Inline, so that the private files' code, which links without the rest of
// this module, holds them off the same way.
inline void host_block_ending_signals(sigset_t* previous) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : host_ending_signals) {
        sigaddset(&blocked, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, previous);
}

// A reader of the output that has gone away (`| head`, a closed log window)
// must not end the run halfway through writing a chip: writes fail instead.
void host_ignore_broken_pipe();

// From here on the private files a run has not yet renamed into place are
// removed on every way out: at exit and on the ending signals (those not
// ignored at start). Call it after terminal_open, whose handlers end the chain.
void host_remove_private_files_at_every_end();

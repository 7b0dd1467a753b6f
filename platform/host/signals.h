// Signal dispositions of the builds hosted on Linux, set in one place.
#pragma once

#include <signal.h>

// Catches signal_number with handler, unless the signal was ignored when the
// process started (nohup, the background job of a script): such a signal stays
// ignored, as it would be for any well-behaved program. The disposition it had
// goes to *previous. Returns false when the signal was left ignored.
bool host_catch_signal(int signal_number, void (*handler)(int), struct sigaction* previous);

// A reader of the output that has gone away (`| head`, a closed log window)
// must not end the run halfway through writing a chip: writes fail instead.
void host_ignore_broken_pipe();

// The writing end of a FIFO for tests that feed a run through one.
#pragma once

namespace fifo_test {

// Opens the FIFO at `path` for writing once its reader has it open; -1 when
// no reader comes within a generous bound (a run that went wrong must not
// hang the test).
int open_writer(const char* path);

}  // namespace fifo_test

// A real program run on a pseudo-terminal, as an operator runs it: what it
// writes, keys sent to it, whether it is waiting, and what it left behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pty_child {

struct Options {
    std::string program;
    std::vector<std::string> arguments;
    std::string bench;               // PINSMITH_BENCH
    std::string directory;           // where it runs
    bool output_translation = true;  // the terminal's ONLCR
    unsigned short rows = 25;
    unsigned short columns = 80;
    bool input_at_end = false;  // standard input from /dev/null
};

struct Child {
    pid_t pid = -1;
    int terminal = -1;  // the controlling side
    int keyboard = -1;  // the program's side, held open to see its input queue
    std::string seen;   // everything the program wrote so far
    int status = 0;
};

Child start(const Options& options);
// Reads on until `wanted` shows up after `from` in `seen`; false if the program
// ended or went quiet for 20 seconds without it.
bool read_until(Child& child, const std::string& wanted, size_t from = 0);
// Reads on until the program sleeps (it is waiting for a key: nothing else
// sleeps with the bench's waits off) and then takes what it wrote before;
// false when it ended instead.
bool wait_until_waiting(Child& child);
void send(Child& child, const std::string& bytes);
// Waits for the program's end and reads the rest of what it wrote.
void finish(Child& child);
// Keyboard input that is still waiting for a reader on the terminal.
int unread_input(const Child& child);
void close_all(Child& child);

}  // namespace pty_child

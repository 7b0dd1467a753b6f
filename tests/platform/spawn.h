// Starting the real programs as a user or a script would: in a directory of
// their own, on the bench, with standard input from nothing, a pipe or a
// pseudo-terminal, standard output into a pipe, and chosen signals ignored from
// the start (as nohup and background jobs leave them).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace spawn_test {

namespace fs = std::filesystem;

enum class Input : uint8_t { none, pipe, terminal };

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    fs::path directory;
    std::string bench;  // PINSMITH_BENCH
    Input input = Input::none;
    std::vector<int> ignored_signals;
    // More of the environment: "NAME=value" in place of any inherited NAME,
    // a bare "NAME" to leave NAME unset.
    std::vector<std::string> environment = {};
    // Standard descriptors the program starts without (`>&-`, `<&-`).
    std::vector<int> closed_descriptors = {};
};

struct Child {
    pid_t pid = -1;
    int input = -1;   // write end (pipe) or the terminal's master side; -1 for none
    int output = -1;  // read end of standard output (standard error too, unless on a terminal)
    bool input_is_terminal = false;
};

Child start(const Launch& launch);
// Reads standard output until `wanted` shows up or the output ends; returns
// all read so far (appended to so_far).
std::string read_until(const Child& child, const std::string& wanted, std::string so_far = "");
// Ends the keyboard input of a pipe (a terminal stays open: the caller closes it),
// reads the rest of the output into *output and waits for the end: the exit
// status, or -signal when a signal ended the child (-2000: it hung and was
// killed after a generous bound).
int finish(Child& child, std::string* output = nullptr);

// Runs to the end with no keyboard and returns the status; output in *output.
int run(const Launch& launch, std::string* output = nullptr);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
// Intel HEX, 16 data bytes per record and CR LF line ends, then the end record.
void write_hex(const fs::path& path, const std::string& bytes);
// A pattern without erased bytes, different for each seed.
std::string pattern(size_t size, uint8_t seed);

// A fresh empty directory for one test, removed again by remove_all.
fs::path scratch_directory(const std::string& label);

}  // namespace spawn_test

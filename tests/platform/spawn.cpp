// Starting the real programs in child processes, and the files around them.
#include "tests/platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

// Runs a program in a child process with chosen arguments, environment and input, and makes the
// files such runs need. start prepares everything in the parent, forks, and returns a Child
// holding the pid and the parent's ends of the pipes or terminal. In between, a caller may write
// to child.input and wait for replies with read_until. finish then drains the output, closes
// descriptors and reaps the process; run is start followed directly by finish.
extern char** environ;

namespace spawn_test {

namespace {

// Everything the child needs, built before the fork: after it only exec-safe calls.
struct Prepared {
    std::vector<std::string> words;
    std::vector<std::string> environment;
    // argv and envp point into the strings above, so words and environment must not change once
    // these are filled.
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// The name of an environment entry, "NAME=value" or a bare "NAME".
std::string entry_name(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

void prepare(const Launch& launch, Prepared& p) {
    p.words.push_back(launch.program);
    p.words.insert(p.words.end(), launch.arguments.begin(), launch.arguments.end());
    // The inherited PINSMITH_BENCH is dropped in every case, so the bench comes from the launch
    // and not from the shell that runs the tests.
    std::vector<std::string> replaced = {"PINSMITH_BENCH"};
    for (const std::string& entry : launch.environment) {
        replaced.push_back(entry_name(entry));
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::find(replaced.begin(), replaced.end(), entry_name(*entry)) == replaced.end()) {
            p.environment.emplace_back(*entry);
        }
    }
    p.environment.push_back("PINSMITH_BENCH=" + launch.bench);
    for (const std::string& entry : launch.environment) {
        // A bare "NAME" was filtered out of the inherited entries above and is not added back,
        // which leaves it unset.
        if (entry.find('=') != std::string::npos) {
            p.environment.push_back(entry);
        }
    }
    // Pointers are taken only after both string vectors are complete; a later push_back could move
    // the strings and leave them dangling.
    for (std::string& word : p.words) {
        p.argv.push_back(word.data());
    }
    p.argv.push_back(nullptr);
    for (std::string& entry : p.environment) {
        p.envp.push_back(entry.data());
    }
    p.envp.push_back(nullptr);
}

// Runs in the child and does not return. An input of -1 means forkpty has already made the
// terminal standard input.
[[noreturn]] void become_program(const Launch& launch, Prepared& p, int output, int input) {
    if (::chdir(launch.directory.c_str()) != 0) {
        // _exit skips the atexit handlers and stdio buffers copied from the test process. 126
        // means the directory could not be entered, 127 below that execve failed.
        _exit(126);
    }
    if (input >= 0) {
        ::dup2(input, STDIN_FILENO);
    }
    ::dup2(output, STDOUT_FILENO);
    // On a terminal, standard error stays on the pseudo-terminal, so its text arrives at
    // child.input and not at child.output.
    if (launch.input != Input::terminal) {
        ::dup2(output, STDERR_FILENO);
    }
    // Closing comes after the dup2 calls, which would otherwise open the same descriptors again.
    for (int fd : launch.closed_descriptors) {
        ::close(fd);
    }
    // The test itself ignores SIGPIPE; the program must start as a shell starts it.
    ::signal(SIGPIPE, SIG_DFL);
    // An ignored signal stays ignored across execve. Coming after the SIGPIPE reset, a list that
    // names SIGPIPE wins.
    for (int signal_number : launch.ignored_signals) {
        ::signal(signal_number, SIG_IGN);
    }
    ::execve(p.argv[0], p.argv.data(), p.envp.data());
    _exit(127);
}

}  // namespace

Child start(const Launch& launch) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that is gone must not end the test
    Prepared p;
    prepare(launch, p);
    int out[2];
    // With O_CLOEXEC the program keeps only the dup2 copies, which lack the flag. If it inherited
    // the write end of its own input pipe, that input would never end.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    Child child;
    child.output = out[0];
    if (launch.input == Input::terminal) {
        int master = -1;
        child.pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child.pid == 0) {
            become_program(launch, p, out[1], -1);
        }
        child.input = master;
        child.input_is_terminal = true;
    } else {
        int in[2] = {-1, -1};
        int source;
        if (launch.input == Input::pipe) {
            if (::pipe2(in, O_CLOEXEC) != 0) {
                return {};
            }
            source = in[0];
        } else {
            source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        child.pid = ::fork();
        if (child.pid == 0) {
            become_program(launch, p, out[1], source);
        }
        ::close(source);
        child.input = in[1];
    }
    ::close(out[1]);
    // The parent's copy of out[1] must be closed by now, or child.output would not reach its end
    // when the program exits.
    return child;
}

std::string read_until(const Child& child, const std::string& wanted, std::string so_far) {
    // Not a timed test: only a bound on waiting for a program that went wrong.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (so_far.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        struct pollfd readable = {child.output, POLLIN, 0};
        // A quiet half second returns to the loop condition, so the time bound is checked even
        // when nothing arrives.
        if (::poll(&readable, 1, 500) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t got = ::read(child.output, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        so_far.append(buffer, static_cast<size_t>(got));
    }
    return so_far;
}

namespace {

// Waits for the child; one that is still there after a generous bound has
// hung, and is killed so that the test fails instead of hanging too.
int reap(pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        // Polled without blocking, because a plain waitpid could not give up on a hung child.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Exit code 3 gives 3; death by SIGKILL (9) gives -9.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (done < 0) {
            return -1000;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2000;
        }
        ::poll(nullptr, 0, 20);
    }
}

}  // namespace

// The order matters: closing a pipe first lets a program waiting for keys see the end of input,
// and draining the output before reaping keeps it from blocking on a full pipe.
int finish(Child& child, std::string* output) {
    if (child.input >= 0 && !child.input_is_terminal) {
        ::close(child.input);
        child.input = -1;
    }
    std::string rest;
    if (child.output >= 0) {
        // The zero byte makes a match in ordinary text unlikely, so this reads to the end. It is
        // built separately because a literal starting with \0 would convert to an empty string,
        // which is found at once.
        rest = read_until(child, std::string(1, '\0') + "never");
        ::close(child.output);
        child.output = -1;
    }
    if (output != nullptr) {
        *output += rest;
    }
    // A pid of -1 must not reach waitpid, where it means any child.
    if (child.pid <= 0) {
        return -1000;
    }
    return reap(child.pid);
}

int run(const Launch& launch, std::string* output) {
    Child child = start(launch);
    std::string text;
    int status = finish(child, &text);
    if (output != nullptr) {
        *output = text;
    }
    return status;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void write_hex(const fs::path& path, const std::string& bytes) {
    std::string text;
    char record[64];
    for (size_t at = 0; at < bytes.size(); at += 16) {
        // The last record may be short: 20 bytes give records of 16 and 4.
        size_t count = bytes.size() - at < 16 ? bytes.size() - at : 16;
        unsigned address = static_cast<unsigned>(at) & 0xFFFF;
        unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF);
        std::snprintf(record, sizeof record, ":%02X%04X00", static_cast<unsigned>(count), address);
        text += record;
        for (size_t i = 0; i < count; ++i) {
            unsigned byte = static_cast<uint8_t>(bytes[at + i]);
            std::snprintf(record, sizeof record, "%02X", byte);
            text += record;
            sum += byte;
        }
        // The checksum brings the record's byte sum to 0 modulo 256: the byte 0C at address 0 sums
        // to 01 + 0C = 0D, so F3 follows. The outer mask turns 0x100 into 00.
        std::snprintf(record, sizeof record, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += record;
    }
    text += ":00000001FF\r\n";
    write_file(path, text);
}

std::string pattern(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 7;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        uint8_t value = static_cast<uint8_t>(state >> 16);
        // 0xFF is what erased flash reads as, so it is replaced.
        byte = static_cast<char>(value == 0xFF ? 0x5A : value);
    }
    return bytes;
}

fs::path scratch_directory(const std::string& label) {
    std::string name = label;
    for (char& c : name) {
        c = c == '/' ? '-' : c;
    }
    fs::path directory =
        fs::temp_directory_path() / ("pinsmith-" + std::to_string(::getpid()) + "-" + name);
    // Clears what an earlier use of the same label in this process, or an old process with the
    // same pid, left behind.
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
}

}  // namespace spawn_test

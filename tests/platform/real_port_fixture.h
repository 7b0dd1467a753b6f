// The fixture of the real program's runs on faked real ports: a port tree and
// device directory in a temporary directory, the fake ppdev preloaded to move
// the kernel's paths there, the program run without a keyboard or stopped at
// its first prompt, and the fake's log of every device call read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace real_port_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TreePort {
    int number;
    const char* base_addr;  // the kernel's text
    const char* device;     // the fake device's first word, or nullptr for no /dev node
};

struct Ended {
    int status;  // exit status, or -1 when ended by a signal
    int signal;
    std::string output;
};

class RealPort : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            c = c == '/' ? '-' : c;
        }
        dir = fs::temp_directory_path() /
              ("pinsmith-real-port-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir / "tree");
        fs::create_directories(dir / "dev");
    }
    void TearDown() override { fs::remove_all(dir); }

    void add_ports(const std::vector<TreePort>& ports) {
        for (const TreePort& port : ports) {
            const std::string name = "parport" + std::to_string(port.number);
            fs::create_directories(dir / "tree" / name);
            std::ofstream(dir / "tree" / name / "base-addr") << port.base_addr;
            if (port.device != nullptr) {
                std::ofstream(dir / "dev" / name) << port.device << "\n";
            }
        }
    }

    // In the child: the environment of a user's run on the faked machine.
    void child_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
        ::unsetenv("PINSMITH_BENCH");
        ::setenv("PINSMITH_FAKE_PPDEV_TREE", (dir / "tree").c_str(), 1);
        ::setenv("PINSMITH_FAKE_PPDEV_DEV", (dir / "dev").c_str(), 1);
        ::setenv("PINSMITH_FAKE_PPDEV_LOG", (dir / "ppdev.log").c_str(), 1);
        ::setenv("LD_PRELOAD", FAKE_PPDEV_LIBRARY, 1);
        // A sanitizer build's runtime need not come first for this run.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        for (const auto& [name, value] : extra) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            ::signal(signal_number, SIG_DFL);
        }
        if (::chdir(dir.c_str()) != 0) {
            _exit(126);
        }
    }

    [[noreturn]] static void exec_program(const std::vector<std::string>& arguments) {
        std::vector<char*> argv = {const_cast<char*>(PINSMITH_BINARY)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(PINSMITH_BINARY, argv.data());
        _exit(127);
    }

    static Ended ended_by(int status, std::string output) {
        if (WIFSIGNALED(status)) {
            return {-1, WTERMSIG(status), std::move(output)};
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0, std::move(output)};
    }

    // A run with no keyboard: standard input at end of file.
    Ended run(const std::vector<std::string>& arguments,
              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        pid_t pid = ::fork();
        if (pid == 0) {
            child_environment(extra);
            int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || in < 0) {
                _exit(126);
            }
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            exec_program(arguments);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return ended_by(status, read_file(dir / "out.txt"));
    }

    // A run stopped by `signal_number` while it waits at the first prompt.
    Ended run_until_prompt_then(int signal_number, const std::vector<std::string>& arguments) {
        int keyboard[2];
        int screen[2];
        if (::pipe(keyboard) != 0 || ::pipe(screen) != 0) {
            return {-2, 0, "no pipes"};
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            child_environment({});
            ::dup2(keyboard[0], STDIN_FILENO);
            ::dup2(screen[1], STDOUT_FILENO);
            ::close(keyboard[1]);
            ::close(screen[0]);
            exec_program(arguments);
        }
        ::close(keyboard[0]);
        ::close(screen[1]);
        std::string seen;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen.find("\n...") == std::string::npos &&
               std::chrono::steady_clock::now() < give_up) {
            struct pollfd readable = {screen[0], POLLIN, 0};
            if (::poll(&readable, 1, 200) <= 0) {
                continue;
            }
            char buffer[256];
            ssize_t got = ::read(screen[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            seen.append(buffer, static_cast<size_t>(got));
        }
        ::kill(pid, signal_number);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(keyboard[1]);
        ::close(screen[0]);
        return ended_by(status, seen);
    }

    std::vector<std::string> log() {
        std::vector<std::string> lines;
        std::istringstream in(read_file(dir / "ppdev.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The log lines of one device, without the name.
    std::vector<std::string> log_of(const std::string& device) {
        std::vector<std::string> lines;
        for (const std::string& line : log()) {
            if (line.rfind(device + " ", 0) == 0) {
                lines.push_back(line.substr(device.size() + 1));
            }
        }
        return lines;
    }

    fs::path dir;
};

inline const std::vector<std::string> claim = {"open", "PPEXCL", "PPCLAIM"};
inline const std::vector<std::string> release = {"PPRELEASE", "close"};

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace real_port_test

// Running the Windows programs under wine for the tests, and the transcript
// helpers.
#include "tests/win32/wine_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace win32_test {

// A file that cannot be opened gives an empty string, just as an empty file does, so callers check
// the size or emptiness of what they get. Binary mode keeps CR LF pairs as written.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are out before a
// program is started on the file.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

// Makes one shell word. A single quote inside closes the word, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

int status_of(int raw) {
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

std::string objdump(const std::string& options, const fs::path& file) {
    // The options stay unquoted so that one string can carry several switches. Standard error is
    // merged in, so objdump's complaints show up in the returned text.
    std::string command =
        quoted(PINSMITH_OBJDUMP) + " " + options + " " + quoted(file.string()) + " 2>&1";
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    ::pclose(pipe);
    return output;
}

bool wine_missing() {
    return std::string(PINSMITH_WINE).empty() || !fs::exists(PINSMITH_WINE);
}

void set_wine_environment() {
    ::setenv("WINEPREFIX", PINSMITH_WINE_PREFIX, 1);
    // The server's socket folder goes where the prefix's set-up put it, not
    // into the temporary folder.
    std::error_code ignored;
    // With an error code passed in, a failure here does not throw.
    fs::create_directories(PINSMITH_WINE_TMPDIR, ignored);
    ::setenv("TMPDIR", PINSMITH_WINE_TMPDIR, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

WineResult run_under_wine(const fs::path& directory, const fs::path& exe, const char* bench,
                          const std::vector<std::string>& arguments) {
    set_wine_environment();
    if (bench == nullptr) {
        ::unsetenv("PINSMITH_BENCH");
    } else {
        ::setenv("PINSMITH_BENCH", bench, 1);
    }
    // The shell changes directory, not the test process, whose own working directory stays put.
    // The redirections added below are opened after the cd, so out.txt and err.txt land in the
    // run's directory, and a later run there replaces them.
    std::string command = "cd " + quoted(directory.string()) + " && " + quoted(PINSMITH_WINE) +
                          " " + quoted(exe.string());
    for (const std::string& argument : arguments) {
        command += " " + quoted(argument);
    }
    command += " < /dev/null > out.txt 2> err.txt";
    int raw = std::system(command.c_str());
    ::unsetenv("PINSMITH_BENCH");
    return {status_of(raw), read_file(directory / "out.txt"), read_file(directory / "err.txt")};
}

// Drops a CR only when an LF follows directly: "a\r\r\n" becomes "a\r\n", and a CR as the last
// byte is kept.
std::string from_crlf(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    return text;
}

LiveRun::LiveRun(const fs::path& directory, const char* bench,
                 const std::vector<std::string>& arguments, Keyboard keyboard) {
    set_wine_environment();
    ::setenv("PINSMITH_BENCH", bench, 1);
    std::vector<std::string> words = {PINSMITH_WINE, program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers lead into the strings of words, which must not change until execv has
        // used them.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (keyboard == Keyboard::terminal) {
        int terminal = -1;
        // One descriptor serves both directions here, so keyboard_ and console_ end up equal; the
        // destructor relies on that to close it once.
        pid_ = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::setenv("TERM", "xterm", 1);
        }
        keyboard_ = terminal;
        console_ = terminal;
    } else {
        int keys[2];
        int output[2];
        if (::pipe(keys) != 0 || ::pipe(output) != 0) {
            ::unsetenv("PINSMITH_BENCH");
            return;
        }
        // Each side closes the pipe ends it does not use. If the parent kept output[1], reading
        // the console would never reach end of file. Standard error is not redirected, so wine's
        // complaints stay out of seen.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(keys[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::close(keys[1]);
            ::close(output[0]);
        }
        ::close(keys[0]);
        ::close(output[1]);
        keyboard_ = keys[1];
        console_ = output[0];
    }
    // The child never leaves this block: execv replaces it, or _exit ends it without running the
    // test program's exit handlers. A failed start therefore shows as status 127, while started()
    // is still true.
    if (pid_ == 0) {
        if (::chdir(directory.c_str()) == 0) {
            ::execv(PINSMITH_WINE, argv.data());
        }
        ::_exit(127);
    }
    ::unsetenv("PINSMITH_BENCH");
}

LiveRun::~LiveRun() {
    // wait_for_end sets pid_ to -1 once it has collected the process, so a number the system may
    // have reused is not killed.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (keyboard_ >= 0 && keyboard_ != console_) {
        ::close(keyboard_);
    }
    if (console_ >= 0) {
        ::close(console_);
    }
}

void LiveRun::read_available(int wait_ms) {
    struct pollfd readable = {console_, POLLIN, 0};
    while (::poll(&readable, 1, wait_ms) > 0) {
        char buffer[512];
        ssize_t got = ::read(console_, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        seen.append(buffer, static_cast<size_t>(got));
        // Only the first poll waits; after that, the loop takes what is already there and stops.
        wait_ms = 0;
    }
}

bool LiveRun::read_until(const std::string& wanted, size_t from) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find(wanted, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= give_up) {
            return false;
        }
        struct pollfd readable = {console_, POLLIN, 0};
        // Short waits of 500 ms let the loop check its deadline even when the program is silent.
        if (::poll(&readable, 1, 500) <= 0) {
            continue;
        }
        char buffer[512];
        ssize_t got = ::read(console_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool LiveRun::read_until_keys_are_read() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        struct termios mode;
        if (::tcgetattr(console_, &mode) != 0) {
            return false;
        }
        // Both flags must be off: without ICANON keys arrive without waiting for Enter, and
        // without ECHO they do not appear in seen.
        if ((mode.c_lflag & (ICANON | ECHO)) == 0) {
            return true;
        }
        read_available(20);
    }
    return false;
}

void LiveRun::send(const std::string& keys) {
    if (::write(keyboard_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        ADD_FAILURE() << "could not send the keys";
    }
}

// Call only while started() is true: kill with a pid of -1 signals every process the user may
// signal.
void LiveRun::interrupt() {
    ::kill(pid_, SIGINT);
}

// Output is read while waiting, since a full pipe would block the program and keep it from ending.
// Death by a signal also gives -1. After a time-out pid_ is kept, so the destructor kills the
// process.
int LiveRun::wait_for_end() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && std::chrono::steady_clock::now() < give_up) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            pid_ = -1;
            // What it wrote last is in the pipe by now.
            read_available(0);
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        read_available(100);
    }
    return -1;
}

void WineTest::SetUp() {
    if (wine_missing()) {
        // The skip returns from SetUp with directory still empty, which TearDown checks before
        // removing anything.
        GTEST_SKIP() << "wine not found (Debian: wine and wine32, which needs "
                        "dpkg --add-architecture i386): the Windows program is not run";
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterized tests have slashes in their names; replacing them keeps each run in a single
    // folder, such as "Win32-WineChip.StateFileHoldsTheImages-atmega32_both".
    for (char& c : name) {
        c = c == '/' ? '-' : c;
    }
    directory = fs::path(PINSMITH_WIN32_DIR) / "test-runs" / name;
    fs::remove_all(directory);
    fs::create_directories(directory);
}

void WineTest::TearDown() {
    // A failed test keeps its directory for inspection; the next run of that test clears it in
    // SetUp.
    if (!directory.empty() && !HasFailure()) {
        fs::remove_all(directory);
    }
}

void WineTest::copy_examples() {
    for (const char* name : {"blink.hex", "blink.eep.hex", "blink2313.hex", "blink2313.eep.hex"}) {
        fs::copy_file(examples / name, directory / name, fs::copy_options::overwrite_existing);
    }
}

}  // namespace win32_test

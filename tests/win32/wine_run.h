// Running the cross-built Windows programs as a user runs them, under wine
// with no display and no keyboard, each in a directory of its own, and turning
// their console bytes back into the transcripts the other builds keep.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win32_test {

namespace fs = std::filesystem;

const fs::path win32_dir = PINSMITH_WIN32_DIR;
const fs::path program = win32_dir / "pinsmith-win32.exe";
const fs::path winio = win32_dir / "WINIO.dll";
const fs::path plain_winio = win32_dir / "plain-winio" / "WINIO.dll";
const fs::path examples = fs::path(PINSMITH_EXAMPLES) / "blink";
const fs::path golden = PINSMITH_GOLDEN;

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);

// Runs the cross objdump with `options` on `file`; its standard output.
std::string objdump(const std::string& options, const fs::path& file);

struct WineResult {
    int status;          // exit status, -1 when wine did not end normally
    std::string output;  // standard output, exactly as written
    std::string errors;  // standard error (wine's own complaints)
};

// Skips the calling test with a message when wine is not installed.
bool wine_missing();

// The environment every wine start gets: the prefix of this build tree,
// quiet, no display.
void set_wine_environment();

// Runs `exe` under wine in `directory` with standard input at its end.
// A null `bench` leaves PINSMITH_BENCH unset.
WineResult run_under_wine(const fs::path& directory, const fs::path& exe, const char* bench,
                          const std::vector<std::string>& arguments);

// Console bytes with every CR LF turned into LF; a bare LF or CR stays as it
// is, so that a comparison shows it.
std::string from_crlf(const std::string& bytes);

// The program under wine as a live process in `directory`: its keyboard a
// pipe that stays open until closed here (or a terminal), its console read as
// it writes. A run still going at the end is killed.
class LiveRun {
   public:
    enum class Keyboard : uint8_t { pipe, terminal };

    LiveRun(const fs::path& directory, const char* bench, const std::vector<std::string>& arguments,
            Keyboard keyboard);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads until `wanted` shows up at `from` or later (true), the console
    // closes or 60 s pass (false).
    bool read_until(const std::string& wanted, size_t from = 0);
    // Terminal keyboard: waits up to 60 s until the console reads keys one
    // at a time without echo (wine sets its terminal so when the program
    // first waits for a key; keys sent before that are echoed and may be lost).
    bool read_until_keys_are_read();
    void send(const std::string& keys);
    void interrupt();
    // Waits up to 60 s for the process to end, reading what it writes; its
    // exit status, or -1 when it did not end.
    int wait_for_end();

    std::string seen;  // everything written to the console so far

   private:
    void read_available(int wait_ms);
    pid_t pid_ = -1;
    int keyboard_ = -1;
    int console_ = -1;
};

// A fresh directory for the current test, removed again afterwards.
class WineTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
    // Copies the example HEX files into the test's directory.
    void copy_examples();
    fs::path directory;
};

}  // namespace win32_test

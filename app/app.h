// The program itself: its entry, the run outline, the operator dialogue and
// the programming run.
#pragma once

#include <cstdint>

#include "platform/services.h"

// Exit statuses of a run.
constexpr int exit_done = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// The body of main: runs one whole program and returns its exit status. The
// platform services must be installed first.
int pinsmith_main(int argc, char** argv);

// --help, -h or --version as the first argument: prints its text on standard
// output, sets the exit status and answers true, with nothing else done (no
// port access, no key wait). Any other command line: false, nothing printed.
// Needs only the platform services installed.
bool pinsmith_info_option(int argc, char** argv, int* status);

struct AppState {
    // Wall-clock seconds taken first thing at program start.
    uint32_t start_time;
};
extern AppState app_state;

// Puts every layer's state back to its value at program start: program start
// and test fixtures both begin here.
void pinsmith_reset();

// Waits for one key press (a key that gives two codes is one press), or returns
// at once when the keyboard input has ended.
void wait_key();

// A command-line keyword, upper-cased (a to z only), compared exactly.
bool is_keyword(const char* argument, const char* keyword);

// The separator line and the prompt block that frame every operator prompt.
void print_separator();
// The separator that opens a block: without its line break in the DOS build,
// where every block starts at the top of a freshly cleared window.
void print_block_start();
void print_prompt_block(const char* const* lines, int count);

// How a programming run ended: "AVR ISP done.", a failure reported on the way
// (the end sequence follows), or a chip that stopped answering mid-write (the
// program ends at once, nothing more sent, no end sequence).
enum class RunResult : uint8_t { done, failed, aborted };
RunResult programming_run(int argc, char** argv);

// The steps every run on a chip shares: the two operator prompts (supply off
// and cable, the lines at rest, supply on) and the run's title, "AVR ISP
// Init ..." with the speed search on the port the keyword names (false with
// the run's messages when no chip answers), and "AVR ISP done." with the
// elapsed seconds.
void begin_chip_run(const char* title);
[[nodiscard]] bool connect(const char* keyword);
void report_done();

// The runs that read a chip without changing it: READ saves its flash (and
// EEPROM) to HEX files, VERIFY compares it with HEX files. argv[2] is the
// keyword, argv[3] the flash file, argv[4] the EEPROM file if given.
RunResult read_run(int argc, char** argv);
RunResult verify_run(int argc, char** argv);
// The keywords of those runs, and what is shown when their flash file is missing.
bool is_chip_read_keyword(const char* argument);
void print_chip_mode_usage();

// Screen steps of the DOS build at the fixed points of a run (nothing elsewhere).
void screen_start();
void screen_usage();
// The colours the DOS build gives a working window.
constexpr uint8_t colour_prompt = pc_colour::light_red;
constexpr uint8_t colour_result = pc_colour::light_green;
void screen_working(uint8_t colour);
void screen_clear_working();
void screen_restore();

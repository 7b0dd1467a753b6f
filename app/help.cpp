// The answers to --help, -h and --version: the usage text, the run modes and
// the environment variables, or the program's name and version. Printed and
// done before anything else of a run happens.
#include <cstring>

#include "app/app.h"
#include "platform/services.h"

#ifndef PINSMITH_VERSION
#error "PINSMITH_VERSION comes from project() in CMakeLists.txt"
#endif

namespace {

// One entry per line; a new run mode or variable is one more line here.
constexpr const char* help_lines[] = {
    "usage: %s [LPT1 | LPT2] [[TST] | [flash] <eeprom>]",
    "       %s [LPT1 | LPT2] [READ | VERIFY] flash <eeprom>",
    "       %s --help | -h | --version",
    "",
    "In the usage line [A | B] stands for exactly one of A and B, and <eeprom>",
    "may be left out. LPT1 or LPT2 names the parallel port of the ISP cable.",
    "",
    "Run modes:",
    "  LPT1 TST                   test the ISP cable: join MOSI and MISO",
    "                             (pins 5 and 10 of the PC's DB-25) first",
    "  LPT1 flash.hex             program and verify the flash (Intel HEX)",
    "  LPT1 flash.hex eeprom.hex  program and verify the flash and the EEPROM",
    "  LPT1 READ flash.hex [eeprom.hex]",
    "                             save the chip's flash (and EEPROM) as Intel HEX",
    "                             files; nothing on the chip changes",
    "  LPT1 VERIFY flash.hex [eeprom.hex]",
    "                             compare the chip with the files byte for byte;",
    "                             nothing on the chip changes",
    "",
    "Options (first argument only):",
    "  --help, -h    print this text and exit",
    "  --version     print the program's name and version and exit",
    "",
    "Environment:",
    "  PINSMITH_BENCH  a simulated cable and chip in place of the real port,",
    "                  for example ATmega32,state=chip.bin (see the manual page)",
    "  PINSMITH_SPEED  standard (the default) or fast",
    "",
    "Exit status: 0 done, 1 failed, 2 after the usage text.",
};

void print_help(const char* name) {
    for (const char* line : help_lines) {
        console_print(ConsolePath::standard, line, name);
        console_text(ConsolePath::standard, "\n");
    }
}

}  // namespace

bool pinsmith_info_option(int argc, char** argv, int* status) {
    if (argc < 2) {
        return false;
    }
    const char* name = build_profile().program_name;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_help(name);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        console_print(ConsolePath::standard, "%s %s\n", name, PINSMITH_VERSION);
    } else {
        return false;
    }
    *status = exit_done;
    return true;
}

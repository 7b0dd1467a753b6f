// The run outline: start, banner, usage text, the cable test and the end sequence
// that every run goes through.
#include "app/app.h"
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "platform/services.h"

AppState app_state = {0};

namespace {

constexpr const char* banner_frame =
    "\n***********************************************************";
constexpr const char* banner_notice = " - AVR in-system programmer";

void print_usage() {
    screen_usage();
    console_text(ConsolePath::window, "\n\nInput parameters missing !!!\n");
    console_text(ConsolePath::window,
                 "\nusage   : PINSMITH [LPT1 | LPT2] [[TST] | [flash] <eeprom>]");
    console_text(ConsolePath::window, "\nTST     - test ISP cable (connect pins 5, 10 in PC-LPT)");
    console_text(ConsolePath::window, "\nflash   - (FLASH data) Intel Hex file");
    console_text(ConsolePath::window, "\neeprom  - (EEPROM data) Intel Hex file");
}

int cable_test(const char* port_keyword) {
    static const char* const lines[] = {
        "\n   1 Connect pins 5(MOSI) and 6(MISO) in your ISP cable.",
        "\n   2 Press any Key.",
    };
    print_prompt_block(lines, 2);
    wait_key();
    screen_working(colour_result);
    bool passed = false;
    if (is_keyword(port_keyword, "LPT1")) {
        passed = lpt_test(lpt1_base) || lpt_test(lpt1_alt_base);
    } else if (is_keyword(port_keyword, "LPT2")) {
        passed = lpt_test(lpt2_base);
    }
    return passed ? exit_done : exit_failed;
}

// PINSMITH_SPEED, read once: the profile the whole run uses, or nullptr (with
// its message) for a value that names none.
const SpeedProfile* chosen_speed() {
    const char* value = platform().environment("PINSMITH_SPEED");
    const SpeedProfile* speed = speed_profile_named(value);
    if (speed == nullptr) {
        console_print(ConsolePath::window,
                      "\nPINSMITH_SPEED=\"%s\" is not a speed profile: use standard or fast "
                      "(unset: standard)",
                      value);
    }
    return speed;
}

// The end of every run: the last prompt and key, the screen put back, the status handed on.
int end_prompt(int status) {
    print_separator();
    console_text(ConsolePath::window, "\n\nPress any Key.");
    wait_key();
    screen_restore();
    return status;
}

// The run on a chip that the keyword in the place of TST names; without one,
// the programming run.
RunResult chip_run(int argc, char** argv) {
    if (is_keyword(argv[2], "READ")) {
        return read_run(argc, argv);
    }
    if (is_keyword(argv[2], "VERIFY")) {
        return verify_run(argc, argv);
    }
    return programming_run(argc, argv);
}

}  // namespace

void pinsmith_reset() {
    link_reset();
    image_reset();
    avr_reset();
    memory_reset();
    app_state = AppState{0};
}

int pinsmith_main(int argc, char** argv) {
    pinsmith_reset();
    app_state.start_time = platform().clock_seconds();
    screen_start();
    console_text(ConsolePath::window, banner_frame);
    console_text(ConsolePath::window, build_profile().banner_title);
    console_text(ConsolePath::window, banner_notice);
    console_text(ConsolePath::window, banner_frame);

    // Before any port access: a run must not start on a speed it cannot name.
    const SpeedProfile* speed = chosen_speed();
    if (speed == nullptr) {
        return end_prompt(exit_failed);
    }
    link_state.speed = speed;

    const bool port_access_step = build_profile().opens_port_access;
    char reason[512] = "";
    if (port_access_step && !platform().open_port_access(reason, sizeof reason)) {
        // The error ends its line; the platform's reason, if it gave one, is
        // the next line, before the end sequence.
        console_text(ConsolePath::window, build_profile().port_access_error);
        console_text(ConsolePath::window, reason);
        return end_prompt(exit_failed);
    }

    int status;
    if (argc - 1 < 2) {
        print_usage();
        status = exit_usage;
    } else if (is_chip_read_keyword(argv[2]) && argc - 1 < 3) {
        print_chip_mode_usage();
        status = exit_usage;
    } else {
        screen_working(colour_prompt);
        if (is_keyword(argv[2], "TST")) {
            status = cable_test(argv[1]);
        } else {
            RunResult result = chip_run(argc, argv);
            if (result == RunResult::aborted) {
                // The chip stopped answering mid-write: end here, the lines as
                // they are, without the end sequence.
                return exit_failed;
            }
            status = result == RunResult::done ? exit_done : exit_failed;
        }
    }

    isp_idle();
    if (port_access_step) {
        platform().close_port_access();
    }
    return end_prompt(status);
}

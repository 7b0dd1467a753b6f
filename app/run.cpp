// The programming run: the two operator prompts, image loading, programming-
// mode entry, identification, flash and EEPROM writing and verification, the
// release of the lines and the elapsed time.
//
//   prompt: supply off, cable on -> key -> isp_idle (still on 0x378)
//   prompt: supply on            -> key -> "Programming ..."
//   load images -> connect (no erase yet) -> identify -> sizes checked
//   only then is anything written: chip erase -> fuse policy
//   flash write, verify -> EEPROM write, verify (when loaded)
//   isp_release -> "AVR ISP done." and the seconds since program start
#include "app/app.h"
#include "avr/avr.h"
#include "image/image.h"
#include "link/link.h"
#include "memory/memory.h"
#include "platform/services.h"

namespace {

void say(const char* text) {
    console_text(ConsolePath::window, text);
}

void ask_supply_off() {
    static const char* const lines[] = {
        "\n   1 Switch OFF the Power Supply.",
        "\n   2 Connect programmer cable.",
        "\n   3 Press any Key.",
    };
    print_prompt_block(lines, 3);
    wait_key();
    screen_clear_working();
}

void ask_supply_on() {
    static const char* const lines[] = {
        "\n   1 Switch ON the Power Supply.",
        "\n   2 Press any Key.",
    };
    print_prompt_block(lines, 2);
    wait_key();
    screen_working(colour_result);
}

}  // namespace

void begin_chip_run(const char* title) {
    ask_supply_off();
    isp_idle();
    ask_supply_on();
    print_block_start();
    say(title);
}

bool connect(const char* keyword) {
    say("\nAVR ISP Init ...");
    // Any keyword but LPT1 goes to the LPT2 address, and is named LPT2 when it fails.
    // The speed search does not erase: a chip that is refused later must be
    // left as it was.
    if (is_keyword(keyword, "LPT1")) {
        if (isp_connect(lpt1_base, false) || isp_connect(lpt1_alt_base, false)) {
            return true;
        }
        say("\nAVR Init Error (on LPT1) !!!");
    } else {
        if (isp_connect(lpt2_base, false)) {
            return true;
        }
        say("\nAVR Init Error (on LPT2) !!!");
    }
    say("\nAVR NOT present or damaged");
    return false;
}

namespace {

RunResult program_flash() {
    say("\nAVR FLASH write ...");
    if (flash_write(0, image_state.flash_word_count) == FlashWriteResult::timed_out) {
        return RunResult::aborted;
    }
    say("\nAVR FLASH verify ...");
    if (!flash_verify(image_state.flash_word_count)) {
        say("\nAVR FLASH Error !!!");
        return RunResult::failed;
    }
    say(build_profile().ok_text);
    return RunResult::done;
}

bool program_eeprom() {
    if (!image_state.eeprom_loaded) {
        return true;
    }
    say("\nAVR EEPROM write ...");
    eeprom_write(0, image_state.eeprom_byte_count);
    say("\nAVR EEPROM verify ...");
    if (!eeprom_verify(image_state.eeprom_byte_count)) {
        say("\nAVR EEPROM Error !!!");
        return false;
    }
    say(build_profile().ok_text);
    return true;
}

}  // namespace

void report_done() {
    say("\nAVR ISP done.");
    unsigned seconds = static_cast<uint16_t>(platform().clock_seconds() - app_state.start_time);
    console_print(ConsolePath::window, build_profile().done_format, seconds);
}

RunResult programming_run(int argc, char** argv) {
    begin_chip_run("\nProgramming ...");

    const char* eeprom_hex_name = argc > 3 ? argv[3] : nullptr;
    if (!check_inputs_apart(argv[2], eeprom_hex_name) || !load_flash_image(argv[2]) ||
        !load_eeprom_image(eeprom_hex_name)) {
        return RunResult::failed;
    }
    if (!connect(argv[1]) || avr_identify() == nullptr ||
        !avr_check_sizes(image_state.flash_byte_count, image_state.eeprom_byte_count)) {
        return RunResult::failed;
    }
    // The chip is known and both images fit: from here on the chip changes.
    if (!avr_chip_erase()) {
        say("\nAVR Chip Erase Error !!!");
        return RunResult::failed;
    }
    avr_apply_fuse_policy();
    RunResult flash = program_flash();
    if (flash != RunResult::done) {
        return flash;
    }
    if (!program_eeprom()) {
        return RunResult::failed;
    }
    isp_release();
    report_done();
    return RunResult::done;
}

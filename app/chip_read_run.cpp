// The runs that read a chip and never change it: READ saves the chip's flash
// (and EEPROM) as Intel HEX files, VERIFY compares the chip with HEX files.
//
//   prompts as a programming run -> "Reading ..." / "Verifying ..."
//   READ:   the HEX files' private files made (a name that cannot be written
//           is told before the chip is touched)
//   VERIFY: images converted and checked as a programming run does
//   connect (no erase) -> identify -> sizes (VERIFY) -> fuse and lock report
//   lock bits forbid reading -> message, nothing compared or written
//   READ:   whole flash (whole EEPROM) into the images -> released -> HEX files
//   VERIFY: every byte of each image compared, flash then EEPROM -> released
//   "AVR ISP done." and the seconds since program start
//
// No instruction that writes is ever sent: the speed search runs without its
// erase, the fuse report only reads, and the memories are only read.
#include <cstring>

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

// The chip is known: its fuses and lock byte are shown, and false when its
// lock bits forbid reading, so that no junk is ever saved or compared.
bool chip_is_readable() {
    avr_report_fuses();
    if (avr_memory_read_locked()) {
        say("\nAVR memory locked (lock bits LB1 and LB2 programmed): it cannot be read !!!");
        say("\nNothing compared, no file written; only a chip erase unlocks it.");
        return false;
    }
    return true;
}

// One memory's comparison: " OK" when the chip holds the image, otherwise
// where it first differs and how many bytes do, then the memory's error line.
bool report_comparison(const char* memory, const MemoryDifferences& differences) {
    if (differences.count == 0) {
        say(build_profile().ok_text);
        return true;
    }
    console_print(
        ConsolePath::standard, " (first difference at 0x%04X: chip 0x%02X, file 0x%02X; %lu %s)",
        static_cast<unsigned>(differences.first_address),
        static_cast<unsigned>(differences.chip_byte), static_cast<unsigned>(differences.file_byte),
        static_cast<unsigned long>(differences.count),
        differences.count == 1 ? "byte differs" : "bytes differ");
    console_print(ConsolePath::window, "\nAVR %s Error !!!", memory);
    return false;
}

}  // namespace

bool is_chip_read_keyword(const char* argument) {
    return is_keyword(argument, "READ") || is_keyword(argument, "VERIFY");
}

void print_chip_mode_usage() {
    screen_usage();
    say("\n\nInput parameters missing !!!\n");
    say("\nusage   : PINSMITH [LPT1 | LPT2] [READ | VERIFY] flash <eeprom>");
    say("\nREAD    - save the chip's FLASH (and EEPROM) to Intel Hex files");
    say("\nVERIFY  - compare the chip with Intel Hex files, changing nothing");
}

namespace {

// The chip read into the images and saved into the outputs opened for it
// (eeprom_output nullptr: the flash alone).
RunResult read_into(const char* port_keyword, HexOutput* flash_output, HexOutput* eeprom_output) {
    if (!connect(port_keyword) || avr_identify() == nullptr || !chip_is_readable()) {
        return RunResult::failed;
    }
    const DeviceInfo& device = *avr_state.current_device;
    const uint16_t flash_words = static_cast<uint16_t>(device.flash_size / 2);
    say("\nAVR FLASH read ...");
    flash_read_image(flash_words);
    say(build_profile().ok_text);
    if (eeprom_output != nullptr) {
        say("\nAVR EEPROM read ...");
        eeprom_read_image(device.eeprom_size);
        say(build_profile().ok_text);
    }
    // Everything is read: the chip can go while the files are written.
    isp_release();
    if (!save_flash_image(flash_output, flash_words) ||
        (eeprom_output != nullptr && !save_eeprom_image(eeprom_output, device.eeprom_size))) {
        return RunResult::failed;
    }
    report_done();
    return RunResult::done;
}

}  // namespace

RunResult read_run(int argc, char** argv) {
    const char* flash_name = argv[3];
    const char* eeprom_name = argc > 4 ? argv[4] : nullptr;
    begin_chip_run("\nReading ...");
    if (eeprom_name != nullptr && std::strcmp(flash_name, eeprom_name) == 0) {
        // The EEPROM file would take the flash file's place.
        console_print(ConsolePath::window, "\nERROR FLASH and EEPROM files are both %s",
                      flash_name);
        return RunResult::failed;
    }
    // The files are made before the chip is touched: a name that cannot be
    // written is told at once, not after the whole chip has been read.
    HexOutput flash_output{};
    HexOutput eeprom_output{};
    RunResult result = RunResult::failed;
    if (hex_output_open(&flash_output, flash_name) &&
        (eeprom_name == nullptr || hex_output_open(&eeprom_output, eeprom_name))) {
        result =
            read_into(argv[1], &flash_output, eeprom_name != nullptr ? &eeprom_output : nullptr);
    }
    hex_output_discard(&flash_output);
    hex_output_discard(&eeprom_output);
    return result;
}

RunResult verify_run(int argc, char** argv) {
    begin_chip_run("\nVerifying ...");
    const char* eeprom_name = argc > 4 ? argv[4] : nullptr;
    if (!check_inputs_apart(argv[3], eeprom_name) || !load_flash_image(argv[3]) ||
        !load_eeprom_image(eeprom_name)) {
        return RunResult::failed;
    }
    if (!connect(argv[1]) || avr_identify() == nullptr ||
        !avr_check_sizes(image_state.flash_byte_count, image_state.eeprom_byte_count) ||
        !chip_is_readable()) {
        return RunResult::failed;
    }
    // Both memories are compared whatever the first shows: the operator learns
    // everything one run can tell.
    say("\nAVR FLASH verify ...");
    bool equal = report_comparison("FLASH", flash_compare(image_state.flash_byte_count));
    if (image_state.eeprom_loaded) {
        say("\nAVR EEPROM verify ...");
        equal = report_comparison("EEPROM", eeprom_compare(image_state.eeprom_byte_count)) && equal;
    }
    if (!equal) {
        return RunResult::failed;
    }
    isp_release();
    report_done();
    return RunResult::done;
}

// The platform seam: every service the program takes from the machine it runs on.
//
// Each program installs exactly one table of services before it starts; tests
// install their own recorder. Code above this seam learns which build it is in
// only through the build profile the table carries (platform/profile.h).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/profile.h"

// The two console paths: the DOS build draws the program's own texts in a text
// window and sends the lower layers' texts past it to standard output. The other
// builds write both to standard output.
enum class ConsolePath : uint8_t { window, standard };

enum class KeyState : uint8_t { none, ready, ended };

// The parallel ports the program knows, by the base address of their three
// registers (data, status one above, control two above): LPT1 at 0x378, or at
// 0x3BC where nothing answers there, and LPT2 at 0x278.
constexpr uint16_t lpt1_base = 0x378;
constexpr uint16_t lpt1_alt_base = 0x3BC;
constexpr uint16_t lpt2_base = 0x278;
constexpr uint16_t lpt_register_count = 3;

// The cable's lines put at rest where a run is cut short (a signal), in the
// order of the normal end: the supply group (D4 to D7) off, then RESET (D1),
// then SCK (D2) low. Each mask is what stays of the data register after its
// step, so a build's own port writes can follow it without the layers above.
constexpr uint8_t rest_keep_masks[] = {0x0F, 0x0D, 0x09};

// The DOS build's text screen, 80 columns by 25 rows, and the PC's colour
// numbers for it: 0 to 7, and 8 added for the bright form of each.
constexpr uint8_t screen_columns = 80;
constexpr uint8_t screen_rows = 25;
namespace pc_colour {
constexpr uint8_t black = 0;
constexpr uint8_t blue = 1;
constexpr uint8_t green = 2;
constexpr uint8_t cyan = 3;
constexpr uint8_t red = 4;
constexpr uint8_t magenta = 5;
constexpr uint8_t brown = 6;
constexpr uint8_t light_grey = 7;
constexpr uint8_t bright = 8;
constexpr uint8_t light_green = bright + green;
constexpr uint8_t light_red = bright + red;
}  // namespace pc_colour

// How long an input that is read as a stream may keep the run waiting.
constexpr uint32_t input_wait_ms = 5000;

struct PlatformServices {
    const BuildProfile* profile;

    // Port access. open_port_access/close_port_access frame every access in the
    // builds whose profile says so; port_read/port_write are single register
    // accesses. A build may put other functions in place of these three when
    // port access opens (the bench does), so callers always go through the table.
    // A failed opening may leave one line for the operator in `reason` (no line
    // breaks; left empty when there is nothing more to say).
    bool (*open_port_access)(char* reason, uint32_t reason_size);
    void (*close_port_access)();
    uint8_t (*port_read)(uint16_t port);
    void (*port_write)(uint16_t port, uint8_t value);
    void (*delay_ms)(uint32_t ms);

    // Console text, written through at once.
    void (*console_write)(ConsolePath path, const char* text, uint32_t length);
    // Blocks up to wait_ms for a key; `ended` once the keyboard input is gone.
    KeyState (*key_state)(uint32_t wait_ms);
    // One key code, no echo. Only called after key_state said `ready`. A key
    // that gives two codes (0 or 0xE0, then its own) has the second ready at
    // once after the first.
    uint8_t (*key_read)();

    uint32_t (*clock_seconds)();
    // Ends the process at once; never returns.
    void (*exit_process)(int status);

    // Text windows of the DOS build (rows and columns from 1).
    void (*set_window)(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
    void (*set_colour)(uint8_t foreground, uint8_t background);
    void (*clear_window)();

    // The files a run leaves behind, written so that nothing another process
    // does with the same names can mix into them. create_private_file makes a
    // new file beside final_name that no one else has (created exclusively,
    // never through a link), open for writing and reading back, and puts its
    // name in temp_name; nullptr when it cannot. replace_file puts that file
    // in place of final_name in one step, replacing whatever entry had the
    // name (a link is replaced, not followed); the file stays readable through
    // the handle already open on it.
    // The caller has flushed the file; replace_file makes its data and then
    // the new name durable on the disk before it says true.
    std::FILE* (*create_private_file)(const char* final_name, char* temp_name, size_t size);
    bool (*replace_file)(const char* temp_name, const char* final_name);
    // A file the operator named, opened for reading. One that is not a regular
    // file (a pipe, a FIFO, a process substitution) is read as a stream whose
    // writer has input_wait_ms for its first data and for each later wait;
    // nullptr with one line in `reason` when it cannot be read.
    std::FILE* (*open_input_file)(const char* name, char* reason, size_t reason_size);
    // Whether both names exist and are one file, also through a link or a
    // relative path.
    bool (*same_file)(const char* first, const char* second);
    // The value of an environment variable, or nullptr when it is not set.
    const char* (*environment)(const char* name);
};

void platform_install(const PlatformServices* services);
const PlatformServices& platform();

// The installed build's profile.
inline const BuildProfile& build_profile() {
    return *platform().profile;
}

// The screen services of the builds that draw no screen: they do nothing.
void no_screen_window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void no_screen_colour(uint8_t foreground, uint8_t background);
void no_screen_clear();

// The environment of the process, through the standard library: what every
// build whose system has environment variables puts in its table.
const char* standard_environment(const char* name);

void console_text(ConsolePath path, const char* text);
void console_print(ConsolePath path, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void platform_exit(int status);

// The device catalogue: one record per supported chip, and the chip currently
// identified. Adding a chip is adding its record here.
//
// Write times are the data sheets' (flash per byte on the AT90S chips, per
// page on the others; EEPROM byte; chip erase; fuse byte). The AT90S data
// sheets give 4 to 9 ms by supply voltage: a wait takes 9 ms, the top, and the
// polling of a byte starts from 4 ms, the bottom; their erase (about 20 ms),
// the ATmega161's fuse time and all of the ATmega162's are assumed values,
// taken as they stand. EESAVE is known on the ATmega16 and ATmega32 (bit 3 of
// the high fuse); the AT90S chips and the ATmega161 have none; for the other
// three the program does not assume what an erase leaves in the EEPROM. On
// the AT90S chips and the ATmega161 an erase ends only at a reset pulse.
#include <cctype>

#include "avr/avr.h"

namespace {
constexpr EepromPolling at90s_polling = {true, {0x80, 0x7F}};
constexpr EepromPolling at90s1200_polling = {true, {0x00, 0xFF}};
constexpr EepromPolling mega161_polling = {true, {0xFF, 0xFF}};
// The ATmega16/32's 9 ms and the ATmega163/323's 4 ms are whole milliseconds:
// a poll would only end a frame later.
constexpr EepromPolling waited = {false, {0xFF, 0xFF}};
constexpr auto cleared = EepromOnErase::cleared;
constexpr auto eesave = EepromOnErase::eesave_fuse;
constexpr auto not_known = EepromOnErase::not_known;
}  // namespace

// clang-format off
// Sized by its records: a count that differs from the header's fails to compile.
constexpr DeviceInfo device_catalogue[] = {
    // External crystal everywhere: on the ATmega32 also JTAG off and CKOPT on
    // (high 0xCF, low 0xFF); elsewhere clock select 1010.
    // name        signature          flash  eeprom page fuse policy                    high  low     flash  eeprom erase  fuse earliest (us)  EEPROM polling     erase keeps  ends at reset
    {"AT90S1200", {0x1E, 0x90, 0x01},  1024,   64,  0, FusePolicy::none,               {0x00, 0x00}, { 9000,  9000, 20000,    0, 4000}, at90s1200_polling, cleared,   true},
    {"AT90S2313", {0x1E, 0x91, 0x01},  2048,  128,  0, FusePolicy::none,               {0x00, 0x00}, { 9000,  9000, 20000,    0, 4000}, at90s_polling,     cleared,   true},
    {"AT90S4414", {0x1E, 0x92, 0x01},  4096,  256,  0, FusePolicy::none,               {0x00, 0x00}, { 9000,  9000, 20000,    0, 4000}, at90s_polling,     cleared,   true},
    {"AT90S8515", {0x1E, 0x93, 0x01},  8192,  512,  0, FusePolicy::none,               {0x00, 0x00}, { 9000,  9000, 20000,    0, 4000}, at90s_polling,     cleared,   true},
    {"ATmega161", {0x1E, 0x94, 0x01}, 16384,  512, 64, FusePolicy::low_nibble_crystal, {0x00, 0x0A}, {14000,  3400, 28000, 2000, 3400}, mega161_polling,   cleared,   true},
    {"ATmega162", {0x1E, 0x94, 0x04}, 16384,  512, 64, FusePolicy::low_nibble_crystal, {0x00, 0x0A}, { 4500,  9000,  9000, 4500,    0}, waited,            not_known, false},
    {"ATmega163", {0x1E, 0x94, 0x02}, 16384,  512, 64, FusePolicy::low_nibble_crystal, {0x00, 0x0A}, {16000,  4000, 32000, 2000,    0}, waited,            not_known, false},
    {"ATmega16",  {0x1E, 0x94, 0x03}, 16384,  512, 64, FusePolicy::low_nibble_crystal, {0x00, 0x0A}, { 4500,  9000,  9000, 4500,    0}, waited,            eesave,    false},
    {"ATmega323", {0x1E, 0x95, 0x01}, 32768, 1024, 64, FusePolicy::low_nibble_crystal, {0x00, 0x0A}, {16000,  4000, 32000, 2000,    0}, waited,            not_known, false},
    {"ATmega32",  {0x1E, 0x95, 0x02}, 32768, 1024, 64, FusePolicy::atmega32_fixed,     {0xCF, 0xFF}, { 4500,  9000,  9000, 4500,    0}, waited,            eesave,    false},
};
// clang-format on

namespace {
// The largest memories the header gives are the records' largest.
constexpr bool largest_memories_are_right() {
    uint32_t flash = 0;
    uint32_t eeprom = 0;
    for (const DeviceInfo& device : device_catalogue) {
        flash = device.flash_size > flash ? device.flash_size : flash;
        eeprom = device.eeprom_size > eeprom ? device.eeprom_size : eeprom;
    }
    return flash == catalogue_largest_flash_bytes && eeprom == catalogue_largest_eeprom_bytes;
}
static_assert(largest_memories_are_right());
}  // namespace

// Before identification nothing is assumed: an erase ends at a reset pulse.
// clang-format off
const DeviceInfo device_none = {"NONE", {0, 0, 0}, 0, 0, 0, FusePolicy::none, {0, 0}, {0, 0, 0, 0, 0},
                                waited, not_known, true};
// clang-format on

AvrState avr_state;

void avr_reset() {
    avr_state = AvrState{};
}

const DeviceInfo* device_by_name(const char* name) {
    for (const DeviceInfo& device : device_catalogue) {
        const char* a = device.name;
        const char* b = name;
        while (*a != '\0' && std::toupper(static_cast<unsigned char>(*a)) ==
                                 std::toupper(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') {
            return &device;
        }
    }
    return nullptr;
}

uint32_t longest_erase_us() {
    uint32_t longest = 0;
    for (const DeviceInfo& device : device_catalogue) {
        longest = device.write_times.erase_us > longest ? device.write_times.erase_us : longest;
    }
    return longest;
}

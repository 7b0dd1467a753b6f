// AVR serial programming: the four-byte instructions, programming-mode entry
// with its speed search, and the device catalogue with identification.
#pragma once

#include <cstddef>
#include <cstdint>

// What a programming run does to a chip's fuses before it programs it.
enum class FusePolicy : uint8_t {
    none,                // no fuses on the serial interface: nothing read or written
    atmega32_fixed,      // the record's high and low fuse, written on every run
    low_nibble_crystal,  // the low fuse's clock select (low nibble) set, the rest kept
};

// The fuse values a policy writes: both bytes whole (atmega32_fixed), or the
// low nibble of `low` as the clock select (low_nibble_crystal); 0 where unused.
struct FuseValues {
    uint8_t high;
    uint8_t low;
};

// The data sheets' write times of one chip, in microseconds: what the fast
// speed profile waits in place of the fixed waits. A wait must outlast the
// write on every board, so where a data sheet gives a range (by supply
// voltage) a wait takes its top; polling starts from its bottom.
struct WriteTimes {
    uint32_t flash_us;   // one byte (chips written byte by byte) or one page
    uint32_t eeprom_us;  // one EEPROM byte
    uint32_t erase_us;   // chip erase
    uint32_t fuse_us;    // one fuse byte; 0 where the chip has no fuses
    // The shortest a polled byte can take (flash bytes of the chips written
    // byte by byte, and EEPROM bytes where eeprom_polled): the first poll
    // is timed to answer about then.
    uint32_t earliest_us;
};

// What a chip's erase does to its EEPROM.
enum class EepromOnErase : uint8_t {
    cleared,      // always erased (no EESAVE fuse)
    eesave_fuse,  // kept while EESAVE (high fuse bit 3) is programmed (0)
    not_known,    // the chip may keep it: the program does not assume either way
};

// How a chip shows an EEPROM byte still being written (data polling).
struct EepromPolling {
    bool polled;      // the fast profile polls instead of waiting eeprom_us
    uint8_t busy[2];  // the values a byte reads while busy: such a byte is waited for
};

// Everything the program knows of one chip.
struct DeviceInfo {
    const char* name;
    uint8_t signature[3];  // vendor code, then the two bytes that name the part
    uint16_t flash_size;   // bytes
    uint16_t eeprom_size;  // bytes
    uint16_t page_words;   // flash page in words; 0 for chips written byte by byte
    FusePolicy fuse_policy;
    FuseValues fuse_values;
    WriteTimes write_times;
    EepromPolling eeprom_polling;
    EepromOnErase eeprom_on_erase;
    // The erase cycle ends only at a reset pulse (and Programming Enable again).
    bool erase_ends_at_reset;
};

constexpr size_t device_catalogue_size = 10;
// The largest memories of any record (catalogue.cpp checks them at compile
// time), for the layers above that hold whole images.
constexpr uint32_t catalogue_largest_flash_bytes = 32768;
constexpr uint32_t catalogue_largest_eeprom_bytes = 1024;
extern const DeviceInfo device_catalogue[device_catalogue_size];
// The placeholder that names no chip, current before identification.
extern const DeviceInfo device_none;

struct AvrState {
    const DeviceInfo* current_device = &device_none;
    // The last erase is known to have left the whole EEPROM 0xFF (the fast
    // profile finds out before it erases).
    bool eeprom_erased = false;
};
extern AvrState avr_state;

// Puts the layer's state back to its value at program start ("NONE").
void avr_reset();

inline bool device_is_paged(const DeviceInfo& device) {
    return device.page_words != 0;
}
inline bool device_has_fuses(const DeviceInfo& device) {
    return device.fuse_policy != FusePolicy::none;
}
// The record with that name (any case), or nullptr.
const DeviceInfo* device_by_name(const char* name);
// The longest chip erase of the catalogue: the erase during programming-mode
// entry comes before the chip is known.
uint32_t longest_erase_us();

// The result of a flash byte write: the chip may never show the byte written.
enum class FlashByteResult : uint8_t { written, timed_out };

[[nodiscard]] bool avr_programming_enable();
[[nodiscard]] bool avr_chip_erase();
uint8_t avr_read_signature(uint8_t index);
uint8_t avr_read_fuse(bool high);
void avr_write_fuse(uint8_t value, bool high);
// On a time-out the message is printed and nothing more is sent: the run must
// end at once, leaving the lines as they are.
[[nodiscard]] FlashByteResult avr_write_flash_byte(uint16_t word_address, uint8_t data, bool high);
uint8_t avr_read_flash_byte(uint16_t word_address, bool high);
void avr_load_flash_page(uint16_t word_index, uint8_t data, bool high);
void avr_write_flash_page(uint16_t word_address, uint8_t fourth_byte);
void avr_write_eeprom_byte(uint16_t address, uint8_t data);
uint8_t avr_read_eeprom_byte(uint16_t address);

[[nodiscard]] bool avr_enter_programming(bool erase);
[[nodiscard]] bool isp_connect(uint16_t port, bool erase);

// Identification in steps, called in this order by a programming run: the
// signature names a catalogue record (nullptr, with its message, when it names
// none) and the images are checked against the chip's memories, both without
// writing anything; only then is the chip erased and the fuse policy of the
// chip found applied and reported.
const DeviceInfo* avr_identify();
[[nodiscard]] bool avr_check_sizes(uint16_t flash_bytes, uint16_t eeprom_bytes);
void avr_apply_fuse_policy();

// The lock byte (0xFF on the chips that cannot report it: nothing is sent),
// whether its LB1 and LB2 forbid reading flash and EEPROM, and the fuse report
// of a run that changes nothing: each fuse the programming run's report shows,
// and the lock byte, read and printed, nothing written.
uint8_t avr_read_lock();
[[nodiscard]] bool avr_memory_read_locked();
void avr_report_fuses();

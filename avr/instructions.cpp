// The serial programming instructions: one four-byte frame each, most
// significant bit first, with the waits each one needs.
//
//   byte 1   byte 2       byte 3       byte 4
//   code     address high address low  data out, or the reply shifted in
//
// A reply is shifted in while MOSI stays low, so 0x00 goes out in its place.
// All four byte times are always clocked, answer or not.
//
// Waits: the standard profile's fixed waits (50 ms around enable and erase,
// 50 ms per fuse byte, 100 ms per page, 10 ms per EEPROM byte, 1 ms per
// skipped flash byte), or in the fast profile the chip record's data-sheet
// times and nothing where nothing is written.
//
// Polling in the fast profile: after a byte write the first poll is timed so
// that its reply (the fourth byte: 24 bits, 48 phases into the frame) comes
// when the shortest write can end, counting a port access as the microsecond
// an ISA port takes (and the bench counts). On a faster port that poll finds
// the byte busy and the next one asks again; on a slower one it answers a
// little late; either way the byte's own reply decides. Back-to-back polls
// answer at most one frame after the byte is done.
#include "avr/avr.h"
#include "avr/frame.h"
#include "link/link.h"
#include "platform/services.h"

namespace {

constexpr uint8_t echo_expected = 0x53;
constexpr uint16_t poll_limit = 1000;
// Port accesses from the start of a read frame to the moment the chip chooses
// its reply, and in a whole frame, in SCK phases.
constexpr uint32_t phases_to_reply = 48;
constexpr uint32_t phases_in_frame = 64;

uint8_t flash_code(uint8_t base_code, bool high) {
    // Bit 3 of the code selects the high byte of the program word.
    return high ? static_cast<uint8_t>(base_code | 0x08) : base_code;
}

// The word bits inside one flash page of the current chip.
uint16_t in_page_mask() {
    uint16_t words = avr_state.current_device->page_words;
    return words == 0 ? 0 : static_cast<uint16_t>(words - 1);
}

const WriteTimes& times() {
    return avr_state.current_device->write_times;
}

// The wait after a write: the chip's own write time in the fast profile, the
// long-standing fixed wait otherwise.
void write_wait(uint32_t chip_us, uint32_t fixed_ms) {
    if (data_sheet_waits()) {
        wait_at_least_us(chip_us);
    } else {
        delay_ms(fixed_ms);
    }
}

// The wait before the first poll of a byte whose write takes at least
// earliest_us: the whole milliseconds as a wait, the rest as status reads, so
// that the poll's reply comes just as the shortest write can end.
void wait_before_polling(uint32_t earliest_us) {
    const uint32_t reply_us = phases_to_reply * link_state.sck_phase;
    if (earliest_us <= reply_us) {
        return;
    }
    const uint32_t gap_us = earliest_us - reply_us;
    if (gap_us >= 1000) {
        delay_ms(gap_us / 1000);
    }
    phase_pad(gap_us % 1000);
}

// Polls an EEPROM byte until it reads back, for polls that cover its longest
// write at one microsecond an access; should it not show by then (a faster
// port, or a cell that does not take the value), the longest write is waited
// out on top, which outlasts the write on any port.
void poll_eeprom_byte(uint16_t address, uint8_t data) {
    wait_before_polling(times().earliest_us);
    const uint32_t frame_us = phases_in_frame * link_state.sck_phase;
    const uint32_t polls = times().eeprom_us / frame_us + 1;
    for (uint32_t poll = 0; poll < polls; ++poll) {
        if (avr_read_eeprom_byte(address) == data) {
            return;
        }
    }
    wait_at_least_us(times().eeprom_us);
}

// EESAVE unprogrammed reads 1.
constexpr uint8_t eesave_bit = 0x08;

bool erase_clears_eeprom() {
    switch (avr_state.current_device->eeprom_on_erase) {
        case EepromOnErase::cleared:
            return true;
        case EepromOnErase::eesave_fuse:
            return (avr_read_fuse(true) & eesave_bit) != 0;
        case EepromOnErase::not_known:
            break;
    }
    return false;
}

bool can_poll_eeprom(uint8_t data) {
    const EepromPolling& polling = avr_state.current_device->eeprom_polling;
    return polling.polled && data != polling.busy[0] && data != polling.busy[1];
}

}  // namespace

bool data_sheet_waits() {
    return link_state.speed->data_sheet_waits;
}

void wait_at_least_us(uint32_t us) {
    delay_ms((us + 999) / 1000);
}

void avr_send_frame(uint8_t byte1, uint8_t byte2, uint8_t byte3, uint8_t byte4) {
    isp_send_byte(byte1);
    isp_send_byte(byte2);
    isp_send_byte(byte3);
    isp_send_byte(byte4);
}

uint8_t avr_read_frame(uint8_t byte1, uint8_t byte2, uint8_t byte3) {
    isp_send_byte(byte1);
    isp_send_byte(byte2);
    isp_send_byte(byte3);
    return isp_receive_byte();
}

void avr_pulse_reset() {
    line_raise(line_reset_raise);
    delay_ms(1);
    line_lower(line_reset_lower);
}

bool avr_programming_enable() {
    // The fast profile's callers wait the chip's settling time after a reset.
    if (!data_sheet_waits()) {
        delay_ms(50);
    }
    isp_send_byte(0xAC);
    isp_send_byte(echo_expected);
    uint8_t echo = isp_receive_byte();
    // The fourth byte goes out even after a wrong echo, to keep the frame whole.
    isp_send_byte(0x00);
    return echo == echo_expected;
}

bool avr_chip_erase() {
    // Found out before the erase, which is when EESAVE decides.
    avr_state.eeprom_erased = data_sheet_waits() && erase_clears_eeprom();
    avr_send_frame(0xAC, 0x80, 0x00, 0x00);
    if (data_sheet_waits()) {
        // The chip is known by now; should it not be, the longest of the catalogue.
        uint32_t erase_us = times().erase_us != 0 ? times().erase_us : longest_erase_us();
        wait_at_least_us(erase_us);
        if (!avr_state.current_device->erase_ends_at_reset) {
            return true;  // still in programming mode: nothing to enable again
        }
        avr_pulse_reset();
        delay_ms(reset_settle_ms);
        return avr_programming_enable();
    }
    delay_ms(50);
    // The older chips end an erase cycle only at a reset pulse, which also drops
    // them out of programming mode: enable again before anything else.
    avr_pulse_reset();
    bool enabled = avr_programming_enable();
    delay_ms(50);
    return enabled;
}

uint8_t avr_read_signature(uint8_t index) {
    return avr_read_frame(0x30, 0x00, index);
}

FlashByteResult avr_write_flash_byte(uint16_t word_address, uint8_t data, bool high) {
    const bool fast = data_sheet_waits();
    if (data == 0xFF) {
        // An erased cell already holds 0xFF.
        if (!fast) {
            delay_ms(1);
        }
        return FlashByteResult::written;
    }
    avr_send_frame(flash_code(0x40, high), address_high(word_address), address_low(word_address),
                   data);
    if (data == 0x7F) {
        // A busy cell reads 0x7F, so this value cannot be polled: wait instead.
        write_wait(times().flash_us, 15);
        return FlashByteResult::written;
    }
    if (fast) {
        wait_before_polling(times().earliest_us);
    }
    uint16_t polls_left = poll_limit;
    for (;;) {
        if (polls_left == 0) {
            // Fatal: the caller ends the run at once, skipping the end sequence,
            // so nothing more is sent to a chip that stopped answering.
            console_text(ConsolePath::standard, " ERROR (ISP communication Time Out)\n");
            return FlashByteResult::timed_out;
        }
        // The fast profile polls back to back: each read is a whole frame,
        // and a thousand of them outlast the slowest byte many times over.
        if (!fast) {
            delay_ms(1);
        }
        --polls_left;
        if (avr_read_flash_byte(word_address, high) == data) {
            return FlashByteResult::written;
        }
    }
}

uint8_t avr_read_flash_byte(uint16_t word_address, bool high) {
    return avr_read_frame(flash_code(0x20, high), address_high(word_address),
                          address_low(word_address));
}

void avr_load_flash_page(uint16_t word_index, uint8_t data, bool high) {
    avr_send_frame(flash_code(0x40, high), 0x00, static_cast<uint8_t>(word_index & in_page_mask()),
                   data);
}

void avr_write_flash_page(uint16_t word_address, uint8_t fourth_byte) {
    // The in-page word bits are cleared: the page is named by its first word.
    uint16_t page_address = static_cast<uint16_t>(word_address & ~in_page_mask());
    avr_send_frame(0x4C, address_high(page_address), address_low(page_address), fourth_byte);
    write_wait(times().flash_us, 100);
}

void avr_write_eeprom_byte(uint16_t address, uint8_t data) {
    if (data_sheet_waits()) {
        // Asked for only where the chip's byte differs from the image, so an
        // 0xFF byte goes out as well.
        avr_send_frame(0xC0, address_high(address), address_low(address), data);
        if (can_poll_eeprom(data)) {
            poll_eeprom_byte(address, data);
        } else {
            wait_at_least_us(times().eeprom_us);
        }
        return;
    }
    if (data == 0xFF) {
        return;
    }
    avr_send_frame(0xC0, address_high(address), address_low(address), data);
    delay_ms(10);
}

uint8_t avr_read_eeprom_byte(uint16_t address) {
    return avr_read_frame(0xA0, address_high(address), address_low(address));
}

// What the chip does with a frame in programming mode: replies in byte 4, and
// writes, erases and fuse changes that finish after their busy time.
//
//   all      AC 53 enable | AC 80 erase | 30 xx i sig | 20/28 a b read flash
//            A0 a b read EEPROM | C0 a b d write EEPROM
//   AT90S    40/48 a b d program one flash byte
//   ATmega   40/48 00 i d load page buffer (word i & 0x3F) | 4C a b write page
//            50 00 low fuse | AC A0 write low | 58 00 lock | AC E0 write lock
//            58 08 high fuse | AC A8 write high  (not the ATmega161, whose
//            one fuse byte is written by AC A0..BF)
//
// Instructions a chip does not know (the fuse instructions on an AT90S, 58 08
// on the ATmega161, 4C on an AT90S) change nothing and, like every frame
// without data, drive the echo of byte 3 in byte 4. The ATmega162's extended
// fuse reads 0xFF and its writes change nothing (the state file has no place
// for it).
//
// writes=slow makes every AT90S flash and EEPROM byte take 9 ms, the top of
// the data sheets' range (a chip at the lowest supply voltage).
//
// Busy. One write or erase is in progress at a time; write instructions that
// arrive meanwhile are ignored (and counted). Reads while busy (data polling):
//   AT90S flash: the byte being programmed reads 0x7F
//   AT90S EEPROM: the byte reads the first busy value for the first half of
//     the busy time, the second for the rest (0x80/0x7F; 0x00/0xFF on 1200)
//   ATmega: every byte of the page being written, and the EEPROM byte being
//     written, reads 0xFF; so does the fuse being written (assumed)
//   during an erase every flash and EEPROM read gives 0xFF
// Flash programming clears bits only: a cell becomes old AND new. An EEPROM
// byte write erases that byte by itself first, so it holds the new value
// whatever it held. Fuse writes set the value, except the fixed (SPIEN) bits.
// Lock writes clear bits.
//
// Chip erase sets flash, EEPROM and lock to 0xFF after its busy time; on the
// AT90S chips and the ATmega161 it ends only at the next reset pulse (and only
// if its busy time has passed by then). A reset pulse or loss of supply cuts
// any other unfinished write short: it is lost. When the process ends with the
// supply still on, the chip finishes its self-timed write on its own.
//
// EESAVE: on the chips that model it, an erase with that high-fuse bit
// programmed (0) leaves the EEPROM as it is.
//
// Lock bits: with LB1 and LB2 both programmed (lock byte bits 0 and 1 zero)
// every flash and EEPROM read gives the complement of the cell, so a program
// that trusts the data instead of the lock byte gets a wrong value for every
// byte. The AT90S chips protect their memory the same way, though their lock
// byte cannot be read over the serial interface. Not modelled: LB1 alone
// (writes disabled) and the boot lock bits.
#include <cstring>

#include "bench/model.h"

namespace {

const BenchChipModel& chip() {
    return *bench.chip;
}

uint32_t page_bytes() {
    return chip().page_words * 2u;
}

uint32_t flash_index(const uint8_t in[]) {
    uint32_t word = static_cast<uint32_t>((in[1] << 8) | in[2]) & (chip().flash_size / 2u - 1u);
    return word * 2 + ((in[0] & 0x08) != 0 ? 1 : 0);
}

uint32_t eeprom_index(const uint8_t in[]) {
    return static_cast<uint32_t>((in[1] << 8) | in[2]) & (chip().eeprom_size - 1u);
}

uint8_t read_protected() {
    return (bench_fuse_cells()[2] & 0x03) == 0 ? 1 : 0;
}

// What a read of a cell gives: the cell itself, or a pattern while the lock
// bits forbid reading.
uint8_t readable(uint8_t cell) {
    return read_protected() != 0 ? static_cast<uint8_t>(~cell) : cell;
}

uint8_t busy_with(BenchPending kind, uint64_t t) {
    return bench.pending == kind && (bench.pending_needs_reset != 0 || t < bench.pending_done_us)
               ? 1
               : 0;
}

uint8_t flash_read(uint32_t index, uint64_t t) {
    if (busy_with(BenchPending::erase, t) != 0) {
        return 0xFF;
    }
    if (busy_with(BenchPending::flash_byte, t) != 0 && bench.pending_address == index) {
        return 0x7F;
    }
    if (busy_with(BenchPending::flash_page, t) != 0 &&
        index - bench.pending_address < page_bytes()) {
        return 0xFF;
    }
    return readable(bench_flash_cells()[index]);
}

uint8_t eeprom_read(uint32_t index, uint64_t t) {
    if (busy_with(BenchPending::erase, t) != 0) {
        return 0xFF;
    }
    if (busy_with(BenchPending::eeprom_byte, t) != 0 && bench.pending_address == index) {
        if (chip().family != BenchFamily::at90s) {
            return 0xFF;
        }
        uint64_t half = (bench.pending_done_us - bench.pending_start_us) / 2;
        return t < bench.pending_start_us + half ? chip().eeprom_poll_first
                                                 : chip().eeprom_poll_second;
    }
    return readable(bench_eeprom_cells()[index]);
}

uint8_t fuse_read(BenchPending kind, uint8_t cell, uint64_t t) {
    return busy_with(kind, t) != 0 ? 0xFF : bench_fuse_cells()[cell];
}

// Starts a write or erase; 0 when the chip is still busy and ignores it.
uint8_t start(BenchPending kind, uint32_t address, uint8_t value, uint32_t busy_us, uint64_t t) {
    if (bench.pending != BenchPending::none) {
        ++bench.counts.ignored;
        return 0;
    }
    bench.pending = kind;
    bench.pending_needs_reset =
        kind == BenchPending::erase && chip().family != BenchFamily::mega ? 1 : 0;
    bench.pending_start_us = t;
    bench.pending_done_us = t + busy_us;
    bench.pending_address = address;
    bench.pending_value = value;
    return 1;
}

uint8_t keep_fixed(uint8_t old_value, uint8_t new_value, uint8_t fixed) {
    return static_cast<uint8_t>((new_value & ~fixed) | (old_value & fixed));
}

void commit() {
    uint8_t* fuses = bench_fuse_cells();
    uint32_t address = bench.pending_address;
    uint8_t value = bench.pending_value;
    switch (bench.pending) {
        case BenchPending::flash_byte:
            if (bench.flash_stuck == 0) {
                bench_flash_cells()[address] &= value;
            }
            break;
        case BenchPending::flash_page:
            for (uint32_t i = 0; i < page_bytes() && bench.flash_stuck == 0; ++i) {
                bench_flash_cells()[address + i] &= bench.page_buffer[i];
            }
            std::memset(bench.page_buffer, 0xFF, sizeof bench.page_buffer);
            break;
        case BenchPending::eeprom_byte:
            if (bench.eeprom_stuck == 0) {
                bench_eeprom_cells()[address] = value;
            }
            break;
        case BenchPending::erase:
            if (bench.flash_stuck == 0) {
                std::memset(bench_flash_cells(), 0xFF, chip().flash_size);
            }
            if (bench.eeprom_stuck == 0 &&
                (chip().eesave_bit == 0 || (fuses[1] & chip().eesave_bit) != 0)) {
                std::memset(bench_eeprom_cells(), 0xFF, chip().eeprom_size);
            }
            fuses[2] = 0xFF;
            break;
        case BenchPending::fuse_low:
            fuses[0] = keep_fixed(fuses[0], value, chip().fixed_low_bits);
            break;
        case BenchPending::fuse_high:
            fuses[1] = keep_fixed(fuses[1], value, chip().fixed_high_bits);
            break;
        case BenchPending::lock:
            fuses[2] &= static_cast<uint8_t>(value | 0xC0);
            break;
        case BenchPending::none:
            break;
    }
    bench.pending = BenchPending::none;
}

// writes=slow: an AT90S byte at the top of its range; every other time as the model has it.
uint32_t byte_busy_us(uint32_t model_us) {
    return bench.slow_writes != 0 && chip().family == BenchFamily::at90s ? bench_slow_write_us
                                                                         : model_us;
}

void write_fuse(BenchPending kind, uint8_t value, uint64_t t) {
    if (bench.fuse_locked == 0) {
        start(kind, 0, value, chip().fuse_busy_us, t);
    }
}

void ac_instruction(const uint8_t in[4], uint64_t t) {
    uint8_t second = in[1];
    if (second == 0x80) {
        start(BenchPending::erase, 0, 0, chip().erase_busy_us, t);
        return;
    }
    if (chip().family == BenchFamily::at90s) {
        return;
    }
    if (chip().family == BenchFamily::mega161 && second >= 0xA0 && second <= 0xBF) {
        write_fuse(BenchPending::fuse_low, in[3], t);
    } else if (second == 0xA0) {
        write_fuse(BenchPending::fuse_low, in[3], t);
    } else if (second == 0xA8 && chip().has_high_fuse != 0) {
        write_fuse(BenchPending::fuse_high, in[3], t);
    } else if (second >= 0xE0) {
        start(BenchPending::lock, 0, in[3], chip().fuse_busy_us, t);
    }
}

void flash_write_or_load(const uint8_t in[4], uint64_t t) {
    if (chip().family == BenchFamily::at90s) {
        start(BenchPending::flash_byte, flash_index(in), in[3], byte_busy_us(chip().flash_busy_us),
              t);
        return;
    }
    if (bench.pending != BenchPending::none) {
        ++bench.counts.ignored;
        return;
    }
    uint32_t slot = (in[2] & (chip().page_words - 1u)) * 2 + ((in[0] & 0x08) != 0 ? 1 : 0);
    bench.page_buffer[slot] = in[3];
}

void page_write(const uint8_t in[4], uint64_t t) {
    if (chip().family == BenchFamily::at90s) {
        return;
    }
    uint32_t page = flash_index(in) & ~(page_bytes() - 1);
    start(BenchPending::flash_page, page, 0, chip().flash_busy_us, t);
}

}  // namespace

void chip_settle(uint64_t t) {
    if (bench.pending != BenchPending::none && bench.pending_needs_reset == 0 &&
        t >= bench.pending_done_us) {
        commit();
    }
}

uint8_t chip_reply(const uint8_t in[3], uint64_t t) {
    chip_settle(t);
    uint8_t mega = chip().family != BenchFamily::at90s ? 1 : 0;
    switch (in[0]) {
        case 0x20:
        case 0x28:
            return flash_read(flash_index(in), t);
        case 0xA0:
            return eeprom_read(eeprom_index(in), t);
        case 0x30:
            return (in[2] & 0x03) < 3 ? bench.signature[in[2] & 0x03] : 0xFF;
        case 0x50:
            if (mega != 0 && in[1] == 0x00) {
                return fuse_read(BenchPending::fuse_low, 0, t);
            }
            if (chip().has_extended_fuse != 0 && in[1] == 0x08) {
                return 0xFF;
            }
            break;
        case 0x58:
            if (mega != 0 && in[1] == 0x00) {
                return fuse_read(BenchPending::lock, 2, t);
            }
            if (chip().has_high_fuse != 0 && in[1] == 0x08) {
                return fuse_read(BenchPending::fuse_high, 1, t);
            }
            break;
        default:
            break;
    }
    return in[2];
}

void chip_execute(const uint8_t in[4], uint64_t t) {
    chip_settle(t);
    switch (in[0]) {
        case 0xAC:
            if (in[1] != 0x53) {
                ac_instruction(in, t);
            }
            break;
        case 0x40:
        case 0x48:
            flash_write_or_load(in, t);
            break;
        case 0x4C:
            page_write(in, t);
            break;
        case 0xC0:
            start(BenchPending::eeprom_byte, eeprom_index(in), in[3],
                  byte_busy_us(chip().eeprom_busy_us), t);
            break;
        default:
            break;
    }
}

void chip_reset_released(uint64_t t) {
    chip_settle(t);
    if (bench.pending == BenchPending::erase && t >= bench.pending_done_us) {
        commit();
    }
    bench.pending = BenchPending::none;
    std::memset(bench.page_buffer, 0xFF, sizeof bench.page_buffer);
}

void chip_power_lost(uint64_t t) {
    chip_settle(t);
    bench.pending = BenchPending::none;
    std::memset(bench.page_buffer, 0xFF, sizeof bench.page_buffer);
}

void chip_finish_on_own_supply() {
    if (bench.cable == BenchCable::chip && bench.powered != 0 &&
        bench.pending != BenchPending::none && bench.pending_needs_reset == 0) {
        commit();
    }
}

uint8_t chip_has_clock() {
    if (bench.crystal != 0 || chip().family == BenchFamily::at90s) {
        return 1;
    }
    uint8_t cksel = bench.effective_low & 0x0F;
    return cksel >= chip().rc_first && cksel <= chip().rc_last ? 1 : 0;
}

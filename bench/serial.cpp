// The chip's serial interface: power, reset, SCK judged on the bench clock,
// bits in on the rising edge and out after the falling edge, bytes and frames.
//
//   supply on, reset low, SCK low --20 ms--> listening (bit phase 0)
//   reset pulse (high, then low with SCK low) --20 ms--> listening again
//   listening: bytes counted from the first bit; "AC 53" in two consecutive
//   bytes = Programming Enable accepted: 0x53 is driven during the next byte
//   and from then on the chip counts four-byte frames
//
// Starting conditions. Reset going low (or the supply coming on with reset
// low) arms the interface only when SCK is low at that moment; with SCK high
// the chip does not listen until the next reset pulse. Pulses during the first
// 20 ms are not listened to (the chip is still starting up). Reset high means
// the chip runs its program: no programming mode, MISO not driven.
//
// Out of step. Before Programming Enable is accepted the chip drives nothing:
// MISO floats high, so a chip whose bit counter is off from the programmer's
// bytes never echoes. Each extra SCK pulse moves its bit phase by one; a reset
// pulse puts it back to phase 0. In programming mode MISO carries each byte
// received one byte later (byte 1 carries the last byte of the frame before),
// except byte 4 of a read, which carries the data.
//
// Speed. A chip on a slow clock samples SCK with that clock, so a pulse counts
// only if its high phase and the low phase before it both last at least
// 2N + 2 us for min-factor N. At bit_delay_factor f a pulse is high for the 2f
// status reads plus the read of the lowering read-modify-write (2f + 2 us from
// write to write) and low for at least 2f + 3 us, so it is seen exactly when
// f >= N. A pulse that is not seen shifts no bit and moves no phase.
//
// Drift and jitter. From frame drift-after on (the frames taken in since the
// bench started, 16 by default: after the programmer's speed search), a chip
// with drift=P needs every phase P % longer than its minimum, and with
// jitter=M one pulse in every 1000/M (a fixed pseudo-random choice) needs one
// microsecond more in each phase. A pulse it misses is missed as above, so a
// programmer too close to the limit loses step and the frames that follow
// are misread: the chip acts on what it took in, as a real one would.
//
// Clock. By default (crystal=yes) the board has a crystal fitted, so every
// clock setting runs: after the program writes a crystal setting into an
// ATmega32, later runs on the same state file still find the chip. With
// crystal=no, a chip whose low fuse (as it started) selects anything but its
// internal RC oscillator has no clock and never listens; the ATmega161 has no
// internal oscillator at all. The AT90S chips always have their clock.
#include "bench/model.h"

namespace {

void start_listening(uint64_t t, uint8_t sck_high) {
    bench.programming = 0;
    bench.miso_driven = 0;
    bench.frame_position = 0;
    bench.previous_byte = 0;
    bench.in_byte = 0;
    bench.listening = sck_high == 0 && chip_has_clock() != 0 ? 1 : 0;
    bench.listen_from_us = t + bench_start_up_us;
    bench.fall_us = t;
    bench.bit_count = bench.started_once != 0 ? 0 : bench.out_of_step;
    bench.started_once = 1;
}

void stop_listening() {
    bench.listening = 0;
    bench.programming = 0;
    bench.miso_driven = 0;
}

void start_chip(uint8_t reset_high, uint8_t sck_high, uint64_t t) {
    // New fuse values take effect whenever the chip starts.
    bench.effective_low = bench_fuse_cells()[0];
    if (reset_high == 0) {
        start_listening(t, sck_high);
    } else {
        stop_listening();
    }
}

void frame_done(uint64_t t) {
    chip_execute(bench.frame_in, t);
    ++bench.counts.frames;
    BenchFrame frame{t, {}, {}};
    for (int i = 0; i < 4; ++i) {
        frame.in[i] = bench.frame_in[i];
        frame.out[i] = bench.frame_out[i];
    }
    if (bench.recording != 0) {
        bench.frames.push_back(frame);
    }
    bench_log_frame(frame);
}

void byte_done(uint8_t value, uint64_t t) {
    if (bench.programming == 0) {
        if (bench.previous_byte == 0xAC && value == 0x53) {
            bench.programming = 1;
            bench.miso_driven = 1;
            bench.frame_in[0] = 0xAC;
            bench.frame_in[1] = 0x53;
            bench.frame_out[0] = 0xFF;
            bench.frame_out[1] = 0xFF;
            bench.frame_position = 2;
            bench.out_byte = 0x53;
            bench.frame_out[2] = 0x53;
        }
        bench.previous_byte = value;
        return;
    }
    bench.frame_in[bench.frame_position] = value;
    ++bench.frame_position;
    bench.out_byte = value;
    if (bench.frame_position == 3) {
        bench.out_byte = chip_reply(bench.frame_in, t);
    } else if (bench.frame_position == 4) {
        frame_done(t);
        bench.frame_position = 0;
    }
    bench.frame_out[bench.frame_position] = bench.out_byte;
}

void shift_bit(uint8_t bit, uint64_t t) {
    bench.in_byte = static_cast<uint8_t>((bench.in_byte << 1) | bit);
    ++bench.bit_count;
    if (bench.bit_count == 8) {
        bench.bit_count = 0;
        byte_done(bench.in_byte, t);
    }
    // After the falling edge: the next bit of the byte being sent.
    bench.miso_high = static_cast<uint8_t>((bench.out_byte >> (7 - bench.bit_count)) & 1);
}

// A fixed sequence, so that a run on the same settings meets the same pulses.
uint32_t next_jitter_draw() {
    uint32_t x = bench.jitter_seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bench.jitter_seed = x;
    return x % 1000;
}

// The shortest phase the chip follows now, in hundredths of a microsecond.
uint64_t shortest_phase_centi_us() {
    uint64_t shortest = static_cast<uint64_t>(bench.min_phase_us) * 100;
    if (bench.counts.frames < bench.drift_after) {
        return shortest;
    }
    shortest = shortest * (100 + bench.drift_percent) / 100;
    if (bench.jitter_per_mille != 0 && next_jitter_draw() < bench.jitter_per_mille) {
        shortest += 100;
    }
    return shortest;
}

void sck_fell(uint64_t t) {
    uint64_t low = bench.rise_us - bench.fall_us;
    uint64_t high = t - bench.rise_us;
    bench.fall_us = t;
    ++bench.counts.sck_pulses;
    if (bench.listening == 0 || bench.rise_us < bench.listen_from_us) {
        return;
    }
    const uint64_t shortest = shortest_phase_centi_us();
    if (high * 100 < shortest || low * 100 < shortest) {
        ++bench.counts.sck_too_short;
        return;
    }
    ++bench.counts.sck_seen;
    shift_bit(bench.mosi_at_rise, t);
}

}  // namespace

void chip_lines_changed(uint8_t old_data, uint8_t new_data, uint64_t t) {
    uint8_t reset_high = (new_data & 0x02) != 0 ? 1 : 0;
    uint8_t sck_high = (new_data & 0x04) != 0 ? 1 : 0;
    uint8_t powered = (new_data & 0xF0) == 0xF0 ? 1 : 0;
    if (powered != bench.powered) {
        bench.powered = powered;
        if (powered != 0) {
            start_chip(reset_high, sck_high, t);
        } else {
            chip_power_lost(t);
            stop_listening();
        }
        return;
    }
    if (powered == 0) {
        return;
    }
    uint8_t changed = static_cast<uint8_t>(old_data ^ new_data);
    if ((changed & 0x02) != 0) {
        if (reset_high != 0) {
            chip_reset_released(t);
        }
        start_chip(reset_high, sck_high, t);
    }
    if ((changed & 0x04) != 0) {
        if (sck_high != 0) {
            bench.rise_us = t;
            bench.mosi_at_rise = (new_data & 0x08) != 0 ? 1 : 0;
        } else {
            sck_fell(t);
        }
    }
}

uint8_t chip_miso() {
    if (bench.powered == 0) {
        return 0;  // clamped by the protection diodes of an unpowered chip
    }
    if (bench.miso_driven == 0) {
        return 1;
    }
    return bench.miso_high;
}

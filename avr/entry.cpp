// Programming-mode entry with the speed search.
//
//   factor 1, 3, 5, ... 99:  wait 10 ms
//                            Programming Enable (+ Chip Erase)
//                            echo and vendor code 0x1E?  -> "OK (factor)", factor + 2
//                            no echo                     -> one SCK pulse to shift step
//                            (DOS build) reset pulse
//                            "."
//   none answered: lines released, factor left at 101
//
// When the speed profile counts SCK phases in port accesses, the search tries
// phases of 1, 2, 3, ... 200 accesses (200 is the high phase of factor 99) with
// no wait between attempts but the chip's settling time after a reset. It
// shows what the factor search would: a standard factor f has SCK phases of
// 2f + 2 accesses, so the phases up to 2f + 2 (f odd) are one step of the
// factor search, a step without an answer is one "." and ends, as a factor
// attempt does, with one SCK pulse at the step's own phase (so a chip out of
// step is moved back just as often), and a phase that answers is shown as the
// smallest odd factor whose phases are at least as long.
//
// The transfer then runs with a margin, as the factor search's two steps
// are: a quarter longer than the phase that answered and at least one access
// longer, for a clock that drifts with temperature and supply or jitters near
// its threshold (a pulse the chip misses puts every later frame out of step,
// and a misread frame can be a fuse or lock write). It never runs slower than
// the factor search would; on slow clocks (phases of 18 accesses and more)
// those two steps are less than a quarter, and that is the margin kept.
#include "avr/avr.h"
#include "avr/frame.h"
#include "link/link.h"
#include "platform/services.h"

namespace {
// Attempts are made while the factor is below this: 1, 3, ..., 99.
constexpr uint32_t factor_limit = 100;
// The slowest phase the search in port accesses tries: that of factor 99.
constexpr uint32_t phase_limit = 2 * (factor_limit - 1) + 2;

uint32_t factor_for_phase(uint32_t phase) {
    uint32_t factor = phase > 4 ? (phase - 1) / 2 : 1;
    return (factor & 1) != 0 ? factor : factor + 1;
}

bool at_factor_step(uint32_t phase) {
    return phase % 4 == 0;
}

uint32_t running_phase(uint32_t answered) {
    uint32_t margin = (answered * 5 + 3) / 4;
    margin = margin > answered ? margin : answered + 1;
    const uint32_t standard = 2 * (factor_for_phase(answered) + 2) + 2;
    return margin < standard ? margin : standard;
}

bool connect_in_phases(bool erase) {
    bool reset_pulsed = true;  // by the power-up
    for (link_state.sck_phase = 1; link_state.sck_phase <= phase_limit; ++link_state.sck_phase) {
        if (reset_pulsed) {
            delay_ms(reset_settle_ms);
            reset_pulsed = false;
        }
        bool echoed = avr_enter_programming(erase);
        if (echoed && avr_read_signature(0) == atmel_vendor_code) {
            console_print(ConsolePath::standard, "OK (%u)",
                          static_cast<unsigned>(factor_for_phase(link_state.sck_phase)));
            link_state.sck_phase = running_phase(link_state.sck_phase);
            return true;
        }
        if (at_factor_step(link_state.sck_phase)) {
            if (!echoed) {
                isp_clock_pulse();  // an echo means it is in step: no clock pulse
            }
            if (build_profile().reset_pulse_between_attempts) {
                delay_ms(1);
                avr_pulse_reset();
                reset_pulsed = true;
            }
            console_text(ConsolePath::standard, ".");
        }
    }
    isp_release();
    return false;
}

}  // namespace

bool avr_enter_programming(bool erase) {
    if (!avr_programming_enable()) {
        return false;
    }
    return !erase || avr_chip_erase();
}

bool isp_connect(uint16_t port, bool erase) {
    link_state.lpt_base = port;
    isp_release();
    link_state.bit_delay_factor = 1;
    isp_power_up();
    if (link_state.speed->phases_in_accesses) {
        return connect_in_phases(erase);
    }
    do {
        delay_ms(10);
        if (avr_enter_programming(erase)) {
            if (avr_read_signature(0) == atmel_vendor_code) {
                console_print(ConsolePath::standard, "OK (%u)",
                              static_cast<unsigned>(link_state.bit_delay_factor));
                // Run one step slower than the first speed that worked.
                link_state.bit_delay_factor += 2;
                return true;
            }
            // It echoed, so it is in step: no clock pulse.
        } else {
            isp_clock_pulse();
        }
        if (build_profile().reset_pulse_between_attempts) {
            delay_ms(1);
            avr_pulse_reset();
        }
        console_text(ConsolePath::standard, ".");
        link_state.bit_delay_factor += 2;
    } while (link_state.bit_delay_factor < factor_limit);
    isp_release();
    return false;
}

// Programming-mode entry with the speed search.
//
//   factor 1, 3, 5, ... 99:  wait 10 ms
//                            Programming Enable (+ Chip Erase)
//                            echo and vendor code 0x1E?  -> "OK (factor)", factor + 2
//                            no echo                     -> one SCK pulse to shift step
//                            (DOS build) reset pulse
//                            "."
//   none answered: lines released, factor left at 101
#include "avr/avr.h"
#include "avr/frame.h"
#include "link/link.h"
#include "platform/services.h"

namespace {
// Attempts are made while the factor is below this: 1, 3, ..., 99.
constexpr uint32_t factor_limit = 100;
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

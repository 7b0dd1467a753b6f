// The cable loop-back test: MOSI joined to MISO must follow at once, eight times.
#include "link/link.h"
#include "platform/services.h"

// The buffer needs three bytes, two digits and the terminator; it is returned so the call can sit
// inside a print.
char* byte_to_hex(char* buffer, uint8_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    buffer[0] = digits[value >> 4];
    buffer[1] = digits[value & 0x0F];
    buffer[2] = '\0';
    return buffer;
}

bool lpt_loopback(uint16_t port) {
    // The line functions act on lpt_base, so it is set first, and it keeps this port after the
    // test.
    link_state.lpt_base = port;
    for (int cycle = 0; cycle < 4; ++cycle) {
        line_raise(line_mosi_raise);
        if (!line_miso()) {
            return false;
        }
        // The low half catches a MISO that is stuck high, which the first check would pass.
        line_lower(line_mosi_lower);
        if (line_miso()) {
            return false;
        }
    }
    return true;
}

bool lpt_test(uint16_t port) {
    char digits[3];
    // Both halves share digits, so each is printed before the next conversion overwrites it:
    // 0x0378 gives 03, then 78.
    console_print(ConsolePath::window, "\nTesting LPT port at (0x%s",
                  byte_to_hex(digits, static_cast<uint8_t>(port >> 8)));
    console_print(ConsolePath::window, "%s",
                  byte_to_hex(digits, static_cast<uint8_t>(port & 0xFF)));
    console_text(ConsolePath::window, ") ...");
    if (lpt_loopback(port)) {
        console_text(ConsolePath::window, "  OK");
        return true;
    }
    console_text(ConsolePath::window, "  ERROR");
    return false;
}

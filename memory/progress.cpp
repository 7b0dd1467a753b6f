// The progress display shared by the flash and EEPROM writers and the flash
// verifier, and the memory layer's one piece of state.
//
//   "045%\b\b\b\b"   the cursor goes back onto the first digit, so the next
//   "  8%\b\b\b\b"   display (or the closing " OK  ") overwrites it in place
#include "memory/memory.h"
#include "platform/services.h"

MemoryState memory_state = {0};

void memory_reset() {
    memory_state = MemoryState{0};
}

void show_progress(uint16_t done, uint16_t total) {
    if (total == 0) {
        return;
    }
    // For totals of 100 and more the share runs ahead of the truth (done / 10
    // for 1024), which operators are used to; below 100 the hundredths would
    // be zero, so those totals get the true percentage instead.
    uint32_t percent;
    if (total >= 100) {
        percent = done / (total / 100u);
    } else {
        percent = static_cast<uint32_t>(done) * 100u / total;
    }
    if (percent > 100) {
        return;
    }
    console_print(ConsolePath::standard, build_profile().progress_format,
                  static_cast<unsigned>(percent));
}

// The progress display shared by the flash and EEPROM writers.
#include "memory/memory.h"

uint16_t page_word_index = 0;

void memory_reset() {
    page_word_index = 0;
}

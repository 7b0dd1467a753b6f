// The two speed profiles and how PINSMITH_SPEED names them.
//
//   unset, "standard"  the long-standing timing: read-modify-writes, bit-delay
//                      factors in steps of 2, fixed waits
//   "fast"             a kept copy of the data register, SCK phases in single
//                      port accesses, the data sheets' write times, erased
//                      pages and equal EEPROM bytes left alone
#include <cstring>
#include <initializer_list>

#include "link/link.h"

const SpeedProfile standard_speed = {
    .name = "standard",
    .keeps_line_copy = false,
    .phases_in_accesses = false,
    .data_sheet_waits = false,
    .skips_erased_pages = false,
    .eeprom_writes_differences = false,
};

const SpeedProfile fast_speed = {
    .name = "fast",
    .keeps_line_copy = true,
    .phases_in_accesses = true,
    .data_sheet_waits = true,
    .skips_erased_pages = true,
    .eeprom_writes_differences = true,
};

const SpeedProfile* speed_profile_named(const char* value) {
    if (value == nullptr) {
        return &standard_speed;
    }
    for (const SpeedProfile* profile : {&standard_speed, &fast_speed}) {
        if (std::strcmp(value, profile->name) == 0) {
            return profile;
        }
    }
    return nullptr;
}

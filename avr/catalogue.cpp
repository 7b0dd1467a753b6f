// The device catalogue: one record per supported chip, and the chip currently
// identified. Adding a chip is adding its record here.
#include <cctype>

#include "avr/avr.h"

const DeviceInfo device_catalogue[device_catalogue_size] = {
    {"AT90S1200", {0x1E, 0x90, 0x01}, 1024, 64, 0, FusePolicy::none},
    {"AT90S2313", {0x1E, 0x91, 0x01}, 2048, 128, 0, FusePolicy::none},
    {"AT90S4414", {0x1E, 0x92, 0x01}, 4096, 256, 0, FusePolicy::none},
    {"AT90S8515", {0x1E, 0x93, 0x01}, 8192, 512, 0, FusePolicy::none},
    {"ATmega161", {0x1E, 0x94, 0x01}, 16384, 512, 64, FusePolicy::low_nibble_crystal},
    {"ATmega162", {0x1E, 0x94, 0x04}, 16384, 512, 64, FusePolicy::low_nibble_crystal},
    {"ATmega163", {0x1E, 0x94, 0x02}, 16384, 512, 64, FusePolicy::low_nibble_crystal},
    {"ATmega16", {0x1E, 0x94, 0x03}, 16384, 512, 64, FusePolicy::low_nibble_crystal},
    {"ATmega323", {0x1E, 0x95, 0x01}, 32768, 1024, 64, FusePolicy::low_nibble_crystal},
    {"ATmega32", {0x1E, 0x95, 0x02}, 32768, 1024, 64, FusePolicy::atmega32_fixed},
};

const DeviceInfo device_none = {"NONE", {0, 0, 0}, 0, 0, 0, FusePolicy::none};

AvrState avr_state = {&device_none};

void avr_reset() {
    avr_state = AvrState{&device_none};
}

const DeviceInfo* device_by_name(const char* name) {
    for (const DeviceInfo& device : device_catalogue) {
        const char* a = device.name;
        const char* b = name;
        while (*a != '\0' && std::toupper(static_cast<unsigned char>(*a)) ==
                                 std::toupper(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') {
            return &device;
        }
    }
    return nullptr;
}

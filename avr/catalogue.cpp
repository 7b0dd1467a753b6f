// The device catalogue and the chip currently identified.
#include "avr/avr.h"

const DeviceInfo device_catalogue[device_count] = {
    {"AT90S1200", 1024, 64},
    {"AT90S2313", 2048, 128},
    {"AT90S4414", 4096, 256},
    {"AT90S8515", 8192, 512},
    {"ATmega161", 16384, 512},
    {"ATmega162", 16384, 512},
    {"ATmega163", 16384, 512},
    {"ATmega16", 16384, 512},
    {"ATmega323", 32768, 1024},
    {"ATmega32", 32768, 1024},
    {"NONE", 0, 0},
};

uint8_t current_device = device_none;

void avr_reset() {
    current_device = device_none;
}

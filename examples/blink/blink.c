/* LED blinker for the ATmega32 and the AT90S2313: an LED on PB0 (through a
 * resistor to ground) flashes a rhythm that is kept in the EEPROM, so the
 * rhythm can be changed by programming a new EEPROM image alone.
 *
 *   EEPROM  0..3   'P' 'S' 'B' 1   magic and layout version, checked at start
 *           4..    on, off, on, off, ... in 10 ms steps, ended by 0
 *           then   a text naming the firmware, for whoever reads the chip back
 *
 * An EEPROM without the magic (erased, or never programmed) gives a steady
 * 1 Hz blink instead, so a board with only its flash programmed still shows
 * that it runs.
 */
#include <avr/eeprom.h>
#include <avr/io.h>
#include <stdint.h>
#include <util/delay.h>

#define LED_MASK (1u << PB0)

/* Morse timing in 10 ms steps. */
#define DOT 15
#define DASH 45
#define GAP 15
#define LETTER 45
#define WORD 105

struct eeprom_layout {
    uint8_t magic[4];
    uint8_t rhythm[19];
    char label[29];
};

/* One object, so the layout above is the layout on the chip. */
static const struct eeprom_layout stored EEMEM = {
    {'P', 'S', 'B', 1},
    {DOT, GAP, DOT, GAP, DOT, LETTER,    /* S */
     DASH, GAP, DASH, GAP, DASH, LETTER, /* O */
     DOT, GAP, DOT, GAP, DOT, WORD,      /* S */
     0},
    "PINSMITH example: SOS on PB0",
};

static void wait_steps(uint8_t steps) {
    while (steps-- != 0) {
        _delay_ms(10);
    }
}

static uint8_t magic_present(void) {
    if (eeprom_read_byte(&stored.magic[0]) != 'P') {
        return 0;
    }
    if (eeprom_read_byte(&stored.magic[1]) != 'S') {
        return 0;
    }
    if (eeprom_read_byte(&stored.magic[2]) != 'B') {
        return 0;
    }
    return eeprom_read_byte(&stored.magic[3]) == 1;
}

int main(void) {
    DDRB = LED_MASK;
    PORTB = 0;
    if (!magic_present()) {
        for (;;) {
            PORTB ^= LED_MASK;
            wait_steps(50);
        }
    }
    for (;;) {
        const uint8_t* step = stored.rhythm;
        uint8_t on = 1;
        uint8_t steps;
        while ((steps = eeprom_read_byte(step++)) != 0) {
            PORTB = on ? LED_MASK : 0;
            wait_steps(steps);
            on = !on;
        }
        PORTB = 0;
    }
}

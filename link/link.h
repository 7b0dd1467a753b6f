// The parallel-port ISP link: port access, the cable's pin map, the line
// sequences, bit-serial transfer, target power-up and the cable loop-back test.
//
//   PC parallel port (DB-25)                    ISP cable
//   pin 2  D0  ---- never changed
//   pin 3  D1  ---- RESET  -------------------> target reset
//   pin 4  D2  ---- SCK    -------------------> target SCK
//   pin 5  D3  ---- MOSI   -------------------> target MOSI (cable pin 5)
//   pin 6-9 D4-D7 -- enable group, switched together
//   pin 10 ACK (status bit 6) <-- MISO -------- target MISO (cable pin 6)
//
// Every line change is one read of the data register and one write of it with
// a single mask applied: the program keeps no copy of the line levels.
#pragma once

#include <cstdint>

// Raise masks (OR) and lower masks (AND) of the cable lines.
constexpr uint8_t line_reset_raise = 0x02;
constexpr uint8_t line_reset_lower = 0xFD;
constexpr uint8_t line_sck_raise = 0x04;
constexpr uint8_t line_sck_lower = 0xFB;
constexpr uint8_t line_mosi_raise = 0x08;
constexpr uint8_t line_mosi_lower = 0xF7;
constexpr uint8_t line_group_raise = 0xF0;
constexpr uint8_t line_group_lower = 0x0F;
constexpr uint8_t status_miso = 0x40;

// The port bases the program knows.
constexpr uint16_t lpt1_base = 0x378;
constexpr uint16_t lpt1_alt_base = 0x3BC;
constexpr uint16_t lpt2_base = 0x278;

struct LinkState {
    // Data register address of the port in use (status register one above).
    uint16_t lpt_base;
    // Status-register reads in one bit-delay unit.
    uint32_t bit_delay_factor;
};
extern LinkState link_state;

// Puts the link state back to its values at program start.
void link_reset();

uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);
void delay_ms(uint32_t ms);

// One read-modify-write of the data register of the port in use.
void line_raise(uint8_t raise_mask);
void line_lower(uint8_t lower_mask);
// True while MISO is high.
bool line_miso();

// Rest sequences: group, reset, SCK low; isp_release lowers MOSI too.
void isp_idle();
void isp_release();

void bit_delay(uint32_t units);
void isp_clock_pulse();
void isp_send_byte(uint8_t value);
uint8_t isp_receive_byte();

void isp_power_up();

[[nodiscard]] bool lpt_loopback(uint16_t port);
bool lpt_test(uint16_t port);
char* byte_to_hex(char* buffer, uint8_t value);

// Port access of pinsmith-win32 through WINIO.dll, and the millisecond wait.
#pragma once

#include <cstdint>

// Looks up the bench clock hand-over of the project's own WINIO.dll; a WinIo
// DLL without it leaves every wait to Sleep alone.
void win32_port_start();

// WinIo gives no reason when it fails: the reason stays empty.
bool win32_open_port_access(char* reason, uint32_t reason_size);
void win32_close_port_access();
uint8_t win32_port_read(uint16_t port);
// Writes only the data register the program addresses; the last one written
// is the port whose lines win32_rest_lines puts at rest.
void win32_port_write(uint16_t port, uint8_t value);
// The supply group off, then RESET and SCK low, on the port the program drove
// last (nothing when it drove none): the end of a run stopped by Ctrl-C, from
// the console event thread. The run's thread makes no port access after it.
void win32_rest_lines();
// Sleep, with the system timer at 1 ms for the whole run (win32_timer_open).
void win32_delay_ms(uint32_t ms);

// Raises the system timer resolution to 1 ms until the process ends: without
// it every Sleep(1) lasts a whole 15.6 ms tick.
void win32_timer_open();

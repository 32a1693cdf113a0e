// I/O ports. Only the Z-100 video control port 0xD8 holds anything.
#pragma once
#include <cstdint>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
extern uint8_t port_d8;
// Writes to port 0xD8 since power-on (tests count the openings of the video guard).
extern uint32_t port_d8_writes;

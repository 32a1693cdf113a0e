// I/O ports. Only the Z-100 video control port 0xD8 holds anything.
#pragma once
#include <cstdint>

#include "machine/machine.h"

extern uint8_t port_d8;
// Writes to port 0xD8 since power-on (tests count the openings of the video guard).
extern uint32_t port_d8_writes;

// Inline: the Z-100 driver opens and closes its guard for every block.
inline uint8_t port_in(uint16_t port) {
  if (port == 0xD8 && machine_type == MACHINE_Z100) return port_d8;
  return 0xFF;
}

inline void port_out(uint16_t port, uint8_t value) {
  machine_active = true;
  if (port == 0xD8 && machine_type == MACHINE_Z100) {
    port_d8 = value;
    ++port_d8_writes;
  }
}

// I/O ports. Only the Z-100 video control port 0xD8 holds anything.
#pragma once
#include <cstdint>

#include "machine/machine.h"

// The Z-100's video control port, and the value it must hold while the
// processor touches the planes (the video guard open).
constexpr uint16_t Z100_VIDEO_PORT = 0xD8;
constexpr uint8_t Z100_PLANES_OPEN = 0x78;

extern uint8_t port_d8;
// Writes to port 0xD8 since power-on (tests count the openings of the video guard).
extern uint32_t port_d8_writes;

// Inline: the Z-100 driver opens and closes its guard for every block.
inline uint8_t port_in(uint16_t port) {
  if (port == Z100_VIDEO_PORT && machine_type == MACHINE_Z100) return port_d8;
  return 0xFF;
}

inline void port_out(uint16_t port, uint8_t value) {
  machine_active = true;
  if (port == Z100_VIDEO_PORT && machine_type == MACHINE_Z100) {
    port_d8 = value;
    ++port_d8_writes;
  }
}

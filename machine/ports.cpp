// I/O ports: the Z-100 video control port 0xD8 latches what is written.
#include "machine/ports.h"
#include "machine/machine.h"

uint8_t port_d8;
uint32_t port_d8_writes;

uint8_t port_in(uint16_t port) {
  if (port == 0xD8 && machine_type == MACHINE_Z100) return port_d8;
  return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
  machine_active = true;
  if (port == 0xD8 && machine_type == MACHINE_Z100) {
    port_d8 = value;
    ++port_d8_writes;
  }
}

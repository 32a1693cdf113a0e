// I/O ports: the Z-100 video control port 0xD8 latches what is written.
#include "machine/ports.h"
#include "machine/machine.h"

uint8_t port_d8;
uint32_t port_d8_writes;

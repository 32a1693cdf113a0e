// The ROM image of segment F000 for each machine.
#pragma once
#include "machine/machine.h"

// Fills the blank bios_rom for the machine, or from the 65,536-byte file
// when given.
void bios_rom_build(machine_kind kind, const char* rom_file);  // throws host_error

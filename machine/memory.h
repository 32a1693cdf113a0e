// Real-mode memory as the program sees it: segment:offset access to the
// BIOS ROM at F000 and the video memories (B800, B000, the Z-100 planes).
#pragma once
#include <cstdint>
#include "machine/machine.h"

uint8_t mem_read(uint16_t seg, uint16_t off);
void mem_write(uint16_t seg, uint16_t off, uint8_t value);
// mem_write of (value & mask) | (mem_read & ~mask): the bits under the mask
// replaced, with the two accesses counted as those two calls count them.
void mem_merge(uint16_t seg, uint16_t off, uint8_t value, uint8_t mask);
// Runs of bytes; used for the whole-byte middle of a row.
void mem_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count);
void mem_copy_out(uint8_t* dst, uint16_t seg, uint16_t off, uint16_t count);
void mem_copy_in(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count);
// The bytes seg:off .. seg:off+count-1 of one device, for a driver's inner
// loop that makes `accesses` accesses to them: those are counted here as as
// many mem_read calls (mem_write when write) would count them, guard faults
// and dirty display alike. Null, with nothing counted, when the run is not
// all in one device, wraps its segment, or is a write to the ROM: the caller
// then goes byte by byte.
uint8_t* mem_run(uint16_t seg, uint16_t off, uint32_t count, uint32_t accesses, bool write);
// mem_run at the same offset of each of n (at most MEM_MAX_RUNS) segments,
// the Z-100's planes: all the runs, or false with nothing counted when any
// one of them is not there.
constexpr int MEM_MAX_RUNS = 4;
bool mem_runs(const uint16_t* segs, int n, uint16_t off, uint32_t count, uint32_t accesses, bool write,
              uint8_t** runs);

// Lays out the address space of the machine (at power-on).
void mem_map(machine_kind kind);

// One byte at a 20-bit physical address (the ROM reads of detection).
uint8_t mem_read_phys(uint32_t addr);

// The memories themselves, for the machine's own devices and tests.
extern uint8_t bios_rom[65536];
extern uint8_t cga_ram[16384];     // B800: text mode 3 and graphics mode 4
extern uint8_t mda_ram[4096];      // B000: monochrome text mode 7
extern uint8_t z100_plane[3][65536];  // C000, D000, E000

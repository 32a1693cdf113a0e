// Real-mode memory as the program sees it: segment:offset access to the
// BIOS ROM at F000 and the video memories (B800, B000, the Z-100 planes).
#pragma once
#include <cstdint>
#include "machine/machine.h"
#include "machine/ports.h"

// The address space in 32 KB windows, laid out by mem_map: each access is
// one table look-up, done inline (the drivers make one for every byte of
// a small block).
struct mem_region {
  uint8_t* base;  // null: nothing there
  uint32_t size;  // bytes the device decodes (a power of two: mirrors)
  bool video;
  bool plane;                 // a Z-100 plane: accesses outside the guard are counted
  bool rom;                   // writes are lost
  uint64_t* lines = nullptr;  // video memory: its lines written (below)
};
extern mem_region mem_window[32];

// The lines of MEM_LINE bytes of each video memory written to since the
// recorder last looked, a bit each, so that it reads only those (the three
// Z-100 planes share theirs: line k of any of them).
constexpr uint32_t MEM_LINE_SHIFT = 7, MEM_LINE = 1u << MEM_LINE_SHIFT;
extern uint64_t cga_lines[2], mda_lines[1], z100_lines[8];
inline void mem_mark_lines(uint64_t* lines, uint32_t first, uint32_t last) {
  for (uint32_t w = first >> 6; w <= last >> 6; ++w) {
    uint64_t bits = ~uint64_t{0};
    if (w == first >> 6) bits &= ~uint64_t{0} << (first & 63);
    if (w == last >> 6) bits &= ~uint64_t{0} >> (63 - (last & 63));
    lines[w] |= bits;
  }
}
// Bytes at .. at + count - 1 (count at least 1) of the region are written.
inline void mem_written(const mem_region& r, uint32_t at, uint32_t count) {
  if (r.lines) mem_mark_lines(r.lines, at >> MEM_LINE_SHIFT, (at + count - 1) >> MEM_LINE_SHIFT);
}
// Every video memory is, by the machine's own devices (the consoles, a
// mode set, the power-on).
void mem_written_all();

inline uint32_t mem_phys(uint16_t seg, uint16_t off) { return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF; }
inline const mem_region& mem_decode(uint32_t phys) { return mem_window[(phys >> 15) & 31]; }

// Counts `accesses` accesses to the region: guard faults on a Z-100 plane
// with the guard closed, and a write to video memory marks the display.
inline void mem_touch(const mem_region& r, uint32_t accesses, bool write) {
  if (r.plane && port_d8 != Z100_PLANES_OPEN) machine_stats.guard_faults += accesses;
  if (write && r.video) {
    machine_active = true;
    machine_display_dirty = true;
  }
}

// One byte at a 20-bit physical address (the ROM reads of detection too).
inline uint8_t mem_read_phys(uint32_t addr) {
  const mem_region& r = mem_decode(addr & 0xFFFFF);
  if (!r.base) return 0xFF;
  mem_touch(r, 1, false);
  return r.base[addr & (r.size - 1)];
}

inline uint8_t mem_read(uint16_t seg, uint16_t off) { return mem_read_phys(mem_phys(seg, off)); }

inline void mem_write(uint16_t seg, uint16_t off, uint8_t value) {
  const uint32_t phys = mem_phys(seg, off);
  const mem_region& r = mem_decode(phys);
  if (!r.base || r.rom) return;
  mem_touch(r, 1, true);
  mem_written(r, phys & (r.size - 1), 1);
  r.base[phys & (r.size - 1)] = value;
}

// mem_write of (value & mask) | (mem_read & ~mask): the bits under the mask
// replaced, with the two accesses counted as those two calls count them.
inline void mem_merge(uint16_t seg, uint16_t off, uint8_t value, uint8_t mask) {
  const uint32_t phys = mem_phys(seg, off);
  const mem_region& r = mem_decode(phys);
  if (!r.base || r.rom) return;
  mem_touch(r, 1, false);
  mem_touch(r, 1, true);
  mem_written(r, phys & (r.size - 1), 1);
  uint8_t& byte = r.base[phys & (r.size - 1)];
  byte = static_cast<uint8_t>((value & mask) | (byte & ~mask));
}
// Runs of bytes; used for the whole-byte middle of a row.
void mem_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count);
void mem_copy_out(uint8_t* dst, uint16_t seg, uint16_t off, uint16_t count);
void mem_copy_in(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count);
// The device holding all of a run, and where in it the run starts; null
// when the run is not all in one device or is a write to the ROM.
inline const mem_region* mem_run_region(uint16_t seg, uint16_t off, uint32_t count, bool write, uint32_t& at) {
  // A run that wraps its segment goes elsewhere byte by byte than in one piece.
  if (!count || off + count > 0x10000) return nullptr;
  const uint32_t phys = mem_phys(seg, off);
  const mem_region& r = mem_decode(phys);
  at = phys & (r.size - 1);
  if (!r.base || (write && r.rom) || at + count > r.size || mem_decode(phys + count - 1).base != r.base) return nullptr;
  return &r;
}
// The bytes seg:off .. seg:off+count-1 of one device, for a driver's inner
// loop that makes `accesses` accesses to them: those are counted here as as
// many mem_read calls (mem_write when write) would count them, guard faults
// and dirty display alike. Null, with nothing counted, when the run is not
// all in one device, wraps its segment, or is a write to the ROM: the caller
// then goes byte by byte. Inline, as the drivers take a run for every block.
inline uint8_t* mem_run(uint16_t seg, uint16_t off, uint32_t count, uint32_t accesses, bool write) {
  uint32_t at;
  const mem_region* r = mem_run_region(seg, off, count, write, at);
  if (!r) return nullptr;
  mem_touch(*r, accesses, write);
  if (write) mem_written(*r, at, count);
  return r->base + at;
}
// mem_run at the same offset of each of n (at most MEM_MAX_RUNS) segments,
// the Z-100's planes: all the runs, or false with nothing counted when any
// one of them is not there.
constexpr int MEM_MAX_RUNS = 4;
inline bool mem_runs(const uint16_t* segs, int n, uint16_t off, uint32_t count, uint32_t accesses, bool write,
                     uint8_t** runs) {
  const mem_region* regions[MEM_MAX_RUNS];
  if (n > MEM_MAX_RUNS) return false;
  for (int k = 0; k < n; ++k) {
    uint32_t at;
    if (!(regions[k] = mem_run_region(segs[k], off, count, write, at))) return false;
    runs[k] = regions[k]->base + at;
  }
  for (int k = 0; k < n; ++k) {
    mem_touch(*regions[k], accesses, write);
    if (write) mem_written(*regions[k], static_cast<uint32_t>(runs[k] - regions[k]->base), count);
  }
  return true;
}

// Lays out the address space of the machine (at power-on).
void mem_map(machine_kind kind);
// How many times mem_map has laid it out: a driver that keeps a device's
// run from one operation to the next takes it anew when this has changed.
extern uint32_t mem_layouts;

// The memories themselves, for the machine's own devices and tests.
extern uint8_t bios_rom[65536];
extern uint8_t cga_ram[16384];        // B800: text mode 3 and graphics mode 4
extern uint8_t mda_ram[4096];         // B000: monochrome text mode 7
extern uint8_t z100_plane[3][65536];  // C000, D000, E000

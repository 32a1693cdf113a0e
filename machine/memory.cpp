// Segment:offset memory of the machine. Only the ROM and the video memories
// exist; elsewhere reads give 0xFF and writes are lost, as on an empty bus.
#include "machine/memory.h"
#include <cstring>
#include "machine/machine.h"
#include "machine/ports.h"

uint8_t bios_rom[65536];
uint8_t cga_ram[16384];
uint8_t mda_ram[4096];
uint8_t z100_plane[3][65536];

mem_region mem_window[32];

void mem_map(machine_kind kind) {
  for (mem_region& w : mem_window) w = {nullptr, 0, false, false, false};
  mem_window[0x1E] = mem_window[0x1F] = {bios_rom, 65536, false, false, true};
  switch (kind) {
    case MACHINE_PC:
    case MACHINE_CLONE:
      mem_window[0x17] = {cga_ram, 16384, true, false, false};
      break;
    case MACHINE_MONO:
      mem_window[0x16] = {mda_ram, 4096, true, false, false};
      break;
    case MACHINE_Z100:
      for (int k = 0; k < 3; ++k)
        mem_window[0x18 + 2 * k] = mem_window[0x19 + 2 * k] = {z100_plane[k], 65536, true, true, false};
      break;
  }
}

// Until the machine is switched on it is laid out as the PC.
static const bool power_on_layout = (mem_map(MACHINE_PC), true);

// The device holding all of a run, and where in it the run starts; null
// when the run is not all in one device or is a write to the ROM.
static inline const mem_region* run_region(uint16_t seg, uint16_t off, uint32_t count, bool write, uint32_t& at) {
  // A run that wraps its segment goes elsewhere byte by byte than in one piece.
  if (!count || off + count > 0x10000) return nullptr;
  uint32_t phys = mem_phys(seg, off);
  const mem_region& r = mem_decode(phys);
  at = phys & (r.size - 1);
  if (!r.base || (write && r.rom) || at + count > r.size || mem_decode(phys + count - 1).base != r.base)
    return nullptr;
  return &r;
}

uint8_t* mem_run(uint16_t seg, uint16_t off, uint32_t count, uint32_t accesses, bool write) {
  uint32_t at;
  const mem_region* r = run_region(seg, off, count, write, at);
  if (!r) return nullptr;
  mem_touch(*r, accesses, write);
  return r->base + at;
}

bool mem_runs(const uint16_t* segs, int n, uint16_t off, uint32_t count, uint32_t accesses, bool write,
              uint8_t** runs) {
  const mem_region* regions[MEM_MAX_RUNS];
  if (n > MEM_MAX_RUNS) return false;
  for (int k = 0; k < n; ++k) {
    uint32_t at;
    if (!(regions[k] = run_region(segs[k], off, count, write, at))) return false;
    runs[k] = regions[k]->base + at;
  }
  for (int k = 0; k < n; ++k) mem_touch(*regions[k], accesses, write);
  return true;
}

// Runs stay within one device in practice (a row of video memory).
static uint8_t* run_of(uint16_t seg, uint16_t off, uint16_t count, bool write) {
  return mem_run(seg, off, count, count, write);
}

void mem_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
  if (!count) return;
  if (uint8_t* p = run_of(seg, off, count, true)) {
    std::memset(p, value, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) mem_write(seg, uint16_t(off + i), value);
}

void mem_copy_out(uint8_t* dst, uint16_t seg, uint16_t off, uint16_t count) {
  if (!count) return;
  if (const uint8_t* p = run_of(seg, off, count, false)) {
    std::memcpy(dst, p, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) dst[i] = mem_read(seg, uint16_t(off + i));
}

void mem_copy_in(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count) {
  if (!count) return;
  if (uint8_t* p = run_of(seg, off, count, true)) {
    std::memcpy(p, src, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) mem_write(seg, uint16_t(off + i), src[i]);
}

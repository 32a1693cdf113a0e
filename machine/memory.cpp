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
uint32_t mem_layouts;
uint64_t cga_lines[2], mda_lines[1], z100_lines[8];

void mem_written_all() {
  std::memset(cga_lines, 0xFF, sizeof cga_lines);
  std::memset(mda_lines, 0xFF, sizeof mda_lines);
  std::memset(z100_lines, 0xFF, sizeof z100_lines);
}

void mem_map(machine_kind kind) {
  ++mem_layouts;
  for (mem_region& w : mem_window) w = {nullptr, 0, false, false, false};
  mem_window[0x1E] = mem_window[0x1F] = {bios_rom, 65536, false, false, true};
  mem_written_all();
  switch (kind) {
    case MACHINE_PC:
    case MACHINE_CLONE: mem_window[0x17] = {cga_ram, 16384, true, false, false, cga_lines}; break;
    case MACHINE_MONO: mem_window[0x16] = {mda_ram, 4096, true, false, false, mda_lines}; break;
    case MACHINE_Z100:
      for (int k = 0; k < 3; ++k)
        mem_window[0x18 + 2 * k] = mem_window[0x19 + 2 * k] = {z100_plane[k], 65536, true, true, false, z100_lines};
      break;
  }
}

// Until the machine is switched on it is laid out as the PC.
static const bool power_on_layout = (mem_map(MACHINE_PC), true);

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
  for (uint16_t i = 0; i < count; ++i) mem_write(seg, static_cast<uint16_t>(off + i), value);
}

void mem_copy_out(uint8_t* dst, uint16_t seg, uint16_t off, uint16_t count) {
  if (!count) return;
  if (const uint8_t* p = run_of(seg, off, count, false)) {
    std::memcpy(dst, p, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) dst[i] = mem_read(seg, static_cast<uint16_t>(off + i));
}

void mem_copy_in(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count) {
  if (!count) return;
  if (uint8_t* p = run_of(seg, off, count, true)) {
    std::memcpy(p, src, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) mem_write(seg, static_cast<uint16_t>(off + i), src[i]);
}

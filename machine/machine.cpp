// Switching the machine on and off.
#include "machine/machine.h"
#include <cstring>
#include "machine/bios_rom.h"
#include "machine/cga.h"
#include "machine/dos_console.h"
#include "machine/dos_files.h"
#include "machine/dos_process.h"
#include "machine/frontend_link.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/screen_note.h"
#include "machine/video_bios.h"
#include "machine/z100_video.h"

machine_kind machine_type = MACHINE_PC;
machine_counters machine_stats;
bool machine_active;
bool machine_display_dirty;
const frontend_link* frontend;
void (*console_device)(uint8_t ch);

namespace {
void bios_console(uint8_t ch) { int10(static_cast<uint16_t>(0x0E00 | ch), 0, 0); }
}  // namespace

machine_kind machine_kind_from_name(const char* name) {
  if (!std::strcmp(name, "pc")) return MACHINE_PC;
  if (!std::strcmp(name, "clone")) return MACHINE_CLONE;
  if (!std::strcmp(name, "mono")) return MACHINE_MONO;
  if (!std::strcmp(name, "z100")) return MACHINE_Z100;
  throw host_error{std::string("unknown machine '") + name + "' (pc, z100, clone or mono)"};
}

void machine_power_on(machine_kind kind, const char* rom_file) {
  machine_type = kind;
  mem_map(kind);
  machine_stats = machine_counters{};
  // The memories are blank at power-on. Those of the process are blank
  // until the machine is first switched on, and are left untouched then:
  // their pages are not even made until the machine uses them (the PC
  // never touches the Z-100's planes).
  static bool switched_on_before = false;
  if (switched_on_before) {
    std::memset(cga_ram, 0, sizeof cga_ram);
    std::memset(mda_ram, 0, sizeof mda_ram);
    std::memset(z100_plane, 0, sizeof z100_plane);
    std::memset(bios_rom, 0, sizeof bios_rom);
  }
  switched_on_before = true;
  port_d8 = 0;
  port_d8_writes = 0;
  bios_rom_build(kind, rom_file);
  dos_env_init();
  cursor_shown = true;
  if (kind == MACHINE_Z100) {
    z100_power_on();
  } else {
    console_device = bios_console;
    cga_set_mode(kind == MACHINE_MONO ? 7 : 3);
  }
  machine_active = false;
  machine_display_dirty = true;
  mem_written_all();
  machine_set_screen_note(nullptr);
}

void machine_bell() {
  ++machine_stats.bells;
  if (frontend && frontend->bell) frontend->bell();
}

[[noreturn]] void machine_power_off(int code) {
  dos_files_power_off();
  if (frontend && frontend->power_off) frontend->power_off(code);
  throw machine_halt{code};
}

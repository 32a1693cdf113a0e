// The emulated machine as a whole: which computer it is, switching it on
// and off, and the counters tests read back.
#pragma once
#include <cstdint>
#include <string>

enum machine_kind { MACHINE_PC, MACHINE_CLONE, MACHINE_MONO, MACHINE_Z100 };

extern machine_kind machine_type;

// Raised when the machine is switched off (the program ended its process);
// the front end's main catches it and returns the code.
struct machine_halt {
  int code;
};

// Raised before the program starts when the host cannot provide the machine
// (unknown machine name, bad ROM file); the text goes after "korvitus: ".
struct host_error {
  std::string text;
};

// Builds the chosen machine: memory, ROM (or the image in rom_file when
// not null), video in its power-on mode, console, DOS. Throws host_error.
void machine_power_on(machine_kind kind, const char* rom_file);
machine_kind machine_kind_from_name(const char* name);  // throws host_error

// The console bell (counted, then the front end sounds it).
void machine_bell();
// Switches the machine off: the front end ends its part, then machine_halt.
[[noreturn]] void machine_power_off(int code);

// Counters of the machine, written to KORVITUS_STATS as "name value".
struct machine_counters {
  uint64_t queries = 0;  // non-waiting console queries
  uint64_t bells = 0;
  uint64_t guard_faults = 0;  // Z-100 plane accesses with port 0xD8 != 0x78
  uint64_t waits = 0;         // waiting key reads
  uint64_t iterations = 0;    // escape-time iterations reported for pacing
  uint64_t points = 0;        // points whose count was reported
};
extern machine_counters machine_stats;

// Set by every draw into video memory, console output and port write;
// the headless front end reads and clears it to tell waiting from working.
extern bool machine_active;
// Set by every change of what the display shows; front ends that present
// the screen clear it after they have drawn a frame.
extern bool machine_display_dirty;

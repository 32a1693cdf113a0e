// KORVITUS_SPEED: the escape-time loop paced at about N iterations a
// second, so that a person can watch the passes and the contour tracing.
// The engine counts its iterations in machine_stats.iterations; the front
// ends look at the clock only once enough of them have gone by.
#pragma once
#include <cstdint>
#include <string>
#include "machine/machine.h"

extern long pace_speed;        // iterations a second; 0: as fast as the host allows
extern uint64_t pace_from;     // the iteration count when the clock was last looked at
extern uint64_t pace_quantum;  // iterations between looks at the clock; 0: never

// "max" (or nothing) is 0; a whole number from 1 up is a speed. False for
// anything else.
bool pace_parse(const char* value, long& speed);
// Takes KORVITUS_SPEED (nullptr: not set). Throws host_error when it is
// neither "max" nor a whole number of at least 1.
void pace_begin(const char* value);
// Sets the speed at once (the speed keys of the window).
void pace_set(long speed);
// One step slower (-1) or faster (+1) along 100, 200, 500, ... 100000000, max.
long pace_step(long speed, int direction);
// "max" or "N iterations/s" with N in groups of three digits
// ("100,000,000 iterations/s"), for the title bar.
std::string pace_name(long speed);

// Cheap enough for every key query. A machine switched on anew counts
// from 0 again: the difference wraps round and the clock is looked at.
inline bool pace_due() { return pace_quantum && machine_stats.iterations - pace_from >= pace_quantum; }
// Seconds the machine is ahead of the pace and should rest now (0: on
// time). Call when pace_due(); rest in slices and ask again.
double pace_ahead();
// A steady clock, in seconds.
double clock_seconds();

// Rests in plain sleeps until the machine is back on pace (headless).
void pace_rest_plain();

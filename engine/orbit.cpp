// The escape-time loop under the float rules: x, y and their squares are
// stored as floats after every step, the arithmetic between two stores is
// done in double.
//
// The next state depends on nothing but the state (x, y) and the point, so
// an orbit that comes back to a state it had, bit for bit, runs through the
// same states for ever and never escapes: its count is the limit. The loop
// keeps one saved state, replaced at steps 1, 2, 4, 8, ..., and compares
// every new state with it; a cycle of any length is seen within a few of
// its laps once the orbit has settled on it. A second one, replaced every
// 16 steps, sees the short cycles of the orbits inside the set within 16
// steps of their settling instead of up to as many steps again as they
// took to settle. Only exact repeats count, so the result is the plain
// loop's count, bit for bit.
#include "engine/orbit.h"

#include <cstring>

thread_local uint64_t orbit_steps;

namespace {

// An orbit under way: its state after n steps and two states saved for
// the comparison, as bit patterns of (x, y): one saved at steps 1, 2, 4,
// 8, ... for cycles of any length, one every 16 steps, which sees the
// short cycles sooner (the start (0, 0) is a state too).
struct orbit_state {
  float x = 0.0f, y = 0.0f;
  int16_t n = 0;
  uint64_t saved = 0, recent = 0;
  int32_t next_save = 1;
};

// The state (x, y) as one bit pattern.
inline uint64_t bits(float x, float y) {
  uint32_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return bx | static_cast<uint64_t>(by) << 32;
}

// After a step that did not escape: the step count, the limit and the
// comparison with the saved state. True when the count is known.
inline bool settle(orbit_state& o, int16_t limit, int16_t& count) {
  ++o.n;
  if (o.n >= limit) {
    count = o.n;
    return true;
  }
  const uint64_t state = bits(o.x, o.y);
  if (state == o.saved || state == o.recent) {
    count = limit;
    return true;
  }
  if (o.n == o.next_save) {
    o.saved = state;
    o.next_save *= 2;
  }
  if ((o.n & 15) == 0) o.recent = state;
  return false;
}

// Runs the orbit on to its count.
inline int16_t finish(orbit_state o, double cx, double cy, int16_t limit) {
  uint64_t steps = 0;
  int16_t count;
  for (;;) {
    ++steps;
    if (orbit_step(o.x, o.y, cx, cy)) {
      count = o.n;
      break;
    }
    if (settle(o, limit, count)) break;
  }
  orbit_steps += steps;
  return count;
}

}  // namespace

int16_t orbit_count(float cx, float cy, int16_t limit) { return finish(orbit_state{}, cx, cy, limit); }

int16_t orbit_count_plain(float cxf, float cyf, int16_t limit) {
  const double cx = cxf, cy = cyf;
  float x = 0.0f, y = 0.0f;
  int16_t n = 0;
  uint64_t steps = 0;
  for (;;) {
    ++steps;
    if (orbit_step(x, y, cx, cy)) break;
    ++n;
    if (n >= limit) break;
  }
  orbit_steps += steps;
  return n;
}

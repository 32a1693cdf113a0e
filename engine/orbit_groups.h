// The run of the batch's vector kernels: the lanes in groups of a vector
// register's width, each group's floats in one register and its doubles in
// one twice as wide, so that the conversions between them stay within
// their registers. A step of one group is a chain of conversions, products
// and sums several times as long as the processor takes to issue it, so
// the groups are stepped side by side as independent chains.
//
// A group type G gives: W (its lanes), its vector types F, D and I, the
// state `group` (its group_state), widen (W floats to doubles), step (one step; the
// lanes that escaped, their state before the step, as a mask of W bits),
// ended (the lanes whose state repeats a saved one, or whose count has
// passed `last`), round_end (the recent states, and the saved ones where
// the lane's round count is a power of two) and add_steps (n brought up to
// date). Included by each kernel's file after its KERNEL_TARGET_BEGIN.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/orbit.h"

namespace orbit_kernel_code {

// A group's lanes in G's vectors of W floats F, doubles D and 32-bit
// integers I.
template <typename G>
struct group_state {
  typename G::F x, y;
  typename G::D cx, cy;
  typename G::I n, sx, sy, rx, ry, fx, fy, rounds;
};

// Lanes at..at+W-1 of the batch into a group and back (the point is not
// stored back: it does not change).
template <typename G>
typename G::group load(const orbit_batch& b, int at) {
  typename G::group h;
  std::memcpy(&h.x, b.x + at, sizeof h.x);
  std::memcpy(&h.y, b.y + at, sizeof h.y);
  h.cx = G::widen(b.cx + at);
  h.cy = G::widen(b.cy + at);
  std::memcpy(&h.n, b.n + at, sizeof h.n);
  std::memcpy(&h.sx, b.sx + at, sizeof h.sx);
  std::memcpy(&h.sy, b.sy + at, sizeof h.sy);
  std::memcpy(&h.rx, b.rx + at, sizeof h.rx);
  std::memcpy(&h.ry, b.ry + at, sizeof h.ry);
  std::memcpy(&h.fx, b.fx + at, sizeof h.fx);
  std::memcpy(&h.fy, b.fy + at, sizeof h.fy);
  std::memcpy(&h.rounds, b.rounds + at, sizeof h.rounds);
  return h;
}

template <typename G>
void store(orbit_batch& b, int at, const typename G::group& h) {
  std::memcpy(b.x + at, &h.x, sizeof h.x);
  std::memcpy(b.y + at, &h.y, sizeof h.y);
  std::memcpy(b.n + at, &h.n, sizeof h.n);
  std::memcpy(b.sx + at, &h.sx, sizeof h.sx);
  std::memcpy(b.sy + at, &h.sy, sizeof h.sy);
  std::memcpy(b.rx + at, &h.rx, sizeof h.rx);
  std::memcpy(b.ry + at, &h.ry, sizeof h.ry);
  std::memcpy(b.fx + at, &h.fx, sizeof h.fx);
  std::memcpy(b.fy + at, &h.fy, sizeof h.fy);
  std::memcpy(b.rounds + at, &h.rounds, sizeof h.rounds);
}

// Steps of a round of the batch: after each, every lane's recent state is
// replaced, its saved one after its 1st, 2nd, 4th, 8th, ... round, its far
// one after every FAR_ROUNDS rounds.
constexpr int ROUND = 16;
constexpr int FAR_ROUNDS = 8;
static_assert((FAR_ROUNDS & (FAR_ROUNDS - 1)) == 0);

// Steps go in twos: the first of a pair looks for escapes only, the
// second for escapes, repeats and the limit. A lane that reached the limit
// on the first step of a pair is then a step past it, where it counts the
// limit all the same (the count of a lane that escapes there is the limit
// too: the plain loop stops at the limit).
// GROUPS: the groups stepped, those up to the last with an active lane.
// Every loop over the groups is unrolled, so that the groups' states stay
// in registers from step to step instead of going through memory.
template <typename G, int GROUPS>
uint32_t run_groups(orbit_batch& b, int16_t limit, int16_t* count) {
  typename G::group h[GROUPS];
  _Pragma("GCC unroll 4") for (int i = 0; i < GROUPS; ++i) h[i] = load<G>(b, G::W * i);
  // The plain loop takes at least one step.
  const int16_t most = limit < 1 ? static_cast<int16_t>(1) : limit;
  const uint32_t active = b.active;
  int phase = b.phase;
  int32_t steps = 0;
  uint32_t esc, fin;
  for (;;) {
    esc = 0;
    _Pragma("GCC unroll 4") for (int i = 0; i < GROUPS; ++i) esc |= G::step(h[i]) << G::W * i;
    ++steps;
    ++phase;
    if (esc & active) {
      fin = 0;
      break;
    }
    // A lane reaches the limit on the step that makes its count the limit.
    const int32_t last = most - 2 - steps;
    esc = fin = 0;
    _Pragma("GCC unroll 4") for (int i = 0; i < GROUPS; ++i) esc |= G::step(h[i]) << G::W * i;
    _Pragma("GCC unroll 4") for (int i = 0; i < GROUPS; ++i) fin |= G::ended(h[i], last) << G::W * i;
    ++steps;
    ++phase;
    if (phase >= ROUND) {
      phase -= ROUND;
      _Pragma("GCC unroll 4") for (int i = 0; i < GROUPS; ++i) G::round_end(h[i]);
    }
    if ((esc | fin) & active) break;
  }
  _Pragma("GCC unroll 4") for (int i = 0; i < GROUPS; ++i) {
    G::add_steps(h[i], steps);
    store<G>(b, G::W * i, h[i]);
  }
  b.phase = phase;
  const uint32_t done = (esc | fin) & active;
  for (uint32_t left = done; left != 0; left &= left - 1) {
    const int k = __builtin_ctz(left);
    // An escape counts the steps before it (the limit at most); a lane at
    // the limit or on a repeat never escapes before it.
    const int32_t before = b.n[k] - 1;
    count[k] = esc >> k & 1 && before < most ? static_cast<int16_t>(before) : most;
  }
  b.active = active & ~done;
  orbit_steps += static_cast<uint64_t>(steps) * static_cast<uint64_t>(__builtin_popcount(active));
  return done;
}

// Orbits are started in the lowest free lanes, so the groups above the
// last active lane are mostly empty: a step of fewer groups takes less
// time when lanes are few.
template <typename G>
uint32_t run_vector(orbit_batch& b, int16_t limit, int16_t* count) {
  static_assert(ORBIT_LANES == 16 && (G::W == 4 || G::W == 8));
  const int last_group = (31 - __builtin_clz(b.active)) / G::W;
  if constexpr (G::W == 4) {
    switch (last_group) {
      case 0: return run_groups<G, 1>(b, limit, count);
      case 1: return run_groups<G, 2>(b, limit, count);
      case 2: return run_groups<G, 3>(b, limit, count);
      default: return run_groups<G, 4>(b, limit, count);
    }
  } else {
    return last_group == 0 ? run_groups<G, 1>(b, limit, count) : run_groups<G, 2>(b, limit, count);
  }
}

}  // namespace orbit_kernel_code

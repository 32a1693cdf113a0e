// Sixteen orbits stepped together: the float rules of iterate, lane by lane,
// in vector registers where the processor has them (AVX-512, or AVX2 and
// FMA: the kernels of orbit_batch_avx512.cpp and orbit_batch_avx2.cpp), else
// lane by lane in a loop. A vector operation rounds every lane exactly as
// the scalar one does, so each lane's count is the plain loop's count on
// every kernel.
//
// Repeats are looked for as in orbit.cpp, on a coarser schedule: every new
// state is compared with three saved ones, one replaced every 16 steps of
// the batch ("recent"), one replaced after the lane's 1st, 2nd, 4th, 8th,
// ... such round ("saved"), and one every 8 rounds ("far"), which sees the
// long cycles near the set's edge long before the saved one's next turn.
// Which states are saved only decides how soon a cycle is seen, never the
// count.
#include "engine/orbit.h"

#include <cstring>
#include <initializer_list>

#include "engine/orbit_groups.h"
#include "engine/orbit_kernels.h"

// What the processor offers, as the C library found it when the process
// started: asking the processor again costs a trap to the host for every
// question on a virtual machine, tens of microseconds at each start. (The
// library's header is C that gcc's C++ takes and clang's does not.)
#if defined(KORVITUS_VECTOR_KERNELS) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#define KORVITUS_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#define KORVITUS_HAS(feature, name) CPU_FEATURE_ACTIVE(feature)
#else
#define KORVITUS_HAS(feature, name) __builtin_cpu_supports(name)
#endif

namespace {

using orbit_kernel_code::ROUND;

// One lane's step and its verdict: 0 running on, else done with count.
inline bool lane_step(orbit_batch& b, int k, int16_t limit, int16_t& count) {
  float nx = b.x[k], ny = b.y[k];
  if (orbit_step(nx, ny, b.cx[k], b.cy[k])) {
    count = static_cast<int16_t>(b.n[k]);
    return true;
  }
  b.x[k] = nx;
  b.y[k] = ny;
  const int32_t n = ++b.n[k];
  if (n >= limit) {
    count = static_cast<int16_t>(n);
    return true;
  }
  uint32_t bx, by;
  std::memcpy(&bx, &nx, sizeof bx);
  std::memcpy(&by, &ny, sizeof by);
  if ((bx == b.sx[k] && by == b.sy[k]) || (bx == b.rx[k] && by == b.ry[k]) || (bx == b.fx[k] && by == b.fy[k])) {
    count = limit;
    return true;
  }
  return false;
}

// The end of a round for every lane: the recent states, and the saved ones
// of the lanes whose round count is a power of two.
inline void round_end(orbit_batch& b) {
  for (int k = 0; k < ORBIT_LANES; ++k) {
    std::memcpy(&b.rx[k], &b.x[k], sizeof(float));
    std::memcpy(&b.ry[k], &b.y[k], sizeof(float));
    const int32_t r = ++b.rounds[k];
    if ((r & (r - 1)) == 0) {
      b.sx[k] = b.rx[k];
      b.sy[k] = b.ry[k];
    }
    if (r % orbit_kernel_code::FAR_ROUNDS == 0) {
      b.fx[k] = b.rx[k];
      b.fy[k] = b.ry[k];
    }
  }
}

uint32_t run_lanes(orbit_batch& b, int16_t limit, int16_t* count) {
  uint64_t steps = 0;
  uint32_t done = 0;
  while (done == 0) {
    for (int k = 0; k < ORBIT_LANES; ++k)
      if (b.active >> k & 1 && lane_step(b, k, limit, count[k])) done |= 1u << k;
    ++steps;
    if (++b.phase == ROUND) {
      b.phase = 0;
      round_end(b);
    }
  }
  b.active &= ~done;
  orbit_steps += steps * static_cast<uint64_t>(__builtin_popcount(b.active | done));
  return done;
}

}  // namespace

bool orbit_kernel_available(orbit_kernel kernel) {
  switch (kernel) {
    case ORBIT_LANE_LOOP: return true;
#ifdef KORVITUS_VECTOR_KERNELS
    case ORBIT_AVX2: return KORVITUS_HAS(AVX2, "avx2") && KORVITUS_HAS(FMA, "fma");
    case ORBIT_AVX512:
      return KORVITUS_HAS(AVX512F, "avx512f") && KORVITUS_HAS(AVX512VL, "avx512vl") &&
             KORVITUS_HAS(AVX512DQ, "avx512dq") && KORVITUS_HAS(FMA, "fma");
#endif
    default: return false;
  }
}

orbit_kernel orbit_best_kernel() {
#if defined(KORVITUS_VECTOR_KERNELS) && !defined(KORVITUS_LIBC_CPU_FEATURES)
  __builtin_cpu_init();  // x86 only
#endif
  for (const orbit_kernel k : {ORBIT_AVX512, ORBIT_AVX2})
    if (orbit_kernel_available(k)) return k;
  return ORBIT_LANE_LOOP;
}

orbit_kernel orbit_batch_kernel = orbit_best_kernel();

orbit_lane orbit_batch_lift(orbit_batch& b, int k) {
  b.active &= ~(1u << k);
  return {b.x[k], b.y[k], b.cx[k], b.cy[k], b.n[k], b.sx[k], b.sy[k], b.rx[k], b.ry[k], b.fx[k], b.fy[k], b.rounds[k]};
}

void orbit_batch_load(orbit_batch& b, int k, float cx, float cy) {
  orbit_lane start{};
  start.cx = cx;
  start.cy = cy;
  orbit_batch_place(b, k, start);
}

void orbit_batch_place(orbit_batch& b, int k, const orbit_lane& o) {
  b.x[k] = o.x;
  b.y[k] = o.y;
  b.cx[k] = o.cx;
  b.cy[k] = o.cy;
  b.n[k] = o.n;
  b.sx[k] = o.sx;
  b.sy[k] = o.sy;
  b.rx[k] = o.rx;
  b.ry[k] = o.ry;
  b.fx[k] = o.fx;
  b.fy[k] = o.fy;
  b.rounds[k] = o.rounds;
  b.active |= 1u << k;
}

uint32_t orbit_batch_run(orbit_batch& b, int16_t limit, int16_t* count) {
  if (b.active == 0) return 0;
  switch (orbit_batch_kernel) {
#ifdef KORVITUS_VECTOR_KERNELS
    case ORBIT_AVX512: return orbit_run_avx512(b, limit, count);
    case ORBIT_AVX2: return orbit_run_avx2(b, limit, count);
#endif
    default: return run_lanes(b, limit, count);
  }
}

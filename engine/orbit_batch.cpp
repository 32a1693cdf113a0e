// Sixteen orbits stepped together: the float rules of iterate, lane by lane,
// in vector registers where the processor has them (AVX2 and FMA), else lane by
// lane in a loop. A vector operation rounds every lane exactly as the
// scalar one does, so each lane's count is the plain loop's count.
//
// Repeats are looked for as in orbit.cpp, on a coarser schedule: every new
// state is compared with two saved ones, one replaced every 16 steps of
// the batch ("recent"), one replaced after the lane's 1st, 2nd, 4th, 8th,
// ... such round ("saved"). Which states are saved only decides how soon a
// cycle is seen, never the count.
#include "engine/orbit.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVITUS_AVX2 1
#endif

namespace {

constexpr int ROUND = 16;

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
  if ((bx == b.sx[k] && by == b.sy[k]) || (bx == b.rx[k] && by == b.ry[k])) {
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

#ifdef KORVITUS_AVX2
// The lanes in groups of four, each group's floats in a 128-bit register
// and its doubles in a 256-bit one: the conversions between them then stay
// within their registers. A step of one group is a chain of conversions,
// products and sums several times as long as the processor takes to issue
// it, so the four groups are stepped side by side as independent chains.
struct quad {
  __m128 x, y;
  __m256d cx, cy;
  __m128i n, sx, sy, rx, ry, rounds;
};

__attribute__((target("avx2,fma"))) inline quad load_quad(const orbit_batch& b, int at) {
  auto ld = [&](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
  return {_mm_loadu_ps(b.x + at), _mm_loadu_ps(b.y + at), _mm256_cvtps_pd(_mm_loadu_ps(b.cx + at)),
          _mm256_cvtps_pd(_mm_loadu_ps(b.cy + at)), ld(b.n + at), ld(b.sx + at), ld(b.sy + at), ld(b.rx + at),
          ld(b.ry + at), ld(b.rounds + at)};
}

__attribute__((target("avx2,fma"))) inline void store_quad(orbit_batch& b, int at, const quad& h) {
  auto st = [&](void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); };
  _mm_storeu_ps(b.x + at, h.x);
  _mm_storeu_ps(b.y + at, h.y);
  st(b.n + at, h.n);
  st(b.sx + at, h.sx);
  st(b.sy + at, h.sy);
  st(b.rx + at, h.rx);
  st(b.ry + at, h.ry);
  st(b.rounds + at, h.rounds);
}

// One step of a group: the lanes that escaped (the state before the step),
// as a mask of four bits. The group's n is brought up to date at the end of
// the run.
__attribute__((target("avx2,fma"))) inline uint32_t step_quad(quad& h) {
  const __m256d two = _mm256_set1_pd(2.0), four = _mm256_set1_pd(4.0);
  const __m128 xx = _mm_mul_ps(h.x, h.x), yy = _mm_mul_ps(h.y, h.y);
  const __m256d xd = _mm256_cvtps_pd(h.x), yd = _mm256_cvtps_pd(h.y);
  const __m256d xxd = _mm256_cvtps_pd(xx), yyd = _mm256_cvtps_pd(yy);
  // 2xy of two floats is exact in double, so rounding it before adding cy
  // (as the float rules do) and not rounding it (the fused form) agree.
  h.y = _mm256_cvtpd_ps(_mm256_fmadd_pd(_mm256_mul_pd(xd, two), yd, h.cy));
  h.x = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_sub_pd(xxd, yyd), h.cx));
  return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_add_pd(xxd, yyd), four, _CMP_GE_OQ)));
}

// The lanes of a group whose state (after a step) repeats a saved one, or
// whose count has reached the limit: n, as it was when the run began, is
// above `last`, the last count short of the limit less the steps taken
// before that step.
__attribute__((target("avx2,fma"))) inline uint32_t ended_quad(const quad& h, __m128i last) {
  const __m128i xi = _mm_castps_si128(h.x), yi = _mm_castps_si128(h.y);
  const __m128i seen = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(xi, h.sx), _mm_cmpeq_epi32(yi, h.sy)),
                                    _mm_and_si128(_mm_cmpeq_epi32(xi, h.rx), _mm_cmpeq_epi32(yi, h.ry)));
  return static_cast<uint32_t>(
      _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(seen, _mm_cmpgt_epi32(h.n, last)))));
}

// The end of a round: the recent states, and the saved ones where the
// lane's round count is a power of two.
__attribute__((target("avx2,fma"))) inline void round_quad(quad& h) {
  const __m128i one = _mm_set1_epi32(1);
  h.rx = _mm_castps_si128(h.x);
  h.ry = _mm_castps_si128(h.y);
  h.rounds = _mm_add_epi32(h.rounds, one);
  const __m128i pow2 = _mm_cmpeq_epi32(_mm_and_si128(h.rounds, _mm_sub_epi32(h.rounds, one)), _mm_setzero_si128());
  h.sx = _mm_blendv_epi8(h.sx, h.rx, pow2);
  h.sy = _mm_blendv_epi8(h.sy, h.ry, pow2);
}

// Steps go in twos: the first of a pair looks for escapes only, the
// second for escapes, repeats and the limit. A lane that reached the limit
// on the first step of a pair is then a step past it, where it counts the
// limit all the same (the count of a lane that escapes there is the limit
// too: the plain loop stops at the limit).
// QUADS: the groups stepped, those up to the last with an active lane.
// Every loop over the groups is unrolled, so that the groups' states stay
// in registers from step to step instead of going through memory.
template <int QUADS>
__attribute__((target("avx2,fma"))) uint32_t run_quads(orbit_batch& b, int16_t limit, int16_t* count) {
  quad h[QUADS];
  _Pragma("GCC unroll 4") for (int i = 0; i < QUADS; ++i) h[i] = load_quad(b, 4 * i);
  // The plain loop takes at least one step.
  const int16_t most = limit < 1 ? int16_t(1) : limit;
  const uint32_t active = b.active;
  int phase = b.phase;
  int32_t steps = 0;
  uint32_t esc, fin;
  for (;;) {
    esc = 0;
    _Pragma("GCC unroll 4") for (int i = 0; i < QUADS; ++i) esc |= step_quad(h[i]) << 4 * i;
    ++steps;
    ++phase;
    if (esc & active) {
      fin = 0;
      break;
    }
    // A lane reaches the limit on the step that makes its count the limit.
    const __m128i last = _mm_set1_epi32(most - 2 - steps);
    esc = fin = 0;
    _Pragma("GCC unroll 4") for (int i = 0; i < QUADS; ++i) esc |= step_quad(h[i]) << 4 * i;
    _Pragma("GCC unroll 4") for (int i = 0; i < QUADS; ++i) fin |= ended_quad(h[i], last) << 4 * i;
    ++steps;
    ++phase;
    if (phase >= ROUND) {
      phase -= ROUND;
      _Pragma("GCC unroll 4") for (int i = 0; i < QUADS; ++i) round_quad(h[i]);
    }
    if ((esc | fin) & active) break;
  }
  const __m128i taken = _mm_set1_epi32(steps);
  _Pragma("GCC unroll 4") for (int i = 0; i < QUADS; ++i) {
    h[i].n = _mm_add_epi32(h[i].n, taken);
    store_quad(b, 4 * i, h[i]);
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
static_assert(ORBIT_LANES == 16);
__attribute__((target("avx2,fma"))) uint32_t run_avx2(orbit_batch& b, int16_t limit, int16_t* count) {
  switch ((31 - __builtin_clz(b.active)) / 4) {
    case 0: return run_quads<1>(b, limit, count);
    case 1: return run_quads<2>(b, limit, count);
    case 2: return run_quads<3>(b, limit, count);
    default: return run_quads<4>(b, limit, count);
  }
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}
#endif

}  // namespace

int16_t orbit_batch_vector = 1;

void orbit_batch_load(orbit_batch& b, int k, float cx, float cy) {
  b.x[k] = b.y[k] = 0.0f;
  b.cx[k] = cx;
  b.cy[k] = cy;
  b.n[k] = 0;
  b.sx[k] = b.sy[k] = b.rx[k] = b.ry[k] = 0;
  b.rounds[k] = 0;
  b.active |= 1u << k;
}

uint32_t orbit_batch_run(orbit_batch& b, int16_t limit, int16_t* count) {
  if (b.active == 0) return 0;
#ifdef KORVITUS_AVX2
  if (orbit_batch_vector && has_avx2()) return run_avx2(b, limit, count);
#endif
  return run_lanes(b, limit, count);
}

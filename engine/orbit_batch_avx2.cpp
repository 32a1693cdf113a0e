// The batch's kernel for processors with AVX2 and FMA: four lanes a group,
// their floats in a 128-bit register and their doubles in a 256-bit one.
// A vector operation rounds every lane exactly as the scalar one does.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/orbit.h"
#include "engine/orbit_kernels.h"

KERNEL_TARGET_BEGIN("avx2,fma")
#include "engine/orbit_groups.h"

namespace {

struct quad {
  static constexpr int W = 4;
  using F = __m128;
  using D = __m256d;
  using I = __m128i;
  using group = orbit_kernel_code::group_state<quad>;
  static __m256d widen(const float* f) { return _mm256_cvtps_pd(_mm_loadu_ps(f)); }

  static uint32_t step(group& h) {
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

  static uint32_t ended(const group& h, int32_t last) {
    const __m128i xi = _mm_castps_si128(h.x), yi = _mm_castps_si128(h.y);
    const __m128i seen = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(xi, h.sx), _mm_cmpeq_epi32(yi, h.sy)),
                                                   _mm_and_si128(_mm_cmpeq_epi32(xi, h.rx), _mm_cmpeq_epi32(yi, h.ry))),
                                      _mm_and_si128(_mm_cmpeq_epi32(xi, h.fx), _mm_cmpeq_epi32(yi, h.fy)));
    return static_cast<uint32_t>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(seen, _mm_cmpgt_epi32(h.n, _mm_set1_epi32(last))))));
  }

  static void round_end(group& h) {
    const __m128i one = _mm_set1_epi32(1);
    h.rx = _mm_castps_si128(h.x);
    h.ry = _mm_castps_si128(h.y);
    h.rounds = _mm_add_epi32(h.rounds, one);
    const __m128i pow2 = _mm_cmpeq_epi32(_mm_and_si128(h.rounds, _mm_sub_epi32(h.rounds, one)), _mm_setzero_si128());
    h.sx = _mm_blendv_epi8(h.sx, h.rx, pow2);
    h.sy = _mm_blendv_epi8(h.sy, h.ry, pow2);
    const __m128i far = _mm_cmpeq_epi32(_mm_and_si128(h.rounds, _mm_set1_epi32(orbit_kernel_code::FAR_ROUNDS - 1)),
                                        _mm_setzero_si128());
    h.fx = _mm_blendv_epi8(h.fx, h.rx, far);
    h.fy = _mm_blendv_epi8(h.fy, h.ry, far);
  }

  static void add_steps(group& h, int32_t steps) { h.n = _mm_add_epi32(h.n, _mm_set1_epi32(steps)); }
};

}  // namespace

uint32_t orbit_run_avx2(orbit_batch& b, int16_t limit, int16_t* count) {
  return orbit_kernel_code::run_vector<quad>(b, limit, count);
}
KERNEL_TARGET_END
#endif

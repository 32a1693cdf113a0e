// The batch's kernel for processors with AVX-512 (F, VL and DQ): eight
// lanes a group, their floats in a 256-bit register and their doubles in a
// 512-bit one, the comparisons straight into mask registers. A vector
// operation rounds every lane exactly as the scalar one does.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/orbit.h"
#include "engine/orbit_kernels.h"

KERNEL_TARGET_BEGIN("avx512f,avx512vl,avx512dq,fma")
#include "engine/orbit_groups.h"

namespace {

struct oct {
  static constexpr int W = 8;
  using F = __m256;
  using D = __m512d;
  using I = __m256i;
  using group = orbit_kernel_code::group_state<oct>;
  static __m512d widen(const float* f) { return _mm512_cvtps_pd(_mm256_loadu_ps(f)); }

  static uint32_t step(group& h) {
    const __m512d two = _mm512_set1_pd(2.0), four = _mm512_set1_pd(4.0);
    const __m256 xx = _mm256_mul_ps(h.x, h.x), yy = _mm256_mul_ps(h.y, h.y);
    const __m512d xd = _mm512_cvtps_pd(h.x), yd = _mm512_cvtps_pd(h.y);
    const __m512d xxd = _mm512_cvtps_pd(xx), yyd = _mm512_cvtps_pd(yy);
    // 2xy of two floats is exact in double, so rounding it before adding cy
    // (as the float rules do) and not rounding it (the fused form) agree.
    h.y = _mm512_cvtpd_ps(_mm512_fmadd_pd(_mm512_mul_pd(xd, two), yd, h.cy));
    h.x = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_sub_pd(xxd, yyd), h.cx));
    return _mm512_cmp_pd_mask(_mm512_add_pd(xxd, yyd), four, _CMP_GE_OQ);
  }

  static uint32_t ended(const group& h, int32_t last) {
    const __m256i xi = _mm256_castps_si256(h.x), yi = _mm256_castps_si256(h.y);
    const __mmask8 seen = (_mm256_cmpeq_epi32_mask(xi, h.sx) & _mm256_cmpeq_epi32_mask(yi, h.sy)) |
                          (_mm256_cmpeq_epi32_mask(xi, h.rx) & _mm256_cmpeq_epi32_mask(yi, h.ry)) |
                          (_mm256_cmpeq_epi32_mask(xi, h.fx) & _mm256_cmpeq_epi32_mask(yi, h.fy));
    return seen | _mm256_cmpgt_epi32_mask(h.n, _mm256_set1_epi32(last));
  }

  static void round_end(group& h) {
    const __m256i one = _mm256_set1_epi32(1);
    h.rx = _mm256_castps_si256(h.x);
    h.ry = _mm256_castps_si256(h.y);
    h.rounds = _mm256_add_epi32(h.rounds, one);
    const __mmask8 pow2 = _mm256_testn_epi32_mask(h.rounds, _mm256_sub_epi32(h.rounds, one));
    h.sx = _mm256_mask_blend_epi32(pow2, h.sx, h.rx);
    h.sy = _mm256_mask_blend_epi32(pow2, h.sy, h.ry);
    const __mmask8 far = _mm256_testn_epi32_mask(h.rounds, _mm256_set1_epi32(orbit_kernel_code::FAR_ROUNDS - 1));
    h.fx = _mm256_mask_blend_epi32(far, h.fx, h.rx);
    h.fy = _mm256_mask_blend_epi32(far, h.fy, h.ry);
  }

  static void add_steps(group& h, int32_t steps) { h.n = _mm256_add_epi32(h.n, _mm256_set1_epi32(steps)); }
};

}  // namespace

uint32_t orbit_run_avx512(orbit_batch& b, int16_t limit, int16_t* count) {
  return orbit_kernel_code::run_vector<oct>(b, limit, count);
}
KERNEL_TARGET_END
#endif

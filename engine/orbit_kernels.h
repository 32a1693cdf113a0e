// The batch's vector kernels, each in a file of its own built for its
// instructions; orbit_batch.cpp calls one only where the processor has them.
#pragma once
#include <cstdint>

#include "engine/orbit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVITUS_VECTOR_KERNELS 1
uint32_t orbit_run_avx2(orbit_batch& b, int16_t limit, int16_t* count);
uint32_t orbit_run_avx512(orbit_batch& b, int16_t limit, int16_t* count);
#endif

// The batch's vector kernels, each in a file of its own built for its
// instructions; orbit_batch.cpp calls one only where the processor has them.
#pragma once
#include <cstdint>

#include "engine/orbit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVITUS_VECTOR_KERNELS 1
uint32_t orbit_run_avx2(orbit_batch& b, int16_t limit, int16_t* count);
uint32_t orbit_run_avx512(orbit_batch& b, int16_t limit, int16_t* count);

// A kernel's file builds the functions between KERNEL_TARGET_BEGIN and
// KERNEL_TARGET_END for the instructions named, with gcc and clang alike;
// every header it uses is included before the BEGIN, so that no inline
// function another file may also use (and the linker may keep in place of
// that file's copy) gets the kernel's instructions: they run only where
// orbit_batch.cpp has found them.
#define KORVITUS_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define KERNEL_TARGET_BEGIN(features) \
  KORVITUS_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define KERNEL_TARGET_END KORVITUS_PRAGMA(clang attribute pop)
#else
#define KERNEL_TARGET_BEGIN(features) KORVITUS_PRAGMA(GCC push_options) KORVITUS_PRAGMA(GCC target(features))
#define KERNEL_TARGET_END KORVITUS_PRAGMA(GCC pop_options)
#endif
#endif

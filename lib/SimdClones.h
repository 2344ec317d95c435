// Hot loops over contiguous rows of panels are compiled twice, for AVX2 and
// for the baseline instruction set, and the loader picks the variant the
// processor runs. AVX2 without FMA only widens the vectors: every element
// is computed by the same operations in the same order, so both variants
// give the same bits.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUORVEX_WIDE_SIMD __attribute__((target_clones("avx2", "default")))
#else
#define QUORVEX_WIDE_SIMD
#endif

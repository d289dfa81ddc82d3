// The widest vectors the image operations may use. An operation with variants for several
// instruction sets (AVX-512, AVX2 and the plain code built for the baseline processor) picks one
// at the start of each call: the widest the processor has, unless IMAGESUITE_VECTORS caps it
// ("avx2": AVX2 at most; "plain": the plain code). Every variant gives the same bytes; the cap
// lets tests and benchmarks run each of them on one machine.
#pragma once

#include <stdlib.h>
#include <string.h>

namespace pixvec {

enum class Level { kPlain = 0, kAvx2 = 1, kAvx512 = 2 };

// The environment's cap (kAvx512, no cap, when it names none).
inline Level Cap() {
  const char* v = getenv("IMAGESUITE_VECTORS");
  if (v == nullptr) return Level::kAvx512;
  if (strcmp(v, "plain") == 0) return Level::kPlain;
  if (strcmp(v, "avx2") == 0) return Level::kAvx2;
  return Level::kAvx512;
}

// Whether the variants of a level may run, as far as the cap goes (the caller still asks the
// processor for the features the variant needs).
inline bool Allows(Level level) { return static_cast<int>(level) <= static_cast<int>(Cap()); }

#if defined(__x86_64__)
// Whether the AVX2 variants may run: the cap allows them and the processor has AVX2.
inline bool Avx2() { return Allows(Level::kAvx2) && __builtin_cpu_supports("avx2"); }
// Whether AVX-512 variants may run, as far as the cap and AVX-512F go (a variant asks the
// processor for its further features itself).
inline bool Avx512() { return Allows(Level::kAvx512) && __builtin_cpu_supports("avx512f"); }
#endif

}  // namespace pixvec

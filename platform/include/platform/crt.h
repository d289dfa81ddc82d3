// The platform runtime's pseudo-random generator, for the suite's sources that depend on its
// exact sequence. Include this header explicitly (windows.h does not): it maps rand/srand to
// the layer's pf_rand/pf_srand in the including source only. The layer does not export
// functions named rand/srand, because those would replace glibc's generator for every library
// in the process.
#pragma once

#include "platform/types.h"

// The C library's declarations come first, so that the macros below do not rename them.
#ifdef __cplusplus
#include <cstdlib>
#else
#include <stdlib.h>
#endif

PF_BEGIN_DECLS
// The runtime's generator: per thread, seed 1 by default, state = state * 214013 + 2531011,
// result (state >> 16) & 0x7FFF (0..32767).
PF_API int pf_rand(void);
// Sets the calling thread's seed.
PF_API void pf_srand(unsigned int seed);
PF_END_DECLS
#ifdef __cplusplus
namespace std {
using ::pf_rand;
using ::pf_srand;
}  // namespace std
#endif

// glibc's RAND_MAX is 2147483647; the platform's is 0x7FFF.
#undef RAND_MAX
#define RAND_MAX 0x7FFF
#define rand pf_rand
#define srand pf_srand

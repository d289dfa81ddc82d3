// The variants of the image operations' vector loops as a benchmark argument: 0 the plain code,
// 1 AVX2, 2 the widest the processor has (AVX-512 where it has it), chosen through the
// IMAGESUITE_VECTORS cap (docs/developing.md) for one benchmark's run.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

namespace bench {

class VectorVariant {
 public:
  // Sets the cap and names the variant in the run's label; a variant the processor cannot run
  // skips the run (ok() false).
  VectorVariant(benchmark::State& state, int64_t which) {
    if (const char* old = getenv("IMAGESUITE_VECTORS")) had_ = true, old_ = old;
    bool avx2 = false, avx512 = false;
#if defined(__x86_64__)
    avx2 = __builtin_cpu_supports("avx2");
    avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    const char* cap = which == 0 ? "plain" : which == 1 ? "avx2" : nullptr;
    if ((which == 1 && !avx2) || (which == 2 && !avx512)) {
      state.SkipWithError(which == 1 ? "no AVX2 on this processor"
                                     : "no AVX-512 on this processor");
      return;
    }
    ok_ = true;
    if (cap)
      setenv("IMAGESUITE_VECTORS", cap, 1);
    else
      unsetenv("IMAGESUITE_VECTORS");
    state.SetLabel(which == 0 ? "plain" : which == 1 ? "AVX2" : "AVX-512");
  }
  // Puts the cap back as the program found it.
  ~VectorVariant() {
    if (had_)
      setenv("IMAGESUITE_VECTORS", old_.c_str(), 1);
    else
      unsetenv("IMAGESUITE_VECTORS");
  }
  VectorVariant(const VectorVariant&) = delete;
  VectorVariant& operator=(const VectorVariant&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool had_ = false;
  std::string old_;
};

}  // namespace bench

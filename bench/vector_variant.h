// The variants of the image operations' vector loops as a benchmark argument: 0 the plain code,
// 1 AVX2, 2 the widest the processor has (AVX-512 where it has it), chosen through the
// IMAGESUITE_VECTORS cap (docs/developing.md) for one benchmark's run.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "../tests/support/vector_variants.h"

namespace bench {

class VectorVariant {
 public:
  // Sets the cap for the run and names the variant in its label; a variant the processor
  // cannot run skips the run (ok() false).
  VectorVariant(benchmark::State& state, int64_t which) {
    static const char* const kCaps[] = {"plain", "avx2", "avx512"};
    static const char* const kLabels[] = {"plain", "AVX2", "AVX-512"};
    static const char* const kMissing[] = {"", "no AVX2 on this processor",
                                           "no AVX-512 on this processor"};
    const std::string cap = kCaps[which];
    for (const suitetest::VectorVariant& v : suitetest::VectorVariants())
      if (cap == v.name) cap_.emplace("IMAGESUITE_VECTORS", cap);
    if (!cap_) {
      state.SkipWithError(kMissing[which]);
      return;
    }
    state.SetLabel(kLabels[which]);
  }
  bool ok() const { return cap_.has_value(); }

 private:
  std::optional<pftest::ScopedEnv> cap_;  // puts the cap back as the program found it
};

// Registers (first, variant) for each first argument and each of the operation's variants
// (those it has code of its own for: a variant it lacks would time another's code again).
inline void VariantArgs(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> firsts,
                        std::initializer_list<int64_t> variants = {0, 1, 2}) {
  for (int64_t first : firsts)
    for (int64_t variant : variants) b->Args({first, variant});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace bench

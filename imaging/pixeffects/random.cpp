// The seed source of the random effects.
#include <atomic>
#include <ctime>

#include "fx_internal.h"

namespace fx {

namespace {
std::atomic<int64_t> fixedSeed{-1};
}

unsigned CallSeed() {
  const int64_t fixed = fixedSeed.load(std::memory_order_relaxed);
  return fixed >= 0 ? unsigned(fixed) : unsigned(std::time(nullptr));
}

void FixSeedForTesting(int64_t seed) { fixedSeed.store(seed, std::memory_order_relaxed); }

}  // namespace fx

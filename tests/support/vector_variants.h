// The variants of the image operations' vector loops that this processor can run, each chosen
// through the IMAGESUITE_VECTORS cap (imaging/pixcore/vectorcap.h), for tests that compare
// every variant's bytes with the plain code's.
#pragma once

#include <string>
#include <vector>

#include "../../platform/tests/support/scoped_env.h"

namespace suitetest {

struct VectorVariant {
  const char* name;  // the cap's value: "plain", "avx2", or "avx512" (no cap: the widest)
};

// The plain code first, then AVX2 and the uncapped (AVX-512) variants where the processor has
// them.
inline std::vector<VectorVariant> VectorVariants() {
  std::vector<VectorVariant> v{{"plain"}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) v.push_back({"avx2"});
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    v.push_back({"avx512"});
#endif
  return v;
}

// Caps the vectors for its scope and puts the variable back as it was.
class ScopedVectorCap : public pftest::ScopedEnv {
 public:
  explicit ScopedVectorCap(const VectorVariant& variant)
      : ScopedEnv("IMAGESUITE_VECTORS", variant.name) {}
};

// The bytes run(), which returns them, gives under every variant, each compared with the plain
// code's; the name of the first variant that differs, or "" when all agree.
template <class Run>
std::string FirstDifferingVariant(Run run) {
  std::string plain;
  std::string differing;
  for (const VectorVariant& v : VectorVariants()) {
    ScopedVectorCap cap(v);
    const auto bytes = run();
    if (std::string(v.name) == "plain")
      plain.assign(bytes.begin(), bytes.end());
    else if (differing.empty() && std::string(bytes.begin(), bytes.end()) != plain)
      differing = v.name;
  }
  return differing;
}

}  // namespace suitetest

// The variants of the image operations' vector loops that this processor can run, each chosen
// through the IMAGESUITE_VECTORS cap (imaging/pixcore/vectorcap.h), for tests that compare
// every variant's bytes with the plain code's.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

namespace suitetest {

struct VectorVariant {
  const char* name;  // the cap's value; "" for none (the widest the processor has)
};

// The plain code first, then AVX2 and the uncapped (AVX-512) variants where the processor has
// them.
inline std::vector<VectorVariant> VectorVariants() {
  std::vector<VectorVariant> v{{"plain"}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) v.push_back({"avx2"});
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) v.push_back({""});
#endif
  return v;
}

// Caps the vectors for its scope and puts the variable back as it was.
class ScopedVectorCap {
 public:
  explicit ScopedVectorCap(const VectorVariant& variant) {
    if (const char* old = getenv("IMAGESUITE_VECTORS")) had_ = true, old_ = old;
    if (*variant.name)
      setenv("IMAGESUITE_VECTORS", variant.name, 1);
    else
      unsetenv("IMAGESUITE_VECTORS");
  }
  ~ScopedVectorCap() {
    if (had_)
      setenv("IMAGESUITE_VECTORS", old_.c_str(), 1);
    else
      unsetenv("IMAGESUITE_VECTORS");
  }
  ScopedVectorCap(const ScopedVectorCap&) = delete;
  ScopedVectorCap& operator=(const ScopedVectorCap&) = delete;

 private:
  bool had_ = false;
  std::string old_;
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
      differing = *v.name ? v.name : "avx512";
  }
  return differing;
}

}  // namespace suitetest

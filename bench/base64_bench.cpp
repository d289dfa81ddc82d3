// links: basekit uikit
// BASE64 encoding and decoding of 1 MiB through the one-call forms (76-character lines).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "basekit.h"
#include "uikit.h"

namespace {

// The fixed seed gives the same bytes for the same size on every run, so both benchmarks work on
// identical input and timings stay comparable.
std::string Data(size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string data = Data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The result is released inside the loop, so each pass times the free as well as the encoding
    // and memory does not pile up.
    char* out = kqEncode_BASE64(nullptr, nullptr, 76, data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(out);
    kqFree(out);
  }
  // Counts raw bytes, not text: 1048576 bytes become 1398104 characters before line breaks.
  // Decoding counts the same way, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 20)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  const std::string data = Data(static_cast<size_t>(state.range(0)));
  char* text = kqEncode_BASE64(nullptr, nullptr, 76, data.data(), static_cast<int>(data.size()));
  for (auto _ : state) {
    int n = 0;
    char* out = kqDecode_BASE64(nullptr, nullptr, text, -1, &n);
    benchmark::DoNotOptimize(out);
    kqFree(out);
  }
  kqFree(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Decode)->Arg(1 << 20)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

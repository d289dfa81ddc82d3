// links: cryptkit basekit uikit
// Growth of memory blocks at two sizes each: the ratio of the two rows shows whether the work
// of a growing result is linear in its size. zlib expansion of zeros and CAST-128 deciphering
// into memory files that grow from empty (4 and 64 MiB), and CSV tables of 20k and 200k rows.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "basekit.h"
#include "cryptkit.h"
#include "uikit.h"

namespace {

constexpr size_t kMiB = 1 << 20;
const BYTE kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Runs `op` from the whole of `data` into a growable memory file that starts empty; true when
// it gives 1. *kept receives the file's bytes when asked for.
template <class Op>
bool IntoGrowable(std::vector<BYTE>& data, Op op, std::vector<BYTE>* kept = nullptr) {
  BYTE* in = data.data();
  BYTE* out = nullptr;
  MemFile* s = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(data.size()));
  MemFile* d = kqAllocFileMem(MEMFILE_GLOBAL, &out, 0);
  const bool ok = op(s, d) == 1;
  if (kept) kept->assign(out, out + kqGetFileSizeMem(d, nullptr));
  kqFreeFileMem(s);
  kqFreeFileMem(d);
  kqFree(out);
  return ok;
}

// Inflates state.range(0) MiB of zeros.
void BM_InflateZeros(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * kMiB;
  std::vector<BYTE> zeros(bytes), packed;
  auto deflate = [](MemFile* s, MemFile* d) { return ZLIB_Compress(nullptr, s, d, 6); };
  IntoGrowable(zeros, deflate, &packed);
  auto inflate = [](MemFile* s, MemFile* d) { return ZLIB_Decompress(nullptr, s, d); };
  for (auto _ : state) {
    if (!IntoGrowable(packed, inflate)) state.SkipWithError("decompress failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_InflateZeros)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// Deciphers a CAST-128 cipher file of state.range(0) MiB of noise.
void BM_Cast5Decipher(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * kMiB;
  std::vector<BYTE> plain(bytes);
  std::mt19937 rng(42);
  for (BYTE& b : plain) b = BYTE(rng());
  std::vector<BYTE> cipher;
  auto encipher = [](MemFile* s, MemFile* d) { return CAST5_CipherFile(0, s, d, kKey); };
  IntoGrowable(plain, encipher, &cipher);
  auto decipher = [](MemFile* s, MemFile* d) { return CAST5_DecipherFile(0, s, d, kKey); };
  for (auto _ : state) {
    if (!IntoGrowable(cipher, decipher)) state.SkipWithError("decipher failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Cast5Decipher)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// Reads a CSV text of state.range(0) rows of four fields.
void BM_ReadCsv(benchmark::State& state) {
  std::string text;
  char line[96];
  for (int64_t r = 0; r < state.range(0); ++r) {
    std::snprintf(line, sizeof line, "item%lld,%lld,\"name %lld\",%lld.5\r\n", (long long)r,
                  (long long)(r * 7), (long long)r, (long long)(r % 1000));
    text += line;
  }
  for (auto _ : state) {
    char* in = text.data();
    MemFile* s = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(text.size()));
    CSVBuff csv;
    if (kqReadCSVFile(s, 4, &csv) != 0 || csv.rows != state.range(0))
      state.SkipWithError("CSV read failed");
    kqFreeCSVBuff(&csv);
    kqFreeFileMem(s);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadCsv)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

// Every result of either size takes fresh pages from the system, as a one-off expansion does:
// without a fixed threshold, malloc would keep the freed blocks of the small runs for reuse.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

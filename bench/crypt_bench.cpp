// links: cryptkit basekit uikit
// Speed of the cipher library: CAST-128 and IDEA block and file functions over 1 MiB, MD5 and
// SHA-1 over 1 MiB, and zlib compression and expansion of a 4 MiB picture buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "cryptkit.h"
#include "uikit.h"

namespace {

constexpr size_t kMiB = 1 << 20;

std::vector<BYTE> Noise(size_t n) {
  std::mt19937 rng(42);
  std::vector<BYTE> v(n);
  for (BYTE& b : v) b = BYTE(rng());
  return v;
}

// A 1024x1024 24-bit picture: gradients with a little noise, 3 MiB of pixels plus a margin
// to 4 MiB, as an undo image would be.
std::vector<BYTE> Picture() {
  std::mt19937 rng(7);
  std::vector<BYTE> v(4 * kMiB);
  for (size_t y = 0; y < 1024; ++y)
    for (size_t x = 0; x < 1365; ++x) {
      BYTE* p = &v[(y * 1365 + x) * 3];
      p[0] = BYTE(x / 6 + (rng() & 3));
      p[1] = BYTE(y / 4 + (rng() & 3));
      p[2] = BYTE((x + y) / 10);
    }
  return v;
}

const BYTE kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const WORD kIdeaKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void BM_Cast5Blocks(benchmark::State& state) {
  std::vector<BYTE> data = Noise(kMiB);
  DWORD ks[CAST5_SCHEDULE_WORDS];
  cast5Key(ks, kKey);
  for (auto _ : state) {
    for (size_t i = 0; i < data.size(); i += 8) cast5Encrypt(ks, &data[i], &data[i]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Cast5Blocks);

void BM_IdeaBlocks(benchmark::State& state) {
  std::vector<WORD> data(kMiB / 2);
  std::vector<BYTE> noise = Noise(kMiB);
  memcpy(data.data(), noise.data(), kMiB);
  WORD ek[IDEA_SUBKEY_WORDS];
  en_key_idea(kIdeaKey, ek);
  for (auto _ : state) {
    for (size_t i = 0; i < data.size(); i += 4) cipher_idea(&data[i], &data[i], ek);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMiB));
}
BENCHMARK(BM_IdeaBlocks);

// Opens the destination of one run: a growable memory file that starts empty (grown by the
// memory file as the data arrives) or one over a block already big enough.
MemFile* Destination(bool presized, size_t room, BYTE** block) {
  *block = nullptr;
  if (presized) kqAlloc(nullptr, int(room), block);
  return kqAllocFileMem(MEMFILE_GLOBAL, block, 0);
}

// Enciphers (first argument 0) or deciphers (1) a 1 MiB memory file into a destination that
// grows from empty (second argument 0) or is sized beforehand (1).
template <int Cipher>
void BM_CipherFile(benchmark::State& state) {
  const bool decipher = state.range(0) != 0;
  const bool presized = state.range(1) != 0;
  std::vector<BYTE> plain = Noise(kMiB);
  BYTE* src_block = plain.data();
  // Prepare the ciphertext once for the decipher runs.
  BYTE* enc_block = nullptr;
  {
    MemFile* s = kqAllocFileMem(MEMFILE_BUFFER, &src_block, DWORD(plain.size()));
    MemFile* e = kqAllocFileMem(MEMFILE_GLOBAL, &enc_block, 0);
    Cipher == 0 ? CAST5_CipherFile(0, s, e, kKey) : IDEA_CipherFile(0, s, e, kIdeaKey);
    kqFreeFileMem(s);
    kqFreeFileMem(e);
  }
  const DWORD enc_size = DWORD(4 + plain.size());
  for (auto _ : state) {
    BYTE* in = decipher ? enc_block : src_block;
    MemFile* s = kqAllocFileMem(MEMFILE_BUFFER, &in, decipher ? enc_size : DWORD(plain.size()));
    BYTE* out;
    MemFile* d = Destination(presized, plain.size() + 16, &out);
    int r;
    if (Cipher == 0)
      r = decipher ? CAST5_DecipherFile(0, s, d, kKey) : CAST5_CipherFile(0, s, d, kKey);
    else
      r = decipher ? IDEA_DecipherFile(0, s, d, kIdeaKey) : IDEA_CipherFile(0, s, d, kIdeaKey);
    if (r != 1) state.SkipWithError("cipher file failed");
    kqFreeFileMem(s);
    kqFreeFileMem(d);
    kqFree(out);
  }
  kqFree(enc_block);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMiB));
}
BENCHMARK(BM_CipherFile<0>)->Name("BM_Cast5File")->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_CipherFile<1>)->Name("BM_IdeaFile")->ArgsProduct({{0, 1}, {0, 1}});

void BM_Md5(benchmark::State& state) {
  std::vector<BYTE> data = Noise(kMiB);
  BYTE digest[16];
  for (auto _ : state) {
    MD5_Hash(data.data(), DWORD(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Md5);

void BM_Sha1(benchmark::State& state) {
  std::vector<BYTE> data = Noise(kMiB);
  BYTE digest[20];
  for (auto _ : state) {
    SHA_Hash(data.data(), DWORD(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Sha1);

// Compresses the picture at the level given (1 is the undo store's) into a destination that
// grows from empty (second argument 0) or is sized beforehand (1).
void BM_ZlibCompress(benchmark::State& state) {
  const bool presized = state.range(1) != 0;
  std::vector<BYTE> pic = Picture();
  BYTE* in = pic.data();
  size_t packed = 0;
  DWORD packed_pos = 0;
  for (auto _ : state) {
    MemFile* s = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(pic.size()));
    BYTE* out;
    MemFile* d = Destination(presized, pic.size(), &out);
    if (ZLIB_Compress(nullptr, s, d, int(state.range(0))) != 1)
      state.SkipWithError("compress failed");
    kqGetFilePosMem(d, &packed_pos);
    packed = packed_pos;
    kqFreeFileMem(s);
    kqFreeFileMem(d);
    kqFree(out);
  }
  state.counters["ratio"] = double(pic.size()) / double(packed ? packed : 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.size()));
}
BENCHMARK(BM_ZlibCompress)->ArgsProduct({{1, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ZlibDecompress(benchmark::State& state) {
  const bool presized = state.range(1) != 0;
  std::vector<BYTE> pic = Picture();
  BYTE* in = pic.data();
  BYTE* packed = nullptr;
  MemFile* s0 = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(pic.size()));
  MemFile* d0 = kqAllocFileMem(MEMFILE_GLOBAL, &packed, 0);
  ZLIB_Compress(nullptr, s0, d0, int(state.range(0)));
  const DWORD packed_size = kqGetFileSizeMem(d0, nullptr);
  kqFreeFileMem(s0);
  kqFreeFileMem(d0);
  for (auto _ : state) {
    MemFile* s = kqAllocFileMem(MEMFILE_BUFFER, &packed, packed_size);
    BYTE* out;
    MemFile* d = Destination(presized, pic.size(), &out);
    if (ZLIB_Decompress(nullptr, s, d) != 1) state.SkipWithError("decompress failed");
    kqFreeFileMem(s);
    kqFreeFileMem(d);
    kqFree(out);
  }
  kqFree(packed);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.size()));
}
BENCHMARK(BM_ZlibDecompress)->ArgsProduct({{1, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

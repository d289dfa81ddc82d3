// links: basekit uikit platform
// Decodes arbitrary bytes as BASE64 (plain, with an encoded word's prefix and suffix, stepwise
// with a small buffer, and through memory files), then checks that encoding the decoded bytes
// and decoding them again gives them back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basekit.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x40000) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int n = static_cast<int>(size);
  int len = 0;
  char* out = kqDecode_BASE64(nullptr, nullptr, text, n, &len);
  if (out != nullptr) {
    char* enc = kqEncode_BASE64(nullptr, nullptr, 76, out, len);
    if (enc == nullptr) abort();
    int back = 0;
    char* dec = kqDecode_BASE64(nullptr, nullptr, enc, -1, &back);
    if (dec == nullptr || back != len || std::memcmp(dec, out, static_cast<size_t>(len)) != 0)
      abort();
    kqFree(dec);
    kqFree(enc);
    kqFree(out);
  } else if (len != 0) {
    abort();
  }
  kqFree(kqDecode_BASE64("=?ISO-2022-JP?B?", "?=", text, n, &len));
  // Stepwise with a tiny destination must always make progress or stop.
  LPCSTR src = text;
  int left = n;
  for (int guard = 0; guard <= n + 1 && left > 0; ++guard) {
    char small[7];
    int cap = sizeof small;
    if (!kqDecode2_BASE64(nullptr, nullptr, &src, &left, small, &cap)) break;
    if (cap < 0 || cap > static_cast<int>(sizeof small)) abort();
    if (cap == 0) break;
  }
  BYTE* p = const_cast<BYTE*>(data);
  MemFile* in = kqAllocFileMem(MEMFILE_BUFFER, &p, static_cast<DWORD>(size));
  BYTE* block = nullptr;
  MemFile* outFile = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  if (in && outFile) kqDecodeFile_BASE64(nullptr, nullptr, in, outFile);
  kqFreeFileMem(in);
  kqFreeFileMem(outFile);
  kqFree(block);
  return 0;
}

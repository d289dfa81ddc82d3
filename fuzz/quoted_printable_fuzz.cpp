// links: basekit uikit platform
// Decodes arbitrary bytes as Quoted-Printable (bodies and encoded words, one-call, stepwise
// and memory-file forms) and checks that encoding any bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basekit.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x40000) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int n = static_cast<int>(size);
  int len = 0;
  kqFree(kqDecode_QuotedPrintable(nullptr, nullptr, text, n, &len));
  kqFree(kqDecode_QuotedPrintable("=?Shift_JIS?Q?", "?=", text, n, &len));
  LPCSTR src = text;
  int left = n;
  for (int guard = 0; guard <= n + 1 && left > 0; ++guard) {
    char small[9];
    int cap = sizeof small;
    if (!kqDecode2_QuotedPrintable(nullptr, nullptr, &src, &left, small, &cap)) break;
    if (cap < 0 || cap > static_cast<int>(sizeof small)) abort();
    if (cap == 0) break;
  }
  // Encoding: every line within the line length, and the bytes come back. A lone CR in the
  // input becomes a line break (CR LF) and so is not compared.
  bool bareBreaks = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) bareBreaks = true;
    if (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) bareBreaks = true;
  }
  const int width = 8 + static_cast<int>(size % 70);
  char* enc = kqEncode_QuotedPrintable(nullptr, nullptr, width, text, n);
  if (enc == nullptr) abort();
  for (const char* line = enc; *line;) {
    const char* end = std::strstr(line, "\r\n");
    if (end == nullptr || end - line > width) abort();
    line = end + 2;
  }
  char* dec = kqDecode_QuotedPrintable(nullptr, nullptr, enc, -1, &len);
  if (dec == nullptr) abort();
  if (!bareBreaks && (len != n || std::memcmp(dec, text, size) != 0)) abort();
  kqFree(dec);
  kqFree(enc);
  BYTE* p = const_cast<BYTE*>(data);
  MemFile* in = kqAllocFileMem(MEMFILE_BUFFER, &p, static_cast<DWORD>(size));
  BYTE* block = nullptr;
  MemFile* out = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  if (in && out) kqDecodeFile_QuotedPrintable(nullptr, nullptr, in, out);
  kqFreeFileMem(in);
  kqFreeFileMem(out);
  kqFree(block);
  return 0;
}

// Shared pieces of the mail codings of basekit.
#pragma once

#include "basekit.h"

#include <uikit.h>

#include <climits>
#include <string>

namespace basekit {

// Reads a memory file from its position to its end. 1 read (also when empty), 0 null file,
// -1 a failed position, size or read. The position is set again after the size query.
int ReadRest(MemFile* file, std::string& out);
// Writes all bytes to a memory file: 1, or the write function's failing result (0 or -1).
int WriteAll(MemFile* file, const std::string& bytes);
// A one-call result: a zero-terminated copy in an allocator block, or null.
char* NewText(const std::string& text);
// Whether text at i starts with `what` (ASCII case ignored), within len bytes.
bool StartsWithNoCase(const char* text, size_t i, size_t len, const char* what, size_t n);

// Shift-JIS pair <-> JIS X 0208 row/cell pair (arithmetic modulo 256, no range checks).
void SjisToJis(unsigned char& a, unsigned char& b);
void JisToSjis(unsigned char& a, unsigned char& b);
// The JIS escape at p (3 bytes available): mode 0-3, or -1. ESC $ @ counts as ESC $ B.
int JisEscapeMode(const unsigned char* p);
// The escape that enters a mode 0-2.
const char* JisEscape(int mode);

// One-call form of a stepwise text coder: a new allocator block of 256 bytes first, growing by
// 256 until the input is used up and `done` says nothing is left to write. Null for a null
// text, a length below -1, a failed step or a failed allocation.
template <typename StepFn, typename DoneFn>
LPSTR OneCall(LPCSTR text, int length, StepFn step, DoneFn done) {
  if (text == nullptr || length < -1) return nullptr;
  int cap = 256;
  char* out = nullptr;
  if (!kqAlloc(nullptr, cap, &out)) return nullptr;
  LPCSTR src = text;
  int left = length;
  int used = 0;
  for (;;) {
    int room = cap - used;
    if (!step(&src, &left, out + used, &room)) {
      kqFree(out);
      return nullptr;
    }
    used += room;
    if (left == 0 && done()) break;
    if (cap > INT_MAX - 256 || !kqRealloc(nullptr, cap + 256, &out)) {
      kqFree(out);
      return nullptr;
    }
    cap += 256;
  }
  out[used] = '\0';
  return out;
}

template <typename StepFn>
LPSTR OneCall(LPCSTR text, int length, StepFn step) {
  return OneCall(text, length, step, [] { return true; });
}

}  // namespace basekit

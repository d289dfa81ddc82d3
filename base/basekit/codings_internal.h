// Shared pieces of the mail codings and the CSV reader of basekit.
#pragma once

#include "basekit.h"

#include <uikit.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace basekit {

// The number of bytes from a memory file's position to its end. False for a failed position
// or size query. The position is set again after the size query, so that a size query that
// moves the position (as an internet file's may) cannot make a following read start at the end.
bool RestLength(MemFile* file, DWORD& count);
// Reads a memory file from its position to its end. 1 read (also when empty), 0 null file,
// -1 a failed position, size or read.
int ReadRest(MemFile* file, std::string& out);
// Writes all bytes to a memory file: 1, or the write function's failing result (0 or -1).
int WriteAll(MemFile* file, const std::string& bytes);
// A one-call result: a zero-terminated copy in an allocator block, or null.
char* NewText(const std::string& text);
// Whether text at i starts with `what` (ASCII case ignored), within len bytes.
bool StartsWithNoCase(const char* text, size_t i, size_t len, const char* what, size_t n);

// Upper-case hexadecimal digits of the escapes (URL, Quoted-Printable, Q encoding).
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of a BASE64 character: 0-63, 64 for the pad "=", -1 for any other byte.
int Base64Value(unsigned char c);
// Encodes a group of n (1-3) bytes as four characters, "=" standing for the missing bytes.
void Base64Group(const unsigned char* in, size_t n, char* out);
// Decodes the first n (at most 4) values of a group: each byte whose two characters are both
// there and neither is a pad. The number of bytes written to out (at most 3).
size_t Base64Ungroup(const int* v, size_t n, unsigned char* out);

// The JIS mode a Shift-JIS byte needs: 0 ASCII, 1 a double-byte lead, 2 single-byte katakana.
int JisClass(unsigned char c);
// Shift-JIS pair <-> JIS X 0208 row/cell pair (arithmetic modulo 256, no range checks).
void SjisToJis(unsigned char& a, unsigned char& b);
void JisToSjis(unsigned char& a, unsigned char& b);
// The JIS escape at p (3 bytes available): mode 0-3, or -1. ESC $ @ counts as ESC $ B.
int JisEscapeMode(const unsigned char* p);
// The escape that enters a mode 0-2.
const char* JisEscape(int mode);

// One-call form of a stepwise text coder: a new allocator block of 256 bytes first, doubling
// until the input is used up and `done` says nothing is left to write. Null for a null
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
    const int next = cap <= INT_MAX / 2 ? 2 * cap : INT_MAX;
    if (next == cap || !kqRealloc(nullptr, next, &out)) {
      kqFree(out);
      return nullptr;
    }
    cap = next;
  }
  out[used] = '\0';
  return out;
}

template <typename StepFn>
LPSTR OneCall(LPCSTR text, int length, StepFn step) {
  return OneCall(text, length, step, [] { return true; });
}

// Memory-file form of a stepwise coder: reads the rest of `in`, runs the step once over a
// buffer of bound(input) bytes plus the terminator's and writes the output to `out`. The
// step's own result (0 for invalid input) is returned after writing; 0 for a null file or a
// negative bound, 1 for an empty input (nothing written), -1 for a failed read or a bound too
// large, the write's failing result (0 or -1).
template <typename StepFn, typename BoundFn>
int FileForm(MemFile* in, MemFile* out, StepFn step, BoundFn bound) {
  if (in == nullptr || out == nullptr) return 0;
  std::string input;
  int r = ReadRest(in, input);
  if (r != 1) return r;
  if (input.empty()) return 1;
  int64_t cap = bound(input);
  if (cap < 0) return 0;
  if (cap >= INT_MAX) return -1;
  std::string output(static_cast<size_t>(cap) + 1, '\0');
  LPCSTR src = input.data();
  int left = static_cast<int>(input.size());
  int room = static_cast<int>(cap) + 1;
  int ok = step(&src, &left, output.data(), &room);
  output.resize(static_cast<size_t>(room));
  int w = WriteAll(out, output);
  if (w != 1) return w;
  return ok;
}

}  // namespace basekit

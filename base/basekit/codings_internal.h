// Shared pieces of the mail codings of basekit.
#pragma once

#include "basekit.h"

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

}  // namespace basekit

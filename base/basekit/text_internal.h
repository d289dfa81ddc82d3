// Shared helpers of the text, path and mail code of basekit.
#pragma once

#include <windows.h>

#include <cstddef>

namespace basekit {

// A Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFF).
bool IsLead(BYTE b);
// Bytes of the character at text[i] within len bytes: 2 for a lead byte followed by a
// non-zero byte inside the length, else 1 (a lone lead byte is a single byte).
size_t CharLen(const char* text, size_t i, size_t len);
// The largest length <= limit that ends on a character boundary of text[0..len).
size_t CutAtCharBoundary(const char* text, size_t len, size_t limit);
// Makes room for one more entry in an allocator block of `count` entries of `entryBytes`
// bytes whose address is in the pointer `table` points to: the block holds 16 entries, then
// twice as many each time it is full, so n appends copy O(n) bytes in all. False, the block
// left as it was, when it cannot grow.
bool RoomForOne(void* table, int count, int entryBytes);

}  // namespace basekit

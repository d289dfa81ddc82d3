// Helpers shared by the watermark container's sources: Shift-JIS name parts, bounded
// inflation, growable kqAlloc buffers and file replacement.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "stego_items.h"

namespace stego {

// The text after the last '\' or '/' of a Shift-JIS path, or after its last ':' when it has
// neither (the whole text when none occurs). Trail bytes are never taken for separators.
const char* FileNamePart(const char* path);

// The last '.' of a Shift-JIS name (DBCS-aware), or null.
const char* LastDot(const char* name);

// The most bytes one stream may inflate to in all (lowered by StegoTest_SetUnpackBudget).
size_t UnpackBudget();

// Inflates one zlib stream of `length` bytes, appending to `out`, taking at most `budget`
// bytes (bytes behind the stream's end are ignored). 1 done, 2 over the budget (`out` holds
// what fit), 0 damaged or cut short, -1 out of memory.
int InflateBounded(const BYTE* in, size_t length, size_t budget, std::string& out);

// A kqAlloc copy of `length` bytes (null for none); false when it cannot be allocated.
bool ToBlock(const void* bytes, size_t length, void** block);

// Replaces the file at `path` by `length` bytes through the platform's replacement (a new file
// beside it renamed over it after every byte was written; through a symbolic link the file it
// names, keeping its mode); the file has no execute bit. 1 done, -1 failed (the old file is as
// it was, the new one removed).
int ReplaceFile(const char* path, const void* bytes, size_t length);

// The extraction names of items 0 … last of the list (all of them for last = count - 1), made
// in one pass.
std::vector<std::string> ExtractionNames(const StegoFileHeader& list, int last);

// Reads a whole file into a kqAlloc block (null when empty). 1 done, -1 failed (also for a file
// of 2 GiB or more, which no block holds).
int ReadWholeFile(const char* path, void** data, DWORD* length);

}  // namespace stego

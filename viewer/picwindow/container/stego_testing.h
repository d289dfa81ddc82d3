// Test seam of the watermark container, for tests only.
#pragma once

#include <stddef.h>
#include <windows.h>

PF_BEGIN_DECLS
// The most bytes one item stream (or one oldest-layout payload) may inflate to from now on
// (0: the default, 256 MiB).
PF_API void StegoTest_SetUnpackBudget(size_t bytes);
// The conversion of a payload of the oldest layout that kqStego_Extract applies: the item
// stream's length (into *payload, a kqAlloc block), 0 when the payload does not hold
// together, -1 out of memory.
PF_API int StegoTest_ConvertOldest(const BYTE* data, DWORD size, BYTE** payload);
PF_END_DECLS

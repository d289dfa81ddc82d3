// The icon table's side for cursors (icons.cpp keeps the table, cursors.cpp the cursors). Not
// part of the layer's public interface.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace pf {
namespace icons {

// A new entry of the icon table from pixels (w x h, top row first): per pixel the AND bit
// (1 = keep the background) and the XOR colour 0x00RRGGBB. A cursor keeps its hot spot; a
// stock entry is never destroyed.
HICON FromPixels(int w, int h, std::vector<uint8_t> mask, std::vector<uint32_t> colour, bool cursor,
                 POINT hot, bool stock);
// A cursor from one RT_CURSOR resource (hot spot x and y as 16-bit words, then an icon image,
// every part checked against `size`) stretched to cx x cy (0: its own size), the hot spot
// scaled with it. Null for bad data.
HICON CursorFromResource(const BYTE* p, size_t size, int cx, int cy, bool stock);
// LoadImageA(IMAGE_CURSOR): the standard cursors (hInst null) or a module's RT_GROUP_CURSOR.
HANDLE LoadCursorImage(HINSTANCE hInst, LPCSTR name, int cx, int cy, UINT flags);

}  // namespace icons
}  // namespace pf

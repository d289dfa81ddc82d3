// The desktop's system parameters: the screen saver and the desktop picture. Not part of the
// layer's public interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

namespace pf::sys {

// SystemParametersInfoA for the actions of this area: true (with `result`) when `action` is
// one of them.
bool DesktopParameter(UINT action, UINT uiParam, PVOID pvParam, UINT fWinIni, BOOL& result);

// How the desktop picture is laid out on the screen.
struct Layout {
  enum Mode { kCentre, kTile, kStretch, kPlace } mode = kCentre;
  int x = 0, y = 0;  // kPlace: the picture's top-left corner
};
// A picture as 0x00RRGGBB rows, top row first.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
};
// The picture composed on a `w` x `h` screen filled with `background` (0x00RRGGBB).
Pixels Compose(const Pixels& picture, const Layout& layout, int w, int h, uint32_t background);
// A bitmap file's picture; false with the error (ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA).
bool ReadBitmapFile(const std::string& linuxPath, Pixels& out, DWORD& error);

}  // namespace pf::sys

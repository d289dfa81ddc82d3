// The slide show's owner as the tests fake it: answers SSN_NEEDSLIDE with its pictures in turn
// (none from `limit` on, or without pictures) and records the numbers asked for and the close.
// A test points g_owner at its record for its run.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "slidereel.h"
#include "slidereel_internal.h"

namespace slidetest {

struct Owner {
  HWND window = nullptr;
  std::vector<std::string> pictures;  // suite paths
  std::vector<int> asked;
  int closed = 0;
  unsigned limit = 1000;
  int imageType = 1;  // BMP
  SlideItem item{};
  std::string path;
};
inline Owner* g_owner = nullptr;

inline LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_NOTIFY || !g_owner) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == SSN_CLOSED) {
    ++g_owner->closed;
    return 0;
  }
  if (hdr->code != SSN_NEEDSLIDE) return 0;
  g_owner->asked.push_back(static_cast<int>(hdr->idFrom));
  if (hdr->idFrom >= g_owner->limit || g_owner->pictures.empty()) return 0;
  g_owner->path = g_owner->pictures[hdr->idFrom % g_owner->pictures.size()];
  SlideItem& item = g_owner->item;
  item = SlideItem{};
  item.size = SLIDEITEM_SIZE;
  item.imageType = g_owner->imageType;
  item.fileName = g_owner->path.c_str();
  item.captionLength = -1;
  SendMessageA(hdr->hwndFrom, SSM_SHOWSLIDE, 0, reinterpret_cast<LPARAM>(&item));
  return 1;
}

inline slidereel::SlideShowWindowData* Data(HWND show) {
  return reinterpret_cast<slidereel::SlideShowWindowData*>(GetWindowLongPtrA(show, 0));
}

}  // namespace slidetest

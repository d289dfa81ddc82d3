// One-colour items of an overview control, and albums of them, for tests of the programs that
// show or open them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "thumbgrid.h"

namespace testalbum {

// Gives an overview control that holds no items yet `items` items, each a width x height
// picture of one colour. Fails the test when the control refuses one.
inline void AddOneColourItems(HWND control, int items, COLORREF colour, int width, int height) {
  BITMAPINFOHEADER header{sizeof header, width, height, 1, 24};
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
  std::vector<BYTE> bits(stride * size_t(height));
  for (size_t row = 0; row < size_t(height); ++row)
    for (size_t i = row * stride; i < row * stride + size_t(width) * 3; i += 3) {
      bits[i] = GetBValue(colour);
      bits[i + 1] = GetGValue(colour);
      bits[i + 2] = GetRValue(colour);
    }
  for (int i = 0; i < items; ++i) {
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_DIB;
    info.dibHeader = &header;
    info.dibBits = bits.data();
    ASSERT_TRUE(kqSendMsg(control, OVM_INSERTITEM, static_cast<WPARAM>(-1), 0));
    kqSendMsg(control, OVM_UPDATEITEM, i, reinterpret_cast<LPARAM>(&info));
  }
}

// Saves at `path` (a suite path) an album of `items` one-colour items (AddOneColourItems),
// written by a new overview control. Fails the test when the control refuses.
inline void WriteOneColourAlbum(const std::string& path, int items, COLORREF colour, int width,
                                int height) {
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, 300, 200, owner, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(kqSendMsg(control, OVM_NEWALBUM, 0, 0));
  ASSERT_NO_FATAL_FAILURE(AddOneColourItems(control, items, colour, width, height));
  ASSERT_TRUE(kqSendMsg(control, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(path.c_str())));
  DestroyWindow(owner);
}

}  // namespace testalbum

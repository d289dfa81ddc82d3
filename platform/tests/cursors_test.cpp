// Cursors: the standard set, a module's cursor resources with their hot spots (picked by size
// and colours, stretched, shared or owned), and the cursor's confinement rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows.h"

namespace cursors_test {  // one unity batch may hold several test files

namespace {

struct Hot {
  BOOL icon;
  DWORD x, y;
  bool colour;
};

Hot HotOf(HCURSOR c) {
  ICONINFO ii{};
  EXPECT_TRUE(GetIconInfo(c, &ii));
  Hot h{ii.fIcon, ii.xHotspot, ii.yHotspot, ii.hbmColor != nullptr};
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  return h;
}

TEST(Cursors, StandardSetWithHotSpots) {
  const struct {
    LPCSTR id;
    DWORD x, y;
  } standard[] = {{IDC_ARROW, 0, 0},     {IDC_IBEAM, 16, 16},  {IDC_WAIT, 16, 16},
                  {IDC_SIZEALL, 16, 16}, {IDC_SIZEWE, 16, 16}, {IDC_SIZENS, 16, 16},
                  {IDC_NO, 16, 16}};
  std::vector<HCURSOR> seen;
  for (const auto& s : standard) {
    HCURSOR c = LoadCursorA(nullptr, s.id);
    ASSERT_NE(c, nullptr) << reinterpret_cast<uintptr_t>(s.id);
    EXPECT_EQ(LoadCursorA(nullptr, s.id), c);
    EXPECT_EQ(LoadImageA(nullptr, s.id, IMAGE_CURSOR, 0, 0, LR_SHARED), c);
    for (HCURSOR other : seen) EXPECT_NE(other, c);
    seen.push_back(c);
    Hot h = HotOf(c);
    EXPECT_FALSE(h.icon);
    EXPECT_EQ(h.x, s.x);
    EXPECT_EQ(h.y, s.y);
    EXPECT_TRUE(DestroyCursor(c));  // a shared cursor stays
    EXPECT_EQ(LoadCursorA(nullptr, s.id), c);
  }
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(32515)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  // Icons keep their centre as the hot spot.
  Hot icon = HotOf(LoadIconA(nullptr, IDI_APPLICATION));
  EXPECT_TRUE(icon.icon);
  EXPECT_EQ(icon.x, 16u);
}

// An RT_CURSOR picture of 32 x 32 at `bpp` (1 or 4): the hot spot, the header (height doubled),
// the colour table, colour rows and the AND mask (its left half transparent).
std::string Picture(int bpp, WORD hotX, WORD hotY) {
  int colours = 1 << bpp, stride = 32 * bpp / 8;
  std::string p(4 + 40 + 4 * colours + stride * 32 + 4 * 32, '\0');
  p[0] = char(hotX);
  p[2] = char(hotY);
  BITMAPINFOHEADER h{40, 32, 64, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
  memcpy(&p[4], &h, 40);
  for (int i = 0; i < colours; ++i) p[44 + 4 * i + 2] = char(i * 255 / (colours - 1));
  size_t mask = 44 + 4 * colours + stride * 32;
  for (int y = 0; y < 32; ++y) p[mask + 4 * y] = p[mask + 4 * y + 1] = char(0xFF);
  return p;
}

// A cursor directory: per picture its bit count and RT_CURSOR id.
std::string Directory(std::vector<std::pair<int, int>> entries) {
  std::string d = {0, 0, 2, 0, char(entries.size()), 0};
  for (auto [bpp, id] : entries) {
    std::string e(14, '\0');
    e[0] = 32;
    e[2] = 64;
    e[4] = 1;
    e[6] = char(bpp);
    e[12] = char(id & 0xFF);
    e[13] = char(id >> 8);
    d += e;
  }
  return d;
}

class ModuleCursors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mono_ = Picture(1, 1, 2);
    colour_ = Picture(4, 15, 15);
    group_ = Directory({{1, 801}, {4, 802}});
    broken_ = Directory({{4, 803}});
    table_[0] = {RT_CURSOR, MAKEINTRESOURCE(801), mono_.data(), DWORD(mono_.size())};
    table_[1] = {RT_CURSOR, MAKEINTRESOURCE(802), colour_.data(), DWORD(colour_.size())};
    table_[2] = {RT_CURSOR, MAKEINTRESOURCE(803), colour_.data(), 60};  // cut short
    table_[3] = {RT_GROUP_CURSOR, MAKEINTRESOURCE(10016), group_.data(), DWORD(group_.size())};
    table_[4] = {RT_GROUP_CURSOR, "BROKEN", broken_.data(), DWORD(broken_.size())};
    ASSERT_TRUE(PfRegisterResourceTable(table_, 5));
  }
  static void TearDownTestSuite() { PfUnregisterTable(table_); }
  static HINSTANCE Self() { return GetModuleHandleA(nullptr); }
  static inline std::string mono_, colour_, group_, broken_;
  static inline PF_RESOURCE_ENTRY table_[5];
};

TEST_F(ModuleCursors, PickedStretchedSharedAndOwned) {
  // LoadCursorA: the system size, the picture with the most colours, shared.
  HCURSOR c = LoadCursorA(Self(), MAKEINTRESOURCE(10016));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(LoadCursorA(Self(), MAKEINTRESOURCE(10016)), c);
  Hot h = HotOf(c);
  EXPECT_FALSE(h.icon);
  EXPECT_EQ(h.x, 15u);
  EXPECT_EQ(h.y, 15u);
  EXPECT_TRUE(h.colour);
  // Drawn: the left half keeps the background, the right half is the colour rows (black here).
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT all{0, 0, 32, 32};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, c, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 20, 3), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);

  // LR_MONOCHROME takes the 1-bit picture with its own hot spot.
  HCURSOR mono = static_cast<HCURSOR>(
      LoadImageA(Self(), MAKEINTRESOURCE(10016), IMAGE_CURSOR, 0, 0, LR_MONOCHROME));
  ASSERT_NE(mono, nullptr);
  h = HotOf(mono);
  EXPECT_EQ(h.x, 1u);
  EXPECT_EQ(h.y, 2u);
  EXPECT_FALSE(h.colour);
  EXPECT_TRUE(DestroyCursor(mono));
  EXPECT_FALSE(DestroyCursor(mono));  // an owned cursor goes for good

  // Stretched: the hot spot scales with the picture.
  HCURSOR big =
      static_cast<HCURSOR>(LoadImageA(Self(), MAKEINTRESOURCE(10016), IMAGE_CURSOR, 64, 48, 0));
  ASSERT_NE(big, nullptr);
  int w = 0, hgt = 0;
  ASSERT_TRUE(PfGetIconSize(big, &w, &hgt, nullptr));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(hgt, 48);
  h = HotOf(big);
  EXPECT_EQ(h.x, 30u);
  EXPECT_EQ(h.y, 22u);
  EXPECT_TRUE(DestroyCursor(big));

  EXPECT_EQ(LoadCursorA(Self(), "BROKEN"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadCursorA(Self(), "MISSING"), nullptr);
}

TEST(Cursors, ClipCursorHoldsTheCursorIn) {
  ASSERT_TRUE(SetCursorPos(5, 5));
  RECT r{100, 50, 200, 150};
  ASSERT_TRUE(ClipCursor(&r));
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);  // moved in
  EXPECT_EQ(p.y, 50);
  SetCursorPos(500, 120);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 120);
  RECT got{};
  ASSERT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got.left, 100);
  EXPECT_EQ(got.bottom, 150);
  ASSERT_TRUE(ClipCursor(nullptr));
  SetCursorPos(500, 120);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
  ASSERT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got.left, 0);
  EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

}  // namespace cursors_test

// Drawing into a device context: labels, info areas, drag frames and the tiled background.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "item_model.h"
#include "paint.h"
#include "paint_fixture.h"
#include "scratch_folder.h"

namespace drawing_test {  // one unity batch may hold several test files

namespace {

// A memory DC with a 32-bit bitmap of the given size, filled with `fill`.
struct Canvas {
  HDC dc;
  HBITMAP bitmap;
  int width, height;
  Canvas(int w, int h, COLORREF fill) : width(w), height(h) {
    HDC screen = GetDC(nullptr);
    // Asked of the screen and not of the new memory DC: a fresh memory DC holds a 1 x 1 monochrome
    // bitmap, and a bitmap made compatible with that would lose the colours the tests compare.
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  ~Canvas() {
    // The DC goes first, because a bitmap cannot be deleted while a DC still has it selected.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Row by row from the top, so pixel (x, y) stands at y * width + x. Two snapshots of one canvas
  // can be compared directly.
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> p;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  }
};

// Measures with DT_CALCRECT, which draws nothing and only shrinks the rectangle to the text. With
// a null font the DC's current one is measured; otherwise the former font is put back, so the
// canvas can be used for the next case.
int TextWidth(HDC dc, HFONT font, const std::string& text) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, 1000, 20};
  DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  if (old) SelectObject(dc, old);
  return r.right - r.left;
}

TEST(OverviewDrawing, DragFrameDrawnTwiceLeavesTheDcAsItWas) {
  ovpainttest::Control ctl;
  Canvas canvas(40, 30, RGB(10, 200, 30));
  const std::vector<COLORREF> before = canvas.Pixels();
  RECT r{3, 4, 33, 25};
  // The same call both draws and removes the frame: the first pass must change pixels, the second
  // must restore each of them. Drawing an odd number of times would leave the frame behind.
  EXPECT_EQ(ctl.Send(OVM_DRAWDRAGFRAME, reinterpret_cast<WPARAM>(canvas.dc), &r), 1);
  EXPECT_NE(canvas.Pixels(), before);
  EXPECT_EQ(ctl.Send(OVM_DRAWDRAGFRAME, reinterpret_cast<WPARAM>(canvas.dc), &r), 1);
  EXPECT_EQ(canvas.Pixels(), before);
  EXPECT_EQ(ctl.Send(OVM_DRAWDRAGFRAME, 0, &r), 0);
}

TEST(OverviewDrawing, LabelTextsFollowTheContentValue) {
  ovtest::ItemModel model(3, 1, /*stored=*/false);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  Canvas canvas(200, 20, RGB(0, 0, 0));
  OverviewItem* item = c->items[1];
  const std::string name = item->name;
  item->imageWidth = 640;
  item->imageHeight = 0;
  item->thumbBits = 24;
  const struct {
    DWORD content;
    bool stored;
    std::string text;
  } cases[] = {
      {0x10006, false, "2. " + name},   {0x10006, true, "2. 640x??,24ﾋﾞｯﾄ"},
      {0x20006, true, "640x??,24ﾋﾞｯﾄ"}, {0x10001, true, "2. item 2"},
      {0x10004, true, "2. #####"},      {0x10005, true, "2. " + name},
  };
  for (const auto& k : cases) {
    c->labelContent[1] = k.content;
    item->storedSize = k.stored ? 100 : 0;
    LabelDrawTarget target{canvas.dc, {0, 0, 200, 20}};
    EXPECT_EQ(kqSendMsg(hwnd, OVM_DRAWLABEL, 1, reinterpret_cast<LPARAM>(&target)), 1);
    // The label's box is the text plus 5 pixels, centred in the 200 wide target, and the message
    // writes it back into target.rect. A text 61 wide gives a box of 66 with its left edge at (200
    // - 66) / 2 = 67.
    const int box = TextWidth(canvas.dc, c->labelFont, k.text) + 5;
    EXPECT_EQ(target.rect.right - target.rect.left, box) << k.text;
    EXPECT_EQ(target.rect.left, (200 - box) / 2) << k.text;
    EXPECT_EQ(LabelHighlight(item), 0);
  }
  EXPECT_EQ(kqSendMsg(hwnd, OVM_DRAWLABEL, 1, 0), 0);
  EXPECT_EQ(kqSendMsg(hwnd, OVM_GETITEMNUMBER, 41, 0), 42);
}

TEST(OverviewDrawing, InfoAreaLaysOutOnlyTheLinesThatFit) {
  ovtest::ItemModel model(2, 1);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  c->labelLineHeight = 16;  // the line height WM_SETFONT gives
  const int h = c->labelLineHeight;
  Canvas canvas(120, 6 * h, RGB(0, 0, 0));
  // Two lines of 16 and one spare pixel make 33 rows, so a third line has no room. The canvas is
  // larger on the right and below, which lets the last two pixel checks catch drawing outside the
  // rectangle.
  LabelDrawTarget target{canvas.dc, {0, 0, 100, 2 * h + 1}};
  EXPECT_EQ(kqSendMsg(hwnd, OVM_DRAWINFO, 0, reinterpret_cast<LPARAM>(&target)), 1);
  const COLORREF grey = RGB(0xC0, 0xC0, 0xC0);
  EXPECT_EQ(GetPixel(canvas.dc, 99, 1), grey);        // line 0's frame
  EXPECT_EQ(GetPixel(canvas.dc, 99, h + 2), grey);    // line 1's frame
  EXPECT_EQ(GetPixel(canvas.dc, 15, h + 1), grey);    // line 1's caption box
  EXPECT_EQ(GetPixel(canvas.dc, 60, 2 * h + 2), 0u);  // nothing below the rectangle
  EXPECT_EQ(GetPixel(canvas.dc, 105, 2), 0u);         // nor beside it
  LabelDrawTarget missing{canvas.dc, {0, 0, 100, 50}};
  EXPECT_EQ(kqSendMsg(hwnd, OVM_DRAWINFO, 2, reinterpret_cast<LPARAM>(&missing)), 0);
}

TEST(OverviewDrawing, BackgroundIsTiledFromTheOrigin) {
  pftest::ScratchFolder folder("ovpaint");
  const std::string file = folder.L("tile.bmp");
  // Packed as 0xRRGGBB. Red steps with x and green with y, up to 204 and 174 for the 13 x 7 tile,
  // so no two of its pixels share a colour and a tile shifted by one pixel would show.
  auto colour = [](int x, int y) { return static_cast<unsigned>(x * 17 << 16 | y * 29 << 8 | 7); };
  ASSERT_TRUE(ovpainttest::WriteBmp(file, 13, 7, colour));
  ovpainttest::Control ctl(0, 50, 20);
  Canvas canvas(50, 20, RGB(0, 0, 0));
  ctl.Send(OVM_SETBACKCOLOR, 0, RGB(1, 2, 3));
  EXPECT_EQ(ctl.Send(OVM_PAINTBACKGROUND, 0, reinterpret_cast<LPARAM>(canvas.dc)), 1);
  EXPECT_EQ(GetPixel(canvas.dc, 49, 19), RGB(1, 2, 3));
  ASSERT_EQ(ctl.Send(OVM_SETBACKPICTURE, 0, file.c_str()), 1);
  EXPECT_EQ(ctl.Send(OVM_PAINTBACKGROUND, 0, reinterpret_cast<LPARAM>(canvas.dc)), 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) {
      // 50 x 20 is no multiple of 13 x 7, so cut-off tiles at the right and bottom are covered
      // too. Pixel (49, 19) must repeat tile pixel (10, 5).
      const unsigned rgb = colour(x % 13, y % 7);
      ASSERT_EQ(GetPixel(canvas.dc, x, y), RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF))
          << x << "," << y;
    }
  EXPECT_EQ(ctl.Send(OVM_PAINTBACKGROUND, 0, 0), 0);
}

}  // namespace

}  // namespace drawing_test

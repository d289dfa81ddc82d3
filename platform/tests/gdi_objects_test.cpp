// GDI objects: handles, stock objects, selection and deletion, GetObjectA, system colours,
// saved DC states, origins and device capabilities.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "windows.h"

namespace gdi_objects_test {  // one unity batch may hold several test files

using pftest::Canvas;

namespace {

// Every call looks the handle up before using it, so a stale pen gives a plain failure: type 0,
// FALSE from a second delete and 0 bytes from GetObjectA. That is why lp can stay uninitialised
// here; nothing reads it.
TEST(GdiObjects, DeletedHandlesAreStale) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_FALSE(DeleteObject(pen));
  LOGPEN lp;
  EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), 0);
  // A new object never takes the old value.
  HPEN again = CreatePen(PS_SOLID, 1, 0);
  EXPECT_NE(again, pen);
  DeleteObject(again);
  // Values that were never handles.
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(uintptr_t(0x12345))), 0u);
  EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
}

// For a stock object DeleteObject reports success but does nothing, so code that deletes whatever
// it had selected can't destroy a shared object. The loop checks both halves: the handle still has
// a type, and asking for the same index gives the same handle.
TEST(GdiObjects, StockObjectsSurviveDeletion) {
  for (int i : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN, SYSTEM_FONT,
                DEFAULT_GUI_FONT, DEFAULT_PALETTE}) {
    HGDIOBJ h = GetStockObject(i);
    ASSERT_NE(h, nullptr) << i;
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_NE(GetObjectType(h), 0u) << i;
    EXPECT_EQ(GetStockObject(i), h);
  }
  LOGBRUSH lb;
  ASSERT_EQ(GetObjectA(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), DWORD(OBJ_PAL));
  // Index 9 is a gap in the stock numbering, between NULL_PEN (8) and OEM_FIXED_FONT (10), so it
  // must give null and not a neighbour.
  EXPECT_EQ(GetStockObject(9), nullptr);
}

TEST(GdiObjects, SelectedObjectsAreDeletedWhenReleased) {
  // The count is compared with its value on entry, not with zero, because stock objects or other
  // tests may already hold objects.
  DWORD live = PfGdiObjectCount();
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 2, 0);
    SelectObject(dc, bmp);
    SelectObject(dc, pen);
    // Both objects are still selected, so these deletes only take effect later. The previous
    // objects are deliberately not selected back: DeleteDC alone has to let go of the bitmap and
    // the pen.
    DeleteObject(bmp);
    DeleteObject(pen);
    DeleteDC(dc);  // releases and so deletes both
  }
  EXPECT_EQ(PfGdiObjectCount(), live);
  Canvas c(2, 2);
  HBRUSH b = CreateSolidBrush(RGB(9, 8, 7));
  HGDIOBJ old = SelectObject(c.dc, b);
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), DWORD(OBJ_BRUSH));  // still in use
  RECT r{0, 0, 2, 2};
  FillRect(c.dc, &r, b);
  EXPECT_EQ(c.At(1, 1), RGB(9, 8, 7));
  // The call returns b as the previous brush and also completes its pending deletion, so the
  // returned value is good for comparison only.
  EXPECT_EQ(SelectObject(c.dc, old), b);
  EXPECT_EQ(GetObjectType(b), 0u);  // gone once deselected
}

TEST(GdiObjects, BitmapInOneDcAtATime) {
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ oa = SelectObject(a, bmp);
  EXPECT_NE(oa, nullptr);
  // The refused selection must leave the first DC untouched, which the next check confirms.
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bmp);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // Putting the original bitmap back releases bmp, so the DeleteObject below acts on a bitmap that
  // no DC holds.
  SelectObject(a, oa);
  DeleteDC(a);
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_EQ(GetObjectType(a), 0u);
}

TEST(GdiObjects, GetObjectDescribesPensBrushesFonts) {
  HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectA(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectA(hatch, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
  HFONT f =
      CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ Ｐゴシック");
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(f, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "ＭＳ Ｐゴシック");
  // With a null buffer GetObjectA writes nothing and returns the size needed.
  EXPECT_EQ(GetObjectA(f, 0, nullptr), int(sizeof lf));
  for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(hatch), HGDIOBJ(f)}) EXPECT_TRUE(DeleteObject(h));
}

TEST(SysColors, ClassicDefaults) {
  struct {
    int index;
    COLORREF color;
  } table[] = {{COLOR_SCROLLBAR, RGB(192, 192, 192)},     {COLOR_BACKGROUND, RGB(0, 128, 128)},
               {COLOR_ACTIVECAPTION, RGB(0, 0, 128)},     {COLOR_WINDOW, RGB(255, 255, 255)},
               {COLOR_WINDOWTEXT, RGB(0, 0, 0)},          {COLOR_HIGHLIGHT, RGB(0, 0, 128)},
               {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_BTNFACE, RGB(192, 192, 192)},
               {COLOR_BTNSHADOW, RGB(128, 128, 128)},     {COLOR_GRAYTEXT, RGB(128, 128, 128)},
               {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},  {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
               {COLOR_3DLIGHT, RGB(192, 192, 192)},       {COLOR_INFOBK, RGB(255, 255, 225)},
               {COLOR_APPWORKSPACE, RGB(128, 128, 128)}};
  for (auto& e : table) EXPECT_EQ(GetSysColor(e.index), e.color) << e.index;
  HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), b);
  // System colour brushes are shared like stock objects: deleting one succeeds and leaves it
  // usable.
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_NE(GetObjectType(b), 0u);
  // FillRect takes a system colour index + 1 as the brush.
  Canvas c(2, 2);
  RECT r{0, 0, 2, 2};
  // The offset of 1 keeps colour index 0 distinct from a null brush. COLOR_HIGHLIGHT is 13, so the
  // value passed is 14.
  FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 128));
}

TEST(DcState, SaveAndRestore) {
  Canvas c(4, 4);
  SetTextColor(c.dc, RGB(1, 1, 1));
  int level = SaveDC(c.dc);
  EXPECT_EQ(level, 1);
  SetTextColor(c.dc, RGB(2, 2, 2));
  SetViewportOrgEx(c.dc, 3, 3, nullptr);
  IntersectClipRect(c.dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetTextColor(c.dc, RGB(3, 3, 3));
  // A negative argument counts back from the newest save, so -1 takes level 2 and leaves level 1
  // on the stack.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(2, 2, 2));
  // A positive argument names the level itself. Level 1 was saved before the origin and clip
  // changed, so both come back too: the clip's right edge is 4 again, not 1.
  EXPECT_TRUE(RestoreDC(c.dc, 1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 1, 1));
  POINT p;
  GetViewportOrgEx(c.dc, &p);
  EXPECT_EQ(p.x, 0);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 4);
  EXPECT_FALSE(RestoreDC(c.dc, 1));  // nothing saved any more
}

// Device position is logical minus window origin plus viewport origin: x = 1 - 1 + 2 = 2 and y = 0
// - 0 + 1 = 1. GetPixel takes logical coordinates like SetPixel, so it reads the same pixel back
// at (1, 0).
TEST(DcState, OriginsMoveDrawing) {
  Canvas c(6, 6);
  SetViewportOrgEx(c.dc, 2, 1, nullptr);
  SetWindowOrgEx(c.dc, 1, 0, nullptr);
  SetPixel(c.dc, 1, 0, RGB(255, 0, 0));  // device (2, 1)
  EXPECT_EQ(c.At(2, 1), RGB(255, 0, 0));
  POINT pts[1] = {{1, 0}};
  LPtoDP(c.dc, pts, 1);
  EXPECT_EQ(pts[0].x, 2);
  EXPECT_EQ(pts[0].y, 1);
  EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(255, 0, 0));
}

TEST(DeviceCaps, ScreenDescription) {
  // The screen description is shared by the whole process, so it is saved here and put back on the
  // last line. The checks between are EXPECTs, which carry on after a failure and so still reach
  // the restore.
  PfScreenInfo saved;
  PfGetScreen(&saved);
  // The DC is obtained before either PfSetScreen call, so the checks also require an existing DC
  // to report the current screen and not the one it was created under.
  HDC dc = GetDC(nullptr);
  PfSetScreen(800, 600, 24, FALSE);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 600);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
  PfSetScreen(640, 480, 8, TRUE);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  // 8 bits per pixel give 2^8 = 256 palette entries, of which the system reserves 20. In the
  // 24-bit mode above there is no palette, so the size is 0.
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);
  ReleaseDC(nullptr, dc);
  PfSetScreen(saved.width, saved.height, saved.bitsPerPixel, saved.paletteDisplay);
}

}  // namespace

}  // namespace gdi_objects_test

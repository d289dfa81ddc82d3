// Layout, zoom and rendering of the view control: centring and first scroll position, the
// coordinate conversions at several zooms, the zoom limit, the shrink to the window, the
// preview fit, scrolling by bars, and the 256-colour display's cube palette.
#include <gtest/gtest.h>

#include "palettekit.h"
#include "view_support.h"

namespace view_layout_test {  // one unity batch may hold several test files

namespace {

using dibtest::Dib;
using viewtest::Host;

// The origin is where the picture starts in the client area, and the scroll is the position a new
// picture opens at.
struct LayoutCase {
  SIZE picture, window;
  POINT origin, scroll;
};

TEST(ViewLayout, CentresSmallPicturesAndStartsLargeOnesCentred) {
  // A small picture gets half the spare room as origin: (300 - 100) / 2 = 100 and (200 - 80) / 2 =
  // 60. A large one starts at half the excess over the whole window, scroll bars not deducted:
  // (1000 - 400) / 2 = 300 and (800 - 300) / 2 = 250. In the last row the bar does count for the
  // origin: (284 - 80) / 2 = 102.
  const LayoutCase cases[] = {
      {{100, 80}, {300, 200}, {100, 60}, {0, 0}},
      {{1000, 800}, {400, 300}, {0, 0}, {300, 250}},
      // The horizontal scroll bar takes 16 pixels of the client height.
      {{1000, 80}, {400, 300}, {0, 102}, {300, 0}},
  };
  for (const auto& c : cases) {
    Host host(c.window.cx, c.window.cy);
    Dib dib(c.picture.cx, c.picture.cy, 24);
    host.Show(dib);
    ASSERT_EQ(host.Send(IVM_RENDER), 1);
    host.Send(IVM_UPDATE);
    const ViewControlState* s = host.State();
    EXPECT_EQ(s->origin.x, c.origin.x) << c.picture.cx;
    EXPECT_EQ(s->origin.y, c.origin.y) << c.picture.cx;
    EXPECT_EQ(host.Scroll().x, c.scroll.x) << c.picture.cx;
    EXPECT_EQ(host.Scroll().y, c.scroll.y) << c.picture.cx;
  }
}

TEST(ViewLayout, ScrollPositionIsKeptNonNegativeAndClampedByTheLayout) {
  Host host(400, 300);
  Dib dib(1000, 800, 24);
  host.Show(dib);
  POINT wanted{-5, 7};
  host.Send(IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&wanted));
  EXPECT_EQ(host.Scroll().x, 0);
  EXPECT_EQ(host.Scroll().y, 7);
  POINT far{5000, 5000};
  host.Send(IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&far));
  // The upper bound is the picture less the client area, which the scroll bars have already
  // reduced: with 16-pixel bars, 1000 - 384 = 616 across and 800 - 284 = 516 down.
  RECT client;
  GetClientRect(host.view, &client);
  EXPECT_EQ(host.Scroll().x, 1000 - client.right);
  EXPECT_EQ(host.Scroll().y, 800 - client.bottom);
  // Positive amounts are subtracted, so this moves back towards the start: 616 - 100 = 516 across
  // and 516 - 50 = 466 down.
  POINT back{100, 50};
  host.Send(IVM_SCROLLBY, 0, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(host.Scroll().x, 900 - client.right);
  EXPECT_EQ(host.Scroll().y, 750 - client.bottom);
  EXPECT_EQ(host.Send(IVM_SCROLLBY, 0, 0), 0);
}

TEST(ViewLayout, ScrollBarsMoveByLineAndPage) {
  Host host(400, 300);
  Dib dib(2000, 2000, 24);
  host.Show(dib);
  POINT start{100, 100};
  host.Send(IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&start));
  // The steps run on one control, so each expected position builds on the one before and the order
  // matters. A line is 30 pixels. SB_TOP and SB_BOTTOM also move by one line, not to the ends. A
  // page right goes from 100 to 100 + 384 = 484.
  const struct {
    UINT message;
    WORD code;
    POINT expected;
  } steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, {100, 130}}, {WM_VSCROLL, SB_TOP, {100, 100}},
      {WM_VSCROLL, SB_BOTTOM, {100, 130}},   {WM_HSCROLL, SB_PAGEDOWN, {484, 130}},
      {WM_HSCROLL, SB_PAGEUP, {100, 130}},   {WM_VSCROLL, SB_LINEUP, {100, 100}},
  };
  // A page is the client width: 400 less the vertical scroll bar.
  for (const auto& step : steps) {
    host.Send(step.message, step.code);
    EXPECT_EQ(host.Scroll().x, step.expected.x) << step.code;
    EXPECT_EQ(host.Scroll().y, step.expected.y) << step.code;
  }
  // The thumb position travels in the high word and is taken as an absolute position, not as a
  // distance.
  host.Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 321));
  EXPECT_EQ(host.Scroll().x, 321);
}

TEST(ViewLayout, ConversionsFollowZoomScrollAndOrigin) {
  Host host(300, 200);
  Dib dib(400, 300, 24);
  host.Show(dib);
  // 0x20000 is a factor of two, so image point 10 lies at 20 in the zoomed picture. Subtracting
  // the scroll and adding the origin then gives the client point.
  host.SetZoom(0x20000, 0x20000);
  const ViewControlState* s = host.State();
  POINT p{10, 10};
  ASSERT_EQ(host.Send(IVM_IMAGETOCLIENT, 1, reinterpret_cast<LPARAM>(&p)), 1);
  EXPECT_EQ(p.x, 20 - s->scroll.x + s->origin.x);
  EXPECT_EQ(p.y, 20 - s->scroll.y + s->origin.y);
  // p still holds the client point from the call above, so this checks the round trip.
  ASSERT_EQ(host.Send(IVM_CLIENTTOIMAGE, 1, reinterpret_cast<LPARAM>(&p)), 1);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);

  host.SetZoom(0x8000, 0x8000);
  // At half size a zoomed point stands for twice the image distance: 3 becomes 6 and 1 becomes 2.
  // The first message only shifts by scroll and origin, and the second undoes that and divides by
  // the zoom.
  POINT zoomed[2] = {{3, 3}, {1, 1}};
  host.Send(IVM_ZOOMEDTOCLIENT, 2, reinterpret_cast<LPARAM>(zoomed));
  host.Send(IVM_CLIENTTOIMAGE, 2, reinterpret_cast<LPARAM>(zoomed));
  EXPECT_EQ(zoomed[0].x, 6);
  EXPECT_EQ(zoomed[1].x, 2);
  // A count of zero or a null array converts nothing and answers 0.
  EXPECT_EQ(host.Send(IVM_CLIENTTOIMAGE, 0, reinterpret_cast<LPARAM>(zoomed)), 0);
  EXPECT_EQ(host.Send(IVM_IMAGETOCLIENT, 1, 0), 0);
}

struct ZoomCase {
  SIZE picture;
  LONG zoom;
  SIZE shown;
  LONG zoomAfter;
};

TEST(ViewRender, ZoomLimitNeverShrinksBelowOneToOne) {
  // The default limit is 2000 by 2000. Four times 1000 by 800 would be 4000 by 3200, so it is cut
  // to 2000 by 1600, a factor of two. A picture 3000 wide is over the limit already and stays at
  // one to one. Three times 500 by 400 fits and is left alone.
  const ZoomCase cases[] = {
      {{1000, 800}, 0x40000, {2000, 1600}, 0x20000},
      {{3000, 1000}, 0x20000, {3000, 1000}, 0x10000},
      {{500, 400}, 0x30000, {1500, 1200}, 0x30000},
  };
  for (const auto& c : cases) {
    Host host(800, 600);
    Dib dib(c.picture.cx, c.picture.cy, 24);
    host.Show(dib);
    host.SetZoom(c.zoom, c.zoom);
    EXPECT_EQ(host.State()->zoomedSize.cx, c.shown.cx) << c.picture.cx;
    EXPECT_EQ(host.State()->zoomedSize.cy, c.shown.cy) << c.picture.cx;
    EXPECT_EQ(host.State()->zoom.x, c.zoomAfter) << c.picture.cx;
    EXPECT_EQ(host.State()->zoom.y, c.zoomAfter) << c.picture.cx;
  }
}

TEST(ViewRender, ShrinkToFitOnlyAtTheFirstRender) {
  Host host(800, 800);
  // Set before the picture is opened, so it is in force at the first render. The width decides:
  // 800 / 1600 is a half, less than 800 / 1200, which gives 800 by 600.
  host.Send(IVM_SETOPTIONS, IVOPT_SHRINKTOFIT);
  Dib dib(1600, 1200, 24);
  host.Show(dib);
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  EXPECT_EQ(host.State()->zoomedSize.cx, 800);
  EXPECT_EQ(host.State()->zoomedSize.cy, 600);
  // A zoom asked for after the first render is taken as it is, even though 1600 by 1200 no longer
  // fits the window.
  host.SetZoom(0x10000, 0x10000);
  EXPECT_EQ(host.State()->zoomedSize.cx, 1600);
  EXPECT_EQ(host.State()->zoomedSize.cy, 1200);
}

TEST(ViewRender, PreviewFitsKeepingOrFillingTheWindow) {
  Host host(300, 300, IVS_FITWINDOW);
  Dib dib(200, 100, 24);
  host.Show(dib);
  host.Capture();
  // The smaller factor wins, 300 / 200 = 1.5 against 300 / 100 = 3, so the picture keeps its
  // proportions at 300 by 150.
  EXPECT_EQ(host.State()->zoomedSize.cx, 300);
  EXPECT_EQ(host.State()->zoomedSize.cy, 150);
  LONG factors[2] = {0x20000, 0x20000};
  // In this mode the window sets the size, so a zoom from outside is refused with 0.
  EXPECT_EQ(host.Send(IVM_SETZOOM, 0, reinterpret_cast<LPARAM>(factors)), 0);
  viewtest::g_notified.clear();
  // Changing GWL_STYLE sends WM_STYLECHANGED before the call returns, so the notification is
  // already recorded at the next line.
  SetWindowLongA(host.view, GWL_STYLE, GetWindowLongA(host.view, GWL_STYLE) | IVS_STRETCH);
  ASSERT_FALSE(viewtest::g_notified.empty());
  EXPECT_EQ(viewtest::g_notified[0], UINT{IVN_STYLECHANGED});
  // Makes the pending paint happen now, so that the new size is worked out before it is read. With
  // IVS_STRETCH each axis has its own factor, 1.5 across and 3 down.
  UpdateWindow(host.view);
  EXPECT_EQ(host.State()->zoomedSize.cx, 300);
  EXPECT_EQ(host.State()->zoomedSize.cy, 300);
}

TEST(ViewRender, FilterChangeNotifiesOnlyWhenItChanges) {
  Host host(200, 100);
  Dib dib(20, 10, 24);
  host.Show(dib);
  viewtest::g_notified.clear();
  // Filter 0 is already in force: the message still answers 1, but the owner hears nothing. Only
  // the change to 3 notifies, and exactly once.
  EXPECT_EQ(host.Send(IVM_SETFILTER, 0), 1);
  EXPECT_TRUE(viewtest::g_notified.empty());
  EXPECT_EQ(host.Send(IVM_SETFILTER, 3), 1);
  EXPECT_EQ(host.Send(IVM_GETFILTER), 3);
  ASSERT_EQ(viewtest::g_notified.size(), 1u);
  EXPECT_EQ(viewtest::g_notified[0], UINT{IVN_FILTERCHANGED});
}

TEST(ViewRender, CallersPaletteIsMappedOntoOnA256ColourDisplay) {
  // The display is switched before the control is created. The inner block ends the Host's life
  // before the screen is set back for other tests.
  ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
  {
    // A grey ramp of 256 entries: not the cube.
    BYTE entries[256 * 3];
    for (int i = 0; i < 256; ++i)
      entries[i * 3] = entries[i * 3 + 1] = entries[i * 3 + 2] = BYTE(i);
    HPALETTE grey = GDI_CreatePalette(8, 256, 3, entries);
    Host host(200, 100);
    EXPECT_EQ(host.Send(IVM_SETPALETTE, 0, reinterpret_cast<LPARAM>(grey)), 0);
    // The answer is 0 while the caller's palette is in use; with the control's own cube it is 1.
    EXPECT_EQ(host.Send(IVM_GETPALETTE), 0);
    Dib dib(64, 32, 24);
    dibtest::PaintRamps(dib);
    host.Show(dib);
    ASSERT_EQ(host.Send(IVM_RENDER), 1);
    const ViewControlState* s = host.State();
    EXPECT_EQ(s->cubePalette, 0);
    // The ramp runs from black at 0 to white at 255, so the indices follow the caller's palette;
    // the cube has white at 0 and black at 215.
    EXPECT_EQ(s->whiteIndex, 255);
    EXPECT_EQ(s->blackIndex, 0);
    const BITMAPINFOHEADER* h = s->screen.header;
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->biBitCount, 8);
    // The colour table starts right after the 40 bytes of the BITMAPINFOHEADER. An entry is grey
    // when its three parts are equal, and the loop counts those that are not.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + 40);
    int coloured = 0;
    for (int i = 0; i < 256; ++i)
      coloured += table[i].rgbRed != table[i].rgbGreen || table[i].rgbGreen != table[i].rgbBlue;
    EXPECT_EQ(coloured, 0) << "the screen picture's table is the caller's grey palette";
    // The control goes before the palette it was given, which stays the test's to delete. The
    // handle is cleared so that nothing uses the destroyed window.
    DestroyWindow(host.view);
    host.view = nullptr;
    DeleteObject(grey);
  }
  PfSetScreen(1024, 768, 24, FALSE);
}

TEST(ViewRender, PaletteDisplayUsesTheOwnedCube) {
  ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
  {
    Host host(200, 100);
    Dib dib(64, 32, 24);
    dibtest::PaintRamps(dib);
    host.Show(dib);
    std::vector<BYTE> shot = host.Capture();
    HPALETTE palette = nullptr;
    EXPECT_EQ(host.Send(IVM_GETPALETTE, 0, reinterpret_cast<LPARAM>(&palette)), 1);
    EXPECT_NE(palette, nullptr);
    const ViewControlState* s = host.State();
    EXPECT_EQ(s->cubePalette, 1);
    EXPECT_EQ(s->whiteIndex, 0);
    EXPECT_EQ(s->blackIndex, 215);
    ASSERT_FALSE(shot.empty());
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(shot.data());
    const BYTE* bits = shot.data() + h->biSize;
    // Rows of a 24-bit DIB are padded to four bytes: 200 pixels take 600 bytes, while 201 would
    // take 603 and be padded to 604.
    int stride = (h->biWidth * 3 + 3) & ~3;
    int off = 0;
    // Only the picture's own 64 by 32 pixels are checked, starting at the origin; the background
    // around them need not be a cube colour.
    for (int y = s->origin.y; y < s->origin.y + 32; ++y)
      for (int x = s->origin.x; x < s->origin.x + 64; ++x) {
        // The rows are stored bottom up, so in a capture 100 rows high the top row is number 99.
        const BYTE* p = bits + (h->biHeight - 1 - y) * stride + x * 3;
        // Six levels per channel are 51 apart, from 0 to 255, so a value that is no multiple of 51
        // cannot belong to the cube.
        for (int c = 0; c < 3; ++c) off += p[c] % 51 != 0;
      }
    EXPECT_EQ(off, 0) << "picture pixels outside the 6x6x6 cube";
  }
  PfSetScreen(1024, 768, 24, FALSE);
}

}  // namespace

}  // namespace view_layout_test

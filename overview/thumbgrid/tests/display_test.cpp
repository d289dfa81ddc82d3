// Display messages: palette and colour table, item state, invalidating the view, visibility.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "palettekit.h"
#include "view_support.h"
#include "wait_until.h"

namespace display_test {  // one unity batch may hold several test files

namespace {

using ovtest::Host;
using ovtest::ItemModel;
using ovtest::Ptr;
using ovtest::Send;

// 256 entries: from entry 215 down, the 6 x 6 x 6 cube of 0, 51, ..., 255 with red slowest
// (entry 215 black, entry 0 white); the rest grey.
std::vector<RGBQUAD> CubeEntries() {
  std::vector<RGBQUAD> e(256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        e[215 - (36 * r + 6 * g + b)] = RGBQUAD{
            static_cast<BYTE>(51 * b), static_cast<BYTE>(51 * g), static_cast<BYTE>(51 * r), 0};
  for (int i = 216; i < 256; ++i) e[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), 7, 0};
  return e;
}

TEST(OverviewDisplay, PaletteAndColourTable) {
  ItemModel model(4, 1);
  HWND w = model.window();
  OverviewControl* c = model.control();
  std::vector<RGBQUAD> cube = CubeEntries();
  HPALETTE palette = GDI_CreatePalette(8, 256, 4, cube.data());
  ASSERT_NE(palette, nullptr);
  c->displayDepth = 8;
  EXPECT_EQ(Send(w, OVM_SETPALETTE, 0, Ptr(palette)), 0);  // the old one was none
  HPALETTE got = nullptr;
  EXPECT_EQ(Send(w, OVM_GETPALETTE, 0, Ptr(&got)), 0);
  EXPECT_EQ(got, palette);
  EXPECT_EQ(c->displayDepth, 0);
  ASSERT_NE(c->colorTable, nullptr);
  EXPECT_EQ(memcmp(c->colorTable, cube.data(), 1024), 0);
  EXPECT_EQ(c->cubePalette, 1);
  // The palette already set: nothing changes, the table is not rebuilt.
  c->colorTable[1000] ^= 0xFF;
  EXPECT_EQ(Send(w, OVM_SETPALETTE, 0, Ptr(palette)), 0);
  EXPECT_NE(memcmp(c->colorTable, cube.data(), 1024), 0);
  EXPECT_EQ(Send(w, OVM_BUILDCOLORTABLE), 1);
  EXPECT_EQ(memcmp(c->colorTable, cube.data(), 1024), 0);
  // Fewer than 216 entries never count as the cube.
  HPALETTE small = GDI_CreatePalette(0, 200, 4, cube.data());
  EXPECT_EQ(Send(w, OVM_SETPALETTE, 0, Ptr(small)), reinterpret_cast<LRESULT>(palette));
  EXPECT_EQ(c->cubePalette, 0);
  EXPECT_EQ(Send(w, OVM_SETPALETTE, 0, 0), 0);
  c->palette = nullptr;
  DeleteObject(palette);
  DeleteObject(small);
  EXPECT_EQ(Send(w, OVM_BUILDCOLORTABLE), 0);
}

TEST(OverviewDisplay, ItemStateBits) {
  ItemModel model(4, 1);
  HWND w = model.window();
  OverviewItem* item = model.control()->items[2];
  // A change draws the cell again at once (its drawn thumbnail rectangle is laid down).
  EXPECT_EQ(Send(w, OVM_SETITEMSTATE, 2, MAKELONG(0, 0x15)), 1);
  EXPECT_EQ(item->state, 0x15);
  EXPECT_NE(item->thumbRect.right, 0);
  // No change: nothing is drawn.
  item->thumbRect = RECT{};
  EXPECT_EQ(Send(w, OVM_SETITEMSTATE, 2, MAKELONG(0x2, 0x4)), 1);
  EXPECT_EQ(item->thumbRect.right, 0);
  EXPECT_EQ(Send(w, OVM_SETITEMSTATE, 2, MAKELONG(0x5, 0x100)), 1);
  EXPECT_EQ(Send(w, OVM_GETITEMSTATE, 2, 0xFFFF), 0x110);
  EXPECT_EQ(Send(w, OVM_GETITEMSTATE, 2, 0x10), 0x10);
  EXPECT_EQ(Send(w, OVM_SETITEMSTATE, 9, 1), 0);
  EXPECT_EQ(Send(w, OVM_GETITEMSTATE, -1, 0xFFFF), 0);
}

// OVM_INVALIDATEVIEW takes view coordinates (what OVM_GETCELLRECT gives).
TEST(OverviewDisplay, InvalidateViewTakesViewCoordinates) {
  Host host;
  ItemModel model(100, 2, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window());
  HWND w = model.window();
  OverviewControl* c = model.control();
  c->originY = 124;
  c->viewStateValid = 0;
  Send(w, OVM_SHOWSCROLLBARS, 0);
  ValidateRect(w, nullptr);
  RECT cell, update;
  Send(w, OVM_GETCELLRECT, 7, Ptr(&cell));
  EXPECT_EQ(Send(w, OVM_INVALIDATEVIEW, 0, Ptr(&cell)), 1);
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(update.left, 4 + 96);
  EXPECT_EQ(update.top, 4 + 124 - 124);
  EXPECT_EQ(update.bottom - update.top, 120);
  ValidateRect(w, nullptr);
  RECT reversed{cell.right, cell.top, cell.left, cell.bottom};
  EXPECT_EQ(Send(w, OVM_INVALIDATEVIEW, 0, Ptr(&reversed)), 0);
  RECT above{0, 0, 50, 50};  // scrolled out of the view
  EXPECT_EQ(Send(w, OVM_INVALIDATEVIEW, 0, Ptr(&above)), 0);
  RECT gap{10, 124 + 121, 50, 124 + 123};  // in the view, but no cell
  EXPECT_EQ(Send(w, OVM_INVALIDATEVIEW, 0, Ptr(&gap)), 0);
  EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(Send(w, OVM_INVALIDATEVIEW, 0, 0), 1);
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(update.top, 0);
}

TEST(OverviewDisplay, VisibilityAndRedrawFromAnotherThread) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 0), 1);
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 99), 0);
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 100), 0);
  c->originY = 124 * 3;
  c->viewStateValid = 0;
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 0), 0);
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 18), 1);
  LRESULT visible = 0, hidden = -1;
  std::thread worker([&] {
    visible = kqSendMsg(w, OVM_REDRAWITEM, 18, 0);
    hidden = kqSendMsg(w, OVM_REDRAWITEM, 0, 0);
  });
  worker.join();
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(hidden, 0);
}

// A worker redraws cells and asks what is visible while the control's thread changes the
// gaps, the frame size, the frame's image rectangle and the margins.
TEST(OverviewDisplay, RedrawsFromAWorkerWhileTheLayoutChanges) {
  ItemModel model(100, 2);
  HWND w = model.window();
  std::atomic<bool> stop{false};
  std::atomic<int> redraws{0};
  std::thread worker([&] {
    while (!stop) {
      kqSendMsg(w, OVM_REDRAWITEM, redraws % 20, 0);
      kqSendMsg(w, OVM_ISITEMVISIBLE, 5, 0);
      ++redraws;
    }
  });
  pftest::WaitUntil([&] { return redraws > 0; }, "the worker's first redraw");
  for (int i = 0; i < 60; ++i) {
    INT gap[2] = {i % 7, i % 5};
    Send(w, OVM_SETCELLGAP, 0, Ptr(gap));
    INT size[2] = {90 + i % 10, 110 + i % 10};
    Send(w, OVM_SETFRAMESIZE, 0, Ptr(size));
    RECT image{3, 15, 80 + i % 3, 100};
    Send(w, OVM_SETFRAMEIMAGERECT, 0, Ptr(&image));
    RECT margins{i % 4, 4, 4, 4};
    Send(w, OVM_SETMARGINS, 0, Ptr(&margins));
  }
  stop = true;
  worker.join();
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 0), 1);
  LRESULT visible = 0;
  std::thread last([&] { visible = kqSendMsg(w, OVM_REDRAWITEM, 0, 0); });
  last.join();
  EXPECT_EQ(visible, 1);
}

TEST(OverviewDisplay, UpdateScrollBarsRepaintsOnlyWhenAskedAndStale) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  Send(w, OVM_SHOWSCROLLBARS, 0);
  EXPECT_EQ(Send(w, OVM_UPDATESCROLLBARS, 0), 0);  // already valid
  c->viewStateValid = 0;
  EXPECT_EQ(Send(w, OVM_UPDATESCROLLBARS, 1), 0);  // worked, but no repaint asked
  c->viewStateValid = 0;
  EXPECT_EQ(Send(w, OVM_UPDATESCROLLBARS, 0), 1);
}

}  // namespace

}  // namespace display_test

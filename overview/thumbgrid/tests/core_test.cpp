// The control's record, lifetime and dispatcher.
#include <gtest/gtest.h>

#include "core.h"
#include "thumbgrid.h"

namespace {

HWND CreateControl(DWORD style = WS_OVERLAPPEDWINDOW) {
  return CreateWindowExA(0, OVERVIEW_CLASS, "", style, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                         nullptr);
}

TEST(OverviewCore, CreatesAndDestroysAControl) {
  HWND window = CreateControl();
  ASSERT_NE(window, nullptr);
  OverviewControl* c = LiveControl(window);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->tag, static_cast<DWORD>(IPIWND_OVERVIEW));
  EXPECT_EQ(kqSendMsg(window, RegisterWindowMessageA("IPI_IsWindow"), 0, 0), 256);
  EXPECT_EQ(SendMessageA(window, RegisterWindowMessageA("IPI_GetOLECode"), 0, 0), 15);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ(LiveControl(window), nullptr);
}

}  // namespace

#include "item_model.h"

namespace {

TEST(OverviewCore, ItemModelGivesAControlItemsWithStoredThumbnails) {
  ovtest::ItemModel model(100);
  ASSERT_NE(model.window(), nullptr);
  OverviewControl* c = model.control();
  EXPECT_EQ(kqSendMsg(model.window(), OVM_GETITEMCOUNT, 0, 0), 100);
  ASSERT_EQ(c->itemCount, 100);
  const OverviewItem* item = c->items[13];
  EXPECT_GT(item->storedSize, 0u);
  // The stored thumbnail reads back as a 90-pixel-wide picture (400 x 300 fitted).
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  kqSetFilePosMem(c->streamFile, item->storedOffset);
  ASSERT_GT(
      DIB_ReadFile(nullptr, c->streamFile, IMGTYPE_JPEG, 0, 0, nullptr, nullptr, &header, &bits),
      0);
  EXPECT_EQ(header->biWidth, 90);
  EXPECT_EQ(header->biHeight, 68);
  DIB_Free(header, bits);
}

}  // namespace

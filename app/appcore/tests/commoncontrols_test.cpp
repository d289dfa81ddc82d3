// The image lists and mapped bitmaps of the picture strips, made by the common controls.
#include <gtest/gtest.h>

#include <windows.h>

#include "appcore.h"
#include "platform/commctrl.h"

namespace commoncontrols_test {  // one unity batch may hold several test files

namespace {

TEST(CommonControls, StartedAtTheFirstStart) {
  EXPECT_NE(LoadLibraryA("controlkit"), nullptr);
  IPI_Initialize(IPI_INIT_ALL);
  IPI_Exit();
}

TEST(CommonControls, MappedBitmapCountsThePictures) {
  int pictures = -1;
  HBITMAP b = kqImage_CreateMappedBitmap(1000, 0, nullptr, 0, &pictures);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pictures, 47);
  DeleteObject(b);
}

TEST(CommonControls, ImageListOfAStrip) {
  HIMAGELIST list = kqImage_CreateImageList(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 15);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  ImageList_Destroy(list);
}

}  // namespace

}  // namespace commoncontrols_test

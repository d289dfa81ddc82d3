// The standard cursors and the AVI file service's use count.
#include <gtest/gtest.h>

#include <windows.h>

namespace cursors_avifile_test {  // one unity batch may hold several test files

namespace {

TEST(Cursors, StandardCursorsAreSharedAndDistinct) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(wait, nullptr);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait);  // shared: the same handle every time
  int w = 0, h = 0, bits = 0;
  ASSERT_TRUE(PfGetIconSize(wait, &w, &h, &bits));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);

  HCURSOR before = SetCursor(wait);
  EXPECT_EQ(SetCursor(before), wait);

  SetLastError(0);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(32515)), nullptr);  // not a cursor it knows
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(AviFileService, CountsItsUsers) {
  LONG base = PfGetAVIFileUseCount();
  AVIFileInit();
  AVIFileInit();
  EXPECT_EQ(PfGetAVIFileUseCount(), base + 2);
  AVIFileExit();
  EXPECT_EQ(PfGetAVIFileUseCount(), base + 1);
  AVIFileExit();
  for (LONG i = 0; i < base; ++i) AVIFileExit();
  AVIFileExit();  // one more than started: stays at 0
  EXPECT_EQ(PfGetAVIFileUseCount(), 0);
}

}  // namespace

}  // namespace cursors_avifile_test

// The look messages: settings, designs, cells per line, sizes, colours, pictures and labels.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "paint_fixture.h"
#include "scratch_folder.h"

namespace look_test {  // one unity batch may hold several test files

namespace {

using ovpainttest::Control;

TEST(OverviewLook, ThumbSizeFromTheImageRectangle) {
  const struct {
    RECT rect;
    SIZE expected;
  } cases[] = {
      {{3, 15, 93, 105}, {90, 90}}, {{0, 0, 60, 40}, {60, 60}}, {{50, 0, 0, 20}, {50, 50}}};
  Control ctl;
  for (const auto& k : cases) {
    RECT r = k.rect;
    ASSERT_EQ(ctl.Send(OVM_SETFRAMEIMAGERECT, 0, &r), 1);
    ASSERT_EQ(ctl.Send(OVM_SETTHUMBSIZE, 0, 0), 1);
    SIZE s{};
    ASSERT_EQ(ctl.Send(OVM_GETTHUMBSIZE, 0, &s), 1);
    EXPECT_EQ(s.cx, k.expected.cx);
    EXPECT_EQ(s.cy, k.expected.cy);
  }
  const int bad[2] = {0, 10};
  EXPECT_EQ(ctl.Send(OVM_SETTHUMBSIZE, 0, bad), 0);
}

TEST(OverviewLook, CellsPerLineFollowTheOrderInForce) {
  Control columnMajor(0x0001);
  const LRESULT inForce = columnMajor.Send(OVM_GETITEMSPERLINE);
  EXPECT_EQ(columnMajor.Send(OVM_SETITEMSPERLINEH, 5), 1);
  EXPECT_EQ(columnMajor.Send(OVM_GETITEMSPERLINEH), 5);
  EXPECT_EQ(columnMajor.Send(OVM_GETITEMSPERLINE), inForce);
  EXPECT_EQ(columnMajor.Send(OVM_SETITEMSPERLINE, 3), 1);  // goes to the column-major value
  EXPECT_EQ(columnMajor.Send(OVM_GETITEMSPERLINEV), 3);
  EXPECT_EQ(columnMajor.Send(OVM_GETITEMSPERLINE), 3);
  EXPECT_EQ(columnMajor.Send(OVM_SETITEMSPERLINEV, 0), 0);
  EXPECT_EQ(columnMajor.Send(OVM_GETLAYOUTKIND), MAKELONG(1, 1));
}

TEST(OverviewLook, LabelContentKeepsTheStoredHighWord) {
  Control ctl;
  const struct {
    LPARAM value;
    LRESULT expected;
  } cases[] = {{0x0006, 0x10006}, {0x20006, 0x20006}, {0x0003, 0x20003}};
  for (const auto& k : cases) {
    EXPECT_EQ(ctl.Send(OVM_SETLABELCONTENT, 1, k.value), 1);
    EXPECT_EQ(ctl.Send(OVM_GETLABELCONTENT, 1), k.expected);
  }
  EXPECT_EQ(ctl.Send(OVM_GETLABELCONTENT, 0), 0x10000);  // the tooltip value is its own
}

TEST(OverviewLook, SelectionWidthRepaintsOnlyAboveOnePixel) {
  Control ctl;
  const struct {
    DWORD from, to;
    bool repaint;
  } cases[] = {{1, 0, false}, {2, 1, true}, {1, 1, false}, {0, 3, true}};
  for (const auto& k : cases) {
    OverviewColors colours{OVERVIEWCOLORS_SIZE, 0, 0, 0, 0, 0};
    ASSERT_EQ(ctl.Send(OVM_GETCOLORS, 0, &colours), 1);
    colours.selFrameWidth = k.from;
    ctl.Send(OVM_SETCOLORS, 0, &colours);
    ctl.record()->viewStateValid = 1;
    colours.selFrameWidth = k.to;
    EXPECT_EQ(ctl.Send(OVM_SETCOLORS, 0, &colours), 1);
    EXPECT_EQ(ctl.record()->viewStateValid == 0, k.repaint) << k.from << " -> " << k.to;
  }
  OverviewColors wrong{23, 0, 0, 0, 0, 0};
  EXPECT_EQ(ctl.Send(OVM_SETCOLORS, 0, &wrong), 0);
}

TEST(OverviewLook, LinkExtendedStyleMakesThePopupStyleBits) {
  Control ctl;
  EXPECT_EQ(ctl.Send(OVM_SETEXSTYLE, 0x310000), 0);
  EXPECT_EQ(GetWindowLongA(ctl.hwnd, GWL_STYLE) & 0x88, 0x88);
  EXPECT_EQ(ctl.Send(OVM_GETEXSTYLE), 0x310000);
}

TEST(OverviewLook, FrameSizesAndGapsBelowOnePixelAreRefused) {
  Control ctl;
  SIZE before{}, gapBefore{};
  ctl.Send(OVM_GETFRAMESIZE, 0, &before);
  ctl.Send(OVM_GETCELLGAP, 0, &gapBefore);
  const int sizes[][2] = {{0, 10}, {10, 0}, {-5, 20}};
  for (const auto& s : sizes) EXPECT_EQ(ctl.Send(OVM_SETFRAMESIZE, 0, s), 0);
  const int gaps[][2] = {{-1, 0}, {0, -1}};
  for (const auto& g : gaps) EXPECT_EQ(ctl.Send(OVM_SETCELLGAP, 0, g), 0);
  SIZE after{}, gapAfter{};
  ctl.Send(OVM_GETFRAMESIZE, 0, &after);
  ctl.Send(OVM_GETCELLGAP, 0, &gapAfter);
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(after.cy, before.cy);
  EXPECT_EQ(gapAfter.cx, gapBefore.cx);
  EXPECT_EQ(gapAfter.cy, gapBefore.cy);
  const int one[2] = {1, 1}, zeroGap[2] = {0, 0};
  EXPECT_EQ(ctl.Send(OVM_SETFRAMESIZE, 0, one), 1);
  EXPECT_EQ(ctl.Send(OVM_SETCELLGAP, 0, zeroGap), 1);
}

TEST(OverviewLook, InfoAreaRefusesWrongSizesAndNegativeValues) {
  Control ctl;
  InfoAreaLayout wrong{20, 4, 0, 100, 0, 0};
  EXPECT_EQ(ctl.Send(OVM_SETINFOAREA, 0, &wrong), 0);
  InfoAreaLayout negative{INFOAREALAYOUT_SIZE, -1, 0, 100, 0, 0};
  EXPECT_EQ(ctl.Send(OVM_SETINFOAREA, 0, &negative), 0);
  InfoAreaLayout good{INFOAREALAYOUT_SIZE, 4, 2, 100, 0, 6};
  EXPECT_EQ(ctl.Send(OVM_SETINFOAREA, 0, &good), 1);
  EXPECT_EQ(ctl.Send(OVM_SETINFOAREA, 0, 0), 1);
}

TEST(OverviewLook, BackPictureNameAndHeader) {
  pftest::ScratchFolder folder("ovpaint");
  const std::string file = folder.L("back.bmp");
  ASSERT_TRUE(ovpainttest::WriteTestBmp(file, 13, 7));
  Control ctl;
  EXPECT_EQ(ctl.Send(OVM_SETBACKPICTURE, reinterpret_cast<WPARAM>(""), file.c_str()), 1);
  char name[MAX_PATH] = {};
  EXPECT_EQ(ctl.Send(OVM_GETBACKPICTURE, 0, name), static_cast<LRESULT>(file.size() + 1));
  EXPECT_EQ(name, file);
  BITMAPINFOHEADER h{};
  EXPECT_GT(ctl.Send(OVM_GETBACKPICTUREHEADER, 0, &h), 0);
  EXPECT_EQ(h.biWidth, 13);
  EXPECT_EQ(std::abs(h.biHeight), 7);
  // A file that cannot be read keeps the old picture.
  EXPECT_EQ(ctl.Send(OVM_SETBACKPICTURE, 0, folder.L("missing.bmp").c_str()), 0);
  EXPECT_EQ(ctl.Send(OVM_GETBACKPICTURE, 0, 0), static_cast<LRESULT>(file.size() + 1));
  EXPECT_EQ(ctl.Send(OVM_SETBACKPICTURE, 0, 0), 1);
  EXPECT_EQ(ctl.Send(OVM_GETBACKPICTURE, 0, 0), 0);
}

TEST(OverviewLook, FramePictureOfTheSameFileInAnotherCase) {
  pftest::ScratchFolder folder("ovpaint");
  const std::string file = folder.L("frame.bmp");
  ASSERT_TRUE(ovpainttest::WriteTestBmp(file, 40, 50));
  Control ctl;
  std::string name = file;
  FramePicture fp{FRAMEPICTURE_SIZE, 0, static_cast<int>(name.size()), name.data(), 40, 50,
                  {2, 2, 38, 48}};
  ASSERT_EQ(ctl.Send(OVM_SETFRAMEPICTURE, 0, &fp), 1);
  BITMAPINFOHEADER h{};
  EXPECT_GT(ctl.Send(OVM_GETFRAMEPICTUREHEADER, 0, &h), 0);
  const BITMAPINFOHEADER* cached = ctl.record()->framePicture.header;
  ASSERT_NE(cached, nullptr);
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  FramePicture same{FRAMEPICTURE_SIZE, 0, static_cast<int>(upper.size()), upper.data(), 44, 54,
                    {1, 1, 43, 53}};
  ASSERT_EQ(ctl.Send(OVM_SETFRAMEPICTURE, 0, &same), 1);
  EXPECT_EQ(ctl.record()->framePicture.header, cached);  // not read again
  char buffer[MAX_PATH];
  FramePicture out{FRAMEPICTURE_SIZE, 0, 0, buffer, 0, 0, {}};
  ASSERT_EQ(ctl.Send(OVM_GETFRAMEPICTURE, 0, &out), 1);
  EXPECT_EQ(out.kind, 0);
  EXPECT_EQ(std::string(buffer), name);
  EXPECT_EQ(out.frameWidth, 44);
  EXPECT_EQ(out.imageRect.right, 43);
  // The built-in picture has no header to copy: it is a bitmap resource.
  FramePicture builtIn{FRAMEPICTURE_SIZE, 1, 0, nullptr, 0, 0, {}};
  ASSERT_EQ(ctl.Send(OVM_SETFRAMEPICTURE, 0, &builtIn), 1);
  EXPECT_EQ(ctl.Send(OVM_GETFRAMEPICTUREHEADER, 0, &h), 0);
  SIZE size{};
  ctl.Send(OVM_GETFRAMESIZE, 0, &size);
  EXPECT_EQ(size.cx, 96);
  EXPECT_EQ(size.cy, 120);
  FramePicture none{FRAMEPICTURE_SIZE, 2, 0, nullptr, 30, 30, {1, 1, 29, 29}};
  ASSERT_EQ(ctl.Send(OVM_SETFRAMEPICTURE, 0, &none), 1);
  ASSERT_EQ(ctl.Send(OVM_GETFRAMEPICTURE, 0, &out), 1);
  EXPECT_EQ(out.kind, 2);
}

TEST(OverviewLook, DesignRoundTripsBetweenControls) {
  Control a, b;
  RECT margins{1, 2, 3, 4};
  a.Send(OVM_SETMARGINS, 0, &margins);
  a.Send(OVM_SETBACKCOLOR, 0, 0x123456);
  a.Send(OVM_SETVIEWFLAGS, 0xC0);
  OverviewDesign d{};
  d.size = OVERVIEWDESIGN_SIZE;
  ASSERT_EQ(a.Send(OVM_GETDESIGN, 0, &d), 1);
  EXPECT_EQ(d.frameKind, 1);
  EXPECT_EQ(d.viewFlags, 0xC0u);
  ASSERT_EQ(b.Send(OVM_SETDESIGN, 0, &d), 1);
  OverviewDesign e{};
  e.size = OVERVIEWDESIGN_SIZE;
  ASSERT_EQ(b.Send(OVM_GETDESIGN, 0, &e), 1);
  EXPECT_EQ(memcmp(&d, &e, sizeof d), 0);
  d.size = 619;
  EXPECT_EQ(b.Send(OVM_SETDESIGN, 0, &d), 0);
}

TEST(OverviewLook, SettingsCopyPointsIntoItself) {
  Control ctl(0x0101);
  OverviewSettings s{};
  s.size = OVERVIEWSETTINGS_SIZE;
  ASSERT_EQ(ctl.Send(OVM_GETSETTINGS, 0, &s), 1);
  EXPECT_EQ(s.layoutFlags, 0x111u);
  EXPECT_EQ(s.cellsPerLineInForce, &s.cellsPerLineCol);
  EXPECT_EQ(s.framesInForce, &s.frames[3]);
  EXPECT_EQ(s.framesInForce->frameWidth, 98);
  s.size = 1599;
  EXPECT_EQ(ctl.Send(OVM_SETSETTINGS, 0, &s), 0);
}

TEST(OverviewLook, CacheLimitAndMovieValue) {
  Control ctl;
  EXPECT_EQ(ctl.Send(OVM_SETCACHELIMIT, 7), 0);
  int effective = 0;
  EXPECT_EQ(ctl.Send(OVM_GETCACHELIMIT, 0, &effective), 7);
  EXPECT_GE(effective, 7);
  EXPECT_EQ(ctl.Send(OVM_GETMOVIEPARAM), 0xA0000);
  EXPECT_EQ(ctl.Send(OVM_SETMOVIEPARAM, 5), 0xA0000);
  EXPECT_EQ(ctl.Send(OVM_GETMOVIEPARAM), 5);
}

}  // namespace

}  // namespace look_test

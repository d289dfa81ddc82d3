// kqImageSplashFile: the picture over its frame, its time, the early close and the bad files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "child_process.h"
#include "message_pump.h"
#include "splashkit.h"

namespace splashkit_test {  // one unity batch may hold several test files

namespace {

// A path that cannot be converted becomes an empty string.
std::string Suite(const std::string& linuxPath) {
  char path[MAX_PATH];
  return PfFromLinuxPath(linuxPath.c_str(), path, sizeof path) ? path : "";
}

// The picture files are made once for the suite, the frame anew for each test; its fixed place and
// size give the centring test its expected numbers.
class Splash : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A 40 x 30 PNG from Pillow, named without an extension: its type comes from its content.
    picture_ = pftest::TestDataFolder() + "/hidesplash";
    const std::string command =
        "/usr/bin/python3 -c \"from PIL import Image; "
        "Image.new('RGB', (40, 30), (200, 10, 10)).save('" +
        picture_ + "', 'PNG')\"";
    ASSERT_EQ(system(command.c_str()), 0);
    // This file opens normally but holds no picture, so it reaches the type check that a missing
    // file never gets to.
    text_ = pftest::TestDataFolder() + "/notapicture";
    FILE* f = fopen(text_.c_str(), "wb");
    fputs("just some text, no picture", f);
    fclose(f);
  }
  void SetUp() override {
    frame_ = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 100, 50, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
  }
  void TearDown() override { DestroyWindow(frame_); }
  // Searches by class name alone, so the result is clear only while a single splash is open.
  HWND Popup() { return FindWindowA(SPLASH_CLASS, nullptr); }

  static inline std::string picture_, text_;
  HWND frame_ = nullptr;
};

TEST_F(Splash, ShowsThePictureCentredOverItsFrameAndClosesAfterItsTime) {
  const DWORD previous = PfSetTimeScale(20);  // 2000 ms in 100 ms
  ASSERT_EQ(kqImageSplashFile(frame_, Suite(picture_).c_str(), 2000, 1000), 1);
  HWND popup = Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ(GetWindow(popup, GW_OWNER), frame_);
  EXPECT_EQ(GetWindowLongA(popup, GWL_STYLE) & (WS_CAPTION | WS_BORDER | WS_THICKFRAME), 0);
  RECT r;
  GetWindowRect(popup, &r);
  // 100 + 180 = 280 for the left edge, and 50 + 135 = 185 for the top.
  EXPECT_EQ(r.left, 100 + (400 - 40) / 2);
  EXPECT_EQ(r.top, 50 + (300 - 30) / 2);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 30);
  // The popup closes on WM_TIMER, so messages must be pumped for its time to end.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(popup); }));
  PfSetTimeScale(previous);
}

TEST_F(Splash, AClickClosesItOnlyAfterTheMinimumTime) {
  const DWORD previous = PfSetTimeScale(20);  // the minimum in 1 s, the end in 30 s
  ASSERT_EQ(kqImageSplashFile(frame_, Suite(picture_).c_str(), 600000, 20000), 1);
  HWND popup = Popup();
  // SendMessageA calls the window procedure directly and no messages are pumped in between, so the
  // minimum timer cannot have been handled yet, however slow the machine is.
  SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageA(popup, WM_KEYDOWN, VK_SPACE, 0);
  ASSERT_TRUE(IsWindow(popup));  // too early
  // Pumping delivers the minimum timer, while the condition keeps sending a key; the first key
  // after that timer closes the popup.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
    SendMessageA(popup, WM_KEYDOWN, VK_SPACE, 0);
    return !IsWindow(popup);
  }));
  PfSetTimeScale(previous);
}

TEST_F(Splash, GoesWithItsFrame) {
  ASSERT_EQ(kqImageSplashFile(frame_, Suite(picture_).c_str(), 60000, 1000), 1);
  HWND popup = Popup();
  // Destroying an owner destroys its owned windows before the call returns, so no pumping is
  // needed before the check.
  DestroyWindow(frame_);
  // Keeps TearDown from destroying the same handle a second time.
  frame_ = nullptr;
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(Splash, NothingForAMissingOrUnreadableFile) {
  // The empty name passes the null check and fails only when the file is opened.
  for (const std::string& file : {Suite(text_), Suite(picture_ + "-missing"), std::string()}) {
    EXPECT_EQ(kqImageSplashFile(frame_, file.c_str(), 2000, 1000), 0) << file;
    EXPECT_EQ(Popup(), nullptr);
  }
  // Null arguments are refused before any file is read.
  EXPECT_EQ(kqImageSplashFile(frame_, nullptr, 2000, 1000), 0);
  EXPECT_EQ(kqImageSplashFile(nullptr, Suite(picture_).c_str(), 2000, 1000), 0);
}

}  // namespace

}  // namespace splashkit_test

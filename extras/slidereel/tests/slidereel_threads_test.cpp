// The slide show's drawing thread under interruption: a key during a wipe and closing the show
// during a wipe join the thread, and once the show is gone no thread of it is left (the
// process's tasks in /proc/self/task). Built with the tsan preset these runs also show that
// the window's thread and the drawing thread share no unguarded state.
#include <commctrl.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "message_pump.h"
#include "slide_owner.h"
#include "slidereel.h"
#include "slidereel_internal.h"
#include "child_process.h"

namespace slidereel_threads_test {  // one unity batch may hold several test files

namespace {

using slidereel::SlideShowWindowData;

int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

using slidetest::Data;
using slidetest::g_owner;
using slidetest::Owner;
using slidetest::OwnerProc;

class SlideThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folderPattern = pftest::TempPattern("slidethreads_XXXXXX");
    char* folder = folderPattern.data();
    ASSERT_TRUE(mkdtemp(folder));
    root_ = folder;
    ASSERT_TRUE(LoadLibraryA("slidereel"));
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "SlideThreadsOwner";
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "SlideThreadsOwner", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    g_owner = &data_;
    for (const auto& [name, rgb] : std::vector<std::pair<std::string, DWORD>>{
             {"a.bmp", 0xFF0000}, {"b.bmp", 0x00FF00}, {"c.bmp", 0x0000FF}}) {
      testbmp::WriteBmp24(root_ + "/" + name, 400, 600, [rgb](int, int) { return rgb; });
      char path[4096];
      PfFromLinuxPath((root_ + "/" + name).c_str(), path, sizeof path);
      data_.pictures.push_back(path);
    }
  }
  void TearDown() override {
    if (show_ && IsWindow(show_)) DestroyWindow(show_);
    DestroyWindow(owner_);
    g_owner = nullptr;
    system(("rm -rf '" + root_ + "'").c_str());
  }

  // Pumps until a wipe runs and has drawn its first band (the slide's top row at the window's
  // centre column is no longer black).
  bool PumpUntilWiping() {
    return pftest::PumpMessagesUntil(
        [&] {
          SlideShowWindowData* d = Data(show_);
          if (!d || !d->drawThread || !d->header) return false;
          RECT c;
          GetClientRect(show_, &c);
          const int top = (c.bottom - std::abs(d->header->biHeight)) / 2;
          HDC dc = GetDC(show_);
          const COLORREF px = GetPixel(dc, c.right / 2, top);
          ReleaseDC(show_, dc);
          return px != 0 && px != CLR_INVALID;
        },
        60000);
  }

  std::string root_;
  Owner data_;
  HWND owner_ = nullptr;
  HWND show_ = nullptr;
};

TEST_F(SlideThreads, KeyDuringAWipeAndClosingDuringAWipeLeaveNoThread) {
  // A first whole slide: whatever the layer starts once for windows and timers runs from here.
  show_ = kqImageSlideShow(owner_, 10, 0, nullptr, 0, 600000, nullptr, nullptr);
  ASSERT_TRUE(show_);
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] {
        SlideShowWindowData* d = Data(show_);
        return d && d->shown && d->header && !slidereel::DrawThreadRuns(d);
      },
      60000));
  DestroyWindow(show_);
  const int before = Threads();
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "key, then Escape" : "closed");
    data_.asked.clear();
    data_.closed = 0;
    show_ = kqImageSlideShow(owner_, 10, 0, nullptr, 0, 600000, nullptr, nullptr);
    ASSERT_TRUE(show_);
    ASSERT_TRUE(PumpUntilWiping());
    if (byKey) {
      SendMessageA(show_, WM_KEYDOWN, VK_RIGHT, 0);  // interrupts the wipe of slide 0
      ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return data_.asked.size() == 2; }, 60000));
      EXPECT_EQ(data_.asked, std::vector<int>({0, 1}));
      ASSERT_TRUE(PumpUntilWiping());
      SendMessageA(show_, WM_KEYDOWN, VK_ESCAPE, 0);  // ends the show during the next wipe
    } else {
      SendMessageA(show_, WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(IsWindow(show_));
    EXPECT_EQ(data_.closed, 1);
    show_ = nullptr;
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return Threads() <= before; }, 60000))
        << Threads() << " threads, " << before << " before";
  }
}

}  // namespace

}  // namespace slidereel_threads_test

// The printing stage's worker under Cancel: pressed while the worker reads the picture file and
// while it zooms onto the printer, the print ends with 0, no document is left, and no thread of
// the stage outlives it (the process's tasks in /proc/self/task). Built with the tsan preset
// these runs also show that the dialog, the progress window and the worker share no unguarded
// state.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "bmp_file.h"
#include "child_process.h"
#include "dib_images.h"
#include "formatrouter.h"
#include "message_pump.h"
#include "print_internal.h"
#include "wait_until.h"

namespace print_threads_test {  // one unity batch may hold several test files

namespace {

constexpr int kMargin = 600 * 1000 / 2540;  // 10 mm at 600 dpi
const char kPrinting[] = "ﾌﾟﾘﾝﾀｰ出力中 .  .  .";

// The threads of this process.
int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Entries of a folder other than the printer configuration.
int Documents(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      n += e->d_name[0] != '.' && std::string(e->d_name) != "config";
    closedir(d);
  }
  return n;
}

std::string Suite(const std::string& linuxPath) {
  char path[MAX_PATH];
  return PfFromLinuxPath(linuxPath.c_str(), path, sizeof path) ? path : "";
}

class PrintCancel : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    folder_ = pftest::TestDataFolder() + "/cancel" + std::to_string(++n);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder_ + "/config").c_str(), 0700), 0);
    std::ofstream(folder_ + "/config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << folder_ << "\"\n";
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_RETURNDEFAULT;
    ASSERT_TRUE(PageSetupDlgA(&psd));
    mode_ = psd.hDevMode;
    GlobalFree(psd.hDevNames);
    auto* mode = static_cast<DEVMODEA*>(GlobalLock(mode_));
    mode->dmPaperSize = DMPAPER_A4;
    ASSERT_STREQ(reinterpret_cast<char*>(mode->dmDeviceName), "PDF");
    GlobalUnlock(mode_);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    GlobalFree(mode_);
    unsetenv("XDG_CONFIG_HOME");
  }

  PrintRequest Request(int w, int h) {
    PrintRequest r{};
    r.size = PRINTREQUEST_SIZE;
    r.devMode = mode_;
    r.flags = PRINTREQ_HIGHQUALITY;
    r.copies = 1;
    r.fileName = const_cast<LPSTR>("C:\\pictures\\cancelled.bmp");
    r.printArea = {kMargin, kMargin, 4961 - kMargin, 7016 - kMargin};
    r.printPos = {kMargin, kMargin};
    r.imageSize = {w, h};
    return r;
  }

  // Runs the stage; the progress dialog is cancelled once its title shows `phase`.
  int RunCancelling(PrintRequest& r, const char* phase, bool* seen) {
    struct Hook {
      const char* phase;
      bool* seen;
    } hook{phase, seen};
    PfSetModalHook(
        [](HWND dialog, int kind, void* user) {
          auto* h = static_cast<Hook*>(user);
          if (kind != PF_MODAL_DIALOG) return;
          // Without a phase: at once, while the worker waits and reads.
          *h->seen = !h->phase || pftest::PumpMessagesUntil(
                                      [&] {
                                        char title[128] = "";
                                        GetWindowTextA(dialog, title, sizeof title);
                                        return strcmp(title, h->phase) == 0;
                                      },
                                      60000);
          SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        },
        &hook);
    const int result = PrintImage(&r);
    PfSetModalHook(nullptr, nullptr);
    return result;
  }

  std::string folder_;
  HGLOBAL mode_ = nullptr;
};

TEST_F(PrintCancel, CancelWhileReadingOrZoomingLeavesNoDocumentAndNoThread) {
  // A first whole print: whatever the layer starts once for printing runs from here on.
  dibtest::Dib small(40, 30, 24);
  dibtest::PaintRamps(small);
  PrintRequest first = Request(40, 30);
  first.sourceHeader = small.header;
  first.sourceBits = small.bits;
  first.printSize = {40, 30};
  // (Headless, a modal without a hook is refused: this one lets the dialog run.)
  PfSetModalHook([](HWND, int, void*) {}, nullptr);
  ASSERT_EQ(PrintImage(&first), 1);
  PfSetModalHook(nullptr, nullptr);
  ASSERT_EQ(Documents(folder_), 1);
  remove((folder_ + "/cancelled.bmp.pdf").c_str());
  const int before = Threads();

  // Read by the worker from a file: large enough that the read reports progress for a while.
  testbmp::WriteBmp24(folder_ + "/large.bmp", 3000, 2000, [](int x, int y) {
    const int row = 2000 - 1 - y;  // smooth colours, counted from the bottom row
    return uint32_t(128 + 100 * std::sin(x / 29.0 + row / 37.0)) << 16 |
           uint32_t(row * 255 / 2000) << 8 | uint32_t(x * 255 / 3000);
  });
  const std::string file = Suite(folder_ + "/large.bmp");
  dibtest::Dib memory(2000, 1500, 24);
  dibtest::PaintRamps(memory);
  struct Case {
    const char* name;
    const char* phase;
    bool fromFile;
  } cases[] = {
      {"reading", nullptr, true},
      {"zooming", kPrinting, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintRequest r = c.fromFile ? Request(3000, 2000) : Request(2000, 1500);
    if (c.fromFile) {
      r.fileName = const_cast<LPSTR>(file.c_str());
      r.imageType = IMGTYPE_BITMAP;
    } else {
      r.sourceHeader = memory.header;
      r.sourceBits = memory.bits;
    }
    r.printSize = {4000, c.fromFile ? 2667 : 3000};  // enlarged: zoomed row by row
    bool seen = false;
    EXPECT_EQ(RunCancelling(r, c.phase, &seen), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(r.printerDC, nullptr);
    EXPECT_EQ(r.printHeader, nullptr);
    EXPECT_EQ(Documents(folder_), 1);  // the picture file alone: no PDF
    // The worker is joined before the dialog returns; its task may take a moment to go.
    EXPECT_TRUE(pftest::WaitUntil([&] { return Threads() <= before; }, "the worker's end"))
        << Threads() << " threads, " << before << " before";
  }
}

}  // namespace

}  // namespace print_threads_test

// The watermark viewer's picture dialogs hold thumbnail controls, whose wallpaper command
// writes the desktop wallpaper into the Windows folder under the running program's name for it:
// the starter's program names one of its own.
#include <gtest/gtest.h>
#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "album_files.h"
#include "thumbgrid.h"

namespace wallpaper_name_test {  // one unity batch may hold several test files

namespace {

std::set<std::string> BitmapsIn(const std::string& linuxFolder) {
  std::set<std::string> names;
  if (DIR* d = opendir(linuxFolder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BMP") == 0) names.insert(name);
    }
    closedir(d);
  }
  return names;
}

std::vector<std::string> g_boxes;
HWND g_dialog = nullptr;

// The wallpaper dialog (it has the monitor picture 300) is confirmed with its placement tiled;
// any other box is recorded and closed, and the dialog, which stays open after a failure, is
// cancelled.
void CALLBACK Confirm(HWND window, int kind, void*) {
  if (kind == PF_MODAL_DIALOG && GetDlgItem(window, 300)) {
    g_dialog = window;
    SendDlgItemMessageA(window, 256, BM_CLICK, 0, 0);
    SendMessageA(window, WM_TIMER, 1, 0);  // the preview's rebuild, without waiting for it
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
    return;
  }
  char caption[300] = {};
  GetWindowTextA(window, caption, sizeof caption);
  g_boxes.push_back(caption);
  SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  if (g_dialog) PostMessageA(g_dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST(StarterWallpaper, TheThumbnailsWallpaperCommandWritesTheProgramsOwnFile) {
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(kqSendMsg(control, OVM_NEWALBUM, 0, 0));
  ASSERT_NO_FATAL_FAILURE(testalbum::AddOneColourItems(control, 1, RGB(0x80, 0x80, 0x80), 40, 30));
  kqSendMsg(control, OVM_SETFOCUSITEM, 0, 1);

  char windows[MAX_PATH] = {}, linux[1024] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  ASSERT_TRUE(PfToLinuxPath(windows, linux, sizeof linux));
  const std::set<std::string> before = BitmapsIn(linux);
  g_boxes.clear();
  g_dialog = nullptr;
  PfSetModalHook(Confirm, nullptr);
  SendMessageA(control, WM_COMMAND, IDM_WALLPAPER, 0);
  PfSetModalHook(nullptr, nullptr);
  DestroyWindow(control);

  EXPECT_EQ(g_boxes, std::vector<std::string>{});
  std::vector<std::string> made;
  for (const std::string& name : BitmapsIn(linux))
    if (!before.count(name)) made.push_back(name);
  ASSERT_EQ(made.size(), 1u);
  // Not the file of another program of the suite (each keeps its own wallpaper).
  for (const char* other : {"Pictavo.BMP", "PictavoAlbum.BMP", "PictavoExplorer.BMP"})
    EXPECT_NE(made[0], other);
  remove((std::string(linux) + "/" + made[0]).c_str());
}

}  // namespace

}  // namespace wallpaper_name_test

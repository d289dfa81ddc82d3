// The folder-with-thumbnails open dialog answered through the modal hook: OK waits for a
// selection, the type combo restricts the grid, an empty wildcard becomes "*", and the choice
// comes back in the open dialog's multi-selection form, without the names a short buffer cannot
// hold.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "message_pump.h"
#include "picdialogs.h"
#include "thumbgrid.h"

namespace folderdlg_test {  // one unity batch may hold several test files

namespace {

// The test's folder: two BMPs and a JPEG (made by ImageMagick).
const std::string& Pictures() {
  static std::string suite;
  if (!suite.empty()) return suite;
  const std::string folder = pftest::TestDataFolder() + "/folderdlg";
  mkdir(folder.c_str(), 0700);
  const unsigned char bmp[] = {'B', 'M', 70, 0, 0,   0, 0, 0, 0, 0, 54, 0,   0, 0, 40, 0, 0,  0,
                               2,   0,   0,  0, 2,   0, 0, 0, 1, 0, 24, 0,   0, 0, 0,  0, 16, 0,
                               0,   0,   0,  0, 0,   0, 0, 0, 0, 0, 0,  0,   0, 0, 0,  0, 0,  0,
                               255, 0,   0,  0, 255, 0, 0, 0, 0, 0, 0,  255, 0, 0, 0,  0};
  for (const char* name : {"a.bmp", "b.bmp"})
    if (FILE* f = fopen((folder + "/" + name).c_str(), "wb")) {
      fwrite(bmp, 1, sizeof bmp, f);
      fclose(f);
    }
  const std::string jpeg = "convert -size 8x8 xc:red '" + folder + "/c.jpg'";
  EXPECT_EQ(system(jpeg.c_str()), 0);
  char path[MAX_PATH];
  suite = PfFromLinuxPath(folder.c_str(), path, sizeof path) ? path : "";
  return suite;
}

using Step = std::function<void(HWND window, int kind)>;

void CALLBACK RunStep(HWND window, int kind, void* user) {
  (*static_cast<Step*>(user))(window, kind);
}

LRESULT Count(HWND grid) { return SendMessageA(grid, OVM_GETITEMCOUNT, 0, 0); }

// The grid holds n pictures and holds no folder reader: none running, none ended and not yet
// joined, none queued behind one. The worker-thread answer counts a reader only once it has
// reported its start, so a reader just asked for looks settled there; the escape mode (1 in
// a new grid) reads 0 for as long as the grid holds a reader.
bool Settled(HWND grid, LRESULT n) {
  return Count(grid) == n && SendMessageA(grid, OVM_GETESCAPEMODE, 0, 0) != 0 &&
         SendMessageA(grid, OVM_GETBUSY, 0, 0) == 0;
}

bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }

void ChooseType(HWND dialog, int index) {
  HWND combo = GetDlgItem(dialog, 270);
  SendMessageA(combo, CB_SETCURSEL, index, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(270, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

// Shows the dialog (the first paint selects the folder) and waits for the grid to hold `n`.
HWND ShowFolder(HWND dialog, LRESULT n) {
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  HWND grid = GetDlgItem(dialog, 256);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return Settled(grid, n); })) << Count(grid);
  return grid;
}

// Selects (or clears) every thumbnail with the grid's notification, as a click would, again
// when the grid's own refresh of the listing changed the selection meanwhile; true when OK then
// follows: enabled with a selection, disabled without.
bool SelectAll(HWND dialog, HWND grid, bool select = true) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    SendMessageA(grid, OVM_SELECTALL, MAKELONG(select, 1), 0);
    const LRESULT wanted = select ? Count(grid) : 0;
    if (pftest::PumpMessagesUntil(
            [&] {
              return OkEnabled(dialog) == select &&
                     SendMessageA(grid, OVM_GETSELITEMS, 0, 0) == wanted;
            },
            1000))
      return true;
  }
  return false;
}

struct Request {
  INT types[3] = {IMGTYPE_BITMAP, IMGTYPE_JPEG, IMGTYPE_PNG};
  char file[MAX_PATH] = "";
  char wildcard[32] = "*";
  ImageFolderRequest r{};
  Request() {
    r.typeCount = 3;
    r.types = types;
    r.initialFolder = Pictures().c_str();
    r.file = file;
    r.fileSize = sizeof file;
    r.flags = OFN_ALLOWMULTISELECT;
    r.wildcard = wildcard;
    r.wildcardSize = sizeof wildcard;
  }
};

int RunDialog(Request& q, Step step) {
  PfSetModalHook(RunStep, &step);
  const int result = kqImage_GetOpenFileNameEx(&q.r);
  PfSetModalHook(nullptr, nullptr);
  return result;
}

TEST(FolderDialog, ChoosesPicturesOfTheFolderByTypeAndWildcard) {
  Request q;
  std::string label;
  bool okAtStart = true, okWithSelection = false;
  LRESULT jpegs = -1, allAgain = -1;
  const int result = RunDialog(q, [&](HWND window, int kind) {
    if (kind == PF_MODAL_DIALOG) {  // the wildcard's edit dialog: emptied
      SetDlgItemTextA(window, 256, "");
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      return;
    }
    if (kind != PF_MODAL_COMMONDIALOG) return;
    HWND grid = ShowFolder(window, 3);
    // OK is enabled exactly while thumbnails are selected.
    okAtStart = !SelectAll(window, grid, false);
    // "JPEG" (the entry after BMP) shows the JPEG alone; the entry of all types all again.
    ChooseType(window, 2);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return Settled(grid, 1); }));
    jpegs = Count(grid);
    ChooseType(window, 0);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return Settled(grid, 3); }));
    allAgain = Count(grid);
    SendDlgItemMessageA(window, 10, BM_CLICK, 0, 0);
    char text[64] = {};
    GetDlgItemTextA(window, 305, text, sizeof text);
    label = text;
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return Settled(grid, 3); }));
    okWithSelection = SelectAll(window, grid);
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  });
  EXPECT_FALSE(okAtStart);
  EXPECT_TRUE(okWithSelection);
  EXPECT_EQ(jpegs, 1);
  EXPECT_EQ(allAgain, 3);
  EXPECT_EQ(label, "[ﾜｲﾙﾄﾞｶｰﾄﾞ: *]");
  ASSERT_EQ(result, 1);
  EXPECT_STREQ(q.wildcard, "*");
  EXPECT_EQ(q.r.typeIndex, 0);
  // Folder, names and a double NUL: kqImage_GetFileName splits them into full paths.
  FileNameList list{};
  ASSERT_EQ(kqImage_GetFileName(GETFILENAME_MULTISELECT, nullptr, q.file, &list), 1);
  ASSERT_EQ(list.count, 3);
  std::vector<std::string> names(list.names, list.names + list.count);
  kqImage_FreeFileName(&list);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names[0], Pictures() + "\\a.bmp");
  EXPECT_EQ(names[1], Pictures() + "\\b.bmp");
  EXPECT_EQ(names[2], Pictures() + "\\c.jpg");
}

// Three pictures chosen into buffers of several sizes: the names that no longer fit are left out
// and the choice still answers 1; when not even the folder and one name fit, 0 and the size the
// whole choice needs. Nothing is written past the buffer.
TEST(FolderDialog, NamesThatDoNotFitTheBufferAreLeftOut) {
  const size_t folder = Pictures().size() + 2;  // the folder with its backslash and NUL
  const size_t whole = folder + 3 * 6 + 1;      // three names with their NULs, the final NUL
  ASSERT_LT(whole + 8, size_t(MAX_PATH));
  struct {
    size_t size;
    int result, names;
  } cases[] = {
      {whole, 1, 3},
      {whole - 1, 1, 2},
      {folder + 2 * 6 + 1, 1, 2},
      {folder + 6 + 1, 1, 1},
      {folder + 6, 0, 0},
      {12, 0, 0},
      {1, 0, 0},
  };
  for (const auto& c : cases) {
    Request q;
    memset(q.file, 0xCC, sizeof q.file);
    q.r.fileSize = DWORD(c.size);
    const int result = RunDialog(q, [&](HWND window, int kind) {
      if (kind != PF_MODAL_COMMONDIALOG) return;
      HWND grid = ShowFolder(window, 3);
      SelectAll(window, grid);
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, c.result) << c.size;
    EXPECT_EQ(std::count(q.file + c.size, q.file + sizeof q.file, char(0xCC)),
              std::ptrdiff_t(sizeof q.file - c.size))
        << c.size;
    if (result == 1) {
      FileNameList list{};
      ASSERT_EQ(kqImage_GetFileName(GETFILENAME_MULTISELECT, nullptr, q.file, &list), 1);
      std::vector<std::string> names(list.names, list.names + list.count);
      kqImage_FreeFileName(&list);
      EXPECT_EQ(int(names.size()), c.names) << c.size;
      std::sort(names.begin(), names.end());
      EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << c.size;
      for (const std::string& name : names)
        EXPECT_TRUE(name == Pictures() + "\\a.bmp" || name == Pictures() + "\\b.bmp" ||
                    name == Pictures() + "\\c.jpg")
            << name;
    } else if (c.size >= 2) {
      WORD needed = 0;
      memcpy(&needed, q.file, sizeof needed);
      EXPECT_EQ(needed, whole) << c.size;
    }
  }
}

// Cancel answers 0 and leaves the buffer alone.
TEST(FolderDialog, CancelAnswersZero) {
  Request c;
  EXPECT_EQ(RunDialog(c,
                      [](HWND window, int kind) {
                        if (kind == PF_MODAL_COMMONDIALOG)
                          SendDlgItemMessageA(window, IDCANCEL, BM_CLICK, 0, 0);
                      }),
            0);
  EXPECT_STREQ(c.file, "");
  EXPECT_EQ(kqImage_GetOpenFileNameEx(nullptr), 0);
}

}  // namespace

}  // namespace folderdlg_test

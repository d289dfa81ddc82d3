// Deleting thumbnails in an album frame as a person does: the album window with its pages and
// the view behind them, items chosen with the mouse on a page (click, Shift+click,
// Ctrl+click), then a delete command of the Edit menu answered. Exactly the chosen items go,
// wherever their runs lie, and their files go only with the commands that delete files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "frame_internal.h"
#include "frame_support.h"
#include "scratch_folder.h"
#include "message_pump.h"

namespace album_delete_test {  // one unity batch may hold several test files

namespace {

// The questions asked (the text of a message box, or of the suite's own box's text control
// 256) and the buttons that answer them, in turn.
std::vector<std::string> boxes;
std::vector<int> answers;
void CALLBACK Answer(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_MESSAGEBOX && kind != PF_MODAL_DIALOG) return;
  char text[1024] = "";
  GetDlgItemTextA(dlg, kind == PF_MODAL_MESSAGEBOX ? 0xFFFF : 256, text, sizeof text);
  boxes.push_back(text);
  int id = IDCANCEL;
  if (!answers.empty()) {
    id = answers.front();
    answers.erase(answers.begin());
  }
  SendMessageA(dlg, WM_COMMAND, WPARAM(id), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

constexpr char kAppPaths[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";

// The desktop's trash goes to a folder of the test ($XDG_DATA_HOME).
class TrashHome {
 public:
  explicit TrashHome(const std::string& home) {
    if (const char* old = getenv("XDG_DATA_HOME")) saved_ = old, had_ = true;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    PfResetEnvironmentCache();
  }
  ~TrashHome() {
    had_ ? setenv("XDG_DATA_HOME", saved_.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    PfResetEnvironmentCache();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

DWORD g_time = 200000;

class AlbumDelete : public ::testing::Test {
 protected:
  pftest::ScratchFolder folder{"albumwindow"};
  std::string install = folder.S("");
  HWND frame = nullptr, page = nullptr, view = nullptr;
  std::vector<std::string> pictures;
  int perSpread = 0;

  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                   DWORD(install.size() + 1));
    RegCloseKey(key);
    CreateDirectoryA((install + "SYS").c_str(), nullptr);
    frametest::WriteText(install + "SYS\\" FRAME_INI_NAME, "[OVCTLENV]\nSplash=\n");
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string bin = exe;
    bin = bin.substr(0, bin.rfind('\\') + 1);
    for (const char* name : {FRAME_ALBUMDESIGN_T, FRAME_ALBUMDESIGN_Y})
      ASSERT_TRUE(
          CopyFileA((bin + "SYS\\" + name).c_str(), (install + "SYS\\" + name).c_str(), FALSE));
    boxes.clear();
    answers.clear();
    PfSetModalHook(Answer, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    if (frame && IsWindow(frame)) {
      SendMessageA(frame, OVM_SETMODIFIED, 0, 0);
      DestroyWindow(frame);
    }
    pftest::Pump();
    EXPECT_EQ(albumwindow::State().frameCount, 0);
  }

  // A shown album frame holding three spreads of pictures (the last one not full).
  void OpenAlbum() {
    frame = CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, " - Pictavo",
                            WS_OVERLAPPEDWINDOW | FRAME_ALBUM_STYLE, 0, 0, 600, 500, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    page = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
    view = reinterpret_cast<HWND>(kqSendMsg(page, OVM_GETLINKEDVIEW, 0, 0));
    ASSERT_TRUE(page && view && view != page);
    kqSendMsg(page, OVM_SETERRORMODE, 1, 0);
    perSpread = static_cast<int>(kqSendMsg(page, OVM_ALBUM_GETITEMSPERSPREAD, 0, 0));
    ASSERT_GE(perSpread, 6);
    const int n = 2 * perSpread + 4;
    for (int i = 0; i < n; ++i) {
      const std::string name = "p" + std::to_string(100 + i) + ".bmp";
      testbmp::WriteBmp24(folder.L(name), 8, 6,
                          [i](int x, int y) { return uint32_t(i * 40 + x * 7 + y); });
      pictures.push_back(folder.S(name));
    }
    std::vector<const char*> list;
    for (const std::string& p : pictures) list.push_back(p.c_str());
    ASSERT_EQ(kqSendMsg(page, OVM_ADDFILES, list.size(), reinterpret_cast<LPARAM>(list.data())), 1);
    ASSERT_EQ(kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0), n);
    ShowWindow(frame, SW_SHOWNORMAL);
    UpdateWindow(frame);
    SetForegroundWindow(frame);
    pftest::Pump();
  }

  std::vector<std::string> ViewPaths() const {
    std::vector<std::string> out;
    const int n = static_cast<int>(kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      auto* item = reinterpret_cast<const OverviewItem*>(kqSendMsg(view, OVM_GETITEMRECORD, i, 0));
      out.push_back(item && item->path ? item->path : "");
    }
    return out;
  }

  // A click on the page's slot, with Shift or Ctrl held as asked.
  void ClickSlot(int slot, BYTE modifier) {
    RECT cell{};
    kqSendMsg(page, OVM_GETCELLRECT, slot, reinterpret_cast<LPARAM>(&cell));
    kqSendMsg(page, OVM_VIEWTOCLIENT, 2, reinterpret_cast<LPARAM>(&cell));
    POINT p{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    ClientToScreen(page, &p);
    PfInjectMouseMove(p.x, p.y, g_time += 10);
    if (modifier) PfInjectKey(modifier, TRUE, g_time += 10);
    PfInjectMouseButton(VK_LBUTTON, TRUE, g_time += 10);
    PfInjectMouseButton(VK_LBUTTON, FALSE, g_time += 10);
    if (modifier) PfInjectKey(modifier, FALSE, g_time += 10);
    g_time += 1000;  // no double click with the next one
    pftest::Pump();
  }
};

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct Gesture {
  int slot;
  BYTE modifier;  // 0, VK_SHIFT or VK_CONTROL
};

struct DeleteCase {
  const char* name;
  int spread;  // 0, 1 or 2 (the last, not full)
  std::vector<Gesture> clicks;
  std::vector<int> slots;  // the slots the clicks choose
};

struct Command {
  const char* name;
  UINT id;
  std::vector<int> answers;  // the delete question, then the desktop's trash question
  bool files;                // the files go to the trash
};

TEST_F(AlbumDelete, EveryDeleteCommandRemovesExactlyTheChosenItems) {
  const std::string trash = folder.L("trash");
  std::filesystem::create_directories(trash);
  TrashHome home(trash);
  const Command commands[] = {
      {"thumbnails only", IDM_DELETE, {10}, false},
      {"with the files", IDM_DELETE, {11, IDYES}, true},
      {"thumbnails, yes", IDM_DELETEWITHFILES, {IDYES}, false},
      {"thumbnails and files, yes", IDM_DELETEFILES, {IDYES, IDYES}, true},
  };
  // (Shift+click extends the selection as a rectangle of the view's cells, so the runs chosen
  // with it lie in one row of the view; the others are chosen with Ctrl+click.)
  const DeleteCase cases[] = {
      {"one item", 1, {{2, 0}}, {2}},
      {"a run at the album's start", 0, {{0, 0}, {2, VK_SHIFT}}, {0, 1, 2}},
      {"a run in the middle", 1, {{1, 0}, {3, VK_SHIFT}}, {1, 2, 3}},
      {"two items", 1, {{3, 0}, {4, VK_SHIFT}}, {3, 4}},
      {"a run at the album's end", 2, {{1, 0}, {2, VK_CONTROL}, {3, VK_CONTROL}}, {1, 2, 3}},
      {"runs with gaps",
       1,
       {{0, 0}, {1, VK_SHIFT}, {3, VK_CONTROL}, {4, VK_CONTROL}},
       {0, 1, 3, 4}},
      {"gaps up to the album's end", 2, {{0, 0}, {2, VK_CONTROL}, {3, VK_CONTROL}}, {0, 2, 3}},
  };
  for (const Command& command : commands) {
    for (const DeleteCase& k : cases) {
      SCOPED_TRACE(std::string(command.name) + ": " + k.name);
      OpenAlbum();
      if (HasFatalFailure()) return;
      const std::vector<std::string> before = ViewPaths();
      kqSendMsg(page, OVM_ALBUM_SETSPREAD, k.spread, 0);
      pftest::Pump();
      ASSERT_EQ(kqSendMsg(page, OVM_ALBUM_GETSPREAD, 0, 0), k.spread);
      for (const Gesture& g : k.clicks) ClickSlot(g.slot, g.modifier);
      std::set<std::string> chosen;
      for (int slot : k.slots) chosen.insert(before[size_t(k.spread * perSpread + slot)]);
      ASSERT_EQ(kqSendMsg(view, OVM_GETSELITEMS, 0, 0), LRESULT(chosen.size()));

      answers.assign(command.answers.begin(), command.answers.end());
      boxes.clear();
      SendMessageA(frame, WM_COMMAND, command.id, 0);
      pftest::Pump();
      EXPECT_EQ(boxes.size(), command.answers.size()) << ::testing::PrintToString(boxes);
      ASSERT_FALSE(boxes.empty());
      EXPECT_NE(boxes[0].find("選択されている " + std::to_string(chosen.size()) + "個の"),
                std::string::npos)
          << boxes[0];

      std::vector<std::string> expected;
      for (const std::string& p : before)
        if (!chosen.count(p)) expected.push_back(p);
      EXPECT_EQ(ViewPaths(), expected);
      for (const std::string& p : before)
        EXPECT_EQ(Exists(p), !(command.files && chosen.count(p))) << p;

      SendMessageA(frame, OVM_SETMODIFIED, 0, 0);
      DestroyWindow(frame);
      frame = nullptr;
      pftest::Pump();
      for (const std::string& p : pictures) DeleteFileA(p.c_str());
      pictures.clear();
    }
  }
}

}  // namespace

}  // namespace album_delete_test

// Moving and copying by drag menu, clipboard copies and deleting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "command_support.h"
#include "commands.h"
#include "item_model.h"
#include "items.h"
#include "message_pump.h"
#include "platform/automation.h"
#include "platform/clipboard.h"
#include "platform/shellapi.h"

namespace cmd_edit_test {  // one unity batch may hold several test files

namespace {

using cmdtest::Command;

// A view whose album messages are stand-ins: OVM_DELETEITEMS removes the items and shifts
// the selection as the album side does; OVM_MOVEITEM and the insert messages are recorded.
struct View {
  explicit View(int count)
      : model(count, 10, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()),
        rec(model.window()) {
    rec.Answer(OVM_SETERRORMODE, 0);
    rec.Answer(OVM_MOVEITEM, 1);
    rec.Handle(OVM_DELETEITEMS, [this](WPARAM w, LPARAM l) { return Delete(w, l); });
  }
  // OVM_INSERTITEM as the album side does it: one blank item at the position.
  void InsertBlankItems() {
    rec.Handle(OVM_INSERTITEM, [this](WPARAM w, LPARAM) -> LRESULT {
      OverviewControl* k = c();
      const int at = static_cast<int>(w) < 0 || static_cast<int>(w) > k->itemCount
                         ? k->itemCount.load()
                         : static_cast<int>(w);
      OverviewItem** items = nullptr;
      OverviewItem* item = nullptr;
      kqAlloc(nullptr, (k->itemCount + 1) * static_cast<int>(sizeof(OverviewItem*)), &items);
      kqAlloc(nullptr, sizeof(OverviewItem), &item);
      item->tag = OVERVIEW_ITEM_TAG;
      item->backColor = item->lookupPos = item->shownIndex = -1;
      item->alpha.size = ITEMALPHABLOCK_SIZE;
      std::copy(k->items, k->items + at, items);
      items[at] = item;
      std::copy(k->items + at, k->items + k->itemCount, items + at + 1);
      kqFree(k->items);
      k->items = items;
      ++k->itemCount;
      return 1;
    });
  }
  HWND window() const { return model.window(); }
  OverviewControl* c() const { return model.control(); }
  void Select(std::initializer_list<int> items) {
    SendMessageA(window(), OVM_SELECTALL, MAKELONG(0, 0), 0);
    for (int i : items) SendMessageA(window(), OVM_SELECTITEM, i, MAKELONG(1, 0));
  }
  std::vector<int> Selection() const {
    return std::vector<int>(c()->selection.items, c()->selection.items + c()->selection.count);
  }
  void DragTo(HWND target, int position) {
    rec.Handle(OVM_GETDRAGINFO, [=, this](WPARAM, LPARAM l) -> LRESULT {
      *reinterpret_cast<DragInfo*>(l) = DragInfo{window(), target, position};
      return 1;
    });
  }
  LRESULT Delete(WPARAM w, LPARAM l) {
    OverviewControl* k = c();
    int first = static_cast<int>(w), count = static_cast<int>(l);
    if (first == -1) first = 0, count = k->itemCount;
    if (first < 0 || count < 1 || first + count > k->itemCount) return 0;
    for (int i = first; i < first + count; ++i) SendMessageA(window(), OVM_FREEITEM, i, 0);
    std::copy(k->items + first + count, k->items + k->itemCount, k->items + first);
    k->itemCount -= count;
    int n = 0;
    for (int s = 0; s < k->selection.count; ++s) {
      const int i = k->selection.items[s];
      if (i < first) k->selection.items[n++] = i;
      if (i >= first + count) k->selection.items[n++] = i - count;
    }
    k->selection.count = n;
    deleted.push_back({first, count});
    return 1;
  }
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
  std::vector<std::pair<int, int>> deleted;
};

std::vector<std::pair<WPARAM, LPARAM>> Moves(const View& v) {
  std::vector<std::pair<WPARAM, LPARAM>> out;
  for (const auto& s : v.rec.Of(OVM_MOVEITEM)) out.emplace_back(s.wParam, s.lParam);
  return out;
}

TEST(OverviewDragMenu, MovesWithinOneView) {
  using Pairs = std::vector<std::pair<WPARAM, LPARAM>>;
  {
    View v(10);
    v.Select({2, 3});
    v.DragTo(v.window(), 6);
    Command(v.window(), IDM_MOVEHERE);
    EXPECT_EQ(Moves(v), (Pairs{{2, 6}, {2, 6}}));
    EXPECT_EQ(v.Selection(), (std::vector<int>{5, 6}));
  }
  {
    View v(10);
    v.Select({7, 8});
    v.DragTo(v.window(), 2);
    Command(v.window(), IDM_MOVEHERE);
    EXPECT_EQ(Moves(v), (Pairs{{7, 2}, {8, 3}}));
    EXPECT_EQ(v.Selection(), (std::vector<int>{2, 3}));
  }
  {
    View v(10);  // not an album window: no next spread
    v.Select({1});
    v.DragTo(v.window(), 4);
    Command(v.window(), IDM_MOVETONEXTSPREAD);
    EXPECT_TRUE(Moves(v).empty());
    SetWindowLongA(v.window(), GWL_STYLE, GetWindowLongA(v.window(), GWL_STYLE) | OVS_READONLY);
    Command(v.window(), IDM_MOVEHERE);  // read-only view
    EXPECT_TRUE(Moves(v).empty());
    EXPECT_EQ(v.host.Count(OVN_COMMAND), 2);
  }
}

struct Clicks {
  std::vector<int> buttons;  // the button each modal gets, in order
  int shown = 0;
  static void CALLBACK Hook(HWND dialog, int, void* user) {
    auto* self = static_cast<Clicks*>(user);
    const int button = self->shown < static_cast<int>(self->buttons.size())
                           ? self->buttons[self->shown]
                           : IDCANCEL;
    ++self->shown;
    SendDlgItemMessageA(dialog, button, BM_CLICK, 0, 0);
  }
};

TEST(OverviewDragMenu, CopyIntoAnotherAlbumAsksOnceWithAddAll) {
  View source(6), target(5);
  target.rec.Answer(OVM_GETDUPCHECK, DUPCHECK_NAME | DUPCHECK_ASK);
  // The target already holds the three files: the name index finds every name.
  for (int k = 0; k < 3; ++k) {
    const std::string& file = source.model.file(2 * k);
    ASSERT_TRUE(SetItemPath(target.c()->items[k], file.c_str(), file.size()));
  }
  target.rec.Answer(OVM_INSERTITEM, 1);
  target.rec.Answer(OVM_COPYITEMFROM, 1);
  target.rec.Answer(OVM_SELECTITEM, 1);
  source.Select({0, 2, 4});
  source.DragTo(target.window(), -1);
  Clicks clicks{{11}};  // "すべて追加(&A)"
  PfSetModalHook(&Clicks::Hook, &clicks);
  Command(source.window(), IDM_COPYTOEND);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(clicks.shown, 1);
  EXPECT_EQ(target.c()->find.lookup, nullptr);  // "add all" dropped the index
  const auto copies = target.rec.Of(OVM_COPYITEMFROM);
  ASSERT_EQ(copies.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(copies[k].wParam, static_cast<WPARAM>(5 + k));
    EXPECT_EQ(reinterpret_cast<OverviewItem*>(copies[k].lParam), source.c()->items[2 * k]);
  }
  EXPECT_FALSE(CommandLockSet());
  EXPECT_TRUE(source.deleted.empty());  // a copy
  const auto progress = target.rec.Of(RegisteredMessageId(RM_PROGRESS));
  ASSERT_EQ(progress.size(), 5u);  // begin, three steps, end: to the target
  EXPECT_EQ(progress[0].wParam, static_cast<WPARAM>(PROGRESS_OP_COPYTHUMBS));
}

TEST(OverviewDragMenu, MoveIntoAViewOfTheSameAlbumNeverAsks) {
  View source(6), target(3);
  target.rec.Answer(OVM_GETDUPCHECK, DUPCHECK_NAME | DUPCHECK_ASK);
  target.rec.Answer(OVM_INSERTITEM, 1);
  target.rec.Answer(OVM_COPYITEMFROM, 1);
  target.rec.Answer(OVM_SELECTITEM, 1);
  source.rec.Answer(OVM_GETLINKEDVIEW, reinterpret_cast<LRESULT>(source.window()));
  target.rec.Answer(OVM_GETLINKEDVIEW, reinterpret_cast<LRESULT>(target.window()));
  target.rec.Answer(OVM_GETALBUMWINDOW, reinterpret_cast<LRESULT>(source.window()));
  source.Select({1, 2, 5});
  source.DragTo(target.window(), 0);
  Command(source.window(), IDM_MOVEHERE);
  EXPECT_TRUE(target.rec.Of(OVM_BUILDLOOKUP).empty());
  EXPECT_EQ(target.rec.Of(OVM_COPYITEMFROM).size(), 3u);
  // Each moved item leaves the source: indices lowered by the items already removed.
  EXPECT_EQ(source.deleted, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {3, 1}}));
}

TEST(OverviewClipboard, CopyFilesPutsEachFileOnce) {
  View v(25);  // items i and i + 10 share a picture file
  v.Select({0, 3, 10, 13, 20, 24});
  Command(v.window(), IDM_COPYFILES);
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  std::multiset<std::string> names;
  const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    char name[MAX_PATH];
    DragQueryFileA(drop, i, name, sizeof name);
    names.insert(name);
  }
  CloseClipboard();
  const std::multiset<std::string> expected{v.model.file(0), v.model.file(3), v.model.file(4)};
  EXPECT_EQ(names, expected);
}

TEST(OverviewDelete, ThumbnailsOnlyDeletesRunsAndKeepsTheFiles) {
  View v(10);
  v.Select({2, 3, 4, 7});
  Clicks clicks{{IDYES}};
  PfSetModalHook(&Clicks::Hook, &clicks);
  Command(v.window(), IDM_DELETEWITHFILES);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(v.deleted, (std::vector<std::pair<int, int>>{{2, 3}, {4, 1}}));
  for (int k = 0; k < 10; ++k)
    EXPECT_NE(GetFileAttributesA(v.model.file(k).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(v.c()->modified, 1);
}

TEST(OverviewDelete, ReadOnlyRefusalStillNotifies) {
  View v(5);
  v.Select({1});
  SetWindowLongA(v.window(), GWL_STYLE, GetWindowLongA(v.window(), GWL_STYLE) | OVS_READONLY);
  PfSetModalHook([](HWND, int, void*) { ADD_FAILURE() << "asked"; }, nullptr);
  Command(v.window(), IDM_DELETE);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_TRUE(v.deleted.empty());
  EXPECT_EQ(v.host.Count(OVN_COMMAND), 1);
}

// "画像ファイルも削除": the files go to the trash and every selected item whose file is gone
// loses its thumbnail, also after an item whose file is still there.
// The original paths of the items in the freedesktop.org trash under $XDG_DATA_HOME, which
// the test points at a folder of its own on the temporary folder's device.
class Trash {
 public:
  Trash() {
    char temp[MAX_PATH], linux[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    PfToLinuxPath(temp, linux, sizeof linux);
    home_ = std::string(linux) + "/ovtrash" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(home_);
    if (const char* old = getenv("XDG_DATA_HOME")) saved_ = old, had_ = true;
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    PfResetEnvironmentCache();
  }
  ~Trash() {
    had_ ? setenv("XDG_DATA_HOME", saved_.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    PfResetEnvironmentCache();
    std::filesystem::remove_all(home_);
  }
  std::set<std::string> Paths() const {
    std::set<std::string> out;
    const auto info = std::filesystem::path(home_) / "Trash" / "info";
    if (!std::filesystem::exists(info)) return out;
    for (const auto& e : std::filesystem::directory_iterator(info)) {
      std::ifstream in(e.path());
      for (std::string line; std::getline(in, line);)
        if (line.rfind("Path=", 0) == 0) out.insert(Unescape(line.substr(5)));
    }
    return out;
  }

 private:
  static std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  }
  std::string home_, saved_;
  bool had_ = false;
};

std::string LinuxPath(const std::string& path) {
  char linux[MAX_PATH];
  PfToLinuxPath(path.c_str(), linux, sizeof linux);
  return linux;
}

TEST(OverviewDelete, WithFilesRemovesEveryItemWhoseFileIsGone) {
  Trash trash;
  View v(6);
  const std::set<std::string> trashed{LinuxPath(v.model.file(2)), LinuxPath(v.model.file(4))};
  // Item 1 names a file that appears only while the shell asks (so it is not in the list and
  // survives); items 2 and 4 keep their own files, which the shell deletes.
  OverviewControl* c = v.c();
  const std::string late = v.model.file(1) + ".late";
  kqFree(c->items[1]->path);
  c->items[1]->path = ovtest::CopyText(late);
  c->items[1]->name = c->items[1]->path + c->items[1]->nameOffset;
  struct Late {
    Clicks clicks;
    std::string path;
  } state{{{11, IDYES}}, late};
  v.Select({1, 2, 4});
  PfSetModalHook(
      [](HWND dialog, int kind, void* user) {
        auto* s = static_cast<Late*>(user);
        if (kind == PF_MODAL_MESSAGEBOX) {
          HANDLE f =
              CreateFileA(s->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
          CloseHandle(f);
        }
        Clicks::Hook(dialog, kind, &s->clicks);
      },
      &state);
  Command(v.window(), IDM_DELETE);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(state.clicks.shown, 2);  // our question, then the shell's
  EXPECT_EQ(GetFileAttributesA(v.model.file(2).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(v.model.file(4).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(v.deleted, (std::vector<std::pair<int, int>>{{4, 1}, {2, 1}}));
  EXPECT_EQ(trash.Paths(), trashed);
  DeleteFileA(late.c_str());
}

}  // namespace

namespace {

// A 24-bit thumbnail goes to the clipboard as a bitmap; on a 256-colour display reduced to the
// control's colour table, with that palette.
TEST(OverviewClipboard, CopyThumbPutsABitmapAndOnPaletteDisplaysAPalette) {
  View v(3);
  OverviewControl* c = v.c();
  v.rec.Answer(OVM_GETTARGETITEM, 1);
  if (!c->colorTable) {
    void* block = nullptr;
    kqAlloc(nullptr, 1024, &block);
    c->colorTable = static_cast<BYTE*>(block);
  }
  for (int i = 0; i < 256; ++i) {
    BYTE* e = c->colorTable + 4 * i;
    e[0] = static_cast<BYTE>(i), e[1] = static_cast<BYTE>(255 - i), e[2] = static_cast<BYTE>(i / 2);
    e[3] = 0;
  }
  c->cubePalette = 0;
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    c->displayDepth = depth;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    Command(v.window(), IDM_COPYTHUMB);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(IsClipboardFormatAvailable(CF_PALETTE), depth == 8);
    EXPECT_EQ(c->items[1]->thumb, nullptr);  // not in memory before: dropped again
    ASSERT_TRUE(OpenClipboard(nullptr));
    BITMAP bm{};
    GetObjectA(GetClipboardData(CF_BITMAP), sizeof bm, &bm);
    CloseClipboard();
    EXPECT_EQ(bm.bmWidth, c->thumbWidth);
    EXPECT_GT(bm.bmHeight, 0);
  }
}

TEST(OverviewDragMenu, CopyWithinOneViewInsertsAtTheDrop) {
  View v(6);
  v.InsertBlankItems();
  v.rec.Answer(OVM_COPYITEMFROM, 1);
  const OverviewItem* first = v.c()->items[1];
  const OverviewItem* second = v.c()->items[4];
  v.Select({1, 4});
  v.DragTo(v.window(), 3);
  Command(v.window(), IDM_COPYHERE);
  const auto inserts = v.rec.Of(OVM_INSERTITEM);
  const auto copies = v.rec.Of(OVM_COPYITEMFROM);
  ASSERT_EQ(inserts.size(), 2u);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(inserts[0].wParam, 3u);
  EXPECT_EQ(inserts[1].wParam, 4u);
  EXPECT_EQ(copies[0].wParam, 3u);
  EXPECT_EQ(copies[1].wParam, 4u);
  // Each copy is made from the item's record where the insertions moved it.
  EXPECT_EQ(reinterpret_cast<const OverviewItem*>(copies[0].lParam), first);
  EXPECT_EQ(reinterpret_cast<const OverviewItem*>(copies[1].lParam), second);
  EXPECT_EQ(v.rec.Of(OVM_ENSUREVISIBLE).back().lParam, 0x110001);
}

}  // namespace

namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

// A folder view: the shell alone asks, the files go to the trash, their items go.
TEST(OverviewDelete, FolderViewDeletesFilesAfterTheShellsQuestion) {
  Trash trash;
  View v(4);
  v.c()->imagesPerFile = 1;
  SetWindowLongA(v.window(), GWL_STYLE, GetWindowLongA(v.window(), GWL_STYLE) | OVS_FOLDER);
  v.Select({0, 2});
  Clicks clicks{{IDYES}};
  PfSetModalHook(&Clicks::Hook, &clicks);
  Command(v.window(), IDM_DELETEFILES);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(clicks.shown, 1);  // the shell's question only
  EXPECT_EQ(trash.Paths(),
            (std::set<std::string>{LinuxPath(v.model.file(0)), LinuxPath(v.model.file(2))}));
  EXPECT_EQ(v.deleted, (std::vector<std::pair<int, int>>{{2, 1}, {0, 1}}));
}

// Copying the selected files into the viewed folder they come from makes renamed copies.
TEST(OverviewClipboard, CopyToTheViewedFolderMakesRenamedCopies) {
  View v(3);
  const std::string folder = FolderOf(v.model.file(0));
  ASSERT_EQ(folder, FolderOf(v.model.file(1)));
  v.c()->styleCopy |= OVS_FOLDER;
  v.c()->workers.folder = ovtest::CopyText(folder);
  auto count = [&] {
    int n = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &data))
      n += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    return n;
  };
  std::set<std::string> before;
  {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &data))
      before.insert(data.cFileName);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  const int files = count();
  v.Select({0, 1});
  Command(v.window(), IDM_COPYTOFOLDER);
  // The copy re-reads the folder on the folder thread: it ends before the folder is freed.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !v.c()->workerThread; }));
  EXPECT_EQ(count(), files + 2);
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &data))
    if (!before.count(data.cFileName)) DeleteFileA((folder + data.cFileName).c_str());
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  kqFree(v.c()->workers.folder);
  v.c()->workers.folder = nullptr;
}

}  // namespace

}  // namespace cmd_edit_test

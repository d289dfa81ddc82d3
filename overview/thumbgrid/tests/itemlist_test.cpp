// The thumbnail list dialog: row texts, two-way selection, column widths in the ini file.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appcore.h"
#include "message_pump.h"
#include "python_oracle.h"
#include "uikit.h"
#include "view_support.h"

namespace itemlist_test {  // one unity batch may hold several test files

namespace {

using ovtest::Host;
using ovtest::ItemModel;

LPARAM Ptr(const void* p) { return reinterpret_cast<LPARAM>(p); }

using pftest::Pump;

// Replaces a text of an item with a block from kqAlloc, the same allocator that kqFree above
// releases. The size counts the closing null.
void SetText(HWND control, LPSTR* field, const char* text) {
  kqFree(*field);
  const int n = static_cast<int>(strlen(text)) + 1;
  kqAlloc(control, n, field);
  memcpy(*field, text, n);
}

// Turns a local time into UTC, so that a row showing local time reads the same in every time zone.
FILETIME LocalTime(int y, int mo, int d, int h, int mi) {
  SYSTEMTIME s{};
  s.wYear = WORD(y), s.wMonth = WORD(mo), s.wDay = WORD(d), s.wHour = WORD(h), s.wMinute = WORD(mi);
  FILETIME local, utc;
  SystemTimeToFileTime(&s, &local);
  LocalFileTimeToFileTime(&local, &utc);
  return utc;
}

// A list dialog over a child control of a recording host, with an ini file of its own.
struct Fixture {
  // Must stay before `model`, whose constructor takes this window as parent; members are built in
  // the order they are declared and destroyed in reverse.
  Host host;
  ItemModel model;
  HWND w = model.window();
  HWND dialog = nullptr;
  char ini[MAX_PATH] = {};
  std::string savedIni;
  explicit Fixture(int count)
      : model(count, 2, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    // With 0 as the number the call also creates the file, so each fixture starts from an empty
    // ini that the destructor has to delete.
    GetTempFileNameA(folder, "OVL", 0, ini);
    // The ini path is a setting shared by the whole process. It is copied here before it is
    // replaced, so that the destructor can put it back.
    if (LPCSTR old = IPI_GetIniFile()) savedIni = old;
    IPI_SetIniFile(ini);
  }
  ~Fixture() {
    // The dialog goes while the temporary ini is still set, before the old path returns.
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    IPI_SetIniFile(savedIni.c_str());
    DeleteFileA(ini);
  }
  // Opened through the control's command, so that its broadcasts reach the dialog.
  void Open() {
    SendMessageA(w, WM_COMMAND, IDM_ITEMLIST, 0);
    // The command leaves the list dialog's window in this broadcast slot, and the test picks it up
    // from there.
    dialog = model.control()->broadcast[3];
    ASSERT_NE(dialog, nullptr);
    Pump();
  }
  void Close() {
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    Pump();
    // Cleared so that the destructor does not touch a window that has already been closed.
    dialog = nullptr;
  }
  HWND list() const { return GetDlgItem(dialog, 256); }
  std::string Cell(int row, int column) const {
    char text[300] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list(), LVM_GETITEMTEXTA, row, Ptr(&item));
    return text;
  }
  int Width(int column) const {
    return static_cast<int>(SendMessageA(list(), LVM_GETCOLUMNWIDTH, column, 0));
  }
  void Select(int row, bool on) {
    LVITEMA item{};
    item.state = on ? LVIS_SELECTED : 0;
    // The mask limits the change to the selection bit; the focus and other states of the row stay
    // as they are.
    item.stateMask = LVIS_SELECTED;
    SendMessageA(list(), LVM_SETITEMSTATE, row, Ptr(&item));
  }
};

TEST(OverviewItemList, RowsShowEveryColumn) {
  Fixture f(3);
  OverviewItem* item = f.model.control()->items[1];
  SetText(f.w, &item->path, "C:\\写真\\表.jpg");
  // Lengths are in Shift-JIS bytes: the folder part takes 3 + 4 + 1 = 8, the name 2 + 4 = 6, and
  // the closing null makes 15.
  item->pathLength = 15;
  item->nameOffset = 8;
  // Points into the path block and is no allocation of its own, so it must be set again whenever
  // the path is replaced.
  item->name = item->path + 8;
  SetText(f.w, &item->title, "タイトル");
  SetText(f.w, &item->keywords[4], "kw5");
  // The index counts from 0 but the row shows it from 1, hence the "3" in column 4.
  item->imageIndex = 2;
  item->thumbBits = 24;
  item->fileInfo.ftLastWriteTime = LocalTime(2003, 7, 5, 9, 4);
  item->fileInfo.ftCreationTime = FILETIME{};
  item->shotYear = 2003, item->shotMonth = 7, item->shotDay = 5;
  f.Open();
  ASSERT_EQ(SendMessageA(f.list(), LVM_GETITEMCOUNT, 0, 0), 3);
  // Column 5 is compared with itself here and only checked for being non-empty below. The write
  // time has a two-digit year, the shooting date a full one; the zero creation time gives an empty
  // cell. The fifth keyword falls in column 16, the last.
  const std::vector<std::string> expected = {
      "表.jpg", "C:\\写真\\", "タイトル", "", "3", f.Cell(1, 5), "24 ﾋﾞｯﾄ", "3/7/5 9:4", "",
      "",       "",           "2003/7/5", "", "",  "",           "",        "kw5"};
  for (int column = 0; column < 17; ++column)
    EXPECT_EQ(f.Cell(1, column), expected[column]) << column;
  EXPECT_FALSE(f.Cell(1, 5).empty());
  EXPECT_EQ(f.Width(4), 70);
}

TEST(OverviewItemList, ListSelectionReachesTheControlOnce) {
  Fixture f(6);
  f.Open();
  // Drops the codes recorded while the dialog opened, so that the count below covers only the
  // selection.
  f.host.codes.clear();
  // All three rows change before messages are pumped, and the control must then receive them as
  // one change with a single notice.
  for (int row : {1, 2, 4}) f.Select(row, true);
  Pump();
  const OverviewSelection& s = f.model.control()->selection;
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(std::vector<int>(s.items, s.items + 3), std::vector<int>({1, 2, 4}));
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 1);
  char text[16] = {};
  GetDlgItemTextA(f.dialog, 304, text, sizeof text);
  EXPECT_STREQ(text, "3");
  for (int row : {1, 2, 4}) f.Select(row, false);
  Pump();
  EXPECT_EQ(f.model.control()->selection.count, 0);
  // And back: the control's selection shows in the list.
  kqSendMsg(f.w, OVM_SELECTALL, 1, 0);
  Pump();
  EXPECT_EQ(SendMessageA(f.list(), LVM_GETITEMSTATE, 5, LVIS_SELECTED), LVIS_SELECTED);
}

TEST(OverviewItemList, HiddenColumnsPersistInTheIni) {
  Fixture f(2);
  f.Open();
  auto customise = [&](int box, bool checked) {
    // Lives on this stack and is reached through the hook's user pointer, which works because the
    // dialog runs and ends inside the SendMessageA call below.
    std::pair<int, bool> choice{box, checked};
    PfSetModalHook(
        [](HWND d, int, void* user) {
          auto* c = static_cast<std::pair<int, bool>*>(user);
          CheckDlgButton(d, c->first, c->second ? BST_CHECKED : BST_UNCHECKED);
          SendMessageA(d, WM_COMMAND, IDOK, 0);
        },
        &choice);
    SendMessageA(f.dialog, WM_COMMAND, 10, 0);
    // The hook is removed before `choice` goes out of scope.
    PfSetModalHook(nullptr, nullptr);
  };
  // Box 257 stands for column 2, whose width becomes 0 when it is hidden.
  customise(257, false);  // "ﾀｲﾄﾙ"
  EXPECT_EQ(f.Width(2), 0);
  f.Close();
  std::vector<std::optional<std::string>> answers;
  HANDLE h = CreateFileA(f.ini, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char bytes[4096] = {};
  DWORD n = 0;
  ReadFile(h, bytes, sizeof bytes, &n, nullptr);
  CloseHandle(h);
  // An independent ini parser reads the widths of all 17 columns back. When the Python run is not
  // available the comparison is left out and the rest of the test goes on.
  if (suitetest::PythonTable(R"(
import configparser
def answer(data):
  p = configparser.ConfigParser(strict=False, interpolation=None)
  p.read_string(data.decode('cp932'))
  s = p['OVCTLITEMLISTHEADER']
  return ','.join(s['itemlistheader%d' % i] for i in range(17)).encode()
)",
                             {std::string(bytes, n)}, &answers)) {
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(*answers[0], "80,80,0,80,70,70,50,80,80,80,80,70,80,80,80,80,80");
  }
  f.Open();
  EXPECT_EQ(f.Width(2), 0);
  // The ini now holds 0 for this column, so the width of 80 has to come from the default.
  customise(257, true);  // back with its default width
  EXPECT_EQ(f.Width(2), 80);
  f.Close();
}

TEST(OverviewItemList, CountersWithoutItems) {
  Fixture f(0);
  f.Open();
  // Filled beforehand, so that an empty result shows the call really wrote the buffer.
  char text[16] = "x";
  GetDlgItemTextA(f.dialog, 302, text, sizeof text);
  EXPECT_STREQ(text, "");
  GetDlgItemTextA(f.dialog, 304, text, sizeof text);
  EXPECT_STREQ(text, "0");
}

}  // namespace

namespace {

TEST(OverviewItemList, RowsFollowDeletedAndMovedItems) {
  Fixture f(6);
  f.Open();
  // Folder and name together identify the item, so it can be recognised after its row number
  // changes.
  const std::string third = f.Cell(3, 1) + f.Cell(3, 0);
  // Both ends of the range are included: rows 1 and 2 go, four remain, and the old row 3 becomes
  // row 1.
  ASSERT_EQ(kqSendMsg(f.w, OVM_DELETEITEMS, 1, 2) > 0, true);
  Pump();
  ASSERT_EQ(SendMessageA(f.list(), LVM_GETITEMCOUNT, 0, 0), 4);
  EXPECT_EQ(f.Cell(1, 1) + f.Cell(1, 0), third);
  const std::string first = f.Cell(0, 0);
  kqSendMsg(f.w, OVM_MOVEITEM, 0, 3);
  Pump();
  EXPECT_EQ(f.Cell(3, 0), first);
}

}  // namespace

}  // namespace itemlist_test

// The sort dialog as a person uses it: opened by the sort command, a key chosen by its radio
// or the keyword combo, ascending and descending pressed, the buttons' states between.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "command_support.h"
#include "commands.h"
#include "item_model.h"

namespace sort_dlg_test {  // one unity batch may hold several test files

namespace {

using cmdtest::Command;

constexpr int kSortSlot = 2;

struct Fixture {
  explicit Fixture(int count, DWORD style = WS_CHILD | WS_VISIBLE, bool stored = true)
      : model(count, 10, stored, IMGTYPE_JPEG, style, host.window()), rec(model.window()) {}
  HWND window() const { return model.window(); }
  OverviewControl* control() const { return model.control(); }
  // Opens the dialog through the command and returns it.
  HWND Open() {
    Command(window(), IDM_SORT);
    return control()->broadcast[kSortSlot];
  }
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
};

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }

std::string Text(HWND combo, int entry) {
  char text[64] = "";
  SendMessageA(combo, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text));
  return text;
}

TEST(SortDialog, SortsByTheChosenKeyBothWaysAndKeepsTheSelection) {
  Fixture f(40);
  OverviewControl* c = f.control();
  // Titles of few values: equal titles keep their order.
  std::vector<std::string> titles(c->itemCount);
  for (int i = 0; i < c->itemCount; ++i) {
    titles[i] = std::string(1, "bBaA"[(i * 7) % 4]);
    c->items[i]->title = titles[i].data();
  }
  for (int i : {1, 17, 30}) SendMessageA(f.window(), OVM_SELECTITEM, i, MAKELONG(1, 0));
  const std::vector<OverviewItem*> selected = {c->items[1], c->items[17], c->items[30]};
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  // First fill: the control was never sorted here, so the key is the full path.
  EXPECT_EQ(IsDlgButtonChecked(dialog, SORTKEY_PATHNAME), BST_CHECKED);
  HWND combo = GetDlgItem(dialog, 291);
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Text(combo, 0), "ｷｰﾜｰﾄﾞ(1)");
  EXPECT_EQ(Text(combo, 4), "ｷｰﾜｰﾄﾞ(5)");
  EXPECT_FALSE(IsWindowEnabled(combo));
  EXPECT_TRUE(Enabled(dialog, 1) && Enabled(dialog, 10));

  Click(dialog, SORTKEY_TITLE);
  for (int direction : {1, 10}) {
    SCOPED_TRACE(direction);
    std::vector<OverviewItem*> expected(c->items, c->items + c->itemCount);
    std::stable_sort(expected.begin(), expected.end(), [&](OverviewItem* a, OverviewItem* b) {
      const int r = strcmp(a->title, b->title);  // by title: bytes, upper case first
      return direction == 1 ? r < 0 : r > 0;
    });
    f.host.notes.clear();
    f.rec.Clear();
    Click(dialog, direction);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), c->items));
    EXPECT_EQ(c->currentSortKey, SORTKEY_TITLE);
    // The last re-applied range notifies, then the sort's own note.
    EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 2);
    ASSERT_EQ(f.rec.Of(OVM_SETMODIFIED).size(), 1u);
    ASSERT_EQ(c->selection.count, 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_NE(std::find(selected.begin(), selected.end(), c->items[c->selection.items[k]]),
                selected.end());
    // The button just used stays disabled for this key; the other one is offered.
    EXPECT_EQ(Enabled(dialog, 1), direction != 1);
    EXPECT_EQ(Enabled(dialog, 10), direction != 10);
  }
  // Pressing again what is already in order changes nothing.
  Click(dialog, SORTKEY_NAME);
  Click(dialog, 1);
  f.host.notes.clear();
  f.rec.Clear();
  Click(dialog, SORTKEY_TITLE);  // another key: ascending offered again
  Click(dialog, SORTKEY_NAME);
  ASSERT_TRUE(Enabled(dialog, 10));
  const std::vector<OverviewItem*> before(c->items, c->items + c->itemCount);
  Click(dialog, SORTKEY_PATHNAME);  // same order as the names: one folder
  Click(dialog, 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), c->items));
  EXPECT_TRUE(f.rec.Of(OVM_SETMODIFIED).empty());
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 0);
  // Closing frees the slot; the next dialog starts with the control's key.
  Click(dialog, IDCANCEL);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(c->broadcast[kSortSlot], nullptr);
  dialog = f.Open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(IsDlgButtonChecked(dialog, SORTKEY_PATHNAME), BST_CHECKED);
  DestroyWindow(dialog);
  for (int i = 0; i < c->itemCount; ++i) c->items[i]->title = nullptr;
}

TEST(SortDialog, KeywordComboChoosesTheKeywordKey) {
  Fixture f(12);
  OverviewControl* c = f.control();
  std::vector<std::string> words(c->itemCount);
  for (int i = 0; i < c->itemCount; ++i) {
    words[i] = std::to_string(100 - i);
    c->items[i]->keywords[2] = words[i].data();
  }
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  HWND combo = GetDlgItem(dialog, 291);
  Click(dialog, SORTKEY_KEYWORD1);
  EXPECT_TRUE(IsWindowEnabled(combo));
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(291, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  Click(dialog, 1);
  EXPECT_EQ(c->currentSortKey, SORTKEY_KEYWORD1 + 2);
  for (int i = 1; i < c->itemCount; ++i)
    EXPECT_LT(strcmp(c->items[i - 1]->keywords[2], c->items[i]->keywords[2]), 0);
  // A refresh puts the radio and the combo entry back from the key.
  Click(dialog, SORTKEY_NAME);
  EXPECT_FALSE(IsWindowEnabled(combo));
  DestroyWindow(dialog);
  dialog = f.Open();
  EXPECT_EQ(IsDlgButtonChecked(dialog, SORTKEY_KEYWORD1), BST_CHECKED);
  EXPECT_EQ(SendMessageA(combo = GetDlgItem(dialog, 291), CB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(IsWindowEnabled(combo));
  DestroyWindow(dialog);
  for (int i = 0; i < c->itemCount; ++i) c->items[i]->keywords[2] = nullptr;
}

TEST(SortDialog, ButtonsFollowTheFolderThreadAndTheItems) {
  Fixture f(5, WS_CHILD | WS_VISIBLE | OVS_FOLDER);
  OverviewControl* c = f.control();
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  // A folder view: the reduced form, the file name first.
  EXPECT_EQ(GetDlgItem(dialog, SORTKEY_PATHNAME), nullptr);
  EXPECT_EQ(IsDlgButtonChecked(dialog, SORTKEY_NAME), BST_CHECKED);
  for (int i = 0; i < c->itemCount; ++i) c->items[i]->fileInfo.nFileSizeLow = 10 - i;
  Click(dialog, SORTKEY_SIZE);
  Click(dialog, 1);
  EXPECT_EQ(c->quickSortDirections[2], 1);  // the next quick sort by size runs descending
  EXPECT_EQ(c->items[0]->fileInfo.nFileSizeLow, 6u);
  bool busy = true;
  f.rec.Handle(OVM_GETWORKERTHREAD, [&](WPARAM w, LPARAM) -> LRESULT { return w == 2 && busy; });
  SendMessageA(dialog, OVM_WORKSTATEBROADCAST, 0, 0);
  EXPECT_FALSE(Enabled(dialog, 1) || Enabled(dialog, 10));
  busy = false;
  // An item broadcast: ascending counts as done for the current key.
  SendMessageA(dialog, OVM_UPDATEITEM, 0, 0);
  EXPECT_FALSE(Enabled(dialog, 1));
  EXPECT_TRUE(Enabled(dialog, 10));
  f.rec.Answer(OVM_GETITEMCOUNT, 0);
  SendMessageA(dialog, OVDLG_UPDATEBUTTONS, 0, 0);
  EXPECT_FALSE(Enabled(dialog, 1) || Enabled(dialog, 10));
  DestroyWindow(dialog);
  EXPECT_EQ(c->broadcast[kSortSlot], nullptr);
}

// A folder view sorted by a size key reads the sizes of the items not yet read first, with
// error boxes off for the time of the reads.
TEST(SortDialog, SizeKeysOfAFolderViewReadUnreadItemsQuietly) {
  Fixture f(6, WS_CHILD | WS_VISIBLE | OVS_FOLDER, false);
  OverviewControl* c = f.control();
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  Click(dialog, SORTKEY_WIDTH);
  const size_t beforeOk = f.rec.All().size();
  Click(dialog, 1);
  // Every item is read, by the dialog or by the control's builder running beside it (which
  // reads an item the dialog then finds read; on a busy machine it reads some before OK), and
  // the painting may read one again: the items read since the control was made, not how many
  // reads. The error boxes are off around the dialog's reads after OK.
  std::set<WPARAM> read;
  std::vector<WPARAM> modes;
  const std::vector<cmdtest::Sent> sent = f.rec.All();
  for (size_t i = 0; i < sent.size(); ++i) {
    const cmdtest::Sent& s = sent[i];
    if (s.message == OVM_LOADITEMTHUMB) read.insert(s.wParam);
    if (i >= beforeOk && s.message == OVM_SETERRORMODE && s.thread == GetCurrentThreadId())
      modes.push_back(s.wParam);
  }
  EXPECT_EQ(read, (std::set<WPARAM>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_NE(modes[0], 0u);
  EXPECT_EQ(modes[1], 0u);  // the old mode put back
  for (int i = 0; i < c->itemCount; ++i) EXPECT_EQ(c->items[i]->imageWidth, ovtest::kPictureWidth);
  DestroyWindow(dialog);
}

}  // namespace

}  // namespace sort_dlg_test

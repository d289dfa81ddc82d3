// The find dialog as a person uses it: opened by the find command, a condition typed on the
// dialog and its pages, the search buttons pressed, the buttons' states between.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command_support.h"
#include "commands.h"
#include "item_model.h"
#include "python_oracle.h"

namespace {

using cmdtest::Command;

constexpr int kFindSlot = 1;

struct Fixture {
  explicit Fixture(int count, bool stored = true)
      : model(count, 10, stored, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()),
        rec(model.window()) {}
  HWND window() const { return model.window(); }
  OverviewControl* control() const { return model.control(); }
  HWND Open() {
    Command(window(), IDM_FIND);
    return control()->broadcast[kFindSlot];
  }
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
};

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }

// Typing into a combo or an edit field: the text, then the control's notification.
void Type(HWND parent, int id, const char* text, WORD code) {
  HWND field = GetDlgItem(parent, id);
  SetWindowTextA(field, text);
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(field));
}

std::string Text(HWND parent, int id) {
  char text[300] = "";
  GetDlgItemTextA(parent, id, text, sizeof text);
  return text;
}

// The enabled states of 10, 11, 12, 13 and 20 as a string of 0 and 1.
std::string States(HWND dialog) {
  std::string out;
  for (int id : {10, 11, 12, 13, 20}) out += Enabled(dialog, id) ? '1' : '0';
  return out;
}

// The page of the dialog that holds control `id` (263: the file page's colour combo).
HWND PageWith(HWND dialog, int id) {
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetDlgItem(w, id)) return w;
  return nullptr;
}

std::vector<int> Selected(HWND control, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    if (kqSendMsg(control, OVM_ISSELECTED, static_cast<WPARAM>(i), 0)) out.push_back(i);
  return out;
}

TEST(FindDialog, ButtonsFollowTheConditionTheControlAndTheGridUnit) {
  Fixture f(40);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  // The case flag alone is no condition.
  Click(dialog, 261);
  EXPECT_EQ(States(dialog), "00000");
  Type(dialog, 260, "item 1", CBN_EDITCHANGE);
  EXPECT_EQ(States(dialog), "11001");

  f.host.notes.clear();
  Click(dialog, 10);  // "item 1" and "item 10" to "item 19"
  std::vector<int> expected = {0};
  for (int i = 9; i <= 18; ++i) expected.push_back(i);
  EXPECT_EQ(Selected(f.window(), 40), expected);
  EXPECT_EQ(kqSendMsg(f.window(), OVM_GETFOCUSITEM, 0, 0), 18);
  EXPECT_EQ(f.host.Count(OVN_FINDDONE), 1);
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 1);
  EXPECT_EQ(States(dialog), "11111");  // the control runs this very condition

  Click(dialog, 261);  // only the case flag differs: no stepping
  EXPECT_EQ(States(dialog), "11001");
  Click(dialog, 261);
  EXPECT_EQ(States(dialog), "11111");
  Click(dialog, 12);  // next from item 19 wraps to item 1
  EXPECT_EQ(kqSendMsg(f.window(), OVM_GETFOCUSITEM, 0, 0), 0);

  // A grid that selects whole rows cannot find all or from the top.
  f.rec.Answer(OVM_GRID_GETSELUNIT, 1);
  SendMessageA(dialog, OVM_GRID_SETSELUNIT, 1, 0);
  EXPECT_EQ(States(dialog), "00001");
  f.rec.Answer(OVM_GRID_GETSELUNIT, 0);
  SendMessageA(dialog, OVM_GRID_SETSELUNIT, 0, 0);
  EXPECT_EQ(States(dialog), "11111");

  // "新しい条件" keeps the case check and clears the rest, the control's search too.
  Click(dialog, 20);
  EXPECT_EQ(Text(dialog, 260), "");
  EXPECT_EQ(IsDlgButtonChecked(dialog, 261), BST_CHECKED);
  EXPECT_EQ(States(dialog), "00000");
  EXPECT_FALSE(f.control()->find.condition);

  // "閉じる" hides; the command shows the same window with the same condition.
  Type(dialog, 260, "item 2", CBN_EDITCHANGE);
  Click(dialog, IDCANCEL);
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(f.Open(), dialog);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(Text(dialog, 260), "item 2");
  DestroyWindow(dialog);
  EXPECT_FALSE(f.control()->broadcast[kFindSlot]);
}

TEST(FindDialog, ReversedImageNumbersAreSwappedOnTheNextSearchAndShownSo) {
  Fixture f(12);
  for (int i = 0; i < 12; ++i) f.control()->items[i]->imageIndex = static_cast<WORD>(i % 6);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  HWND file = PageWith(dialog, 263);
  ASSERT_TRUE(file);
  Type(file, 261, "5", EN_CHANGE);
  Type(file, 262, "2", EN_CHANGE);
  Click(dialog, 11);
  EXPECT_EQ(Text(file, 261), "2");
  EXPECT_EQ(Text(file, 262), "5");
  EXPECT_EQ(kqSendMsg(f.window(), OVM_GETFOCUSITEM, 0, 0), 1);  // number 2 is the first match
  DestroyWindow(dialog);
}

// Find all over many generated items selects what a Python filter of the same condition does:
// the title holding "ab" in any letter case, image numbers 2 to 6 (typed as 6 to 2).
TEST(FindDialog, FindAllSelectsWhatAPythonFilterSelects) {
  constexpr int kCount = 1000;
  Fixture f(kCount, false);
  std::mt19937 random(7);
  std::string table;
  for (int i = 0; i < kCount; ++i) {
    OverviewItem* item = f.control()->items[i];
    std::string title;
    for (int n = 3 + static_cast<int>(random() % 4); n > 0; --n) title += "aAbBx"[random() % 5];
    kqFree(item->title);
    item->title = ovtest::CopyText(title);
    item->titleLength = static_cast<DWORD>(title.size() + 1);
    item->imageIndex = static_cast<WORD>(random() % 8);
    table += title + " " + std::to_string(item->imageIndex) + "\n";
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("def answer(d):\n"
                              "  rows = [l.split() for l in d.decode().splitlines()]\n"
                              "  hits = [str(i) for i, (t, n) in enumerate(rows)\n"
                              "          if 'ab' in t.lower() and 2 <= int(n) + 1 <= 6]\n"
                              "  return ' '.join(hits).encode()\n",
                              {table}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0]);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  Type(dialog, 260, "aB", CBN_EDITCHANGE);
  Type(PageWith(dialog, 263), 261, "6", EN_CHANGE);
  Type(PageWith(dialog, 263), 262, "2", EN_CHANGE);
  Click(dialog, 10);
  std::string selected;
  for (int i : Selected(f.window(), kCount))
    selected += (selected.empty() ? "" : " ") + std::to_string(i);
  EXPECT_EQ(selected, *answers[0]);
  EXPECT_FALSE(selected.empty());
  DestroyWindow(dialog);
}

}  // namespace

// The find dialog as a person uses it: opened by the find command, a condition typed on the
// dialog and its pages, the search buttons pressed, the buttons' states between.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command_support.h"
#include "commands.h"
#include "dates.h"
#include "item_model.h"
#include "modal_support.h"
#include "python_oracle.h"

namespace find_window_test {  // one unity batch may hold several test files

namespace {

using cmdtest::Command;

constexpr int kFindSlot = 1;

struct Fixture {
  explicit Fixture(int count, bool stored = true, DWORD style = WS_CHILD | WS_VISIBLE)
      : model(count, 10, stored, IMGTYPE_JPEG, style, host.window()), rec(model.window()) {}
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

using pftest::DlgItemText;

// The enabled states of 10, 11, 12, 13 and 20 as a string of 0 and 1.
std::string States(HWND dialog) {
  std::string out;
  for (int id : {10, 11, 12, 13, 20}) out += Enabled(dialog, id) ? '1' : '0';
  return out;
}

// The page of the dialog whose control `id` is of window class `kind`.
HWND PageWith(HWND dialog, int id, const char* kind) {
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[64] = "";
    if (HWND control = GetDlgItem(w, id);
        control && GetClassNameA(control, name, sizeof name) && lstrcmpiA(name, kind) == 0)
      return w;
  }
  return nullptr;
}
HWND FilePage(HWND dialog) { return PageWith(dialog, 263, "COMBOBOX"); }   // colour depth
HWND PhotoPage(HWND dialog) { return PageWith(dialog, 272, "COMBOBOX"); }  // memo
HWND KeywordPage(HWND dialog) { return PageWith(dialog, 270, "BUTTON"); }  // by number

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
  EXPECT_EQ(DlgItemText(dialog, 260), "");
  EXPECT_EQ(IsDlgButtonChecked(dialog, 261), BST_CHECKED);
  EXPECT_EQ(States(dialog), "00000");
  EXPECT_FALSE(f.control()->find.condition);

  // "閉じる" hides; the command shows the same window with the same condition.
  Type(dialog, 260, "item 2", CBN_EDITCHANGE);
  Click(dialog, IDCANCEL);
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(f.Open(), dialog);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(DlgItemText(dialog, 260), "item 2");
  DestroyWindow(dialog);
  EXPECT_FALSE(f.control()->broadcast[kFindSlot]);
}

TEST(FindDialog, ReversedImageNumbersAreSwappedOnTheNextSearchAndShownSo) {
  Fixture f(12);
  for (int i = 0; i < 12; ++i) f.control()->items[i]->imageIndex = static_cast<WORD>(i % 6);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  HWND file = FilePage(dialog);
  ASSERT_TRUE(file);
  Type(file, 261, "5", EN_CHANGE);
  Type(file, 262, "2", EN_CHANGE);
  Click(dialog, 11);
  EXPECT_EQ(DlgItemText(file, 261), "2");
  EXPECT_EQ(DlgItemText(file, 262), "5");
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
  Type(FilePage(dialog), 261, "6", EN_CHANGE);
  Type(FilePage(dialog), 262, "2", EN_CHANGE);
  Click(dialog, 10);
  std::string selected;
  for (int i : Selected(f.window(), kCount))
    selected += (selected.empty() ? "" : " ") + std::to_string(i);
  EXPECT_EQ(selected, *answers[0]);
  EXPECT_FALSE(selected.empty());
  DestroyWindow(dialog);
}

// A date picker's change as the picker reports it.
void PickDate(HWND page, int id, int year, int month, int day) {
  NMDATETIMECHANGE change{};
  change.nmhdr = {GetDlgItem(page, id), static_cast<UINT_PTR>(id), DTN_DATETIMECHANGE};
  change.dwFlags = year ? GDT_VALID : GDT_NONE;
  change.st.wYear = static_cast<WORD>(year);
  change.st.wMonth = static_cast<WORD>(month);
  change.st.wDay = static_cast<WORD>(day);
  SendMessageA(page, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
}

// The control's active condition, its texts freed again.
FindCondition ActiveCondition(HWND control) {
  FindCondition c{};
  c.size = FINDCONDITION_SIZE;
  kqSendMsg(control, OVM_GETFINDCONDITION, 0, reinterpret_cast<LPARAM>(&c));
  FindCondition copy = c;
  kqSendMsg(control, OVM_FREEFINDCONDITION, 0, reinterpret_cast<LPARAM>(&c));
  return copy;
}

TEST(FindDialog, ShootingDatesFromPickersAreSwappedWholeAndShownSo) {
  Fixture f(4);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  HWND photo = PhotoPage(dialog);
  ASSERT_TRUE(photo);
  SYSTEMTIME shown{};
  EXPECT_EQ(SendDlgItemMessageA(photo, 256, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)),
            GDT_NONE);  // no date in the condition: unchecked
  PickDate(photo, 256, 2005, 3, 4);
  PickDate(photo, 259, 2004, 1, 2);
  EXPECT_EQ(States(dialog), "11001");
  Click(dialog, 11);
  const FindCondition c = ActiveCondition(f.window());
  EXPECT_EQ(c.fromYear, 2004);
  EXPECT_EQ(c.fromMonth, 1);
  EXPECT_EQ(c.fromDay, 2);
  EXPECT_EQ(c.toYear, 2005);
  EXPECT_EQ(c.toMonth, 3);
  EXPECT_EQ(c.toDay, 4);
  ASSERT_EQ(SendDlgItemMessageA(photo, 256, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)),
            GDT_VALID);
  EXPECT_EQ(shown.wYear, 2004);
  // An unchecked picker clears its date.
  PickDate(photo, 259, 0, 0, 0);
  Click(dialog, 11);
  EXPECT_EQ(ActiveCondition(f.window()).toYear, 0);
  DestroyWindow(dialog);
}

// In an icon album there is no photo page; the keyword page relabels with its check box.
TEST(FindDialog, IconAlbumHasNoPhotoPageAndKeywordLabelsFollowTheCheck) {
  Fixture f(4);
  HMODULE icons = LoadLibraryA("iconshelf");
  ASSERT_TRUE(icons);
  // The stand-in icon library holds no templates: the mode test (the first question) sees it,
  // the pages come from the control's own resources.
  const HINSTANCE own = f.control()->resourceInstance;
  int asked = 0;
  f.rec.Handle(OVM_GETRESOURCEINSTANCE, [&](WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(asked++ == 0 ? icons : own);
  });
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(PhotoPage(dialog));
  EXPECT_EQ(SendDlgItemMessageA(dialog, 300, TCM_GETITEMCOUNT, 0, 0), 3);
  HWND keywords = KeywordPage(dialog);
  ASSERT_TRUE(keywords);
  EXPECT_EQ(DlgItemText(keywords, 402), "ｷｰﾜｰﾄﾞ   :");
  Click(keywords, 270);
  EXPECT_EQ(DlgItemText(keywords, 402), "ｷｰﾜｰﾄﾞ 3 :");
  Click(keywords, 272);
  Type(keywords, 258, "海", CBN_EDITCHANGE);
  Click(dialog, 20);  // a new condition keeps the keyword mode
  EXPECT_EQ(DlgItemText(keywords, 258), "");
  EXPECT_EQ(IsDlgButtonChecked(keywords, 270), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(keywords, 272), BST_CHECKED);
  DestroyWindow(dialog);
  FreeLibrary(icons);
}

// A folder view's find dialog: no title, a date page whose radios give the date bounds.
TEST(FindDialog, FolderDatePageTurnsItsRadiosIntoDateBounds) {
  Fixture f(4, true, WS_CHILD | WS_VISIBLE | OVS_FOLDER);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(GetDlgItem(dialog, 260));
  EXPECT_FALSE(GetDlgItem(dialog, 261));
  HWND dates = PageWith(dialog, 280, "COMBOBOX");
  ASSERT_TRUE(dates);
  EXPECT_EQ(IsDlgButtonChecked(dates, 256), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dates, 258), BST_CHECKED);
  EXPECT_EQ(DlgItemText(dates, 273), "1");
  for (int id : {270, 271, 272, 273, 280}) EXPECT_FALSE(Enabled(dates, id)) << id;
  EXPECT_EQ(States(dialog), "00000");  // the date kind alone is no condition

  Click(dates, 260);  // "過去(&D)": the period radio follows
  EXPECT_EQ(IsDlgButtonChecked(dates, 257), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dates, 256), BST_UNCHECKED);
  EXPECT_TRUE(Enabled(dates, 273) && Enabled(dates, 280));
  EXPECT_FALSE(Enabled(dates, 272) || Enabled(dates, 270));
  Type(dates, 273, "10", EN_CHANGE);
  Click(dialog, 10);
  SYSTEMTIME today{}, from{};
  GetLocalTime(&today);
  from = today;
  AddDaysToDate(&from, -10);
  FindCondition c = ActiveCondition(f.window());
  EXPECT_EQ(c.flags & (FINDFLAG_WRITTEN | FINDFLAG_CREATED), FINDFLAG_WRITTEN);
  EXPECT_EQ(std::vector<int>({c.fromYear, c.fromMonth, c.fromDay, c.toYear, c.toMonth, c.toDay}),
            std::vector<int>(
                {from.wYear, from.wMonth, from.wDay, today.wYear, today.wMonth, today.wDay}));

  SendDlgItemMessageA(dates, 280, CB_SETCURSEL, 1, 0);  // "作成されたﾌｧｲﾙ"
  SendMessageA(dates, WM_COMMAND, MAKEWPARAM(280, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dates, 280)));
  Click(dialog, 10);
  c = ActiveCondition(f.window());
  EXPECT_EQ(c.flags & (FINDFLAG_WRITTEN | FINDFLAG_CREATED), FINDFLAG_CREATED);
  Click(dates, 256);  // every file: the bounds go, and with them the condition
  EXPECT_FALSE(Enabled(dates, 273));
  EXPECT_EQ(States(dialog), "00000");
  DestroyWindow(dialog);
}

// Long names are kept to 260 bytes, never splitting a double-byte character.
TEST(FindDialog, LongKeysAreCutOnCharacterBoundaries) {
  Fixture f(4);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  std::string name = "a";
  for (int i = 0; i < 150; ++i) name += "表";  // 0x95 0x5C: the trail byte is a backslash
  Type(FilePage(dialog), 256, name.c_str(), CBN_EDITCHANGE);
  Click(dialog, 10);
  FindCondition c{};
  c.size = FINDCONDITION_SIZE;
  ASSERT_TRUE(kqSendMsg(f.window(), OVM_GETFINDCONDITION, 0, reinterpret_cast<LPARAM>(&c)));
  ASSERT_TRUE(c.fileNameKey);
  const std::string kept = c.fileNameKey;
  kqSendMsg(f.window(), OVM_FREEFINDCONDITION, 0, reinterpret_cast<LPARAM>(&c));
  EXPECT_LE(kept.size(), 260u);
  EXPECT_GE(kept.size(), 255u);
  EXPECT_EQ(kept, name.substr(0, kept.size()));
  EXPECT_EQ(kept.size() % 2, 1u);  // "a" and whole characters
  DestroyWindow(dialog);
}

// A new dialog starts on the tab the last one showed; the tab's page is the one shown.
TEST(FindDialog, ANewDialogStartsOnTheTabShownLast) {
  Fixture f(4);
  HWND dialog = f.Open();
  ASSERT_TRUE(dialog);
  HWND tabs = GetDlgItem(dialog, 300);
  ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
  NMHDR note{tabs, 300, static_cast<UINT>(TCN_SELCHANGING)};
  SendMessageA(dialog, WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&note));
  SendMessageA(tabs, TCM_SETCURSEL, 2, 0);
  note.code = static_cast<UINT>(TCN_SELCHANGE);
  SendMessageA(dialog, WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&note));
  EXPECT_TRUE(IsWindowVisible(KeywordPage(dialog)));
  EXPECT_FALSE(IsWindowVisible(FilePage(dialog)));
  DestroyWindow(dialog);
  dialog = f.Open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(SendDlgItemMessageA(dialog, 300, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(IsWindowVisible(KeywordPage(dialog)));
  EXPECT_FALSE(IsWindowVisible(FilePage(dialog)));
  // Back to the first tab for the tests that follow.
  SendDlgItemMessageA(dialog, 300, TCM_SETCURSEL, 0, 0);
  note.hwndFrom = GetDlgItem(dialog, 300);
  SendMessageA(dialog, WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&note));
  DestroyWindow(dialog);
}

}  // namespace

}  // namespace find_window_test

// The modal automation hook: the hook's calls and the record of modals that ended at once
// with their default answer (popup menus are the modals of this area).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "window_support.h"
#include "windows.h"

namespace automation_test {  // one unity batch may hold several test files

namespace {

struct Seen {
  std::vector<int> kinds;
  std::vector<HWND> windows;
};

void CALLBACK Dismiss(HWND hwnd, int kind, void* user) {
  auto* seen = static_cast<Seen*>(user);
  seen->kinds.push_back(kind);
  seen->windows.push_back(hwnd);
  PfChooseMenuItem(hwnd, 0);
}

class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PfSetModalHook(nullptr, nullptr);
    PfModalRecord drop[8];
    while (PfGetModalRecords(drop, 8) > 0) {
    }
    owner_ = pftest::MakeWindow(&t_, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    DestroyWindow(owner_);
  }
  HMENU Menu(const char* first) {
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 1, first);
    return m;
  }
  pftest::TestWindow t_;
  HWND owner_ = nullptr;
};

}  // namespace

TEST_F(AutomationTest, HookGetsTheModalWindowWithItsUserPointer) {
  Seen seen;
  PfSetModalHook(Dismiss, &seen);
  HMENU m = Menu("a");
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(seen.kinds, (std::vector<int>{PF_MODAL_POPUPMENU, PF_MODAL_POPUPMENU}));
  ASSERT_EQ(seen.windows.size(), 2u);
  EXPECT_NE(seen.windows[0], seen.windows[1]);  // a new window each time
  PfModalRecord rec[2];
  EXPECT_EQ(PfGetModalRecords(rec, 2), 0);

  // Removing the hook brings back the default answer and the record.
  PfSetModalHook(nullptr, &seen);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(seen.kinds.size(), 2u);
  EXPECT_EQ(PfGetModalRecords(rec, 2), 1);
  DestroyMenu(m);
}

TEST_F(AutomationTest, RecordsAreCountedReadAndCleared) {
  const char* titles[] = {"一", "二", "三"};
  for (const char* t : titles) {
    HMENU m = Menu(t);
    TrackPopupMenu(m, 0, 0, 0, 0, owner_, nullptr);
    DestroyMenu(m);
  }
  EXPECT_EQ(PfGetModalRecords(nullptr, 0), 3);  // only counts
  EXPECT_EQ(PfGetModalRecords(nullptr, 0), 3);
  PfModalRecord rec[2];
  ASSERT_EQ(PfGetModalRecords(rec, 2), 2);  // the oldest first; the rest is cleared too
  EXPECT_STREQ(rec[0].title, "一");
  EXPECT_STREQ(rec[1].title, "二");
  EXPECT_EQ(rec[1].kind, PF_MODAL_POPUPMENU);
  EXPECT_EQ(PfGetModalRecords(rec, 2), 0);
}

TEST_F(AutomationTest, LongTitlesAreCutOnACharacterBoundary) {
  struct {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(200, 'a'), 127},
      {std::string("a") +
           [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "あ";
             return s;
           }(),
       127},  // 'a' + 63 double-byte
      {[] {
         std::string s;
         for (int i = 0; i < 70; ++i) s += "あ";
         return s;
       }(),
       126},
      {"ｱｲｳ", 3},  // single-byte kana
  };
  for (auto& c : cases) {
    HMENU m = Menu(c.text.c_str());
    TrackPopupMenu(m, 0, 0, 0, 0, owner_, nullptr);
    DestroyMenu(m);
    PfModalRecord rec[1];
    ASSERT_EQ(PfGetModalRecords(rec, 1), 1);
    EXPECT_EQ(strlen(rec[0].title), c.kept) << c.text;
    EXPECT_EQ(std::string(rec[0].title), c.text.substr(0, c.kept));
  }
}

}  // namespace automation_test

// The demonstration lock dialogs run by the lock and unlock commands and answered through the
// modal hook: the option check boxes, the read-only control and the password check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_support.h"
#include "item_model.h"

namespace lockdlg_test {  // one unity batch may hold several test files

namespace {

constexpr char kLockTitle[] = "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示の設定";
constexpr char kUnlockTitle[] = "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示の解除";

std::string TextOf(HWND w) {
  char text[512] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// Each modal dialog is handed to the next queued answer; what each saw is kept.
std::vector<std::function<void(HWND)>> g_script;
std::vector<std::string> g_titles;

void CALLBACK Answer(HWND dialog, int kind, void*) {
  if (kind != PF_MODAL_DIALOG) return;
  g_titles.push_back(TextOf(dialog));
  if (g_script.empty()) return;
  auto step = g_script.front();
  g_script.erase(g_script.begin());
  step(dialog);
}

struct Script {
  explicit Script(std::vector<std::function<void(HWND)>> steps) {
    g_script = std::move(steps);
    g_titles.clear();
    PfSetModalHook(Answer, nullptr);
  }
  ~Script() { PfSetModalHook(nullptr, nullptr); }
};

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

struct Framed {
  explicit Framed(DWORD style = 0)
      : model(3, 3, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE | style, host.window()) {}
  HWND w() const { return model.window(); }
  WORD Options() const { return HIWORD(kqSendMsg(w(), OVM_GETDEMOLOCK, 0, 0)); }
  bool Locked() const { return LOWORD(kqSendMsg(w(), OVM_GETDEMOLOCK, 0, 0)) != 0; }
  void Unlock(const char* password) {
    kqSendMsg(w(), OVM_SETDEMOLOCK, 0, reinterpret_cast<LPARAM>(password));
  }
  cmdtest::Host host;
  ovtest::ItemModel model;
};

TEST(OverviewLockDialogs, CheckBoxesGiveTheOptionWord) {
  struct Case {
    std::vector<int> clicks;
    WORD options;
  };
  const Case cases[] = {
      {{260}, 0xFF00},           {{261}, 0x0100},           {{262}, 0x00FF},      {{263}, 0x0001},
      {{261, 260, 260}, 0x0100}, {{263, 262, 262}, 0x0001}, {{260, 262}, 0xFFFF}, {{}, 0x0000},
  };
  for (const Case& k : cases) {
    Framed f;
    bool innerDisabled = false;
    Script s({[&](HWND d) {
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), 256);
      for (int id : k.clicks) Click(d, id);
      if (k.options == 0xFF00) innerDisabled = Checked(d, 261) && !Enabled(d, 261);
      SetDlgItemTextA(d, 256, "abc");
      Click(d, IDOK);
    }});
    cmdtest::Command(f.w(), IDM_DEMOLOCK);
    ASSERT_EQ(g_titles.size(), 1u);
    EXPECT_EQ(g_titles[0], kLockTitle);
    EXPECT_TRUE(f.Locked());
    EXPECT_EQ(f.Options(), k.options) << k.clicks.size();
    EXPECT_TRUE(innerDisabled || k.options != 0xFF00);
    f.Unlock("abc");
    EXPECT_FALSE(f.Locked());
  }
}

TEST(OverviewLockDialogs, PreviousOptionsComeBackAndReadOnlyForcesNoEdit) {
  Framed f(OVS_READONLY);
  kqSendMsg(f.w(), OVM_SETDEMOLOCK, MAKELONG(0, 0xFF00), 0);  // options of an earlier lock
  bool seen = false;
  Script s({[&](HWND d) {
    seen = Checked(d, 260) && !Enabled(d, 261) && Checked(d, 261) && Checked(d, 262) &&
           !Enabled(d, 262) && !Enabled(d, 263);
    Click(d, IDOK);
  }});
  cmdtest::Command(f.w(), IDM_DEMOLOCK);
  EXPECT_TRUE(seen);
  EXPECT_EQ(f.Options(), 0xFFFF);
  f.Unlock(nullptr);
}

TEST(OverviewLockDialogs, CancelLeavesTheControlUnlocked) {
  Framed f;
  Script s({[](HWND d) {
    Click(d, 260);
    Click(d, IDCANCEL);
  }});
  cmdtest::Command(f.w(), IDM_DEMOLOCK);
  EXPECT_FALSE(f.Locked());
}

TEST(OverviewLockDialogs, UnlockRefusesAPasswordThatDiffersInCase) {
  Framed f;
  ASSERT_EQ(kqSendMsg(f.w(), OVM_SETDEMOLOCK, MAKELONG(1, 1), reinterpret_cast<LPARAM>("Secret")),
            1);
  std::string boxText, boxCaption;
  bool stillOpen = false;
  Script s({[&](HWND d) {
              SetDlgItemTextA(d, 256, "secret");
              Click(d, IDOK);  // the box below runs inside this click
              stillOpen = IsWindowVisible(d) != FALSE;
              SetDlgItemTextA(d, 256, "Secret");
              Click(d, IDOK);
            },
            [&](HWND box) {
              boxCaption = TextOf(box);
              boxText = TextOf(GetDlgItem(box, 256));
              Click(box, IDOK);
            }});
  cmdtest::Command(f.w(), IDM_DEMOUNLOCK);
  ASSERT_EQ(g_titles.size(), 2u);
  EXPECT_EQ(g_titles[0], kUnlockTitle);
  EXPECT_EQ(boxCaption, "パスワードエラー");
  EXPECT_EQ(boxText, "パスワードが間違っています。\n入力しなおして下さい。");
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(f.Locked());
}

TEST(OverviewLockDialogs, AWrongPasswordKeepsTheLock) {
  Framed f;
  kqSendMsg(f.w(), OVM_SETDEMOLOCK, MAKELONG(1, 0), reinterpret_cast<LPARAM>("pass"));
  Script s({[](HWND d) {
              SetDlgItemTextA(d, 256, "passs");
              Click(d, IDOK);
              Click(d, IDCANCEL);
            },
            [](HWND box) { Click(box, IDOK); }});
  cmdtest::Command(f.w(), IDM_DEMOUNLOCK);
  EXPECT_EQ(g_titles.size(), 2u);
  EXPECT_TRUE(f.Locked());
  f.Unlock("pass");
}

TEST(OverviewLockDialogs, AnEmptyPasswordUnlocksWithoutADialog) {
  Framed f;
  Script s({});
  kqSendMsg(f.w(), OVM_SETDEMOLOCK, MAKELONG(1, 0x0100), reinterpret_cast<LPARAM>(""));
  cmdtest::Command(f.w(), IDM_DEMOUNLOCK);
  EXPECT_TRUE(g_titles.empty());
  EXPECT_FALSE(f.Locked());
}

TEST(OverviewLockDialogs, ANullRequestEndsWithCancel) {
  Script s({});
  EXPECT_EQ(DialogBoxParamA(ThumbgridModule(), MAKEINTRESOURCEA(10031), nullptr,
                            kqImageOverView_DemoLockDlg, 0),
            IDCANCEL);
  EXPECT_EQ(DialogBoxParamA(ThumbgridModule(), MAKEINTRESOURCEA(10032), nullptr,
                            kqImageOverView_DemoUnlockDlg, 0),
            IDCANCEL);
}

}  // namespace

}  // namespace lockdlg_test

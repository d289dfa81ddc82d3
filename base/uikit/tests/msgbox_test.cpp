// The message box, answered headlessly through the platform's automation hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_window.h"
#include "uikit.h"
#include "uikit_testing.h"

namespace msgbox_test {  // one unity batch may hold several test files

namespace {

// Beep types in the order the hook reports them. SetUp empties the list once per test, so a test
// that shows several boxes and wants the beeps of one box must clear it itself.
std::vector<UINT> g_beeps;
void RecordBeep(UINT type) { g_beeps.push_back(type); }

// What the hook saw of the box, and the button it clicks.
struct Seen {
  // Filled in the order the button children are found, not by identifier. Slots past the last
  // button keep what they held, so a box with fewer buttons than the one before needs a fresh Seen
  // first.
  std::string caption, text, buttons[3];
  int buttonIds[3] = {0, 0, 0};
  HICON icon = nullptr;
  bool iconVisible = false;
  RECT window = {0, 0, 0, 0};
  RECT textRect = {0, 0, 0, 0};
  RECT firstButton = {0, 0, 0, 0};
  // Identifier of the control holding the focus while the box is up, which is how the tests learn
  // the default button.
  int focusId = 0;
  int calls = 0;
};
Seen g_seen;
// Identifier of the button Answer presses. With 0 it presses nothing and the box stays open, so a
// test that expects a box sets this first.
int g_click = 0;

// Reads at most 511 bytes plus the terminator; a longer text comes back cut. The zeroed buffer
// makes a failed read an empty string.
std::string TextOf(HWND w) {
  char buf[512] = {0};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// Runs while the box is still open inside kqMessageBox, so its controls can be queried directly.
// Other kinds of modal loop are ignored, as they have no such controls.
void CALLBACK Answer(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_DIALOG) return;
  Seen& s = g_seen;
  ++s.calls;
  s.caption = TextOf(dlg);
  s.text = TextOf(GetDlgItem(dlg, 256));
  HWND iconControl = GetDlgItem(dlg, 257);
  s.icon = reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETICON, 0, 0));
  s.iconVisible = IsWindowVisible(iconControl) != FALSE;
  GetWindowRect(dlg, &s.window);
  GetWindowRect(GetDlgItem(dlg, 256), &s.textRect);
  int i = 0;
  // Walks the children in z-order and skips those that are not buttons, such as the text and icon
  // controls. The limit of three matches the arrays in Seen.
  for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr && i < 3; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16] = {0};
    GetClassNameA(c, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") != 0) continue;
    if (i == 0) GetWindowRect(c, &s.firstButton);
    s.buttons[i] = TextOf(c);
    s.buttonIds[i] = GetDlgCtrlID(c);
    ++i;
  }
  s.focusId = GetDlgCtrlID(GetFocus());
  // Must stay the last step: the click is sent synchronously and ends the box, after which the
  // controls read above can no longer be relied on.
  if (g_click != 0) SendDlgItemMessageA(dlg, g_click, BM_CLICK, 0, 0);
}

// Both hooks are process-wide, so TearDown removes them; otherwise a later test's dialogs would be
// answered with this fixture's settings.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen();
    g_beeps.clear();
    g_click = 0;
    UIKIT_SetBeepHook(RecordBeep);
    PfSetModalHook(Answer, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    UIKIT_SetBeepHook(nullptr);
  }
};

// The type 0x34 splits into 4, which gives the Yes/No pair, and 0x30, which gives the exclamation
// icon. The beep receives the icon part alone, hence 0x30 and not 0x34. The checks after the loop
// look at the second box.
TEST_F(MessageBoxTest, YesNoWithExclamation) {
  for (int click : {IDYES, IDNO}) {
    g_click = click;
    g_beeps.clear();
    EXPECT_EQ(kqMessageBox(nullptr, "保存しますか?", "確認", 0x34, nullptr, nullptr), click);
    ASSERT_EQ(g_beeps.size(), 1u);
    EXPECT_EQ(g_beeps[0], 0x30u);
  }
  EXPECT_EQ(g_seen.caption, "確認");
  EXPECT_EQ(g_seen.text, "保存しますか?");
  EXPECT_EQ(g_seen.buttons[0], "はい(&Y)");
  EXPECT_EQ(g_seen.buttons[1], "いいえ(&N)");
  EXPECT_EQ(g_seen.buttonIds[0], IDYES);
  EXPECT_EQ(g_seen.buttonIds[1], IDNO);
  EXPECT_EQ(g_seen.focusId, IDYES);  // the first button is the default
  EXPECT_EQ(g_seen.icon, LoadIconA(nullptr, IDI_EXCLAMATION));
}

TEST_F(MessageBoxTest, ButtonSetsAndTheirTexts) {
  struct Case {
    UINT type;
    int count;
    const char* texts[3];
    int ids[3];
  };
  // Type, button count, then texts and identifiers in display order. The unused tail of the arrays
  // is null or 0 and is not read, because the checks stop at the count.
  const Case cases[] = {
      {0, 1, {"&OK"}, {IDOK}},
      {1, 2, {"&OK", "ｷｬﾝｾﾙ"}, {IDOK, IDCANCEL}},
      {2, 3, {"中止(&A)", "再試行(&R)", "無視(&I)"}, {IDABORT, IDRETRY, IDIGNORE}},
      {3, 3, {"はい(&Y)", "いいえ(&N)", "ｷｬﾝｾﾙ"}, {IDYES, IDNO, IDCANCEL}},
      {5, 2, {"再試行(&R)", "ｷｬﾝｾﾙ"}, {IDRETRY, IDCANCEL}},
  };
  for (const Case& c : cases) {
    g_seen = Seen();
    // Pressing the last button makes the result differ between most sets: for type 3 it is ids[2],
    // IDCANCEL, and for type 2 it is IDIGNORE.
    g_click = c.ids[c.count - 1];
    EXPECT_EQ(kqMessageBox(nullptr, "本文", nullptr, c.type, nullptr, nullptr), g_click);
    EXPECT_EQ(g_seen.caption, "Error!");  // a null caption keeps the template's
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(g_seen.buttons[i], c.texts[i]) << c.type;
      EXPECT_EQ(g_seen.buttonIds[i], c.ids[i]) << c.type;
    }
  }
  EXPECT_TRUE(g_beeps.empty());  // no icon bits: no beep
}

TEST_F(MessageBoxTest, UnsupportedSetShowsNothing) {
  EXPECT_EQ(kqMessageBox(nullptr, "x", "y", 6, nullptr, nullptr), 0);
  // A template without a module is refused like an unknown button set: the result is 0 and the
  // hook is not reached, which the call count of 0 confirms.
  MessageBoxTemplate none = {nullptr, MAKEINTRESOURCE(100), 257, 256};
  EXPECT_EQ(kqMessageBox(nullptr, "x", "y", 0, nullptr, &none), 0);
  EXPECT_EQ(g_seen.calls, 0);
}

// Bits 0x100 and 0x200 move the default to the second and third button. With set 3 (Yes, No,
// Cancel), 0x103 puts the focus on No and 0x203 on Cancel.
TEST_F(MessageBoxTest, DefaultButtonFromTheType) {
  g_click = IDCANCEL;
  EXPECT_EQ(kqMessageBox(nullptr, "終了しますか?", "確認", 0x103, nullptr, nullptr), IDCANCEL);
  EXPECT_EQ(g_seen.focusId, IDNO);
  kqMessageBox(nullptr, "終了しますか?", "確認", 0x203, nullptr, nullptr);
  EXPECT_EQ(g_seen.focusId, IDCANCEL);
}

// System icons are shared, so loading one again yields the same handle and comparing handles is
// enough. The stop icon has to be told apart by its size and colour depth instead.
TEST_F(MessageBoxTest, IconsByType) {
  g_click = IDOK;
  kqMessageBox(nullptr, "止まります", nullptr, 0x10, nullptr, nullptr);
  ASSERT_NE(g_seen.icon, nullptr);
  EXPECT_TRUE(g_seen.iconVisible);
  EXPECT_NE(g_seen.icon, LoadIconA(nullptr, IDI_HAND));  // the library's own stop sign
  int w = 0, h = 0, bits = 0;
  ASSERT_TRUE(PfGetIconSize(g_seen.icon, &w, &h, &bits));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(bits, 4);
  kqMessageBox(nullptr, "お知らせ", nullptr, 0x40, nullptr, nullptr);
  EXPECT_EQ(g_seen.icon, LoadIconA(nullptr, IDI_ASTERISK));
  kqMessageBox(nullptr, "普通", nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(g_seen.icon, LoadIconA(nullptr, IDI_APPLICATION));
  // An icon passed by the caller wins over the one the type asks for, here 0x10.
  HICON own = LoadIconA(nullptr, IDI_QUESTION);
  kqMessageBox(nullptr, "指定", nullptr, 0x10, own, nullptr);
  EXPECT_EQ(g_seen.icon, own);
}

// The icon control of a box as painted: the dialog's client area captured by the hook, and
// the control's place in it.
// The message box as captured, and its icon control's rectangle in it.
struct IconShot {
  Shot shot;
  RECT icon = {0, 0, 0, 0};
  int width = 0, height = 0;
  // Takes coordinates relative to the icon control and shifts them into the captured client area:
  // with the icon at (12, 10), At(16, 4) reads pixel (28, 14).
  COLORREF At(int x, int y) const { return shot.At(x + icon.left, y + icon.top); }  // in the icon
};
IconShot g_iconShot;

// UpdateWindow carries out the pending paint before the capture. The control's rectangle arrives
// in screen coordinates and is mapped as two points into the dialog's client area, the space the
// capture uses. The click comes last, since it closes the box.
void CALLBACK CaptureIconAndClose(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_DIALOG) return;
  UpdateWindow(dlg);
  IconShot& s = g_iconShot;
  GetWindowRect(GetDlgItem(dlg, 257), &s.icon);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&s.icon), 2);
  s.shot = Capture(dlg);
  s.width = s.shot.width;
  s.height = s.shot.height;
  SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
}

// The stop sign of type 0x10 is painted in the icon control: a red octagon with a white rim,
// the white word STOP, and the dialog showing through its cut corners.
TEST_F(MessageBoxTest, StopSignIsPainted) {
  g_iconShot = IconShot();
  // Replaces the hook SetUp installed, so g_seen and g_click play no part here; TearDown removes
  // this one just the same.
  PfSetModalHook(CaptureIconAndClose, nullptr);
  EXPECT_EQ(kqMessageBox(nullptr, "止まります", nullptr, 0x10, nullptr, nullptr), IDOK);
  const IconShot& s = g_iconShot;
  ASSERT_GT(s.width, 0);
  int w = s.icon.right - s.icon.left, h = s.icon.bottom - s.icon.top;
  ASSERT_GE(w, 24);
  ASSERT_GE(h, 24);
  ASSERT_LE(s.icon.right, s.width);
  ASSERT_LE(s.icon.bottom, s.height);
  const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  int reds = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) reds += s.At(x, y) == red;
  EXPECT_GE(reds, 300);
  // The sample points belong to this drawing at its own size, placed at the control's top left
  // corner. Changing the artwork means choosing them anew.
  EXPECT_EQ(s.At(16, 4), red);  // inside the rim
  EXPECT_EQ(s.At(16, 12), red);
  EXPECT_EQ(s.At(1, 16), white);  // the rim
  EXPECT_EQ(s.At(8, 13), white);  // the top of the S
  EXPECT_NE(s.At(0, 0), red);     // a cut corner
  EXPECT_NE(s.At(0, 0), white);
}

TEST_F(MessageBoxTest, HeightFollowsTheText) {
  g_click = IDOK;
  kqMessageBox(nullptr, "短い", nullptr, 0, nullptr, nullptr);
  // Copied because the next box overwrites g_seen.
  Seen shortBox = g_seen;
  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "長い説明の文章がここに続きます。\n";
  kqMessageBox(nullptr, longText.c_str(), nullptr, 0, nullptr, nullptr);
  Seen longBox = g_seen;
  // The template's own height, unfitted.
  HWND plain = CreateDialogParamA(PfModuleFromAddress(reinterpret_cast<const void*>(&kqMessageBox)),
                                  MAKEINTRESOURCE(100), nullptr, nullptr, 0);
  ASSERT_NE(plain, nullptr);
  RECT tr;
  GetWindowRect(plain, &tr);
  DestroyWindow(plain);
  int templateHeight = tr.bottom - tr.top;
  // A short text makes the box lower than its template and a long one makes it higher, so the
  // fitting works in both directions.
  EXPECT_LT(shortBox.window.bottom - shortBox.window.top, templateHeight);
  EXPECT_GT(longBox.window.bottom - longBox.window.top, templateHeight);
  // The whole height difference must go to the text control, and the buttons must move down by the
  // same amount. If the box grows by 150, the text grows by 150 and the first button's offset from
  // the top rises by 150.
  int grow =
      (longBox.window.bottom - longBox.window.top) - (shortBox.window.bottom - shortBox.window.top);
  EXPECT_EQ((longBox.textRect.bottom - longBox.textRect.top) -
                (shortBox.textRect.bottom - shortBox.textRect.top),
            grow);
  EXPECT_EQ((longBox.firstButton.top - longBox.window.top) -
                (shortBox.firstButton.top - shortBox.window.top),
            grow);
  // Centred on the screen.
  int sw = GetSystemMetrics(SM_CXFULLSCREEN), sh = GetSystemMetrics(SM_CYFULLSCREEN);
  // For example, a box 320 wide in an area 1920 wide starts at (1920 - 320) / 2 = 800.
  EXPECT_EQ(longBox.window.left, (sw - (longBox.window.right - longBox.window.left)) / 2);
  EXPECT_EQ(longBox.window.top, (sh - (longBox.window.bottom - longBox.window.top)) / 2);
}

TEST_F(MessageBoxTest, CallersOwnTemplate) {
  MessageBoxTemplate own = {PfModuleFromAddress(reinterpret_cast<const void*>(&kqMessageBox)),
                            MAKEINTRESOURCE(101), 257, 256};
  g_click = 12;  // no button set: the template's own identifiers
  // The pressed identifier is returned as it is. Text and caption still reach the caller's
  // template, but the empty first button shows that the texts of set 0, which would put &OK there,
  // are not applied.
  EXPECT_EQ(kqMessageBox(nullptr, "独自の書式", "題", 0x40, nullptr, &own), 12);
  EXPECT_EQ(g_seen.text, "独自の書式");
  EXPECT_EQ(g_seen.caption, "題");
  EXPECT_EQ(g_seen.buttons[0], "");
}

// With a null caption the box takes the code's own title, the same text form 1 of
// kqGetErrorMessage gives for code 2. A caption from the caller replaces it and leaves the message
// alone.
TEST_F(MessageBoxTest, ErrorBoxShowsTheCodesTexts) {
  g_click = IDOK;
  EXPECT_EQ(kqErrorMessageBox(nullptr, 2, nullptr, 0x10, nullptr), IDOK);
  EXPECT_EQ(g_seen.caption, "オープンエラー");
  EXPECT_EQ(g_seen.text, "ファイルが見つかりません。\nファイル名をチェックして下さい。");
  kqErrorMessageBox(nullptr, 65, "独自", 0, nullptr);
  EXPECT_EQ(g_seen.caption, "独自");
  EXPECT_EQ(g_seen.text, "ネットワーク共有違反です。\n読み込み専用でアクセスして下さい。");
}

// The box is given a child window whose top-level parent was created hidden. Afterwards that
// parent, not the child, must be visible and in the foreground.
TEST_F(MessageBoxTest, OwnerIsRestoredAndBroughtForward) {
  RegisterTestClass("UikitBoxOwner", DefWindowProcA);
  HWND top = CreateWindowExA(0, "UikitBoxOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                             nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, "UikitBoxOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top,
                               nullptr, nullptr, nullptr);
  g_click = IDOK;
  EXPECT_EQ(kqMessageBox(child, "前へ", nullptr, 0, nullptr, nullptr), IDOK);
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(GetForegroundWindow(), top);
  DestroyWindow(top);
}

TEST(ErrorTexts, FormsAndBuffers) {
  char buf[256];
  // The result is the length in bytes without the terminator: seven characters of two bytes each
  // make 14.
  EXPECT_EQ(kqGetErrorMessage(2, 1, 100, buf), 14);
  EXPECT_STREQ(buf, "オープンエラー");
  EXPECT_EQ(kqGetErrorMessage(1157, 2, 100, buf),
            static_cast<int>(std::strlen("ファイルが見つかりません")));
  EXPECT_STREQ(buf, "ファイルが見つかりません");
  // The numeric fallback has a 24-byte prefix, so 9999 gives 24 + 4 = 28 and -1 gives 24 + 2 = 26.
  // An unknown code has a general title in form 1, while form 2 falls back to the number.
  EXPECT_EQ(kqGetErrorMessage(9999, 0, 256, buf), 28);
  EXPECT_STREQ(buf, "Windows-API ErrorCode = 9999");
  EXPECT_EQ(kqGetErrorMessage(0xFFFFFFFFu, 7, 256, buf), 26);  // other forms are form 0; signed
  EXPECT_STREQ(buf, "Windows-API ErrorCode = -1");
  EXPECT_EQ(kqGetErrorMessage(9999, 1, 256, buf), 6);
  EXPECT_STREQ(buf, "エラー");
  EXPECT_EQ(kqGetErrorMessage(9999, 2, 256, buf), 28);
  EXPECT_EQ(kqGetErrorMessage(183, 1, 256, buf),
            static_cast<int>(std::strlen("ファイルオープンエラー")));
  EXPECT_STREQ(buf, "ファイルオープンエラー");
  std::memset(buf, 'x', sizeof buf);
  // A buffer that is too small is still filled as far as it goes: of 5 bytes, 4 hold two whole
  // characters and the fifth the terminator. The result is -1, and byte 5 must keep its 'x',
  // proving nothing was written past the given size.
  EXPECT_EQ(kqGetErrorMessage(2, 1, 5, buf), -1);
  EXPECT_EQ(std::memcmp(buf, "オー", 4), 0);
  EXPECT_EQ(buf[4], '\0');
  EXPECT_EQ(buf[5], 'x');
  EXPECT_EQ(kqGetErrorMessage(2, 1, 15, buf), 14);  // exactly fits with its terminator
  EXPECT_EQ(kqGetErrorMessage(2, 1, 14, buf), -1);
  EXPECT_EQ(kqGetErrorMessage(2, 1, 100, nullptr), -1);
  EXPECT_EQ(kqGetErrorMessage(2, 1, 0, buf), -1);
  // Every listed code has all three forms.
  for (DWORD code : {2u,   3u,   5u,   6u,   15u,  19u,  20u,   21u,   23u,   25u,   26u,
                     27u,  29u,  30u,  31u,  32u,  33u,  34u,   39u,   65u,   80u,   82u,
                     107u, 112u, 120u, 161u, 183u, 206u, 1006u, 1124u, 1157u, 1200u, 1393u}) {
    for (int form = 0; form < 3; ++form) {
      ASSERT_GT(kqGetErrorMessage(code, form, 256, buf), 0) << code;
      EXPECT_EQ(std::string(buf).find("Windows-API"), std::string::npos) << code;
    }
  }
}

}  // namespace

}  // namespace msgbox_test

// Dialogs: templates from resources, modal loops driven by the automation hook, nested
// modal dialogs, default answers without a hook, keyboard navigation and the default
// button, dialog units and the *DlgItem* helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "modal_support.h"
#include "windows.h"

namespace dialogs_test {  // one unity batch may hold several test files

namespace {

// Control ids of the form. FormProc reads kEdit and kCheck when OK is pressed and opens the inner
// dialog for kOpen, and the tests use the same ids to drive the controls.
constexpr int kEdit = 1001, kCheck = 1002, kOpen = 1003, kLabel = 1004;

// The array order is the tab order that TabNavigationAndTheDefaultButton walks, so moving an entry
// changes its expected sequence. The edit is the first tab stop and so receives the initial focus.
// Positions and sizes are in dialog units.
const PF_DLGITEM kFormItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 4, 4, 60, 8, kLabel, "名前:"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 16, 80, 12, kEdit, ""},
    {MAKEINTRESOURCE(0x0080), BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 4, 32, 80, 10, kCheck,
     "保存する"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 4, 48, 40, 14, kOpen, "詳細..."},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 50, 48, 40, 14, IDOK,
     "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 96, 48, 40, 14, IDCANCEL, "キャンセル"},
};
// No font: the system font's base units (8 x 16) make the layout exact.
const PF_DLGTEMPLATE kForm = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                              0,
                              10,
                              10,
                              140,
                              66,
                              nullptr,
                              nullptr,
                              "入力",
                              0,
                              nullptr,
                              kFormItems,
                              PF_DLGITEM_COUNT(kFormItems)};

// Shared by kInner and kNoCancel. OK is the sole button, and the lack of an IDCANCEL button is
// what the test of the fallback to IDOK depends on.
const PF_DLGITEM kInnerItems[] = {
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 40, 14, IDOK, "OK"},
};
// The one template here that both names a font and is opened by resource name. Its base units come
// from that font, so the fixed 8 x 16 factors of kForm do not apply to it.
const PF_DLGTEMPLATE kInner = PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
                                                 60, 30, "詳細", 9, "ＭＳ ゴシック", kInnerItems);

const PF_DLGTEMPLATE kNoCancel =
    PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION, 60, 30, "情報", 0, nullptr, kInnerItems);

// One entry has an integer name and the other a string name, so both lookup forms are exercised.
// Templates left out of the table can be reached only by pointer, through the Indirect functions.
const PF_RESOURCE_ENTRY kDialogResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(100), kForm),
    PF_DIALOG_RESOURCE("INNER", kInner),
};
PF_RESOURCE_TABLE(kDialogResources);

// What the form's procedure saw.
struct FormData {
  // Read from the edit only when IDOK arrives; it stays empty if the dialog ends another way.
  std::string text;
  UINT checked = 0;
  LPARAM initParam = 0;
  bool initSeen = false;
  // The value DialogBoxParamA returned for the nested dialog; it is set only after that dialog has
  // ended.
  INT_PTR innerResult = 0;
  // Ids of the accepted WM_COMMAND messages in order of arrival. Commands made from Enter, Esc or
  // WM_CLOSE land here as well as real clicks.
  std::vector<int> commands;
};

// Dialog procedure for kForm and kMnemonics. The init parameter must point to a FormData that
// outlives the dialog, because the pointer is kept in DWLP_USER and each later command writes
// through it.
INT_PTR CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored the pointer, so messages that arrive during creation must
  // not use it.
  auto* d = reinterpret_cast<FormData*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(hwnd, DWLP_USER, lp);
      d = reinterpret_cast<FormData*>(lp);
      d->initSeen = true;
      d->initParam = lp;
      // TRUE lets the dialog manager set the focus to the first tab stop, which is the edit in
      // kForm.
      return TRUE;
    case WM_COMMAND:
      if (!d) return FALSE;
      // BN_CLICKED is 0, so commands built from a key, whose high word is also 0, pass this test
      // too.
      if (HIWORD(wp) != BN_CLICKED) return FALSE;  // the edit's EN_* notifications
      d->commands.push_back(LOWORD(wp));
      if (LOWORD(wp) == IDOK) {
        char buf[64];
        // The controls are read before EndDialog, while the dialog is certain to be intact.
        GetDlgItemTextA(hwnd, kEdit, buf, sizeof buf);
        d->text = buf;
        d->checked = IsDlgButtonChecked(hwnd, kCheck);
        // The result carries the state of the check box: 42 when checked, 41 when not. Tests can
        // thus tell from the return value alone which path was taken.
        EndDialog(hwnd, d->checked ? 42 : 41);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      if (LOWORD(wp) == kOpen) {
        // Blocks until the inner dialog ends. Passing hwnd as the owner keeps this dialog disabled
        // meanwhile, and the null procedure leaves it to the hook or the default handling to end
        // the inner one.
        d->innerResult = DialogBoxParamA(nullptr, "INNER", hwnd, nullptr, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The hook runs a std::function so that each test can script it.
std::function<void(HWND, int)> g_script;
// Window and kind of each hook call, outermost dialog first. The handles are kept so that tests
// can check with IsWindow that the dialogs are gone.
std::vector<std::pair<HWND, int>> g_hookCalls;

// The call is recorded before the script runs because a script may open another modal dialog and
// re-enter this function; recording afterwards would put the inner dialog first.
void CALLBACK ScriptHook(HWND hwnd, int kind, void*) {
  g_hookCalls.push_back({hwnd, kind});
  if (g_script) g_script(hwnd, kind);
}

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

// Gives each test a visible, enabled owner window and clean hook state. A test that installs no
// hook gets the default answers, so a hook must not survive from one test to the next.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "DialogTestOwner";
    // The result is not checked: the class is not unregistered in TearDown, so from the second
    // test on the name is already taken. A real failure shows up as a null owner_ below.
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "DialogTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                             100, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    g_hookCalls.clear();
    g_script = nullptr;
    pftest::TakeModalRecords();  // none left from earlier tests
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    // Scripts capture locals of the test body by reference, so the function must be dropped once
    // the test is over.
    g_script = nullptr;
    DestroyWindow(owner_);
  }
  std::vector<PfModalRecord> Records() { return pftest::TakeModalRecords(); }
  HWND owner_ = nullptr;
};

// The script does everything with sent messages, so the click on OK has already run FormProc and
// EndDialog by the time the hook returns. The expected 42 follows from the check box click:
// unchecked becomes checked.
TEST_F(DialogTest, HookFillsTheFormAndPressesOk) {
  FormData data;
  bool ownerDisabled = false;
  std::string cls;
  g_script = [&](HWND dlg, int kind) {
    EXPECT_EQ(kind, PF_MODAL_DIALOG);
    // Stored from inside the hook because the owner is disabled only while the modal dialog runs;
    // after the call returns it is enabled again.
    ownerDisabled = !IsWindowEnabled(owner_);
    char name[32] = {};
    GetClassNameA(dlg, name, sizeof name);
    cls = name;
    EXPECT_TRUE(SetDlgItemTextA(dlg, kEdit, "山田 太郎"));
    SendDlgItemMessageA(dlg, kCheck, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  };
  PfSetModalHook(ScriptHook, nullptr);
  INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCE(100), owner_, FormProc,
                              reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(r, 42);
  EXPECT_TRUE(data.initSeen);
  EXPECT_EQ(data.initParam, reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(data.text, "山田 太郎");
  EXPECT_EQ(data.checked, static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  // The class name Windows gives to standard dialog boxes.
  EXPECT_EQ(cls, "#32770");
  ASSERT_EQ(g_hookCalls.size(), 1u);
  EXPECT_FALSE(IsWindow(g_hookCalls[0].first));  // destroyed when the loop ended
  EXPECT_TRUE(Records().empty());                // a hooked modal is not recorded
}

// Here the key is only posted, so nothing has ended when the hook returns and the modal loop
// itself must fetch and translate it. The check box is untouched, hence 41 rather than 42.
TEST_F(DialogTest, HookCanEndThroughPostedKeysAndTheLoop) {
  FormData data;
  g_script = [&](HWND dlg, int) {
    // Enter in the edit goes to the default button (IDOK) through IsDialogMessageA.
    HWND edit = GetDlgItem(dlg, kEdit);
    // The focus is already in place, which shows that the hook runs after WM_INITDIALOG has been
    // handled.
    EXPECT_EQ(GetFocus(), edit);
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  };
  PfSetModalHook(ScriptHook, nullptr);
  EXPECT_EQ(
      DialogBoxIndirectParamA(nullptr, &kForm, owner_, FormProc, reinterpret_cast<LPARAM>(&data)),
      41);
  ASSERT_FALSE(data.commands.empty());
  EXPECT_EQ(data.commands.back(), IDOK);
}

// Each case starts with a fresh FormData and expects exactly one command, so a key translated
// twice or leaking from the previous case would fail.
TEST_F(DialogTest, InjectedKeysGoThroughTheModalLoop) {
  struct Case {
    BYTE vk;
    INT_PTR result;
    int command;
  } cases[] = {{VK_RETURN, 41, IDOK}, {VK_ESCAPE, IDCANCEL, IDCANCEL}};
  for (const Case& c : cases) {
    FormData data;
    g_script = [&](HWND dlg, int) {
      EXPECT_EQ(GetForegroundWindow(), dlg);
      pftest::TapKey(c.vk);  // to the focused edit
    };
    PfSetModalHook(ScriptHook, nullptr);
    EXPECT_EQ(
        DialogBoxIndirectParamA(nullptr, &kForm, owner_, FormProc, reinterpret_cast<LPARAM>(&data)),
        c.result);
    EXPECT_EQ(data.commands, std::vector<int>{c.command});
    // The dialog ends on the key press, which can leave the release in the queue; it is drained so
    // that the next case starts with an empty queue.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);  // the key up
  }
}

TEST_F(DialogTest, NestedModalDialogs) {
  FormData data;
  HWND outer = nullptr;
  bool outerDisabledDuringInner = false;
  // Runs twice, the second time nested inside the first. A null outer marks the first call, so it
  // must be set before the click that opens the inner dialog.
  g_script = [&](HWND dlg, int kind) {
    EXPECT_EQ(kind, PF_MODAL_DIALOG);
    if (!outer) {
      outer = dlg;
      // The chain is click, FormProc, DialogBoxParamA, then this script again for the inner
      // window, where EndDialog passes 5. All of it unwinds before the send returns, so
      // innerResult can be checked at once.
      SendDlgItemMessageA(dlg, kOpen, BM_CLICK, 0, 0);  // runs the inner dialog to its end
      EXPECT_EQ(data.innerResult, 5);
      EXPECT_TRUE(IsWindowEnabled(outer));
      // Ending the inner dialog re-enables only its own owner, the outer dialog. The main owner
      // stays disabled until the outer dialog ends too.
      EXPECT_FALSE(IsWindowEnabled(owner_));
      SendDlgItemMessageA(dlg, IDCANCEL, BM_CLICK, 0, 0);
    } else {
      outerDisabledDuringInner = !IsWindowEnabled(outer);
      EXPECT_EQ(GetParent(dlg), outer);  // owned by the outer dialog
      EndDialog(dlg, 5);
    }
  };
  PfSetModalHook(ScriptHook, nullptr);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(100), owner_, FormProc,
                            reinterpret_cast<LPARAM>(&data)),
            IDCANCEL);
  EXPECT_TRUE(outerDisabledDuringInner);
  ASSERT_EQ(g_hookCalls.size(), 2u);
  EXPECT_NE(g_hookCalls[0].first, g_hookCalls[1].first);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

// A quit message must stop the modal loop without a result from EndDialog, yet still clean up: the
// dialog is destroyed and the owner enabled again.
TEST_F(DialogTest, QuitEndsTheLoopAndIsPostedAgain) {
  FormData data;
  g_script = [](HWND, int) { PostQuitMessage(3); };
  PfSetModalHook(ScriptHook, nullptr);
  EXPECT_EQ(
      DialogBoxIndirectParamA(nullptr, &kForm, owner_, FormProc, reinterpret_cast<LPARAM>(&data)),
      -1);  // no EndDialog value
  EXPECT_TRUE(IsWindowEnabled(owner_));
  ASSERT_EQ(g_hookCalls.size(), 1u);
  EXPECT_FALSE(IsWindow(g_hookCalls[0].first));
  MSG m;
  // Taking the message out matters beyond the check: a WM_QUIT left in the queue would end the
  // modal loop of a later test.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // left for the outer loop
  EXPECT_EQ(m.wParam, 3u);
}

// The default answer travels through the dialog procedure as an ordinary IDCANCEL command, and it
// is FormProc that calls EndDialog. The single entry in commands proves that the dialog was not
// simply torn down.
TEST_F(DialogTest, WithoutHookEndsAsEscapeAndIsRecorded) {
  FormData data;
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(100), owner_, FormProc,
                            reinterpret_cast<LPARAM>(&data)),
            IDCANCEL);
  EXPECT_TRUE(data.initSeen);
  ASSERT_EQ(data.commands.size(), 1u);
  EXPECT_EQ(data.commands[0], IDCANCEL);
  auto rec = Records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].kind, PF_MODAL_DIALOG);
  EXPECT_EQ(rec[0].result, IDCANCEL);
  EXPECT_STREQ(rec[0].title, "入力");
  EXPECT_TRUE(Records().empty());  // reading clears
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, WithoutHookOrCancelButtonEndsWithOk) {
  // No procedure at all: EndDialog is applied by the layer.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kNoCancel, owner_, nullptr, 0), IDOK);
  auto rec = Records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].result, IDOK);
  EXPECT_STREQ(rec[0].title, "情報");
}

// Neither button is IDOK or IDCANCEL, so no stock answer fits. The default button is IDNO and the
// other IDYES, which makes the two routes give different results; the edit comes first to take the
// initial focus.
const PF_DLGITEM kYesNoItems[] = {
    {"EDIT", WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 20, 84, 12, 50, ""},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 40, 14, IDYES, "はい"},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 48, 4, 40, 14, IDNO, "いいえ"},
};
const PF_DLGTEMPLATE kYesNo =
    PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION, 92, 36, "質問", 0, nullptr, kYesNoItems);

TEST_F(DialogTest, WithoutHookOrCancelButtonEndsAsEnter) {
  // Procedures that end with the id of the button: with the focus in the edit the default
  // button answers; the focused push button when WM_INITDIALOG put the focus on one.
  auto endOnButton = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
    if (msg == WM_INITDIALOG) return TRUE;
    // For a command from a control, lp is the control's window handle. Requiring it means that a
    // bare command with lp 0 does not end the dialog; a real button press is needed.
    if (msg == WM_COMMAND && lp && HIWORD(wp) == BN_CLICKED) EndDialog(hwnd, LOWORD(wp));
    return msg == WM_COMMAND;
  };
  auto focusYes = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
    if (msg == WM_INITDIALOG) {
      SetFocus(GetDlgItem(hwnd, IDYES));
      // FALSE keeps the focus just set on IDYES. With TRUE the focus would go to the first tab
      // stop, the edit, and the answer would be IDNO.
      return FALSE;
    }
    if (msg == WM_COMMAND && lp && HIWORD(wp) == BN_CLICKED) EndDialog(hwnd, LOWORD(wp));
    return msg == WM_COMMAND;
  };
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kYesNo, owner_, endOnButton, 0), IDNO);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kYesNo, owner_, focusYes, 0), IDYES);
  auto rec = Records();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].result, IDNO);
  EXPECT_EQ(rec[1].result, IDYES);
}

// The two functions report failure differently, -1 against a null handle. The zero init parameter
// is acceptable only because no dialog is created: FormProc would write through it in
// WM_INITDIALOG.
TEST_F(DialogTest, MissingTemplateFails) {
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(999), owner_, FormProc, 0), -1);
  EXPECT_EQ(CreateDialogParamA(nullptr, "NOSUCH", owner_, FormProc, 0), nullptr);
}

using pftest::DialogKey;

// Tells whether the button is drawn as the default now, which can differ from the id DM_GETDEFID
// reports. The button type is a number in the low style bits, not a flag, so it is masked and
// compared.
bool IsDefault(HWND dlg, int id) {
  return (GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

TEST_F(DialogTest, TabNavigationAndTheDefaultButton) {
  FormData data;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kForm, owner_, FormProc,
                                        reinterpret_cast<LPARAM>(&data));
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  SetActiveWindow(dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kEdit));  // WM_INITDIALOG answered TRUE
  // The low word holds the default id and the high word the DC_HASDEFID mark.
  EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));

  const int order[] = {kCheck, kOpen, IDOK, IDCANCEL, kEdit};  // the static is skipped
  for (int id : order) {
    DialogKey(dlg, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, id)) << id;
    // A focused push button looks like the default; otherwise the dialog's default does.
    bool pushFocused = id == kOpen || id == IDOK || id == IDCANCEL;
    // On the check box no push button has the focus, so IDOK looks default. On kOpen it loses the
    // look, on IDOK it has it again, on IDCANCEL it loses it, and back on the edit it returns.
    EXPECT_EQ(IsDefault(dlg, IDOK), !pushFocused || id == IDOK) << id;
    EXPECT_EQ(IsDefault(dlg, IDCANCEL), id == IDCANCEL) << id;
  }

  // Enter: the default button from an edit, the focused push button otherwise.
  DialogKey(dlg, VK_RETURN);
  ASSERT_FALSE(data.commands.empty());
  // FormProc answers IDOK with EndDialog, which hides a modeless dialog without destroying it, so
  // the rest of the test can go on using the same window.
  EXPECT_EQ(data.commands.back(), IDOK);
  SetFocus(GetDlgItem(dlg, kOpen));
  data.commands.clear();
  // With TRUE as lParam, wParam is the handle of the control to focus instead of a direction.
  // Unlike a plain SetFocus, this message also lets the dialog update its default button.
  SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  DialogKey(dlg, VK_RETURN);
  ASSERT_EQ(data.commands.size(), 1u);
  EXPECT_EQ(data.commands.back(), IDCANCEL);
  // Esc: IDCANCEL.
  data.commands.clear();
  SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kEdit)), TRUE);
  DialogKey(dlg, VK_ESCAPE);
  ASSERT_EQ(data.commands.size(), 1u);
  EXPECT_EQ(data.commands[0], IDCANCEL);

  // DM_SETDEFID moves the default.
  SendMessageA(dlg, DM_SETDEFID, kOpen, 0);
  EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), kOpen);
  EXPECT_TRUE(IsDefault(dlg, kOpen));
  EXPECT_FALSE(IsDefault(dlg, IDOK));
  // A disabled control is skipped.
  EnableWindow(GetDlgItem(dlg, kCheck), FALSE);
  // The focus is still in the edit. The next stop would be the check box, which is now disabled,
  // so Tab lands on kOpen.
  DialogKey(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kOpen));
  DestroyWindow(dlg);
}

// The label with id 11 must stay directly before the edit with id 12, since its mnemonic goes to
// the next control. The last button has only a doubled ampersand and so no mnemonic at all.
const PF_DLGITEM kMnemonicItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 4, 4, 40, 8, 11, "名前(&N):"},
    {"EDIT", WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 48, 4, 60, 12, 12, ""},
    {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 4, 20, 60, 10, 13, "上書き(&O)"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 4, 34, 40, 14, 14, "参照(&B)..."},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 48, 34, 40, 14, 15, "&&記号"},
};
const PF_DLGTEMPLATE kMnemonics =
    PF_DIALOG_TEMPLATE(WS_POPUP | WS_VISIBLE, 120, 52, "", 0, nullptr, kMnemonicItems);

TEST_F(DialogTest, MnemonicsFocusAndClick) {
  FormData data;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kMnemonics, owner_, FormProc,
                                        reinterpret_cast<LPARAM>(&data));
  ASSERT_NE(dlg, nullptr);
  // Hands a message for the focused control straight to IsDialogMessageA, bypassing the queue, and
  // returns whether it was consumed. WM_SYSCHAR stands for Alt with the letter, WM_CHAR for the
  // letter alone.
  auto send = [&](UINT msg, WPARAM ch) {
    MSG m{};
    m.hwnd = GetFocus();
    m.message = msg;
    m.wParam = ch;
    return IsDialogMessageA(dlg, &m);
  };
  SetFocus(GetDlgItem(dlg, 14));
  // The lower-case letter matches the upper-case mnemonic of the check box, so case is ignored.
  EXPECT_TRUE(send(WM_CHAR, 'o'));  // a button does not want characters: the mnemonic works
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 13));
  EXPECT_TRUE(send(WM_SYSCHAR, 'N'));  // a label's mnemonic focuses the control after it
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 12));
  EXPECT_TRUE(send(WM_CHAR, 'b'));  // the edit wants characters: typed, not a mnemonic
  char buf[8];
  GetDlgItemTextA(dlg, 12, buf, sizeof buf);
  EXPECT_STREQ(buf, "b");
  data.commands.clear();
  EXPECT_TRUE(send(WM_SYSCHAR, 'B'));  // a push button is clicked
  EXPECT_EQ(data.commands, std::vector<int>{14});
  data.commands.clear();
  send(WM_SYSCHAR, '&');  // "&&" is a literal ampersand, not a mnemonic
  EXPECT_TRUE(data.commands.empty());
  DestroyWindow(dlg);
}

TEST_F(DialogTest, DialogUnitsAndLayout) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kForm, owner_, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
  // Horizontal units are scaled by 8/4 and vertical ones by 16/8, so each value doubles: 4, 16,
  // 84, 28 becomes 8, 32, 168, 56. The edit's real window must then be 160 x 24 at 8, 32.
  RECT r{4, 16, 84, 28};  // the edit's template rectangle
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(r.left, 8);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.right, 168);
  EXPECT_EQ(r.bottom, 56);
  RECT er;
  GetWindowRect(GetDlgItem(dlg, kEdit), &er);
  POINT tl{er.left, er.top};
  ScreenToClient(dlg, &tl);
  EXPECT_EQ(tl.x, 8);
  EXPECT_EQ(tl.y, 32);
  EXPECT_EQ(er.right - er.left, 160);
  EXPECT_EQ(er.bottom - er.top, 24);
  RECT cr;
  GetClientRect(dlg, &cr);
  // The template size is that of the client area, not of the whole window: 140 x 66 units give 280
  // x 132 pixels, with caption and frame added outside.
  EXPECT_EQ(cr.right, 280);
  EXPECT_EQ(cr.bottom, 132);
  // The template position is the client origin relative to the owner's client area.
  POINT origin{0, 0}, ownerOrigin{0, 0};
  ClientToScreen(dlg, &origin);
  ClientToScreen(owner_, &ownerOrigin);
  // The template's 10, 10 doubles to 20, 20.
  EXPECT_EQ(origin.x - ownerOrigin.x, 20);
  EXPECT_EQ(origin.y - ownerOrigin.y, 20);
  EXPECT_FALSE(MapDialogRect(owner_, &r));  // not a dialog
  DestroyWindow(dlg);
}

TEST_F(DialogTest, FontTemplateMeasuresTheFont) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kInner, owner_, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(dlg, IDOK, WM_GETFONT, 0, 0)), font);
  // Independent measure of the same font: the classic average over the alphabet.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  SIZE sz{};
  GetTextMetricsA(dc, &tm);
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &sz);
  // The dialog's font is taken out of the device context before the context is deleted; the font
  // still belongs to the dialog and is not deleted here.
  SelectObject(dc, old);
  DeleteDC(dc);
  // The 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds
  // to nearest. An extent of 286 gives 11, then 12 / 2 = 6 for an average of 5.5.
  int bx = (sz.cx / 26 + 1) / 2;
  // Chosen as 100 times the divisors 4 and 8, so the mapped values are exactly 100 times the base
  // units and no rounding can hide an error.
  RECT r{0, 0, 400, 800};
  MapDialogRect(dlg, &r);
  EXPECT_EQ(r.right, bx * 100);
  EXPECT_EQ(r.bottom, tm.tmHeight * 100);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, DlgItemIntTable) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kForm, owner_, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  // The rows cover leading blanks, a sign in unsigned mode, trailing text, empty input and both
  // sides of each limit. 4294967295 is accepted unsigned and one more is refused; signed,
  // 2147483648 is refused but -2147483648 is accepted. A refused text yields 0.
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } cases[] = {
      {"123", FALSE, TRUE, 123},
      {"  -45", TRUE, TRUE, static_cast<UINT>(-45)},
      {"-45", FALSE, FALSE, 0},
      {"12a", FALSE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},
      {"2147483647", TRUE, TRUE, 2147483647u},
      {"2147483648", TRUE, FALSE, 0},
      {"-2147483648", TRUE, TRUE, 0x80000000u},
      {"", FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    SetDlgItemTextA(dlg, kEdit, c.text);
    // Starts as neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the
    // comparison.
    BOOL ok = -1;
    UINT v = GetDlgItemInt(dlg, kEdit, &ok, c.isSigned);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  SetDlgItemInt(dlg, kEdit, static_cast<UINT>(-7), TRUE);
  char buf[16];
  GetDlgItemTextA(dlg, kEdit, buf, sizeof buf);
  EXPECT_STREQ(buf, "-7");
  // Above the signed range: formatted as signed, the same bits would read -294967296.
  SetDlgItemInt(dlg, kEdit, 4000000000u, FALSE);
  GetDlgItemTextA(dlg, kEdit, buf, sizeof buf);
  EXPECT_STREQ(buf, "4000000000");
  DestroyWindow(dlg);
}

// WS_GROUP starts a group that runs to the next item with that style, giving 201 to 203 and 301 to
// 302. Clicks and arrow keys stay inside these bounds, so the item order matters.
const PF_DLGITEM kRadioItems[] = {
    {"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 50, 10, 201, "小"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 4, 16, 50, 10, 202, "中"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 4, 28, 50, 10, 203, "大"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 60, 4, 50, 10, 301,
     "横"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 60, 16, 50, 10, 302, "縦"},
};
const PF_DLGTEMPLATE kRadios = PF_DIALOG_TEMPLATE(WS_POPUP, 120, 44, "", 0, nullptr, kRadioItems);

TEST_F(DialogTest, RadioGroupsAndArrowKeys) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kRadios, owner_, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  // Checks 202 and clears the rest of the range 201 to 203, which is why the ids of a group are
  // consecutive.
  CheckRadioButton(dlg, 201, 203, 202);
  CheckDlgButton(dlg, 301, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 202), static_cast<UINT>(BST_CHECKED));
  SendDlgItemMessageA(dlg, 203, BM_CLICK, 0, 0);  // unchecks the others of its group only
  EXPECT_EQ(IsDlgButtonChecked(dlg, 201), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 202), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 203), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 301), static_cast<UINT>(BST_CHECKED));
  // Arrows move within the group and check the automatic radio button reached.
  SetFocus(GetDlgItem(dlg, 203));
  DialogKey(dlg, VK_DOWN);  // wraps to the first of the group
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 201));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 201), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 203), 0u);
  // Going up from the first button wraps the other way, back to the last of the group.
  DialogKey(dlg, VK_UP);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 203));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, CloseSendsCancelAndModelessEndDialogHides) {
  FormData data;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kForm, owner_, FormProc,
                                        reinterpret_cast<LPARAM>(&data));
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  // WM_CLOSE becomes an IDCANCEL command, and FormProc answers that with EndDialog. The window
  // only disappears from view, so whoever created a modeless dialog still has to destroy it.
  SendMessageA(dlg, WM_CLOSE, 0, 0);
  ASSERT_EQ(data.commands.size(), 1u);
  EXPECT_EQ(data.commands[0], IDCANCEL);
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_FALSE(IsWindowVisible(dlg));  // EndDialog on a modeless dialog hides it
  DestroyWindow(dlg);
  EXPECT_FALSE(EndDialog(dlg, 1));
}

TEST_F(DialogTest, MessageResultThroughDwlpMsgResult) {
  auto proc = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    if (msg == WM_USER + 5) {
      // A dialog procedure returns only whether it handled the message. The value for the sender
      // goes into DWLP_MSGRESULT and is used because TRUE is returned.
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 1234);
      return TRUE;
    }
    return FALSE;
  };
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kNoCancel, owner_, proc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(SendMessageA(dlg, WM_USER + 5, 0, 0), 1234);
  // The cast turns the captureless lambda into the same plain function pointer that was passed at
  // creation, so the two can be compared.
  EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_DLGPROC),
            reinterpret_cast<LONG_PTR>(static_cast<DLGPROC>(proc)));
  DestroyWindow(dlg);
}

// Every standard control paints itself in a visible dialog; spots of the captured client area
// show the classic system colours.
const PF_DLGITEM kAllItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 4, 4, 60, 8, 1, "ラベル"},
    {"EDIT", WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 4, 16, 60, 12, 2, "abc"},
    {"BUTTON", BS_AUTOCHECKBOX | WS_VISIBLE, 0, 4, 32, 60, 10, 3, "チェック"},
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 70, 4, 60, 40, 4, "枠"},
    {"LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VISIBLE, 0, 4, 48, 60, 40, 5, nullptr},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VISIBLE, 0, 70, 48, 60, 60, 6, nullptr},
    {"COMBOBOX", CBS_DROPDOWN | WS_VISIBLE, 0, 70, 64, 60, 60, 7, nullptr},
    {"SCROLLBAR", SBS_HORZ | WS_VISIBLE, 0, 4, 92, 126, 10, 8, nullptr},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_VISIBLE, 0, 4, 106, 40, 14, IDOK, "OK"},
};
const PF_DLGTEMPLATE kAll = PF_DIALOG_TEMPLATE(WS_POPUP | WS_VISIBLE | DS_SETFONT, 140, 124, "", 9,
                                               "ＭＳ ゴシック", kAllItems);

TEST_F(DialogTest, ControlsPaintInTheClassicColours) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kAll, owner_, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  // The controls get their content before the capture: a selected first list row, a chosen combo
  // item, a scroll range and a check mark.
  HWND list = GetDlgItem(dlg, 5);
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("一"));
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("二"));
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  SendDlgItemMessageA(dlg, 6, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("項目"));
  SendDlgItemMessageA(dlg, 6, CB_SETCURSEL, 0, 0);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 10, 2, 4, 0};
  SetScrollInfo(GetDlgItem(dlg, 8), SB_CTL, &si, TRUE);
  CheckDlgButton(dlg, 3, BST_CHECKED);
  // Paints pending areas at once, as no message loop runs here to do it before the capture.
  UpdateWindow(dlg);
  HGLOBAL mem = PfCaptureWindow(dlg, TRUE);
  ASSERT_NE(mem, nullptr);
  const auto* p = static_cast<const unsigned char*>(GlobalLock(mem));
  BITMAPINFOHEADER bih;
  memcpy(&bih, p, sizeof bih);
  // Rows of 24-bit pixels are padded to a multiple of 4 bytes. A width of 5 takes 15 bytes: (120 +
  // 31) / 32 = 4, times 4 gives 16.
  int stride = ((bih.biWidth * 24 + 31) / 32) * 4;
  auto at = [&](HWND ctl, int x, int y) {  // a point of a control, in dialog client pixels
    RECT r;
    GetWindowRect(ctl, &r);
    POINT pt{r.left + x, r.top + y};
    ScreenToClient(dlg, &pt);
    // The pixels follow the header directly and the rows are stored bottom-up, so client row 0 is
    // the last one in memory. Each pixel is blue, green, red, hence the reversed indexes for RGB.
    const unsigned char* q = p + sizeof bih + size_t(bih.biHeight - 1 - pt.y) * stride + 3 * pt.x;
    return RGB(q[2], q[1], q[0]);
  };
  RECT cr;
  GetClientRect(dlg, &cr);
  // The bottom right corner lies beyond the last control, so the plain dialog background shows
  // there.
  EXPECT_EQ(at(dlg, cr.right - 2, cr.bottom - 2), GetSysColor(COLOR_3DFACE));
  RECT er;
  GetClientRect(GetDlgItem(dlg, 2), &er);
  EXPECT_EQ(at(GetDlgItem(dlg, 2), er.right - 1, er.bottom - 1), GetSysColor(COLOR_WINDOW));
  RECT item;
  SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  // The right end of the row is used because the short text sits at the left. Row 0 is selected
  // and shows the highlight colour, while row 1 below it shows the window colour.
  EXPECT_EQ(at(list, item.right - 2, item.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(at(list, item.right - 2, item.top + 1), GetSysColor(COLOR_WINDOW));
  // The test owns the captured block. The lambda reads through p, so no point may be sampled after
  // the unlock.
  GlobalUnlock(mem);
  GlobalFree(mem);
  DestroyWindow(dlg);
}

}  // namespace

}  // namespace dialogs_test

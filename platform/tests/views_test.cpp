// The views of the common controls: tab control (and dialogs navigating into its pages), list
// view, tree view and date-time picker, driven by messages, injected input and the modal hook;
// notification orders, refusals, stale items and captures read back by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commctrl.h"
#include "commctrl_support.h"
#include "message_pump.h"
#include "modal_support.h"
#include "windows.h"

namespace views_test {  // one unity batch may hold several test files

namespace {

// ---- a parent that records notifications ---------------------------------------------------
struct Note {
  // The code is set for each notification. The other fields are filled for the group of
  // notifications that has them and keep their defaults otherwise, so an item of -1 means that no
  // list row was named or that the control itself sent -1.
  UINT code = 0;
  int item = -1;  // list view: iItem
  UINT newState = 0, oldState = 0;
  UINT action = 0;  // tree view
  HTREEITEM oldItem = nullptr, newItem = nullptr;
  DWORD flags = 0;  // date picker
  SYSTEMTIME st{};
  std::string text;
};
// Filled by ParentProc in order of arrival and emptied by SetUp. Tests also clear it between
// steps, so that a comparison covers one action alone.
std::vector<Note> g_notes;
// Called after the notification is recorded. An empty function counts as the answer 0, which lets
// a change go ahead; a nonzero answer to an asking notification refuses it.
std::function<LRESULT(NMHDR*)> g_answer;  // the parent's reply to a notification

// Stands in for a program's window. For WM_NOTIFY it first checks that the control is named alike
// in three places: the wParam, idFrom and the id of hwndFrom. Then it copies what the tests
// compare, because the notification record belongs to the control and is good only during the
// message.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_NOTIFY) return DefWindowProcA(h, m, w, l);
  auto* hdr = reinterpret_cast<NMHDR*>(l);
  EXPECT_EQ(static_cast<UINT_PTR>(w), hdr->idFrom);
  EXPECT_EQ(GetDlgCtrlID(hdr->hwndFrom), static_cast<int>(w));
  Note n;
  n.code = hdr->code;
  switch (hdr->code) {
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED:
    case LVN_DELETEITEM:
    case LVN_DELETEALLITEMS: {
      // The four list notifications share one record, so one cast serves them.
      auto* nm = reinterpret_cast<NMLISTVIEW*>(l);
      n.item = nm->iItem;
      n.newState = nm->uNewState;
      n.oldState = nm->uOldState;
      break;
    }
    case TVN_SELCHANGINGA:
    case TVN_SELCHANGEDA:
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDEDA:
    case TVN_DELETEITEMA: {
      // Selection, expansion and deletion use the same record. For a deletion the item is in
      // itemOld, which is why the deletion test reads oldItem.
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(l);
      n.action = nm->action;
      n.oldItem = nm->itemOld.hItem;
      n.newItem = nm->itemNew.hItem;
      break;
    }
    case DTN_DATETIMECHANGE: {
      auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(l);
      n.flags = nm->dwFlags;
      n.st = nm->st;
      break;
    }
    case DTN_USERSTRINGA:
      // Copies the characters, not the pointer, since the string is the control's.
      n.text = reinterpret_cast<NMDATETIMESTRINGA*>(l)->pszUserString;
      break;
    default:
      break;
  }
  // Recorded before the answer is asked for: an answer may itself send messages that notify again,
  // and those notes must come after this one.
  g_notes.push_back(n);
  return g_answer ? g_answer(hdr) : 0;
}

// The bare sequence of codes, for tests that compare order and number in one go.
std::vector<UINT> Codes() {
  std::vector<UINT> v;
  for (auto& n : g_notes) v.push_back(n.code);
  return v;
}

using pftest::Pump;

// Presses `vk` (with Shift / Ctrl held when asked) through the input queue.
void Press(BYTE vk, bool shift = false, bool ctrl = false) {
  // The modifiers go down before the key and come up after it in reverse order, as a hand would do
  // it. The keys reach whichever window has the focus, so the control under test must hold it
  // first.
  if (shift) PfInjectKey(VK_SHIFT, TRUE, 0);
  if (ctrl) PfInjectKey(VK_CONTROL, TRUE, 0);
  PfInjectKey(vk, TRUE, 0);
  PfInjectKey(vk, FALSE, 0);
  if (ctrl) PfInjectKey(VK_CONTROL, FALSE, 0);
  if (shift) PfInjectKey(VK_SHIFT, FALSE, 0);
  Pump();
}

// The centre of a rectangle as a mouse message carries it: (0,0)-(60,20) gives x 30 and y 10. The
// rectangle must be in the client coordinates of the window that gets the message.
LPARAM At(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

class ViewsTest : public ::testing::Test {
 protected:
  // Each test registers the class again. From the second time on that fails because the name is
  // taken, and the first registration serves, so the result is not checked; the window creation
  // after it is.
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "ViewsTestParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "ViewsTestParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600,
                              400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    g_notes.clear();
    g_answer = nullptr;
  }
  void TearDown() override {
    DestroyWindow(parent_);
    g_answer = nullptr;
  }
  // Every control made here gets the id kId and the same corner (10,10). The id goes in through
  // the menu argument, as is usual for child windows, and ParentProc compares it with each
  // notification.
  HWND Make(const char* cls, DWORD style, int w = 300, int h = 200) {
    HWND c = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), nullptr, nullptr);
    EXPECT_NE(c, nullptr) << cls;
    return c;
  }
  static constexpr int kId = 77;
  HWND parent_ = nullptr;
};

// ---- tab control -----------------------------------------------------------------------------
int InsertTab(HWND tab, int at, const char* text) {
  // Returns the place the tab really got, which may differ from `at`, or -1 when refused. The cast
  // is needed because the record's text pointer is not const.
  TCITEMA it{};
  it.mask = TCIF_TEXT;
  it.pszText = const_cast<char*>(text);
  return static_cast<int>(SendMessageA(tab, TCM_INSERTITEMA, at, reinterpret_cast<LPARAM>(&it)));
}

TEST_F(ViewsTest, TabSelectionNotifiesOnlyTheUserAndHonoursTheVeto) {
  HWND tab = Make(WC_TABCONTROLA, 0);
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(InsertTab(tab, 0, "ﾌｧｲﾙ"), 0);
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);  // the first tab is selected
  EXPECT_EQ(InsertTab(tab, 1, "ﾌｫﾄ情報"), 1);
  EXPECT_EQ(InsertTab(tab, 9, "ｷｰﾜｰﾄﾞ"), 2);  // beyond the end: appended
  EXPECT_EQ(InsertTab(tab, -1, "x"), -1);
  EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);

  // A selection set by message is silent, unlike one made by the user: the notes are still empty
  // after these calls. The answer is the previous index, and 3 is refused because three tabs have
  // the indices 0 to 2.
  EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 2, 0), 0);  // the previous selection
  EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 3, 0), -1);
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(g_notes.empty());

  RECT r1{};
  ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1)));
  // The refused query gets the same rectangle that the clicks below use, so it must leave r1
  // untouched.
  EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r1)));
  // The steps build on one another, starting from tab 2. The click goes to 1, Right to 2, Right
  // again finds no further tab and stays silent, the refused Left stays on 2 after one question,
  // the next Left reaches 1, and the last click hits the tab that is already current.
  struct Step {
    const char* what;
    UINT msg;
    WPARAM wp;
    bool veto;
    int cur;
    std::vector<UINT> codes;
  } steps[] = {
      {"click tab 1", WM_LBUTTONDOWN, 0, false, 1, {TCN_SELCHANGING, TCN_SELCHANGE}},
      {"Right", WM_KEYDOWN, VK_RIGHT, false, 2, {TCN_SELCHANGING, TCN_SELCHANGE}},
      {"Right at the end", WM_KEYDOWN, VK_RIGHT, false, 2, {}},
      {"Left refused", WM_KEYDOWN, VK_LEFT, true, 2, {TCN_SELCHANGING}},
      {"Left", WM_KEYDOWN, VK_LEFT, false, 1, {TCN_SELCHANGING, TCN_SELCHANGE}},
      {"click the current tab", WM_LBUTTONDOWN, 0, false, 1, {}},
  };
  for (const auto& s : steps) {
    g_notes.clear();
    // Does two jobs: it refuses when the step says so, and at TCN_SELCHANGE it checks that the
    // control already reports the new tab, since a parent reads it there to choose the page.
    g_answer = [&](NMHDR* h) -> LRESULT {
      if (h->code == TCN_SELCHANGE) {
        EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), s.cur);
      }
      return h->code == TCN_SELCHANGING && s.veto;
    };
    // Only the mouse step needs a point. The messages are sent straight to the control, so the key
    // steps do not depend on the focus.
    SendMessageA(tab, s.msg, s.wp, s.msg == WM_LBUTTONDOWN ? At(r1) : 0);
    EXPECT_EQ(Codes(), s.codes) << s.what;
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), s.cur) << s.what;
  }
  EXPECT_EQ(GetFocus(), tab);  // a click focuses it

  // Tab 1 is current. With tab 0 gone the same tab has index 0, so the number changes while the
  // selection does not.
  EXPECT_TRUE(SendMessageA(tab, TCM_DELETEITEM, 0, 0));  // before the current: it follows
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(SendMessageA(tab, TCM_DELETEITEM, 5, 0));
  EXPECT_TRUE(SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(ViewsTest, TabAdjustRectDirectionsAreInverse) {
  HWND tab = Make(WC_TABCONTROLA, TCS_FOCUSNEVER, 320, 240);
  InsertTab(tab, 0, "一般");
  // As large as the control, 320 by 240, but at an offset, which shows that the adjustment works
  // relative to the rectangle it is given.
  RECT win{10, 20, 330, 260};
  RECT r = win;
  // FALSE turns a window rectangle into the display area, TRUE below turns a display area back
  // into the window rectangle. Applying both must give the first rectangle exactly.
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  RECT tabRect{};
  SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tabRect));
  EXPECT_GT(r.left, win.left);
  // The tab's rectangle is in client coordinates, so win.top is added before the two are compared.
  EXPECT_GE(r.top, win.top + tabRect.bottom);  // below the tabs
  EXPECT_LT(r.right, win.right);
  EXPECT_LT(r.bottom, win.bottom);
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  EXPECT_TRUE(EqualRect(&r, &win));
  SendMessageA(tab, WM_LBUTTONDOWN, 0, At(tabRect));
  EXPECT_NE(GetFocus(), tab);  // TCS_FOCUSNEVER
}

// A sheet of the suite's shape: a tab control, two pages (child dialogs with
// WS_EX_CONTROLPARENT) on its display area, OK. Tab walks into the shown page; Left/Right on
// the tab control switch pages and the tab control keeps the focus.
constexpr int kTab = 10256, kPage1Edit = 100, kPage1Check = 101, kPage2Edit = 200;

// The order in the table is the tab order inside the page: first the edit, then the check box. The
// focus list at the end of the navigation test depends on it.
const PF_DLGITEM kPage1Items[] = {
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 60, 12, kPage1Edit, ""},
    {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 4, 20, 60, 10, kPage1Check, "確認"},
};
// Made without WS_VISIBLE, so a page stays hidden until the sheet shows it.
const PF_DLGTEMPLATE kPage1 =
    PF_DIALOG_TEMPLATE(WS_CHILD | DS_CONTROL, 100, 40, "", 0, nullptr, kPage1Items);
const PF_DLGITEM kPage2Items[] = {
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 60, 12, kPage2Edit, ""},
};
const PF_DLGTEMPLATE kPage2 =
    PF_DIALOG_TEMPLATE(WS_CHILD | DS_CONTROL, 100, 40, "", 0, nullptr, kPage2Items);
// The tab control comes first and so takes the first focus. The pages are slotted in between it
// and OK when the dialog starts.
const PF_DLGITEM kSheetItems[] = {
    {WC_TABCONTROLA, WS_TABSTOP | WS_VISIBLE, 0, 4, 4, 120, 70, kTab, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 4, 80, 40, 14, IDOK, "OK"},
};
const PF_DLGTEMPLATE kSheet = PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 130, 100,
                                                 "ﾌﾟﾛﾊﾟﾃｨ", 0, nullptr, kSheetItems);

// Set by SheetProc at WM_INITDIALOG and read by the test scripts, which therefore use them only
// while the dialog is up.
HWND g_pages[2];
bool g_arrowHeld = false;

// Shared by the dialog procedures: it ends the dialog on OK and returns FALSE for everything else,
// which leaves the default handling to the dialog manager.
INT_PTR EndOnOk(HWND dlg, UINT msg, WPARAM wp) {
  if (msg != WM_COMMAND || LOWORD(wp) != IDOK) return FALSE;
  EndDialog(dlg, IDOK);
  return TRUE;
}
INT_PTR CALLBACK OkProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) { return EndOnOk(dlg, msg, wp); }

// At the start it inserts the tabs, works out the display area and lays both pages on it. Later a
// tab change hides one page and shows the other without touching the focus. What it does not use
// goes on to EndOnOk.
INT_PTR CALLBACK SheetProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  HWND tab = GetDlgItem(dlg, kTab);
  if (msg == WM_INITDIALOG) {
    const PF_DLGTEMPLATE* t[] = {&kPage1, &kPage2};
    RECT area;
    GetWindowRect(tab, &area);
    // The pages are children of the dialog, not of the tab control, so the area has to be in the
    // dialog's client coordinates before it is adjusted and used.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&area), 2);
    InsertTab(tab, 0, "ﾌｧｲﾙ");
    InsertTab(tab, 1, "ﾌｫﾄ情報");
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (int i = 0; i < 2; ++i) {
      g_pages[i] = CreateDialogIndirectParamA(nullptr, t[i], dlg, nullptr, 0);
      // This style lets the dialog manager walk into the page's own controls. Without it Tab would
      // not find the edit and the check box as stops of the sheet.
      SetWindowLongA(g_pages[i], GWL_EXSTYLE,
                     GetWindowLongA(g_pages[i], GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
      // Page 1 goes behind the tab control and page 2 behind page 1, so the order is tab control,
      // page 1, page 2, OK. The hidden page is passed over when walking.
      SetWindowPos(g_pages[i], i ? g_pages[0] : tab, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, 0);  // in the tab order after the tab control
    }
    ShowWindow(g_pages[0], SW_SHOW);
    return TRUE;
  }
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TCN_SELCHANGING)
    g_arrowHeld = GetAsyncKeyState(VK_RIGHT) < 0;  // how a sheet knows the arrow moved it
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TCN_SELCHANGE) {
    int cur = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    // With two pages, 1 - cur is the other one: for cur = 1 page 0 is hidden and page 1 shown. A
    // third page would need another rule.
    ShowWindow(g_pages[1 - cur], SW_HIDE);
    ShowWindow(g_pages[cur], SW_SHOW);
    return TRUE;
  }
  return EndOnOk(dlg, msg, wp);
}

TEST_F(ViewsTest, DialogNavigatesIntoTheShownPage) {
  std::vector<int> focusIds;
  auto id = [] { return GetDlgCtrlID(GetFocus()); };
  // Runs from the modal hook while the dialog box call is still under way. It must bring the
  // dialog to an end itself, which the Return at its end does through the default button.
  auto script = [&](HWND dlg, int) {
    EXPECT_EQ(id(), kTab);  // the first tab stop
    HWND page1Edit = GetDlgItem(g_pages[0], kPage1Edit);
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, kTab), FALSE), page1Edit);
    // Going backwards from the first stop wraps round to the last one.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, kTab), TRUE), GetDlgItem(dlg, IDOK));
    // The four stops are the edit, the check box, OK and the tab control again. Page 2's edit does
    // not appear, because its page is hidden.
    for (int i = 0; i < 4; ++i) {
      pftest::DialogKey(dlg, VK_TAB);
      focusIds.push_back(id());
    }
    // Pumped while the key is still down: SheetProc reads the key state during TCN_SELCHANGING,
    // and a release injected earlier would already show there.
    PfInjectKey(VK_RIGHT, TRUE, 0);  // the tab control takes the arrow: page 2, focus kept
    Pump();
    PfInjectKey(VK_RIGHT, FALSE, 0);
    Pump();
    EXPECT_TRUE(g_arrowHeld);
    EXPECT_EQ(SendDlgItemMessageA(dlg, kTab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(id(), kTab);
    EXPECT_FALSE(IsWindowVisible(g_pages[0]));
    pftest::DialogKey(dlg, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(g_pages[1], kPage2Edit));
    // With lParam FALSE the wParam is a direction and not a window: 0 means the next stop, nonzero
    // the previous one.
    SendMessageA(dlg, WM_NEXTDLGCTL, 0, FALSE);  // next: OK
    EXPECT_EQ(id(), IDOK);
    SendMessageA(dlg, WM_NEXTDLGCTL, 1, FALSE);  // previous: back into the page
    EXPECT_EQ(GetFocus(), GetDlgItem(g_pages[1], kPage2Edit));
    pftest::DialogKey(dlg, VK_RETURN);  // the default button ends it
  };
  // The hook takes a plain function and a context pointer, so the lambda travels as the context
  // and is cast back to its own type here.
  struct Hook {
    static void CALLBACK Run(HWND hwnd, int kind, void* ctx) {
      (*static_cast<decltype(script)*>(ctx))(hwnd, kind);
    }
  };
  PfSetModalHook(Hook::Run, &script);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kSheet, parent_, SheetProc, 0), IDOK);
  // Taken out again before `script` goes out of scope, as the hook keeps only its address.
  PfSetModalHook(nullptr, nullptr);
  // Checked after the dialog has ended. An empty list would mean that the script did not run at
  // all.
  EXPECT_EQ(focusIds, (std::vector<int>{kPage1Edit, kPage1Check, IDOK, kTab}));
}

// The mouse reaches the controls of the page laid over the tab control's display area (the
// pages lie below the tab control among the sheet's children): a check box is ticked, a combo
// box's list drops; a tab is still chosen by a click. Alt+Down and Alt+Up open and close the
// list; Ctrl+Tab and Ctrl+Shift+Tab turn the pages, round the ends, wherever the focus is.
TEST_F(ViewsTest, SheetPagesTakeTheMouseAndCtrlTabTurnsThem) {
  auto script = [&](HWND dlg, int) {
    HWND tab = GetDlgItem(dlg, kTab);
    HWND check = GetDlgItem(g_pages[0], kPage1Check);
    // Added to page 1 by hand, as the template has no combo box. The script destroys it again
    // before it closes the dialog.
    HWND combo =
        CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                        100, 4, 60, 80, g_pages[0], reinterpret_cast<HMENU>(102), nullptr, nullptr);
    for (const char* item : {"縦", "横"})
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // The dialog's own loop is not running under the hook: its input goes through
    // IsDialogMessageA here, as that loop takes it.
    auto pump = [dlg] {
      // IsDialogMessageA gets each message first and only those it does not use are translated and
      // dispatched. Otherwise Tab, Return and Ctrl+Tab would go to the focused control as ordinary
      // keys.
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
          TranslateMessage(&m);
          DispatchMessageA(&m);
        }
    };
    // Holds the given modifiers round one key press and lets them go in the reverse order.
    auto key = [&](BYTE vk, std::vector<BYTE> held) {
      for (BYTE h : held) PfInjectKey(h, TRUE, 0);
      PfInjectKey(vk, TRUE, 0);
      PfInjectKey(vk, FALSE, 0);
      for (auto h = held.rbegin(); h != held.rend(); ++h) PfInjectKey(*h, FALSE, 0);
      pump();
    };
    // The clicks carry their own times. The first moves at 500010, presses at 500020 and releases
    // at 500030, and the next starts at 501040, so two clicks in a row are too far apart to be
    // taken for a double click.
    DWORD time = 500000;
    auto click = [&](HWND target, POINT client) {
      ClientToScreen(target, &client);
      PfInjectMouseMove(client.x, client.y, time += 10);
      PfInjectMouseButton(VK_LBUTTON, TRUE, time += 10);
      PfInjectMouseButton(VK_LBUTTON, FALSE, time += 10);
      time += 1000;
      pump();
    };
    auto middle = [](HWND h) {
      RECT r;
      GetClientRect(h, &r);
      return POINT{r.right / 2, r.bottom / 2};
    };
    click(check, middle(check));
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(GetFocus(), check);
    click(combo, POINT{55, 5});  // the arrow
    // That the list drops shows that the mouse reached the combo through the area the tab control
    // also covers.
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    key(VK_ESCAPE, {});
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_TRUE(IsWindow(dlg));  // the Esc was the list's
    key(VK_DOWN, {VK_MENU});
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    key(VK_UP, {VK_MENU});
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));

    RECT second{};
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // The other half of the hit testing: over the tabs themselves the tab control still gets the
    // click, and the page follows.
    click(tab, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2});
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(IsWindowVisible(g_pages[1]));

    // The focus starts inside page 2, so the first turn has to work from a control within a page.
    SetFocus(GetDlgItem(g_pages[1], kPage2Edit));
    // Page 2, index 1, is shown at the start. Forward wraps to 0, forward again gives 1, back
    // gives 0, and back once more wraps to 1.
    const struct {
      bool shift;
      int page;
    } turns[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
    for (const auto& t : turns) {
      key(VK_TAB,
          t.shift ? std::vector<BYTE>{VK_CONTROL, VK_SHIFT} : std::vector<BYTE>{VK_CONTROL});
      EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), t.page) << t.shift;
      EXPECT_TRUE(IsWindowVisible(g_pages[t.page]));
      EXPECT_FALSE(IsWindowVisible(g_pages[1 - t.page]));
    }
    DestroyWindow(combo);
    pftest::DialogKey(dlg, VK_RETURN);
  };
  struct Hook {
    static void CALLBACK Run(HWND hwnd, int kind, void* ctx) {
      (*static_cast<decltype(script)*>(ctx))(hwnd, kind);
    }
  };
  PfSetModalHook(Hook::Run, &script);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kSheet, parent_, SheetProc, 0), IDOK);
  PfSetModalHook(nullptr, nullptr);
}

// ---- list view -------------------------------------------------------------------------------
void AddColumn(HWND lv, int i, const char* text, int width, int fmt = LVCFMT_LEFT) {
  // Expects the column to land exactly at `i`, so columns have to be added in rising order without
  // a gap.
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  c.pszText = const_cast<char*>(text);
  c.cx = width;
  c.fmt = fmt;
  EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c)), i);
}
// Inserts at 0, 1, 2 and so on even if the list already has rows, which puts the new ones in
// front. The texts are numbered from 0, and the lParam starts at 1000.
void AddRows(HWND lv, int n) {
  for (int i = 0; i < n; ++i) {
    std::string t = "行" + std::to_string(i);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = t.data();
    it.lParam = 1000 + i;
    EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)), i);
  }
}
// The mask picks the bits to change and `state` gives their new values, so a state of 0 with a
// mask clears them. An index of -1 means all rows, and the result is FALSE if a row refuses.
BOOL SetState(HWND lv, int i, UINT state, UINT mask) {
  LVITEMA it{};
  it.state = state;
  it.stateMask = mask;
  return static_cast<BOOL>(SendMessageA(lv, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it)));
}
// Starts at -1, before the first row, and feeds each hit back in as the next start, which is
// itself left out. With rows 1 and 3 selected it goes from -1 to 1, to 3 and then to -1, which
// ends the loop.
std::vector<int> Next(HWND lv, UINT flags) {
  std::vector<int> v;
  for (int i = -1; (i = static_cast<int>(SendMessageA(lv, LVM_GETNEXTITEM, i, flags))) >= 0;)
    v.push_back(i);
  return v;
}
std::vector<int> Selected(HWND lv) { return Next(lv, LVNI_SELECTED); }

TEST_F(ViewsTest, ListStateChangesAskThenTellForEveryRow) {
  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS);
  AddColumn(lv, 0, "ﾌｧｲﾙ名", 80);
  AddRows(lv, 4);
  // ParentProc records every notification, so an empty list here means that inserting columns and
  // rows tells the parent nothing.
  EXPECT_TRUE(g_notes.empty());
  EXPECT_TRUE(SetState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
  ASSERT_EQ(Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  EXPECT_EQ(g_notes[0].item, 1);
  EXPECT_EQ(g_notes[1].newState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(g_notes[1].oldState, 0u);

  g_notes.clear();  // the focus moves: the old holder loses it first, each row asked then told
  EXPECT_TRUE(SetState(lv, 3, LVIS_FOCUSED, LVIS_FOCUSED));
  // The two changes are nested: row 3 is asked, then row 1 is asked and told in full, and only
  // then is row 3 told. At no point has the parent heard of two focused rows.
  std::vector<std::pair<UINT, int>> seen;
  for (auto& n : g_notes) seen.push_back({n.code, n.item});
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{{LVN_ITEMCHANGING, 3},
                                                     {LVN_ITEMCHANGING, 1},
                                                     {LVN_ITEMCHANGED, 1},
                                                     {LVN_ITEMCHANGED, 3}}));
  g_notes.clear();
  EXPECT_TRUE(SetState(lv, -1, LVIS_SELECTED, LVIS_SELECTED));  // all rows
  EXPECT_EQ(g_notes.size(), 6u);  // rows 0, 2, 3 (1 was selected already)
  // Each row is finished before the next one is asked, so the notes come in pairs about the same
  // row.
  for (size_t k = 0; k < g_notes.size(); k += 2) {
    EXPECT_EQ(g_notes[k].code, LVN_ITEMCHANGING);
    EXPECT_EQ(g_notes[k + 1].code, LVN_ITEMCHANGED);
    EXPECT_EQ(g_notes[k].item, g_notes[k + 1].item);
  }
  EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 4);
  // Refuses for row 2 alone. The other rows must still be cleared, while the result as a whole
  // becomes FALSE.
  g_answer = [](NMHDR* h) -> LRESULT {
    return h->code == LVN_ITEMCHANGING && reinterpret_cast<NMLISTVIEW*>(h)->iItem == 2;
  };
  EXPECT_FALSE(SetState(lv, -1, 0, LVIS_SELECTED));  // row 2 refuses
  g_answer = nullptr;
  EXPECT_EQ(Selected(lv), (std::vector<int>{2}));
  // The answer holds only the bits asked for. Row 2 is selected but not focused; the focus set on
  // row 3 earlier was not touched by clearing the selection.
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 3, LVIS_FOCUSED), LVIS_FOCUSED);
  EXPECT_FALSE(SetState(lv, 4, LVIS_SELECTED, LVIS_SELECTED));  // out of range

  // GETNEXTITEM orders.
  EXPECT_EQ(Next(lv, LVNI_ALL), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Next(lv, LVNI_FOCUSED), (std::vector<int>{3}));
  SetState(lv, 3, LVIS_SELECTED, LVIS_SELECTED);
  // Two flags together mean both conditions: rows 2 and 3 are selected and only 3 has the focus.
  EXPECT_EQ(Next(lv, LVNI_SELECTED | LVNI_FOCUSED), (std::vector<int>{3}));
  // The search begins after the given row, so from the last row nothing is left.
  EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 3, LVNI_ALL), -1);

  // Deleting tells the parent; a row before the focus moves it up.
  g_notes.clear();
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 0, 0));
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].code, LVN_DELETEITEM);
  EXPECT_EQ(g_notes[0].item, 0);
  // Row 0 is gone, so the states move with their rows: the focus from 3 to 2 and the selection
  // from 2 and 3 to 1 and 2.
  EXPECT_EQ(Next(lv, LVNI_FOCUSED), (std::vector<int>{2}));
  EXPECT_EQ(Selected(lv), (std::vector<int>{1, 2}));
  EXPECT_FALSE(SendMessageA(lv, LVM_DELETEITEM, 3, 0));
  // DELETEALLITEMS: a TRUE answer spares the per-row notices.
  for (LRESULT quiet : {0, 1}) {
    // In the first round two rows join the three left from above, which makes five LVN_DELETEITEM
    // notes. In the second round the list holds just these two and the TRUE answer silences them.
    AddRows(lv, 2);
    g_notes.clear();
    g_answer = [quiet](NMHDR* h) -> LRESULT { return h->code == LVN_DELETEALLITEMS ? quiet : 0; };
    // Built before the deletion, as the number of rows cannot be asked for afterwards.
    std::vector<UINT> want{LVN_DELETEALLITEMS};
    if (!quiet)
      want.insert(want.end(), static_cast<size_t>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0)),
                  LVN_DELETEITEM);
    EXPECT_TRUE(SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(Codes(), want);
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  }
}

TEST_F(ViewsTest, ListSingleSelectionAndTexts) {
  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL);
  AddColumn(lv, 0, "名前", 80);
  AddColumn(lv, 1, "ｲﾒｰｼﾞ番号", 70, LVCFMT_CENTER);
  AddRows(lv, 3);
  SetState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
  SetState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  // The second selection has to clear the first by itself, since the list allows one selected row.
  EXPECT_EQ(Selected(lv), (std::vector<int>{2}));

  LVITEMA it{};
  it.iSubItem = 1;
  it.pszText = const_cast<char*>("写真データ");
  EXPECT_TRUE(SendMessageA(lv, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&it)));
  EXPECT_FALSE(SendMessageA(lv, LVM_SETITEMTEXTA, 7, reinterpret_cast<LPARAM>(&it)));
  // The size counts bytes with the terminator, and these characters take two bytes. A size of 6
  // leaves 5 bytes, room for two characters and half of a third, which is dropped. A size of 3
  // leaves 2 bytes, so the digit of row 2 is lost. A size of 1 holds the terminator alone.
  struct Case {
    int item, sub, cch;
    std::string want;
  } cases[] = {
      {1, 1, 64, "写真データ"},
      {1, 1, 6, "写真"},  // 5 bytes fit: never half a character
      {1, 1, 1, ""},
      {1, 0, 64, "行1"},
      {1, 5, 64, ""},  // a sub-item never set
      {2, 0, 3, "行"},
  };
  for (const auto& c : cases) {
    char buf[64];
    // The fill makes it visible if the control ends the text in the wrong place.
    std::memset(buf, 'x', sizeof buf);
    LVITEMA g{};
    g.iSubItem = c.sub;
    g.pszText = buf;
    g.cchTextMax = c.cch;
    LRESULT n = SendMessageA(lv, LVM_GETITEMTEXTA, c.item, reinterpret_cast<LPARAM>(&g));
    EXPECT_EQ(std::string(buf), c.want) << c.item << "/" << c.sub << "/" << c.cch;
    // The result is the number of bytes copied, without the terminator, and so follows the cut
    // text and not the stored one.
    EXPECT_EQ(n, static_cast<LRESULT>(c.want.size()));
  }
}

TEST_F(ViewsTest, ListMouseAndKeysSelectRanges) {
  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT);
  AddColumn(lv, 0, "名前", 100);
  AddRows(lv, 30);
  // The part of the row that is wanted goes in through the rectangle's left member, which the
  // answer then overwrites. The point is in client coordinates and shifts when the list scrolls,
  // so it is worked out again at each use.
  auto row = [&](int i) {
    RECT r{LVIR_LABEL, 0, 0, 0};
    EXPECT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
    return At(r);
  };
  LVHITTESTINFO ht{};
  ht.pt = {static_cast<LONG>(GET_X_LPARAM(row(2))), static_cast<LONG>(GET_Y_LPARAM(row(2)))};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 2);
  EXPECT_EQ(ht.flags, static_cast<UINT>(LVHT_ONITEMLABEL));
  // The control is 200 high, so 390 lies under it, and the flags say on which side.
  ht.pt = {5, 390};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), -1);
  EXPECT_EQ(ht.flags, static_cast<UINT>(LVHT_BELOW));

  // One session, each step starting from the selection the last one left. Shift extends from the
  // anchor that the last plain click or key set, Ctrl+click takes row 2 out but gives it the
  // focus, and Ctrl with an arrow moves the focus without selecting. The final click is at x =
  // 250, beyond the column of 100, so it clears the selection and keeps the focus.
  struct Step {
    const char* what;
    // A function and not a ready message, so that the row's place is looked up when the step runs.
    std::function<void()> act;
    std::vector<int> selected;
    int focused;
  } steps[] = {
      {"click 1", [&] { SendMessageA(lv, WM_LBUTTONDOWN, 0, row(1)); }, {1}, 1},
      {"shift+click 4",
       [&] { SendMessageA(lv, WM_LBUTTONDOWN, MK_SHIFT, row(4)); },
       {1, 2, 3, 4},
       4},
      {"ctrl+click 2", [&] { SendMessageA(lv, WM_LBUTTONDOWN, MK_CONTROL, row(2)); }, {1, 3, 4}, 2},
      {"Down", [&] { Press(VK_DOWN); }, {3}, 3},
      {"shift+Down twice",
       [&] {
         Press(VK_DOWN, true);
         Press(VK_DOWN, true);
       },
       {3, 4, 5},
       5},
      {"ctrl+Down moves only the focus", [&] { Press(VK_DOWN, false, true); }, {3, 4, 5}, 6},
      {"ctrl+Space toggles", [&] { Press(VK_SPACE, false, true); }, {3, 4, 5, 6}, 6},
      {"End", [&] { Press(VK_END); }, {29}, 29},
      {"click beside the labels",
       [&] { SendMessageA(lv, WM_LBUTTONDOWN, 0, MAKELPARAM(250, 40)); },
       {},
       29},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(Selected(lv), s.selected) << s.what;
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, -1, LVNI_FOCUSED), s.focused) << s.what;
  }
  EXPECT_EQ(GetFocus(), lv);
  // End scrolled the last row into view.
  RECT r{LVIR_BOUNDS, 0, 0, 0}, client;
  SendMessageA(lv, LVM_GETITEMRECT, 29, reinterpret_cast<LPARAM>(&r));
  GetClientRect(lv, &client);
  EXPECT_GT(GetScrollPos(lv, SB_VERT), 0);
  EXPECT_LE(r.bottom, client.bottom);
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 0, FALSE));
  EXPECT_EQ(GetScrollPos(lv, SB_VERT), 0);
  // The wheel distance sits in the high word as a signed number, hence the cast. Two notches
  // towards the user scroll down 2 x 3 = 6 rows, and one notch back leaves 3.
  SendMessageA(lv, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)), 0);
  EXPECT_EQ(GetScrollPos(lv, SB_VERT), 6);  // three rows a notch
  SendMessageA(lv, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(GetScrollPos(lv, SB_VERT), 3);
}

TEST_F(ViewsTest, ListHeaderDividersDragWidthsAndReopenHiddenColumns) {
  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT);
  AddColumn(lv, 0, "ﾌｧｲﾙ名", 80);
  AddColumn(lv, 1, "ﾊﾟｽ名", 60);
  AddColumn(lv, 2, "ﾀｲﾄﾙ", 50);
  // Presses in the header at height 4, moves and lets go. The width changes by the distance moved:
  // the divider at 80 dragged by 25 gives 105.
  auto drag = [&](int x, int dx) {
    SendMessageA(lv, WM_LBUTTONDOWN, 0, MAKELPARAM(x, 4));
    SendMessageA(lv, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, 4));
    SendMessageA(lv, WM_LBUTTONUP, 0, MAKELPARAM(x + dx, 4));
  };
  drag(80, 25);
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 105);
  EXPECT_TRUE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 1, 0));  // hidden
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 0);
  drag(105, 30);  // the divider there is the hidden column's: it opens again
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 105);
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 30);
  // Column 1 ends at 105 + 30 = 135. Dragging it by -200 would give a width of -170, which is held
  // at 0.
  drag(135, -200);  // never below zero
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 0);
  // Asking for a column that does not exist gives 0, the same as for a hidden one. Only the
  // setting call tells the two apart.
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 9, 0), 0);
  EXPECT_FALSE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 9, 10));
}

// The item list of the suite's shape: 17 columns, one hidden and restored by the dialog.
const PF_DLGITEM kItemListItems[] = {
    {WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 4, 4,
     300, 120, 100, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 4, 130, 40, 14, IDOK, "閉じる"},
};
const PF_DLGTEMPLATE kItemList = PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 310, 150,
                                                    "ｱｲﾃﾑﾘｽﾄ", 0, nullptr, kItemListItems);

TEST_F(ViewsTest, SeventeenColumnListInADialog) {
  static const char* kHeads[17] = {"ﾌｧｲﾙ名",    "ﾊﾟｽ名",    "ﾀｲﾄﾙ",     "ﾘﾝｸ",      "ｲﾒｰｼﾞ番号",
                                   "ｲﾒｰｼﾞ形式", "色数",     "更新日時", "作成日時", "撮影者",
                                   "場所",      "撮影日時", "ｷｰﾜｰﾄﾞ1",  "ｷｰﾜｰﾄﾞ2",  "ｷｰﾜｰﾄﾞ3",
                                   "ｷｰﾜｰﾄﾞ4",   "ｷｰﾜｰﾄﾞ5"};
  // The widths add up to 1300 pixels: thirteen columns of 80, three of 70 and one of 50. That is
  // what forces the horizontal scroll bar checked below.
  static const int kWidths[17] = {80, 80, 80, 80, 70, 70, 50, 80, 80,
                                  80, 80, 70, 80, 80, 80, 80, 80};
  std::vector<int> widths;
  // The hook is a static function of a local class and cannot reach the test's variables, so the
  // vector goes in through the context pointer.
  struct Ctx {
    std::vector<int>* widths;
  } ctx{&widths};
  struct Hook {
    static void CALLBACK Run(HWND dlg, int, void* p) {
      HWND lv = GetDlgItem(dlg, 100);
      for (int c = 0; c < 17; ++c)
        AddColumn(lv, c, kHeads[c], kWidths[c], c == 4 ? LVCFMT_CENTER : LVCFMT_LEFT);
      AddRows(lv, 5);
      for (int c = 0; c < 17; ++c) {
        // Fills every column of row 2, the first included, which replaces the text AddRows gave
        // it. Sub-item 16 is read back at the end as the last one.
        LVITEMA it{};
        it.iSubItem = c;
        std::string t = "値" + std::to_string(c);
        it.pszText = t.data();
        SendMessageA(lv, LVM_SETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&it));
      }
      EXPECT_TRUE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 3, 0));  // hidden
      EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 3, 0), 0);
      UpdateWindow(dlg);                                         // paints with the hidden column
      EXPECT_TRUE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 3, 80));  // restored
      // Read after column 3 has been hidden and restored, so the result has to equal the starting
      // table, with no neighbour changed by the hiding.
      for (int c = 0; c < 17; ++c)
        static_cast<Ctx*>(p)->widths->push_back(
            static_cast<int>(SendMessageA(lv, LVM_GETCOLUMNWIDTH, c, 0)));
      char buf[16];
      LVITEMA g{};
      g.iSubItem = 16;
      g.pszText = buf;
      g.cchTextMax = sizeof buf;
      SendMessageA(lv, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&g));
      EXPECT_STREQ(buf, "値16");
      EXPECT_GT(GetScrollPos(lv, SB_HORZ) + 1, 0);  // 1270 pixels of columns: a horizontal bar
      EXPECT_TRUE(GetWindowLongA(lv, GWL_STYLE) & WS_HSCROLL);
      // Clicking OK makes the dialog procedure end the dialog. Without it the DialogBox call below
      // would not return.
      SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
    }
  };
  PfSetModalHook(Hook::Run, &ctx);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kItemList, parent_, OkProc, 0), IDOK);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(widths, std::vector<int>(kWidths, kWidths + 17));
}

TEST_F(ViewsTest, SelectedRowIsDrawnInTheHighlightColours) {
  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT);
  AddColumn(lv, 0, "名前", 120);
  AddColumn(lv, 1, "場所", 80);
  AddRows(lv, 5);
  SetFocus(lv);
  // Rows 1 and 3 are selected and row 2 between them is not, so a highlight painted too far would
  // show.
  SetState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
  SetState(lv, 3, LVIS_SELECTED, LVIS_SELECTED);
  SetFocus(parent_);  // without the focus and LVS_SHOWSELALWAYS the selection is not shown
  SetFocus(lv);
  UpdateWindow(lv);
  auto point = [&](int i) {
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageA(lv, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    return POINT{r.right - 3, r.top + 2};  // right of the text, inside the label
  };
  auto got = cctest::MagickColours(lv, {point(1), point(2), point(3)}, "listview_selection");
  // An empty result means that no capture could be read, and the test is skipped before the
  // colours are compared.
  if (got.empty()) GTEST_SKIP() << "ImageMagick not installed";
  std::string high = cctest::Hex(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(got, (std::vector<std::string>{high, cctest::Hex(GetSysColor(COLOR_WINDOW)), high}));
}

TEST_F(ViewsTest, ListModeLaysItemsOutInColumns) {
  // No column is added: this view shows the items alone. The height of 100 keeps the columns
  // short, so that 40 items need several of them.
  HWND lv = Make(WC_LISTVIEWA, LVS_LIST, 300, 100);
  AddRows(lv, 40);
  RECT r0{LVIR_BOUNDS, 0, 0, 0}, r1{LVIR_BOUNDS, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  EXPECT_EQ(r1.left, r0.left);  // down the first column
  EXPECT_EQ(r1.top, r0.bottom);
  // Counts down the first column until an item has another left edge. The loop leaves that item's
  // index in perColumn, which equals the number of rows in a column, and its rectangle in rn.
  int perColumn = 1;
  RECT rn{LVIR_BOUNDS, 0, 0, 0};
  for (; perColumn < 40; ++perColumn) {
    // Set afresh on each pass, because the last answer has overwritten the part code in the left
    // member.
    rn = RECT{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(lv, LVM_GETITEMRECT, perColumn, reinterpret_cast<LPARAM>(&rn));
    if (rn.left != r0.left) break;
  }
  EXPECT_GT(perColumn, 2);
  EXPECT_EQ(rn.left, r0.right);  // the next column
  EXPECT_EQ(rn.top, r0.top);
  SetFocus(lv);
  SetState(lv, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // One step to the right is a whole column, so from item 0 the key lands on the item with index
  // perColumn.
  Press(VK_RIGHT);
  EXPECT_EQ(Selected(lv), (std::vector<int>{perColumn}));
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 39, FALSE));
  EXPECT_GT(GetScrollPos(lv, SB_HORZ), 0);
}

// Keys select in index order whatever the columns: Shift+End and Shift+Home cover every column
// of the list mode, Shift+Right extends by a whole column, Ctrl+A selects every row of a list
// that selects several and nothing else in a single-selection list.
TEST_F(ViewsTest, ListModeKeysSelectWholeRunsAndCtrlASelectsAll) {
  // The same keys run over a list in columns, a report, and a list with single selection. `single`
  // then picks between the whole run and the one row that has the focus.
  for (DWORD style : {DWORD{LVS_LIST}, DWORD{LVS_REPORT}, DWORD{LVS_LIST | LVS_SINGLESEL}}) {
    HWND lv = Make(WC_LISTVIEWA, style, 300, 100);
    if (style & LVS_REPORT) AddColumn(lv, 0, "名前", 100);
    AddRows(lv, 40);
    const bool single = (style & LVS_SINGLESEL) != 0;
    auto run = [](int from, int to) {
      std::vector<int> v;
      for (int i = from; i <= to; ++i) v.push_back(i);
      return v;
    };
    SetFocus(lv);
    // Row 3 becomes the start of the run. Shift+End selects 3 to 39, and Shift+Home then gives 0
    // to 3 and not 0 to 39: the run is drawn again from the same start instead of being added to.
    SetState(lv, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Press(VK_END, true);
    EXPECT_EQ(Selected(lv), single ? run(39, 39) : run(3, 39)) << style;
    Press(VK_HOME, true);
    EXPECT_EQ(Selected(lv), single ? run(0, 0) : run(0, 3)) << style;
    // A plain Home brings the selection to row 0 alone, so that Ctrl+A starts from a known state
    // in each of the lists.
    Press(VK_HOME);
    Press('A', false, true);
    EXPECT_EQ(Selected(lv), single ? run(0, 0) : run(0, 39)) << style;
    Press('A');  // without Ctrl: nothing changes
    EXPECT_EQ(Selected(lv), single ? run(0, 0) : run(0, 39)) << style;
    DestroyWindow(lv);
  }
}

// ---- tree view -------------------------------------------------------------------------------
HTREEITEM AddNode(HWND tv, HTREEITEM parent, HTREEITEM after, const char* text, LPARAM param = 0,
                  int children = 0) {
  // The children member is sent only when it is not 0; otherwise the control goes by the children
  // it really has. The result is null when the parent or the sibling is refused.
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | (children ? TVIF_CHILDREN : 0);
  ins.item.pszText = const_cast<char*>(text);
  ins.item.lParam = param;
  ins.item.cChildren = children;
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}
// `flag` names the relation to follow from `h`. The root, the caret and the first visible item
// need no start, so callers pass null there.
HTREEITEM NextOf(HWND tv, UINT flag, HTREEITEM h) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tv, TVM_GETNEXTITEM, flag, reinterpret_cast<LPARAM>(h)));
}
// The marker for a failed query cannot be confused with an item whose text is empty, so tests can
// use it to check that an item is gone.
std::string TextOf(HWND tv, HTREEITEM h) {
  char buf[64] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = h;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  return SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) ? buf : "<none>";
}
RECT ItemRect(HWND tv, HTREEITEM h, BOOL textOnly) {
  RECT r{};
  // The message expects the item's handle in the first bytes of the rectangle that later takes the
  // answer. The copy puts it there without treating the RECT as another type.
  std::memcpy(&r, &h, sizeof h);
  // An item that has no rectangle gives an empty one, so callers can test for a right edge of 0.
  if (!SendMessageA(tv, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r))) return RECT{};
  return r;
}

TEST_F(ViewsTest, TreeOrderAndNavigation) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT);
  // Inserted as C, A, B but ordered A, B, C by the first, last and sorted places. Below C:, DATA
  // sorts in front of WINDOWS and USER follows DATA, which gives DATA, USER, WINDOWS.
  HTREEITEM c = AddNode(tv, TVI_ROOT, TVI_LAST, "C:");
  HTREEITEM a = AddNode(tv, TVI_ROOT, TVI_FIRST, "A:");
  HTREEITEM b = AddNode(tv, TVI_ROOT, TVI_SORT, "B:");
  HTREEITEM win = AddNode(tv, c, TVI_LAST, "WINDOWS");
  HTREEITEM data = AddNode(tv, c, TVI_SORT, "DATA");
  HTREEITEM user = AddNode(tv, c, data, "USER");  // after a given sibling
  HTREEITEM deep = AddNode(tv, data, TVI_LAST, "写真");
  EXPECT_EQ(AddNode(tv, a, data, "x"), nullptr);  // `after` is not a child of `parent`
  // Three roots, three children of C: and one grandchild. The refused item must not have been
  // counted.
  EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 7);

  struct Case {
    UINT flag;
    HTREEITEM from;
    HTREEITEM want;
  } cases[] = {
      {TVGN_ROOT, nullptr, a},
      {TVGN_NEXT, a, b},
      {TVGN_NEXT, b, c},
      {TVGN_NEXT, c, nullptr},
      {TVGN_PREVIOUS, b, a},
      {TVGN_CHILD, c, data},
      {TVGN_NEXT, data, user},
      {TVGN_NEXT, user, win},
      {TVGN_PARENT, deep, data},
      {TVGN_PARENT, a, nullptr},
      {TVGN_CHILD, a, nullptr},
      {TVGN_CARET, nullptr, nullptr},
      {TVGN_FIRSTVISIBLE, nullptr, a},
      {TVGN_NEXTVISIBLE, c, nullptr},     // collapsed
      {TVGN_NEXTVISIBLE, data, nullptr},  // hidden itself
  };
  for (const auto& k : cases)
    EXPECT_EQ(NextOf(tv, k.flag, k.from), k.want) << k.flag << " " << TextOf(tv, k.from);

  // One level opens. DATA stays closed, so its child is missing from the walk below, which goes on
  // until the control has no further visible item.
  EXPECT_TRUE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(c)));
  std::vector<std::string> visible;
  for (HTREEITEM h = NextOf(tv, TVGN_FIRSTVISIBLE, nullptr); h; h = NextOf(tv, TVGN_NEXTVISIBLE, h))
    visible.push_back(TextOf(tv, h));
  EXPECT_EQ(visible, (std::vector<std::string>{"A:", "B:", "C:", "DATA", "USER", "WINDOWS"}));
  EXPECT_EQ(NextOf(tv, TVGN_PREVIOUSVISIBLE, data), c);

  // Rectangles and hit tests: the text and the button of C:.
  RECT text = ItemRect(tv, c, TRUE), line = ItemRect(tv, c, FALSE);
  EXPECT_GT(text.right, text.left);
  EXPECT_EQ(line.left, 0);
  EXPECT_EQ(ItemRect(tv, deep, TRUE).right, 0);  // hidden: no rectangle
  TVHITTESTINFO ht{};
  ht.pt = {(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  EXPECT_EQ(
      reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht))),
      c);
  EXPECT_EQ(ht.flags, static_cast<UINT>(TVHT_ONITEMLABEL));
  // The button lies to the left of the text, and ten pixels back from the text falls on it.
  ht.pt = {text.left - 10, (text.top + text.bottom) / 2};
  SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
  EXPECT_EQ(ht.flags, static_cast<UINT>(TVHT_ONITEMBUTTON));
  // Six rows are open and y = 190 is below the last of them: no item is returned and the flag says
  // so.
  ht.pt = {text.left + 2, 190};
  EXPECT_EQ(SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 0);
  EXPECT_EQ(ht.flags, static_cast<UINT>(TVHT_NOWHERE));

  TVITEMA it{};
  it.mask = TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
  it.hItem = c;
  it.stateMask = TVIS_EXPANDED;
  EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  // No child count was given on insertion, so the 1 comes from the real children. The state is
  // limited to the bit in stateMask.
  EXPECT_EQ(it.cChildren, 1);
  EXPECT_EQ(it.state, static_cast<UINT>(TVIS_EXPANDED));
  it.mask = TVIF_TEXT;
  it.pszText = const_cast<char*>("ﾄﾞﾗｲﾌﾞC");
  EXPECT_TRUE(SendMessageA(tv, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(TextOf(tv, c), "ﾄﾞﾗｲﾌﾞC");
  // Four bytes hold three and a terminator. The text has two characters of two bytes each, so one
  // fits and the half of the second is left out.
  char small[4];
  it.pszText = small;
  it.cchTextMax = sizeof small;
  it.hItem = deep;
  EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_STREQ(small, "写");  // cut at a character boundary
}

// Type-ahead: typed characters select the next visible item starting with them (without case);
// the same character again steps through the items starting with it, wrapping round.
TEST_F(ViewsTest, TreeTypeAheadSelectsByPrefix) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT);
  HTREEITEM apple = AddNode(tv, TVI_ROOT, TVI_LAST, "Apple");
  HTREEITEM apricot = AddNode(tv, TVI_ROOT, TVI_LAST, "apricot");
  HTREEITEM banana = AddNode(tv, TVI_ROOT, TVI_LAST, "Banana");
  HTREEITEM berry = AddNode(tv, TVI_ROOT, TVI_LAST, "berry");
  AddNode(tv, berry, TVI_LAST, "bean");  // hidden under a collapsed item
  auto caret = [&] { return NextOf(tv, TVGN_CARET, nullptr); };
  auto type = [&](const char* s) {
    // Characters above 127 would become negative and turn into huge wParams without the cast to
    // unsigned.
    for (; *s; ++s) SendMessageA(tv, WM_CHAR, static_cast<unsigned char>(*s), 0);
  };
  type("be");
  // The letters have to work together: b alone would stop at Banana, and no item starts with e.
  // The hidden child also begins with these letters and must not be chosen.
  EXPECT_EQ(caret(), berry);
  // A second tree, so that the letters already typed into the first one do not become part of the
  // search.
  HWND again = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT);
  HTREEITEM a1 = AddNode(again, TVI_ROOT, TVI_LAST, "Apple");
  HTREEITEM a2 = AddNode(again, TVI_ROOT, TVI_LAST, "apricot");
  AddNode(again, TVI_ROOT, TVI_LAST, "Banana");
  auto caret2 = [&] { return NextOf(again, TVGN_CARET, nullptr); };
  // The same letter moves on and case does not matter: Apple, then apricot, then round to Apple
  // again past Banana. For z there is no item.
  struct Step {
    char c;
    HTREEITEM want;
  } steps[] = {{'a', a1}, {'A', a2}, {'a', a1}, {'z', a1}};  // no item: the caret stays
  for (const Step& st : steps) {
    SendMessageA(again, WM_CHAR, static_cast<unsigned char>(st.c), 0);
    EXPECT_EQ(caret2(), st.want) << st.c;
  }
  (void)apple;
  (void)apricot;
  (void)banana;
}

TEST_F(ViewsTest, TreeSelectionNotifiesWithTheAction) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
  HTREEITEM a = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾏｲ ﾋﾟｸﾁｬ", 11);
  HTREEITEM b = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾃﾞｽｸﾄｯﾌﾟ", 12);
  HTREEITEM b1 = AddNode(tv, b, TVI_LAST, "旅行", 13);
  // The order matters. The click gives the tree the focus that the key steps need, and the refused
  // Up leaves the caret on b, so the same key can be tried again with another answer.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool veto;
    HTREEITEM from, to;
    UINT action;
  } steps[] = {
      {"message",
       [&] { SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)); }, false,
       nullptr, a, TVC_UNKNOWN},
      {"mouse", [&] { SendMessageA(tv, WM_LBUTTONDOWN, 0, At(ItemRect(tv, b, TRUE))); }, false, a,
       b, TVC_BYMOUSE},
      {"key refused", [&] { Press(VK_UP); }, true, b, a, TVC_BYKEYBOARD},
      {"key", [&] { Press(VK_UP); }, false, b, a, TVC_BYKEYBOARD},
      {"hidden child: parent opened",
       [&] { SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b1)); }, false,
       a, b1, TVC_UNKNOWN},
  };
  for (const auto& s : steps) {
    g_notes.clear();
    g_answer = [&](NMHDR* h) -> LRESULT { return h->code == TVN_SELCHANGINGA && s.veto; };
    s.act();
    // Keeps the selection notes alone, because the last step also opens the parent, which may
    // notify as well.
    std::vector<Note> sel;
    for (auto& n : g_notes)
      if (n.code == TVN_SELCHANGINGA || n.code == TVN_SELCHANGEDA) sel.push_back(n);
    // A refused change consists of the question alone; a change that goes through has the question
    // and the report. Both carry the same items and the same cause.
    ASSERT_EQ(sel.size(), s.veto ? 1u : 2u) << s.what;
    EXPECT_EQ(sel[0].code, TVN_SELCHANGINGA) << s.what;
    for (auto& n : sel) {
      EXPECT_EQ(n.action, s.action) << s.what;
      EXPECT_EQ(n.oldItem, s.from) << s.what;
      EXPECT_EQ(n.newItem, s.to) << s.what;
    }
    EXPECT_EQ(NextOf(tv, TVGN_CARET, nullptr), s.veto ? s.from : s.to) << s.what;
  }
  EXPECT_EQ(GetFocus(), tv);
  TVITEMA it{};
  it.mask = TVIF_STATE;
  it.hItem = b;
  it.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
  SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  // Nobody asked for b to be opened: it was opened to bring its selected child into view. The
  // selected bit is asked for too and must be missing.
  EXPECT_EQ(it.state, static_cast<UINT>(TVIS_EXPANDED));
  // Collapsing the parent of the caret moves the caret to it.
  g_notes.clear();
  Press(VK_LEFT);  // on 旅行: no children, goes to the parent
  EXPECT_EQ(NextOf(tv, TVGN_CARET, nullptr), b);
  // The caret is put back on the child, so that closing b hides it and the control has to move the
  // caret.
  SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b1));
  SendMessageA(tv, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(NextOf(tv, TVGN_CARET, nullptr), b);
}

TEST_F(ViewsTest, TreeExpansionAsksOnceByMessageAndEveryTimeByTheUser) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  // A folder whose children are found when it opens: the parent answers I_CHILDRENCALLBACK.
  HTREEITEM folder = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾏｲ ｺﾝﾋﾟｭｰﾀ", 5, I_CHILDRENCALLBACK);
  HTREEITEM empty = AddNode(tv, TVI_ROOT, TVI_LAST, "空", 6);
  int asked = 0;
  // Plays a program that fills a folder late. It claims children when asked and adds them when the
  // folder is about to open. The check for a first child stops a second opening from adding them
  // twice.
  g_answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == TVN_GETDISPINFOA) {
      auto* di = reinterpret_cast<NMTVDISPINFOA*>(h);
      EXPECT_EQ(di->item.hItem, folder);
      EXPECT_EQ(di->item.lParam, 5);
      if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = 1, ++asked;
    }
    if (h->code == TVN_ITEMEXPANDINGA) {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(h);
      if (nm->action == TVE_EXPAND && !NextOf(tv, TVGN_CHILD, folder)) {
        AddNode(tv, folder, TVI_LAST, "C:");
        AddNode(tv, folder, TVI_LAST, "D:");
      }
    }
    return 0;
  };
  // Picks out the expansion notes and then clears the whole record, so each call covers what
  // happened since the one before.
  auto expansions = [] {
    std::vector<std::pair<UINT, UINT>> v;
    for (auto& n : g_notes)
      if (n.code == TVN_ITEMEXPANDINGA || n.code == TVN_ITEMEXPANDEDA)
        v.push_back({n.code, n.action});
    g_notes.clear();
    return v;
  };
  using V = std::vector<std::pair<UINT, UINT>>;
  // An item without children has nothing to open, so the call fails, and the later comparison
  // shows that it notified nothing either.
  EXPECT_FALSE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(empty)));
  EXPECT_TRUE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
  EXPECT_GT(asked, 0);
  EXPECT_EQ(expansions(), (V{{TVN_ITEMEXPANDINGA, TVE_EXPAND}, {TVN_ITEMEXPANDEDA, TVE_EXPAND}}));
  // The two roots and the two children that the answer added during the expansion.
  EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 4);
  EXPECT_TRUE(SendMessageA(tv, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(folder)));
  EXPECT_EQ(expansions(), V{});  // expanded once: messages no longer ask
  // The user's button click asks every time; a refusal keeps it closed.
  RECT text = ItemRect(tv, folder, TRUE);
  LPARAM button = MAKELPARAM(text.left - 10, (text.top + text.bottom) / 2);
  SendMessageA(tv, WM_LBUTTONDOWN, 0, button);
  EXPECT_EQ(expansions(), (V{{TVN_ITEMEXPANDINGA, TVE_EXPAND}, {TVN_ITEMEXPANDEDA, TVE_EXPAND}}));
  // Kept because the answer that refuses takes its place for one click. The first one has to
  // return, as it also tells the control about the folder's children.
  auto old = g_answer;
  g_answer = [](NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGA; };
  SendMessageA(tv, WM_LBUTTONDOWN, 0, button);
  EXPECT_EQ(expansions(), (V{{TVN_ITEMEXPANDINGA, TVE_COLLAPSE}}));
  EXPECT_TRUE(NextOf(tv, TVGN_NEXTVISIBLE, folder));  // still open
  g_answer = old;
  SetFocus(tv);
  // The keys act on the caret item, so the folder is selected first. The selection notes this
  // causes are dropped by expansions().
  SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(folder));
  Press(VK_SUBTRACT);
  EXPECT_EQ(expansions(),
            (V{{TVN_ITEMEXPANDINGA, TVE_COLLAPSE}, {TVN_ITEMEXPANDEDA, TVE_COLLAPSE}}));
  Press(VK_RIGHT);
  Press(VK_RIGHT);  // open, then into the first child
  EXPECT_EQ(TextOf(tv, NextOf(tv, TVGN_CARET, nullptr)), "C:");
}

TEST_F(ViewsTest, DeletedTreeItemsFailEveryMessage) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASLINES);
  HTREEITEM root = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾌｫﾙﾀﾞ", 1);
  HTREEITEM kid = AddNode(tv, root, TVI_LAST, "子", 2);
  HTREEITEM grandkid = AddNode(tv, kid, TVI_LAST, "孫", 3);
  HTREEITEM other = AddNode(tv, TVI_ROOT, TVI_LAST, "他", 4);
  // The caret is placed on the item about to be deleted, so the control has to find a new place
  // for it.
  SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(kid));
  g_notes.clear();
  EXPECT_TRUE(SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(kid)));
  std::vector<HTREEITEM> deleted;
  for (auto& n : g_notes)
    if (n.code == TVN_DELETEITEMA) deleted.push_back(n.oldItem);
  EXPECT_EQ(deleted, (std::vector<HTREEITEM>{grandkid, kid}));  // children first
  EXPECT_EQ(NextOf(tv, TVGN_CARET, nullptr), root);             // the selection moved to the parent
  EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 2);

  // The handles of deleted items must be recognised as such by every message and not followed. The
  // grandchild was deleted only through its parent and has to be refused just the same.
  for (HTREEITEM stale : {kid, grandkid}) {
    // Cleared first, so that the error read afterwards comes from this very call.
    SetLastError(0);
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = stale;
    EXPECT_FALSE(SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SendMessageA(tv, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_FALSE(SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(stale)));
    EXPECT_FALSE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(stale)));
    EXPECT_FALSE(SendMessageA(tv, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(stale)));
    EXPECT_FALSE(SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(stale)));
    EXPECT_EQ(NextOf(tv, TVGN_NEXT, stale), nullptr);
    EXPECT_EQ(NextOf(tv, TVGN_PARENT, stale), nullptr);
    EXPECT_EQ(ItemRect(tv, stale, TRUE).right, 0);
    EXPECT_EQ(AddNode(tv, stale, TVI_LAST, "x"), nullptr);
  }
  // Another tree's item is refused as well.
  HWND tv2 = Make(WC_TREEVIEWA, 0);
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  // This item still exists, but in the first tree. A handle is therefore valid only together with
  // the window it came from.
  it.hItem = other;
  EXPECT_FALSE(SendMessageA(tv2, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  DestroyWindow(tv2);
  // TVI_ROOT deletes everything.
  g_notes.clear();
  EXPECT_TRUE(SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  // One note for each of the two items left. The caret was on one of them, and the exact count
  // shows that no selection notes were sent for it.
  EXPECT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(NextOf(tv, TVGN_ROOT, nullptr), nullptr);
  EXPECT_EQ(TextOf(tv, root), "<none>");
  // Painting the emptied tree must work too.
  UpdateWindow(tv);
}

TEST_F(ViewsTest, TreeStylesSetAfterCreationAndTheClassProcedure) {
  HWND tv = Make(WC_TREEVIEWA, 0);
  HTREEITEM a = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾙｰﾄ");
  AddNode(tv, a, TVI_LAST, "子");
  RECT before = ItemRect(tv, a, TRUE);
  // Nothing else is sent after the style change, so the control has to use the new styles when it
  // next works out a rectangle.
  SetWindowLongA(tv, GWL_STYLE,
                 GetWindowLongA(tv, GWL_STYLE) | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  RECT after = ItemRect(tv, a, TRUE);
  EXPECT_GT(after.left, before.left);  // room for the button at the root
  TVHITTESTINFO ht{};
  ht.pt = {after.left - 10, (after.top + after.bottom) / 2};
  SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
  EXPECT_EQ(ht.flags, static_cast<UINT>(TVHT_ONITEMBUTTON));
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(nullptr, WC_TREEVIEWA, &wc));
  // The registered procedure and the one the window uses must be the same, as a program that
  // derives its own class from this one calls the registered procedure.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(wc.lpfnWndProc), GetWindowLongPtrA(tv, GWLP_WNDPROC));
  ASSERT_TRUE(GetClassInfoA(nullptr, DATETIMEPICK_CLASSA, &wc));
  EXPECT_EQ(SendMessageA(tv, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(parent_), NF_QUERY),
            NFR_ANSI);
}

// ---- date-time picker ------------------------------------------------------------------------
SYSTEMTIME Date(WORD y, WORD m, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = m;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  return st;
}
std::string Shown(HWND dt) {
  char buf[128] = {};
  GetWindowTextA(dt, buf, sizeof buf);
  return buf;
}
// `r` is optional and takes the result code, which tells a date from none. The structure alone
// does not show the difference.
SYSTEMTIME Get(HWND dt, LRESULT* r = nullptr) {
  SYSTEMTIME st{};
  LRESULT v = SendMessageA(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  if (r) *r = v;
  return st;
}
void Set(HWND dt, SYSTEMTIME st) {
  EXPECT_TRUE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
}

TEST_F(ViewsTest, PickerFormatsWithQuotedShiftJisLiterals) {
  HWND dt = Make(DATETIMEPICK_CLASSA, DTS_LONGDATEFORMAT | DTS_RIGHTALIGN, 200, 24);
  Set(dt, Date(2024, 3, 5, 7, 8, 9));
  EXPECT_TRUE(g_notes.empty());  // setting tells nothing
  EXPECT_EQ(Shown(dt), "2024年3月5日");
  // Quoted text is copied as it stands and a doubled quote inside it gives one quote. One letter
  // prints a number bare and two pad it, so month 3 is 3 or 03. The form yyy gives the full year,
  // and hh with tt uses the twelve-hour clock.
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {"yyy'年'M'月'd'日'H'時'm'分's'秒'", "2024年3月5日7時8分9秒"},
      {"yyy'/'M'/'d' 'H':'m':'s", "2024/3/5 7:8:9"},
      {"yy'/ 'M'/ 'd", "24/ 3/ 5"},
      {"yyyy'/'MM'/'dd HH':'mm", "2024/03/05 07:08"},
      {"ddd dddd 'it''s' hh tt", "火 火曜日 it's 07 午前"},
      {"'表示'", "表示"},  // 表 and 示 have trail bytes a format letter could be mistaken for
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SendMessageA(dt, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(c.format)));
    EXPECT_EQ(Shown(dt), c.want) << c.format;
  }
  SendMessageA(dt, DTM_SETFORMATA, 0, 0);  // back to the style's format
  EXPECT_EQ(Shown(dt), "2024年3月5日");
  // 2023 is not a leap year, so the date is refused. The day read below must still be the 5th of
  // the date set before.
  SYSTEMTIME bad = Date(2023, 2, 29);
  EXPECT_FALSE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
  EXPECT_FALSE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // no DTS_SHOWNONE
  LRESULT r;
  SYSTEMTIME st = Get(dt, &r);
  EXPECT_EQ(r, GDT_VALID);
  EXPECT_EQ(st.wDay, 5);
  EXPECT_EQ(st.wDayOfWeek, 2);  // Tuesday
  EXPECT_EQ(SendMessageA(dt, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
}

TEST_F(ViewsTest, PickerFieldsEditedByDigitsAndArrows) {
  HWND dt = Make(DATETIMEPICK_CLASSA, DTS_SHORTDATEFORMAT, 200, 24);
  SendMessageA(dt, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyy'年'M'月'd'日'"));
  Set(dt, Date(2024, 1, 31, 10, 20, 30));
  SetFocus(dt);
  // The steps follow one another through a single date. From 31 January, Up on the month gives
  // February, whose day drops to 28. Two steps down pass January and reach December with the year
  // unchanged. The digits 0 and 9 notify once together, and 31 in September leaves the 3 that was
  // typed first.
  struct Step {
    const char* what;
    std::vector<BYTE> keys;
    const char* shown;
    size_t changes;  // DTN_DATETIMECHANGE notices
  } steps[] = {
      {"Up on the year", {VK_UP}, "2025年1月31日", 1},
      {"Right, Up: February keeps a valid day", {VK_RIGHT, VK_UP}, "2025年2月28日", 1},
      {"Down wraps the month round", {VK_DOWN, VK_DOWN}, "2025年12月28日", 2},
      {"digits 0 9 make September", {'0', '9'}, "2025年9月28日", 1},
      {"Right, digits 3 1: not in September", {VK_RIGHT, '3', '1'}, "2025年9月3日", 1},
      {"Up on the day wraps at the month end", {VK_UP}, "2025年9月4日", 1},
      {"Left twice, four digits of a year",
       {VK_LEFT, VK_LEFT, '1', '9', '9', '8'},
       "1998年9月4日",
       1},
      {"Right at the last field stays", {VK_END, VK_RIGHT, VK_DOWN}, "1998年9月3日", 1},
  };
  for (const auto& s : steps) {
    g_notes.clear();
    for (BYTE k : s.keys) Press(k);
    EXPECT_EQ(Shown(dt), s.shown) << s.what;
    // Moving between fields is silent, and a step that changes the value twice notifies twice.
    EXPECT_EQ(g_notes.size(), s.changes) << s.what;
    for (auto& n : g_notes) {
      EXPECT_EQ(n.code, DTN_DATETIMECHANGE);
      EXPECT_EQ(n.flags, static_cast<DWORD>(GDT_VALID));
    }
  }
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes.back().st.wYear, 1998);
  EXPECT_EQ(g_notes.back().st.wHour, 10);  // the time is kept
  EXPECT_EQ(Get(dt).wDay, 3);
}

TEST_F(ViewsTest, PickerWithoutADateAndWithTypedText) {
  HWND dt = Make(DATETIMEPICK_CLASSA, DTS_SHOWNONE | DTS_APPCANPARSE, 200, 24);
  SendMessageA(dt, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yy'/ 'M'/ 'd"));
  Set(dt, Date(2001, 2, 3));
  // Only the date's presence is switched off. The value is remembered, which the year 2001 further
  // down shows.
  EXPECT_TRUE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_NONE, 0));
  LRESULT r;
  Get(dt, &r);
  EXPECT_EQ(r, GDT_NONE);
  SetFocus(dt);
  Press(VK_UP);  // no date: nothing to step
  EXPECT_TRUE(g_notes.empty());
  Press(VK_SPACE);  // checks the box: the date is back
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].flags, static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(g_notes[0].st.wYear, 2001);
  g_notes.clear();
  // Clicking the box notifies just as the key does, here with the flag for no date. The Space that
  // follows turns the date on again for the text entry.
  SendMessageA(dt, WM_LBUTTONDOWN, 0, MAKELPARAM(6, 12));  // the check box
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].flags, static_cast<DWORD>(GDT_NONE));
  Press(VK_SPACE);

  // F2 opens the text entry; Enter gives the text to the parent, whose date is taken.
  g_notes.clear();
  // Understands one text and writes the date and the flag into the notification record, where the
  // picker reads them when the call returns.
  g_answer = [](NMHDR* h) -> LRESULT {
    if (h->code == DTN_USERSTRINGA) {
      auto* nm = reinterpret_cast<NMDATETIMESTRINGA*>(h);
      if (std::string(nm->pszUserString) == "平成10年5月6日") {
        nm->st = Date(1998, 5, 6);
        nm->dwFlags = GDT_VALID;
      }
    }
    return 0;
  };
  Press(VK_F2);
  // The entry is a child window of the picker and takes the focus, so it is found through the
  // focus.
  HWND edit = GetFocus();
  ASSERT_NE(edit, dt);
  EXPECT_EQ(GetParent(edit), dt);
  SetWindowTextA(edit, "平成10年5月6日");
  Press(VK_RETURN);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(GetFocus(), dt);
  // The text goes out first. The date change follows because the parent answered with a valid
  // date.
  ASSERT_EQ(Codes(), (std::vector<UINT>{DTN_USERSTRINGA, DTN_DATETIMECHANGE}));
  EXPECT_EQ(g_notes[0].text, "平成10年5月6日");
  EXPECT_EQ(Shown(dt), "98/ 5/ 6");
  g_notes.clear();
  Press(VK_F2);
  Press(VK_ESCAPE);  // cancelled: the parent hears nothing
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(GetFocus(), dt);
}

TEST_F(ViewsTest, PickerDropsAMonthCalendar) {
  HWND dt = Make(DATETIMEPICK_CLASSA, DTS_RIGHTALIGN, 200, 24);
  Set(dt, Date(2024, 2, 27, 12, 0, 0));
  SetFocus(dt);
  Press(VK_F4);
  // The open calendar holds the mouse capture, which gives the test its window.
  HWND cal = GetCapture();
  ASSERT_NE(cal, nullptr);
  EXPECT_TRUE(IsWindowVisible(cal));
  EXPECT_EQ(Codes(), (std::vector<UINT>{DTN_DROPDOWN}));
  RECT pr, cr;
  GetWindowRect(dt, &pr);
  GetWindowRect(cal, &cr);
  EXPECT_EQ(cr.right, pr.right);  // DTS_RIGHTALIGN
  EXPECT_EQ(cr.top, pr.bottom);
  g_notes.clear();
  Press(VK_RIGHT);
  Press(VK_RIGHT);
  Press(VK_DOWN);  // 27 + 2 + 7 days: 7 March 2024 (a leap year)
  // Moving about in the calendar is not yet a choice. The parent hears of the date only after
  // Return, and the close notice comes first.
  EXPECT_TRUE(g_notes.empty());
  Press(VK_RETURN);
  EXPECT_FALSE(IsWindow(cal));
  EXPECT_EQ(Codes(), (std::vector<UINT>{DTN_CLOSEUP, DTN_DATETIMECHANGE}));
  SYSTEMTIME st = Get(dt);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 7);
  // The calendar chooses a day, and the hour set at the start survives.
  EXPECT_EQ(st.wHour, 12);
  // A click on a day picks it; a click elsewhere closes without a pick.
  SendMessageA(dt, WM_SYSKEYDOWN, VK_DOWN, 0);
  cal = GetCapture();
  ASSERT_NE(cal, nullptr);
  g_notes.clear();
  // The point is outside the calendar. In real use the capture brings such a click to it all the
  // same.
  SendMessageA(cal, WM_LBUTTONDOWN, 0, MAKELPARAM(-5, -5));
  EXPECT_FALSE(IsWindow(cal));
  EXPECT_EQ(Codes(), (std::vector<UINT>{DTN_CLOSEUP}));
  SendMessageA(dt, WM_KEYDOWN, VK_F4, 0);
  cal = GetCapture();
  ASSERT_NE(cal, nullptr);
  RECT client;
  GetClientRect(cal, &client);
  // March 2024 begins on a Friday; the last row holds 31 in its first column.
  int cellW = (client.right - 4) / 7;
  // The height is taken as eight equal rows. With Sunday first, 1 and 2 March fill the first week
  // and the following weeks begin with 3, 10, 17, 24 and 31, so the 31st is in the sixth week. The
  // click goes half a cell up from the bottom and half a cell in from the left.
  int rows = 8, cellH = client.bottom / rows;
  SendMessageA(cal, WM_LBUTTONDOWN, 0, MAKELPARAM(2 + cellW / 2, client.bottom - cellH / 2 - 3));
  EXPECT_FALSE(IsWindow(cal));
  EXPECT_EQ(Get(dt).wDay, 31);
}

}  // namespace

namespace {

// A 16 x 16 picture of one colour in a new image list.
HIMAGELIST OneColourList(COLORREF colour) {
  // The caller owns the list that is returned and destroys it once no control uses it.
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, 16, 16};
  HBRUSH br = CreateSolidBrush(colour);
  FillRect(dc, &r, br);
  DeleteObject(br);
  // The bitmap has to leave the device context before it goes to the image list, as a bitmap still
  // selected there cannot be used freely.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(ImageList_Add(il, bmp, nullptr), 0);
  // The list has made its own copy of the picture, so the bitmap can go.
  DeleteObject(bmp);
  return il;
}

TEST_F(ViewsTest, ListAndTreeDrawTheirPictures) {
  HIMAGELIST il = OneColourList(RGB(200, 30, 40));
  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT, 200, 120);
  AddColumn(lv, 0, "名前", 120);
  AddRows(lv, 2);
  // The answer is the list that was set before, and 0 means that there was none.
  EXPECT_EQ(SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(il)), 0);
  RECT icon{LVIR_ICON, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&icon));
  SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
  EXPECT_GE(icon.bottom - icon.top, 16);  // rows grow to the pictures
  EXPECT_GE(label.left, icon.left + 16);
  UpdateWindow(lv);
  // The picture is 16 wide, so 8 pixels in from its left edge and half way down is well inside it.
  auto got = cctest::MagickColours(lv, {{icon.left + 8, (icon.top + icon.bottom) / 2}}, "lv_icon");

  HWND tv = Make(WC_TREEVIEWA, TVS_LINESATROOT, 200, 120);
  HTREEITEM a = AddNode(tv, TVI_ROOT, TVI_LAST, "写真");
  EXPECT_EQ(SendMessageA(tv, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(il)), 0);
  EXPECT_EQ(SendMessageA(tv, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), reinterpret_cast<LRESULT>(il));
  RECT text = ItemRect(tv, a, TRUE);
  UpdateWindow(tv);
  // In the tree the picture stands directly before the text, so its middle is 8 pixels to the left
  // of it.
  auto tree = cctest::MagickColours(tv, {{text.left - 8, (text.top + text.bottom) / 2}}, "tv_icon");
  // The controls go before the list they draw from. All of this happens ahead of the skip, so
  // nothing is left behind without ImageMagick.
  DestroyWindow(lv);
  DestroyWindow(tv);
  ImageList_Destroy(il);
  if (got.empty() || tree.empty()) GTEST_SKIP() << "ImageMagick not installed";
  EXPECT_EQ(got[0], cctest::Hex(RGB(200, 30, 40)));
  EXPECT_EQ(tree[0], cctest::Hex(RGB(200, 30, 40)));
}

}  // namespace

namespace {

// Parents that delete items while they are asked about them: nothing freed is touched (the
// sanitizers watch) and the deleted items stay refused.
TEST_F(ViewsTest, ItemsDeletedByTheParentWhileAsked) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT);
  HTREEITEM a = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾌｫﾙﾀﾞA");
  HTREEITEM b = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾌｫﾙﾀﾞB");
  HTREEITEM b1 = AddNode(tv, b, TVI_LAST, "子");
  // Deletes the whole tree in the middle of a question. When the call returns, the item the
  // control was about to select or open is gone, so it has to look it up again and give up.
  g_answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == TVN_SELCHANGINGA || h->code == TVN_ITEMEXPANDINGA)
      SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    return 0;
  };
  EXPECT_FALSE(SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b1)));
  EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(TextOf(tv, b), "<none>");
  a = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾌｫﾙﾀﾞA");
  // The child is needed: an item without children would fail to open without asking the parent,
  // and the deletion would not take place.
  AddNode(tv, a, TVI_LAST, "子");
  EXPECT_FALSE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
  EXPECT_EQ(TextOf(tv, a), "<none>");
  UpdateWindow(tv);

  HWND lv = Make(WC_LISTVIEWA, LVS_REPORT);
  AddColumn(lv, 0, "名前", 80);
  AddRows(lv, 5);
  // The same for the list, while it goes through all rows: the first question empties it, so the
  // loop must not go on with the old row count.
  g_answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == LVN_ITEMCHANGING) SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    return 0;
  };
  EXPECT_FALSE(SetState(lv, -1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  AddRows(lv, 3);
  // The second way in is by mouse: a click with Shift selects a range, which asks for rows too and
  // meets the same deletion.
  SendMessageA(lv, WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(10, 30));
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  g_answer = nullptr;
  UpdateWindow(lv);
}

}  // namespace

namespace {

// TVS_SHOWSELALWAYS given after creation (as the folder browser does) shows the selection of
// a tree without the focus in the button face colour; with the focus it is highlighted.
TEST_F(ViewsTest, TreeSelectionShownWithoutTheFocusOnceTheStyleIsSet) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASLINES, 200, 120);
  HTREEITEM a = AddNode(tv, TVI_ROOT, TVI_LAST, "ﾃﾞｽｸﾄｯﾌﾟ");
  SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  RECT t = ItemRect(tv, a, TRUE);
  // Just inside the right end of the text rectangle, where the background shows and not a letter.
  POINT inside{t.right - 2, t.top + 2};
  std::vector<std::string> seen;
  // Paints what is due, reads one point and keeps its colour. An empty string stands for a capture
  // that could not be read, which the check after the first look uses to skip.
  auto look = [&](const char* name) {
    UpdateWindow(tv);
    auto v = cctest::MagickColours(tv, {inside}, name);
    seen.push_back(v.empty() ? std::string() : v[0]);
  };
  SetFocus(parent_);
  look("tv_nofocus");
  if (seen[0].empty()) GTEST_SKIP() << "ImageMagick not installed";
  SetWindowLongA(tv, GWL_STYLE, GetWindowLongA(tv, GWL_STYLE) | TVS_SHOWSELALWAYS);
  // Asks for the repaint itself, so the look does not depend on the style change causing one.
  InvalidateRect(tv, nullptr, TRUE);
  look("tv_showsel");
  SetFocus(tv);
  look("tv_focus");
  // The three looks in order: without the style the row looks unselected, with it the face colour
  // appears, and with the focus the highlight.
  EXPECT_EQ(seen, (std::vector<std::string>{cctest::Hex(GetSysColor(COLOR_WINDOW)),
                                            cctest::Hex(GetSysColor(COLOR_3DFACE)),
                                            cctest::Hex(GetSysColor(COLOR_HIGHLIGHT))}));
}

}  // namespace

namespace {

// A tree scrolled to its end and then made taller shows its rows from a new first row: the
// whole tree is painted again, not only the part that grew (the rows above would be the old
// ones). Narrower, it is painted again too.
TEST_F(ViewsTest, ResizedTreeIsPaintedWhole) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASLINES, 200, 120);
  char text[16];
  for (int i = 0; i < 30; ++i) {
    std::snprintf(text, sizeof text, "ﾌｫﾙﾀﾞ%d", i);
    AddNode(tv, TVI_ROOT, TVI_LAST, text);
  }
  UpdateWindow(tv);  // the rows and the scroll bar are brought up to date at the paint
  // The last rows are in view and the position is at its greatest, so a taller window has no rows
  // below to fill the new space with.
  SendMessageA(tv, WM_VSCROLL, SB_BOTTOM, 0);
  const int top = GetScrollPos(tv, SB_VERT);
  EXPECT_GT(top, 0);
  // Taller, then narrower, then much shorter, each starting from the size before.
  const struct { int w, h; } sizes[] = {{200, 380}, {150, 380}, {150, 100}};
  for (const auto& size : sizes) {
    // Clears what is still waiting to be painted, so the update area found after the resize comes
    // from the resize alone.
    UpdateWindow(tv);
    SetWindowPos(tv, nullptr, 0, 0, size.w, size.h, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{}, update{};
    GetClientRect(tv, &client);
    ASSERT_TRUE(GetUpdateRect(tv, &update, FALSE)) << size.w << "x" << size.h;
    EXPECT_TRUE(EqualRect(&update, &client)) << size.w << "x" << size.h;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(tv, region, FALSE);
    // The update rectangle only bounds the area: a strip at the right and one at the bottom could
    // span the whole client area together. The corner point shows that the old part is included.
    EXPECT_TRUE(PtInRegion(region, 2, 2)) << size.w << "x" << size.h;
    DeleteObject(region);
  }
  EXPECT_LT(GetScrollPos(tv, SB_VERT), top);  // the taller tree scrolled back
  DestroyWindow(tv);
}

}  // namespace

}  // namespace views_test

// The standard controls: button states, edit text and selection (Shift-JIS aware), list and
// combo box notifications and selection states, owner-drawn list items, scroll bars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "message_pump.h"
#include "windows.h"

namespace controls_test {  // one unity batch may hold several test files

namespace {

struct Note {
  UINT msg;
  int id;
  int code;
};

std::vector<Note> g_notes;
std::vector<MEASUREITEMSTRUCT> g_measured;
std::vector<DRAWITEMSTRUCT> g_drawn;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
      g_notes.push_back({m, LOWORD(w), HIWORD(w)});
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      g_notes.push_back({m, GetDlgCtrlID(reinterpret_cast<HWND>(l)), LOWORD(w)});
      return 0;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      mis->itemHeight = 20 + mis->itemID;
      g_measured.push_back(*mis);
      return TRUE;
    }
    case WM_DRAWITEM:
      g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      return TRUE;
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

using pftest::Pump;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "ControlsTestParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "ControlsTestParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              500, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    g_notes.clear();
    g_measured.clear();
    g_drawn.clear();
  }
  void TearDown() override { DestroyWindow(parent_); }
  HWND Make(const char* cls, DWORD style, int id, const char* text = "", int w = 120, int h = 100) {
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr) << cls;
    return c;
  }
  std::vector<int> Codes(int id) {
    std::vector<int> v;
    for (auto& n : g_notes)
      if (n.id == id) v.push_back(n.code);
    return v;
  }
  static std::string Text(HWND h) {
    char buf[256] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
  }
  HWND parent_ = nullptr;
};

// ---- BUTTON ----------------------------------------------------------------------------------
TEST_F(ControlsTest, CheckBoxStatesByStyle) {
  struct Case {
    DWORD style;
    std::vector<UINT> afterClicks;  // BM_GETCHECK after each BM_CLICK
  } cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED}},  // the owner checks it
      {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED}},
  };
  int id = 100;
  for (const Case& c : cases) {
    HWND b = Make("BUTTON", c.style, ++id, "項目");
    g_notes.clear();
    for (UINT want : c.afterClicks) {
      SendMessageA(b, BM_CLICK, 0, 0);
      EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(want)) << c.style;
    }
    EXPECT_EQ(Codes(id), std::vector<int>(c.afterClicks.size(), BN_CLICKED));
    DestroyWindow(b);
  }
  HWND two = Make("BUTTON", BS_CHECKBOX, 200);
  SendMessageA(two, BM_SETCHECK, BST_INDETERMINATE, 0);  // a 2-state box cannot be indeterminate
  EXPECT_EQ(SendMessageA(two, BM_GETCHECK, 0, 0), BST_CHECKED);
  HWND push = Make("BUTTON", BS_PUSHBUTTON, 201);
  SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageA(push, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(SendMessageA(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageA(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageA(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // A disabled button ignores BM_CLICK.
  EnableWindow(push, FALSE);
  g_notes.clear();
  SendMessageA(push, BM_CLICK, 0, 0);
  EXPECT_TRUE(g_notes.empty());
}

TEST_F(ControlsTest, ButtonClickedByMouseAndSpace) {
  HWND b = Make("BUTTON", BS_PUSHBUTTON, 300, "実行", 80, 24);
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetFocus(), b);
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Codes(300), std::vector<int>{BN_CLICKED});
  // Released outside: no click.
  g_notes.clear();
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
  SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  EXPECT_TRUE(Codes(300).empty());
  SendMessageA(b, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageA(b, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(Codes(300), std::vector<int>{BN_CLICKED});
}

// A group box drawn over its radio buttons and edit (made first, so above them in the z-order)
// lets the mouse through: it answers HTTRANSPARENT, the click reaches the control beneath and
// the window-at-a-point functions name that control.
TEST_F(ControlsTest, ClicksPassThroughAGroupBox) {
  HWND group = CreateWindowExA(0, "BUTTON", "種類", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10,
                               200, 120, parent_, reinterpret_cast<HMENU>(350), nullptr, nullptr);
  HWND radio =
      CreateWindowExA(0, "BUTTON", "テキスト", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 20, 30,
                      100, 20, parent_, reinterpret_cast<HMENU>(351), nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 70, 150, 22,
                              parent_, reinterpret_cast<HMENU>(352), nullptr, nullptr);
  ASSERT_TRUE(group && radio && edit);
  ASSERT_EQ(GetWindow(parent_, GW_CHILD), group);  // the group box is on top
  EXPECT_EQ(SendMessageA(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  auto screen = [&](HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
  };
  POINT onRadio = screen(radio, 5, 5), onEdit = screen(edit, 10, 5),
        onFrame = screen(group, 100, 110);
  EXPECT_EQ(WindowFromPoint(onRadio), radio);
  EXPECT_EQ(WindowFromPoint(onEdit), edit);
  EXPECT_EQ(WindowFromPoint(onFrame), parent_);  // nothing but the frame there
  POINT inParent = onRadio;
  ScreenToClient(parent_, &inParent);
  EXPECT_EQ(ChildWindowFromPoint(parent_, inParent), radio);
  // Clicked with the mouse: the radio is checked and notifies, the edit takes the focus.
  for (POINT at : {onRadio, onEdit}) {
    PfInjectMouseMove(at.x, at.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    Pump();
  }
  EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Codes(351), std::vector<int>{BN_CLICKED});
  EXPECT_EQ(GetFocus(), edit);
  DestroyWindow(group);
  DestroyWindow(radio);
  DestroyWindow(edit);
}

// ---- STATIC ----------------------------------------------------------------------------------
TEST_F(ControlsTest, StaticNotifiesOnlyWithSsNotify) {
  HWND quiet = Make("STATIC", SS_LEFT, 400, "ラベル");
  HWND loud = Make("STATIC", SS_LEFT | SS_NOTIFY, 401, "リンク");
  POINT pt{15, 15};
  ClientToScreen(parent_, &pt);
  EXPECT_EQ(SendMessageA(quiet, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTTRANSPARENT);
  EXPECT_EQ(SendMessageA(loud, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTCLIENT);
  SendMessageA(quiet, WM_LBUTTONDOWN, 0, 0);
  SendMessageA(loud, WM_LBUTTONDOWN, 0, 0);
  SendMessageA(loud, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_TRUE(Codes(400).empty());
  EXPECT_EQ(Codes(401), (std::vector<int>{STN_CLICKED, STN_DBLCLK}));
  EXPECT_EQ(SendMessageA(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HWND pic = Make("STATIC", SS_BITMAP, 402);
  EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
  EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp));
  DestroyWindow(pic);
  DeleteObject(bmp);
}

// ---- EDIT ------------------------------------------------------------------------------------
void Type(HWND edit, const std::string& s) {
  for (unsigned char c : s) SendMessageA(edit, WM_CHAR, c, 0);
}

TEST_F(ControlsTest, EditTypingAndNotifications) {
  HWND e = Make("EDIT", ES_AUTOHSCROLL | WS_BORDER, 500, "", 200, 24);
  SetFocus(e);
  g_notes.clear();
  Type(e, "ab漢字c");  // double-byte characters arrive as two WM_CHARs
  EXPECT_EQ(Text(e), "ab漢字c");
  std::vector<int> codes = Codes(500);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);  // one per character
  EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), TRUE);
  // Caret steps over whole characters: Left twice from the end lands before 字.
  SendMessageA(e, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageA(e, WM_KEYDOWN, VK_LEFT, 0);
  DWORD s = 0, t = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
  EXPECT_EQ(s, 4u);
  EXPECT_EQ(t, 4u);
  SendMessageA(e, WM_CHAR, VK_BACK, 0);  // removes 漢 (two bytes)
  EXPECT_EQ(Text(e), "ab字c");
  SendMessageA(e, WM_KEYDOWN, VK_DELETE, 0);  // removes 字
  EXPECT_EQ(Text(e), "abc");
  // A selection inside a character is moved to its start.
  SetWindowTextA(e, "漢字");
  EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), FALSE);
  SendMessageA(e, EM_SETSEL, 1, 3);
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(t, 2u);
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("仮名"));
  EXPECT_EQ(Text(e), "仮名字");
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(e), "漢字");
  // Focus notifications.
  g_notes.clear();
  HWND other = Make("EDIT", 0, 501);
  SetFocus(other);
  EXPECT_EQ(Codes(500), std::vector<int>{EN_KILLFOCUS});
  EXPECT_EQ(Codes(501), std::vector<int>{EN_SETFOCUS});
}

// Client pixels of a window, rows top down.
std::vector<std::vector<COLORREF>> ClientPixels(HWND h) {
  UpdateWindow(h);
  std::vector<std::vector<COLORREF>> rows;
  HGLOBAL mem = PfCaptureWindow(h, TRUE);
  if (!mem) return rows;
  const auto* p = static_cast<const BYTE*>(GlobalLock(mem));
  BITMAPINFOHEADER bih;
  memcpy(&bih, p, sizeof bih);
  int w = bih.biWidth, hgt = bih.biHeight, stride = (w * 3 + 3) & ~3;
  for (int y = 0; y < hgt; ++y) {
    const BYTE* row = p + sizeof bih + size_t(hgt - 1 - y) * stride;
    rows.emplace_back();
    for (int x = 0; x < w; ++x)
      rows.back().push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
  GlobalUnlock(mem);
  GlobalFree(mem);
  return rows;
}

// The columns where two captures of the same size differ.
std::vector<int> DifferentColumns(const std::vector<std::vector<COLORREF>>& a,
                                  const std::vector<std::vector<COLORREF>>& b) {
  std::vector<int> cols;
  for (size_t x = 0; !a.empty() && x < a[0].size(); ++x)
    for (size_t y = 0; y < a.size(); ++y)
      if (a[y][x] != b[y][x]) {
        cols.push_back(static_cast<int>(x));
        break;
      }
  return cols;
}

// A push button with an icon (BS_ICON, BM_SETIMAGE) shows the icon centred instead of its
// text; disabled, the icon is embossed in the 3-D colours.
TEST_F(ControlsTest, IconButtonShowsItsIconAndEmbossesItWhenDisabled) {
  constexpr int kSide = 8;
  BYTE andBits[kSide * 2] = {};  // opaque; WORD-aligned rows
  BYTE xorBits[kSide * kSide * 3];
  for (int i = 0; i < kSide * kSide; ++i) {
    xorBits[3 * i] = 0x20, xorBits[3 * i + 1] = 0x40, xorBits[3 * i + 2] = 0xE0;  // BGR
  }
  HICON icon = CreateIcon(nullptr, kSide, kSide, 1, 24, andBits, xorBits);
  ASSERT_NE(icon, nullptr);
  HWND button = Make("BUTTON", BS_PUSHBUTTON | BS_ICON, 540, "text", 40, 24);
  SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  auto count = [](const std::vector<std::vector<COLORREF>>& rows, COLORREF c, int* x0, int* y0) {
    int n = 0;
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x)
        if (rows[y][x] == c) {
          if (n++ == 0) *x0 = static_cast<int>(x), *y0 = static_cast<int>(y);
        }
    return n;
  };
  const COLORREF red = RGB(0xE0, 0x40, 0x20);
  int x = -1, y = -1;
  InvalidateRect(button, nullptr, TRUE);
  EXPECT_EQ(count(ClientPixels(button), red, &x, &y), kSide * kSide);
  EXPECT_EQ(x, (40 - kSide) / 2);
  EXPECT_EQ(y, (24 - kSide) / 2);
  EnableWindow(button, FALSE);
  const auto disabled = ClientPixels(button);
  EXPECT_EQ(count(disabled, red, &x, &y), 0);
  EXPECT_GT(count(disabled, GetSysColor(COLOR_3DSHADOW), &x, &y), kSide * kSide / 2);
  DestroyWindow(button);
  DestroyIcon(icon);
}

TEST_F(ControlsTest, EditCaretAndSidewaysScrolling) {
  // A narrow edit and a wide one with the same text: the wide one never scrolls, so the narrow
  // one must show a window onto the same pixels.
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ漢字かな0123456789";
  HWND narrow = Make("EDIT", ES_AUTOHSCROLL, 530, "", 80, 20);
  HWND wide = Make("EDIT", ES_AUTOHSCROLL, 531, "", 480, 20);
  MoveWindow(wide, 10, 50, 480, 20, TRUE);
  auto unfocused = ClientPixels(narrow);
  SetFocus(narrow);
  auto focused = ClientPixels(narrow);
  // The caret: one inverted column at the start of the (empty) text, inside the margin.
  std::vector<int> caret = DifferentColumns(unfocused, focused);
  ASSERT_EQ(caret, std::vector<int>{1});

  Type(narrow, text);
  SetWindowTextA(wide, text.c_str());
  SendMessageA(wide, EM_SETSEL, text.size(), text.size());
  auto shown = ClientPixels(narrow);
  auto all = ClientPixels(wide);
  // Find the shift that makes the narrow edit's text area (inside its one-pixel margins,
  // without the caret's column) a part of the wide one's.
  auto matches = [&](int shift, int skipColumn) {
    for (size_t y = 0; y < shown.size(); ++y)
      for (int x = 1; x < 79; ++x)
        if (x != skipColumn && shown[y][x] != all[y][x + shift]) return false;
    return true;
  };
  // Where the caret is in the wide edit's text: after the whole text.
  SetFocus(wide);
  auto wideFocused = ClientPixels(wide);
  std::vector<int> wideCaret = DifferentColumns(all, wideFocused);
  ASSERT_EQ(wideCaret.size(), 1u);
  SetFocus(narrow);
  shown = ClientPixels(narrow);
  int found = -1;
  for (int shift = 1; shift + 80 <= 480 && found < 0; ++shift)
    if (matches(shift, wideCaret[0] - shift)) found = shift;
  ASSERT_GT(found, 0) << "the end of the text is not in view";
  // The caret is in view, at the end of the text.
  EXPECT_GE(wideCaret[0] - found, 1);
  EXPECT_LT(wideCaret[0] - found, 79);
  EXPECT_NE(shown[5][wideCaret[0] - found], all[5][wideCaret[0]]);

  // A click lands on the character edge nearest to it, in the scrolled text.
  SendMessageA(narrow, WM_LBUTTONDOWN, 0, MAKELPARAM(wideCaret[0] - found, 5));
  SendMessageA(narrow, WM_LBUTTONUP, 0, MAKELPARAM(wideCaret[0] - found, 5));
  DWORD s = 0, t = 0;
  SendMessageA(narrow, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
  EXPECT_EQ(s, text.size());

  // Home scrolls back: the narrow edit shows the start of the wide one again.
  SendMessageA(narrow, WM_KEYDOWN, VK_HOME, 0);
  shown = ClientPixels(narrow);
  EXPECT_TRUE(matches(0, 1));
  EXPECT_NE(shown[5][1], all[5][1]);  // the caret at the start
  // Moving right along the text keeps the caret in view at every step.
  for (size_t i = 0; i < 40; ++i) {
    SendMessageA(narrow, WM_KEYDOWN, VK_RIGHT, 0);
    auto now = ClientPixels(narrow);
    SetFocus(wide);
    auto off = ClientPixels(narrow);
    SetFocus(narrow);
    EXPECT_EQ(DifferentColumns(off, now).size(), 1u) << i;
  }
}

TEST_F(ControlsTest, EditLimitReadOnlyPasswordNumber) {
  HWND e = Make("EDIT", 0, 510);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 32767);
  SendMessageA(e, EM_LIMITTEXT, 5, 0);
  g_notes.clear();
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("ab漢字"));  // 6 bytes
  EXPECT_EQ(Text(e), "ab漢");  // never half a character
  std::vector<int> codes = Codes(510);
  EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
  // WM_SETTEXT is not limited (as on the platform).
  SetWindowTextA(e, "1234567");
  EXPECT_EQ(Text(e), "1234567");

  HWND ro = Make("EDIT", ES_READONLY, 511, "固定");
  Type(ro, "x");
  SendMessageA(ro, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(Text(ro), "固定");
  SendMessageA(ro, EM_SETREADONLY, FALSE, 0);
  EXPECT_FALSE(GetWindowLongA(ro, GWL_STYLE) & ES_READONLY);

  HWND pw = Make("EDIT", ES_PASSWORD, 512);
  EXPECT_EQ(SendMessageA(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
  Type(pw, "secret");
  EXPECT_EQ(Text(pw), "secret");  // the text is kept; only drawing masks it

  HWND num = Make("EDIT", ES_NUMBER, 513);
  Type(num, "1a2");
  EXPECT_EQ(Text(num), "12");
  HWND up = Make("EDIT", ES_UPPERCASE, 514);
  Type(up, "abc");
  EXPECT_EQ(Text(up), "ABC");
  // A single-line edit keeps only the first line.
  HWND one = Make("EDIT", 0, 515);
  SetWindowTextA(one, "first\r\nsecond");
  EXPECT_EQ(Text(one), "first");
}

TEST_F(ControlsTest, MultiLineEditLines) {
  HWND e = Make("EDIT", ES_MULTILINE | ES_WANTRETURN, 520, "", 200, 100);
  SetWindowTextA(e, "一行目\r\nline2\r\n");
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 8);
  EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 8, 0), 5);
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 9, 0), 1);
  char buf[16] = {};
  *reinterpret_cast<WORD*>(buf) = sizeof buf - 1;
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)), 6);
  buf[6] = 0;
  EXPECT_STREQ(buf, "一行目");
  // Enter inserts a line break; the dialog code asks for Enter with ES_WANTRETURN.
  SendMessageA(e, EM_SETSEL, 3, 3);
  SendMessageA(e, WM_CHAR, '\r', 0);
  EXPECT_EQ(Text(e), "一\r\n行目\r\nline2\r\n");
  MSG m{e, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(SendMessageA(e, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&m)) &
              DLGC_WANTALLKEYS);
  // Down keeps the column where it can.
  SendMessageA(e, EM_SETSEL, 0, 0);
  SendMessageA(e, WM_KEYDOWN, VK_DOWN, 0);
  DWORD s = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), 0);
  EXPECT_EQ(s, 4u);
}

// A multi-line edit scrolls by lines: the caret's line stays in view, EM_LINESCROLL,
// WM_VSCROLL and EM_SCROLLCARET move the first visible line, clicks land on the line shown,
// and a WS_VSCROLL edit shows its lines on its bar.
TEST_F(ControlsTest, MultiLineEditScrollsVertically) {
  HWND e = Make("EDIT", ES_MULTILINE | WS_VSCROLL, 525, "", 200, 100);
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  SetWindowTextA(e, text.c_str());  // 31 lines, the last empty
  auto first = [&] { return static_cast<int>(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0)); };
  auto caretLine = [&] { return static_cast<int>(SendMessageA(e, EM_LINEFROMCHAR, -1, 0)); };
  EXPECT_EQ(first(), 0);
  // The caret at the end: its line becomes the last visible one.
  SendMessageA(e, EM_SETSEL, text.size(), text.size());
  const int shown = 31 - first();  // lines in view
  ASSERT_GT(first(), 0);
  ASSERT_GE(shown, 2);
  EXPECT_LT(shown, 31);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(e, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 30);
  EXPECT_EQ(si.nPage, static_cast<UINT>(shown));
  EXPECT_EQ(si.nPos, first());
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    int want;  // the first visible line afterwards
  } cases[] = {
      {EM_LINESCROLL, 0, -5, 31 - shown - 5},
      {EM_LINESCROLL, 0, -1000, 0},
      {WM_VSCROLL, SB_LINEDOWN, 0, 1},
      {WM_VSCROLL, SB_PAGEDOWN, 0, 1 + shown},
      {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0, 7},
      {WM_VSCROLL, SB_TOP, 0, 0},
      {WM_VSCROLL, SB_BOTTOM, 0, 31 - shown},
      {EM_LINESCROLL, 0, 1000, 30},
  };
  for (const Case& c : cases) {
    SendMessageA(e, c.msg, c.wp, c.lp);
    EXPECT_EQ(first(), c.want) << c.msg << " " << c.wp << " " << c.lp;
    GetScrollInfo(e, SB_VERT, &si);
    EXPECT_EQ(si.nPos, std::min(c.want, 31 - shown));  // the bar stops a page before the end
  }
  // EM_SCROLLCARET brings the caret's line (the last) back into view.
  SendMessageA(e, EM_LINESCROLL, 0, -1000);
  SendMessageA(e, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(first(), 31 - shown);
  // A click on the third visible line puts the caret there; keys keep it in view.
  SendMessageA(e, EM_LINESCROLL, 0, -1000);
  SendMessageA(e, EM_LINESCROLL, 0, 10);
  RECT rc;
  GetClientRect(e, &rc);
  const int lineHeight = rc.bottom / shown;
  SendMessageA(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 2 * lineHeight + 2));
  SendMessageA(e, WM_LBUTTONUP, 0, MAKELPARAM(3, 2 * lineHeight + 2));
  EXPECT_EQ(caretLine(), 12);
  EXPECT_EQ(first(), 10);
  SendMessageA(e, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < 3; ++i) SendMessageA(e, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(caretLine(), 9);
  EXPECT_EQ(first(), 9);
  // The bar's messages come back as WM_VSCROLL from the window's own bar.
  g_notes.clear();
  SendMessageA(e, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(first(), 10);
  EXPECT_EQ(Codes(525), std::vector<int>{EN_VSCROLL});
}

TEST_F(ControlsTest, MultiLineEditHomeAndEndStayOnTheCaretLine) {
  HWND e = Make("EDIT", ES_MULTILINE, 521, "", 200, 100);
  SetWindowTextA(e, "一行目\r\nline2\r\nx");  // lines at 0, 8 and 15; 16 bytes
  struct {
    int from;
    WPARAM key;
    DWORD to;
  } cases[] = {{10, VK_HOME, 8}, {10, VK_END, 13}, {16, VK_HOME, 15},
               {0, VK_END, 6},   {3, VK_HOME, 0},  {8, VK_HOME, 8}};
  for (auto& c : cases) {
    SendMessageA(e, EM_SETSEL, c.from, c.from);
    SendMessageA(e, WM_KEYDOWN, c.key, 0);
    DWORD s = 0, t = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(s, c.to) << c.from << " " << c.key;
    EXPECT_EQ(t, c.to) << c.from << " " << c.key;
  }
}

// ---- LISTBOX ---------------------------------------------------------------------------------
TEST_F(ControlsTest, ListBoxSingleSelectionAndNotifications) {
  HWND lb = Make("LISTBOX", LBS_NOTIFY | LBS_SORT, 600, "", 120, 200);
  for (const char* s : {"ぶどう", "apple", "Cherry", "banana"})
    EXPECT_GE(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)), 0);
  char buf[32];
  const char* sorted[] = {"apple", "banana", "Cherry", "ぶどう"};
  for (int i = 0; i < 4; ++i) {
    SendMessageA(lb, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, sorted[i]);
  }
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, -1, reinterpret_cast<LPARAM>("CH")), 2);
  EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("ch")), LB_ERR);
  SendMessageA(lb, LB_SETITEMDATA, 1, 777);
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 1, 0), 777);
  // Programmatic selection notifies nothing.
  g_notes.clear();
  EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 2, 0), 2);
  EXPECT_TRUE(Codes(600).empty());
  // A click on the second item (rows of LB_GETITEMHEIGHT) selects it and notifies.
  int h = static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(h, 0);
  SendMessageA(lb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, h + h / 2));
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
  SendMessageA(lb, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, h + h / 2));
  SendMessageA(lb, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
  SendMessageA(lb, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 3);
  SendMessageA(lb, WM_KEYDOWN, VK_DOWN, 0);  // at the end: no change, no notification
  EXPECT_EQ(Codes(600), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK, LBN_SELCHANGE,
                                          LBN_SELCHANGE}));
  // Deleting the selected item clears the selection.
  EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 3, 0), 3);
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), LB_ERR);  // single selection
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ControlsTest, ListBoxWithoutNotifyStaysQuiet) {
  HWND lb = Make("LISTBOX", 0, 610);
  SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
  SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
  g_notes.clear();
  SendMessageA(lb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 0);
  for (const Note& n : g_notes) EXPECT_NE(n.code, LBN_SELCHANGE);
}

TEST_F(ControlsTest, ListBoxMultipleAndExtendedSelection) {
  HWND multi = Make("LISTBOX", LBS_MULTIPLESEL | LBS_NOTIFY, 620);
  for (const char* s : {"0", "1", "2", "3", "4"})
    SendMessageA(multi, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(multi, LB_SETSEL, TRUE, 1);
  SendMessageA(multi, LB_SETSEL, TRUE, 3);
  EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 2);
  int items[8] = {};
  EXPECT_EQ(SendMessageA(multi, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 3);
  EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 0, 0), LB_ERR);  // not for multiple selection
  int h = static_cast<int>(SendMessageA(multi, LB_GETITEMHEIGHT, 0, 0));
  SendMessageA(multi, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 3 * h + 1));  // toggles item 3 off
  EXPECT_EQ(SendMessageA(multi, LB_GETSEL, 3, 0), 0);
  SendMessageA(multi, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 0);

  HWND ext = Make("LISTBOX", LBS_EXTENDEDSEL, 621);
  for (const char* s : {"0", "1", "2", "3", "4"})
    SendMessageA(ext, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(ext, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 1 * h + 1));
  SendMessageA(ext, WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(2, 3 * h + 1));  // 1..3
  EXPECT_EQ(SendMessageA(ext, LB_GETSELCOUNT, 0, 0), 3);
  SendMessageA(ext, WM_LBUTTONDOWN, MK_CONTROL, MAKELPARAM(2, 2 * h + 1));  // toggles 2 off
  EXPECT_EQ(SendMessageA(ext, LB_GETSELCOUNT, 0, 0), 2);
  SendMessageA(ext, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 4 * h + 1));  // only 4
  EXPECT_EQ(SendMessageA(ext, LB_GETSELCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageA(ext, LB_GETSEL, 4, 0), 1);
  SendMessageA(ext, LB_SELITEMRANGEEX, 0, 2);
  EXPECT_EQ(SendMessageA(ext, LB_GETSELCOUNT, 0, 0), 4);
}

TEST_F(ControlsTest, OwnerDrawnListBoxMeasuresAndDraws) {
  HWND fixed = Make("LISTBOX", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 630, "", 120, 200);
  ASSERT_EQ(g_measured.size(), 1u);  // once, when created
  EXPECT_EQ(g_measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
  EXPECT_EQ(g_measured[0].CtlID, 630u);
  EXPECT_EQ(SendMessageA(fixed, LB_GETITEMHEIGHT, 0, 0), 20);
  SendMessageA(fixed, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SendMessageA(fixed, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
  SendMessageA(fixed, LB_SETCURSEL, 1, 0);
  g_drawn.clear();
  InvalidateRect(fixed, nullptr, TRUE);
  UpdateWindow(fixed);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[1].itemID, 1u);
  EXPECT_TRUE(g_drawn[1].itemState & ODS_SELECTED);
  EXPECT_FALSE(g_drawn[0].itemState & ODS_SELECTED);
  EXPECT_EQ(g_drawn[1].rcItem.top, 20);
  EXPECT_EQ(g_drawn[1].rcItem.bottom, 40);

  g_measured.clear();
  HWND var = Make("LISTBOX", LBS_OWNERDRAWVARIABLE, 631, "", 120, 200);
  SendMessageA(var, LB_ADDSTRING, 0, 11);  // item data, no strings
  SendMessageA(var, LB_ADDSTRING, 0, 22);
  ASSERT_EQ(g_measured.size(), 2u);
  EXPECT_EQ(g_measured[1].itemData, 22u);
  RECT r{};
  SendMessageA(var, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 20);                                    // item 0 is 20 high
  EXPECT_EQ(r.bottom, 41);                                 // item 1 is 21 high
  EXPECT_EQ(SendMessageA(var, LB_FINDSTRING, -1, 22), 1);  // finds by data
}

// ---- COMBOBOX --------------------------------------------------------------------------------
TEST_F(ControlsTest, DropDownListSelectionAndNotifications) {
  HWND cb = Make("COMBOBOX", CBS_DROPDOWNLIST, 700, "", 120, 150);
  RECT wr;
  GetWindowRect(cb, &wr);
  EXPECT_LT(wr.bottom - wr.top, 150);  // the closed height; the template's height is the list's
  RECT dropped;
  SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 150);
  for (const char* s : {"赤", "緑", "青"})
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessageA(cb, CB_GETCOUNT, 0, 0), 3);
  g_notes.clear();
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(Text(cb), "緑");
  EXPECT_TRUE(Codes(700).empty());
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(Text(cb), "");
  SendMessageA(cb, CB_SETCURSEL, 0, 0);
  SetFocus(cb);
  SendMessageA(cb, WM_KEYDOWN, VK_DOWN, 0);  // closed: moves the selection at once
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(SendMessageA(cb, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);  // Enter/Esc are its own
  SendMessageA(cb, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageA(cb, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  char buf[16];
  EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_STREQ(buf, "青");
  SendMessageA(cb, WM_KEYDOWN, VK_F4, 0);
  SendMessageA(cb, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Codes(700), (std::vector<int>{CBN_SETFOCUS, CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELCHANGE,
                                          CBN_SELENDOK, CBN_CLOSEUP, CBN_DROPDOWN, CBN_SELENDCANCEL,
                                          CBN_CLOSEUP}));
  // WM_SETTEXT selects a matching item only.
  EXPECT_EQ(SendMessageA(cb, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("赤")), TRUE);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(cb, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("黒")), CB_ERR);
}

// The shown item's text keeps a margin from the sunken edge: the ink of a leading J (which
// starts at its pen) lies clear of the edge's two columns and the column beside them.
TEST_F(ControlsTest, DropDownListTextKeepsAMarginFromTheEdge) {
  HWND cb = Make("COMBOBOX", CBS_DROPDOWNLIST, 702, "", 120, 150);
  SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("JPEG(*.JPG)"));
  SendMessageA(cb, CB_SETCURSEL, 0, 0);
  InvalidateRect(cb, nullptr, TRUE);
  const auto px = ClientPixels(cb);
  ASSERT_GT(px.size(), 6u);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  int inked = 0, nearEdge = 0;
  for (size_t y = 3; y + 3 < px.size(); ++y)
    for (size_t x = 2; x < px[y].size() / 2; ++x)  // inside the edge (columns 0 and 1)
      if (px[y][x] == ink) (x < 4 ? nearEdge : inked)++;
  EXPECT_GT(inked, 0);
  EXPECT_EQ(nearEdge, 0);
}

// Rows (by their top pixel) of a window's client area whose left column shows `colour`.
std::vector<int> RowsInColour(HWND h, COLORREF colour) {
  std::vector<int> rows;
  auto px = ClientPixels(h);
  for (size_t y = 0; y < px.size(); ++y)
    if (px[y][0] == colour && (y == 0 || px[y - 1][0] != colour))
      rows.push_back(static_cast<int>(y));
  return rows;
}

TEST_F(ControlsTest, DroppedListIsAPopupWindowBelowTheComboBox) {
  HWND cb = Make("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 720, "", 120, 120);
  MoveWindow(cb, 20, 30, 120, 120, TRUE);
  const int n = 12;
  for (int i = 0; i < n; ++i) {
    std::string s = "項目" + std::to_string(i);
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  SendMessageA(cb, CB_SETCURSEL, 1, 0);
  SetFocus(cb);
  EXPECT_EQ(FindWindowA("ComboLBox", nullptr), nullptr);
  SendMessageA(cb, WM_KEYDOWN, VK_F4, 0);
  HWND list = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetFocus(), cb);  // the list never takes the focus
  RECT combo, lr, client;
  GetWindowRect(cb, &combo);
  GetWindowRect(list, &lr);
  // WS_VSCROLL is the list's: the box's face and button fill its whole window (no unpainted
  // scroll-bar strip beside the button).
  GetClientRect(cb, &client);
  EXPECT_EQ(client.right, combo.right - combo.left);
  EXPECT_EQ(lr.left, combo.left);
  EXPECT_EQ(lr.top, combo.bottom);
  EXPECT_EQ(lr.right - lr.left, combo.right - combo.left);
  int row = static_cast<int>(SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0));
  int rows = (120 - (combo.bottom - combo.top)) / row;  // what the dropped height leaves
  ASSERT_LT(rows, n);
  EXPECT_EQ(lr.bottom - lr.top, rows * row + 2);  // whole rows inside a one-pixel border
  COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(RowsInColour(list, hi), std::vector<int>{row});  // the selection, second row

  // End scrolls the list to the last item, shown in the last row.
  SendMessageA(cb, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), n - 1);
  EXPECT_EQ(RowsInColour(list, hi), std::vector<int>{(rows - 1) * row});
  SendMessageA(cb, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(RowsInColour(list, hi), std::vector<int>{0});

  // The mouse: the item under it is highlighted, a click chooses it and closes the list.
  g_notes.clear();
  POINT p{5, 2 * row + row / 2};
  ClientToScreen(list, &p);
  PfInjectMouseMove(p.x, p.y, 0);
  Pump();
  EXPECT_EQ(RowsInColour(list, hi), std::vector<int>{2 * row});
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 0);  // not chosen yet
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  Pump();
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(IsWindow(list));
  EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Codes(720), (std::vector<int>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

  // A click on the combo box opens it; one outside cancels.
  g_notes.clear();
  POINT c{5, 5};
  ClientToScreen(cb, &c);
  PfInjectMouseMove(c.x, c.y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  Pump();
  list = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  PfInjectMouseMove(combo.right + 100, combo.top, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  Pump();
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(720), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));

  // Owner-drawn items are drawn into the list by the parent.
  HWND od = Make("COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 721, "", 120, 120);
  MoveWindow(od, 200, 30, 120, 120, TRUE);
  for (int i = 0; i < 3; ++i) SendMessageA(od, CB_ADDSTRING, 0, static_cast<LPARAM>(100 + i));
  g_drawn.clear();
  SendMessageA(od, CB_SHOWDROPDOWN, TRUE, 0);
  list = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  std::vector<UINT> drawnInList;
  for (auto& d : g_drawn)
    if (!(d.itemState & ODS_COMBOBOXEDIT)) {  // not the field: the list
      EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_COMBOBOX));
      EXPECT_EQ(d.itemData, 100u + d.itemID);
      drawnInList.push_back(d.itemID);
    }
  EXPECT_EQ(drawnInList, (std::vector<UINT>{0, 1, 2}));
  SendMessageA(od, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_FALSE(IsWindow(list));
  // Destroying a dropped combo box takes its list along.
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  list = FindWindowA("ComboLBox", nullptr);
  DestroyWindow(cb);
  EXPECT_FALSE(IsWindow(list));
}

TEST_F(ControlsTest, DropDownComboEditsText) {
  HWND cb = Make("COMBOBOX", CBS_DROPDOWN | CBS_SORT, 710, "", 120, 150);
  HWND edit = GetDlgItem(cb, 1001);
  ASSERT_NE(edit, nullptr);
  for (const char* s : {"b", "a", "c"})
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char buf[8];
  SendMessageA(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "a");
  g_notes.clear();
  SendMessageA(cb, CB_SETCURSEL, 2, 0);  // programmatic: no CBN_EDITCHANGE
  EXPECT_EQ(Text(edit), "c");
  EXPECT_TRUE(Codes(710).empty());
  SetFocus(cb);  // passes the focus to its edit
  EXPECT_EQ(GetFocus(), edit);
  SendMessageA(edit, WM_CHAR, 'x', 0);  // the chosen text is selected: typing replaces it
  EXPECT_EQ(Text(cb), "x");
  SendMessageA(edit, WM_KEYDOWN, VK_UP, 0);  // arrows in the edit move the list selection
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(cb), "b");
  EXPECT_EQ(Codes(710),
            (std::vector<int>{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_SELCHANGE}));
  SendMessageA(cb, CB_LIMITTEXT, 2, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, -1, reinterpret_cast<LPARAM>("A")), 0);
  EXPECT_EQ(Text(cb), "a");
}

// ---- SCROLLBAR and window scroll bars --------------------------------------------------------
TEST_F(ControlsTest, ScrollInfoClampsPosition) {
  HWND sb = Make("SCROLLBAR", SBS_VERT, 800, "", 16, 200);
  int mn = -1, mx = -1;
  GetScrollRange(sb, SB_CTL, &mn, &mx);
  EXPECT_EQ(mn, 0);  // a control's range starts empty
  EXPECT_EQ(mx, 0);
  struct Case {
    int min, max;
    UINT page;
    int pos, expected;
  } cases[] = {
      {0, 100, 0, 50, 50},   {0, 100, 0, 150, 100}, {0, 100, 10, 95, 91},
      {0, 100, 10, -5, 0},   {10, 20, 100, 15, 10},  // the page is cut to the range
      {0, 100, 1, 100, 100},
  };
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof si, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), c.expected);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), c.expected);
  }
  SCROLLINFO out{sizeof out, SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0};
  GetScrollInfo(sb, SB_CTL, &out);
  EXPECT_EQ(out.nPage, 1u);
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, 30, FALSE), 100);

  // The window's own bars: the range starts at 0..100, and setting an empty range hides it.
  HWND w = CreateWindowExA(0, "ControlsTestParent", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0,
                           100, 100, parent_, nullptr, nullptr, nullptr);
  GetScrollRange(w, SB_VERT, &mn, &mx);
  EXPECT_EQ(mx, 100);
  RECT before, after;
  GetClientRect(w, &before);
  SCROLLINFO none{sizeof none, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &none, TRUE);
  EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &after);
  EXPECT_EQ(after.right - before.right, GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO some{sizeof some, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &some, TRUE), 90);
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
  ShowScrollBar(w, SB_BOTH, TRUE);
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
  DestroyWindow(w);
}

TEST_F(ControlsTest, ScrollBarControlSendsScrollCodes) {
  HWND sb = Make("SCROLLBAR", SBS_VERT, 810, "", 16, 200);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
  SetScrollInfo(sb, SB_CTL, &si, FALSE);
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4));  // the up arrow
  SendMessageA(sb, WM_LBUTTONUP, 0, MAKELPARAM(8, 4));
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 196));  // the down arrow
  SendMessageA(sb, WM_LBUTTONUP, 0, MAKELPARAM(8, 196));
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 150));  // below the thumb
  SendMessageA(sb, WM_LBUTTONUP, 0, MAKELPARAM(8, 150));
  SendMessageA(sb, WM_KEYDOWN, VK_HOME, 0);
  std::vector<int> codes;
  for (auto& n : g_notes)
    if (n.msg == WM_VSCROLL && n.id == 810) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<int>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL,
                                     SB_PAGEDOWN, SB_ENDSCROLL, SB_TOP}));
  // Dragging the thumb reports track positions and the final position.
  g_notes.clear();
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 20));  // on the thumb at the top
  SendMessageA(sb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 400));   // far past the end
  SendMessageA(sb, WM_LBUTTONUP, 0, MAKELPARAM(8, 400));
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[0].code, SB_THUMBTRACK);
  EXPECT_EQ(g_notes[1].code, SB_THUMBPOSITION);
  SCROLLINFO t{sizeof t, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(sb, SB_CTL, &t);
  EXPECT_EQ(t.nTrackPos, 90);              // the last position a page of 10 allows
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);  // the parent moves the position itself
  EnableScrollBar(sb, SB_CTL, ESB_DISABLE_UP);
  g_notes.clear();
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4));
  EXPECT_TRUE(g_notes.empty());
}

}  // namespace

}  // namespace controls_test

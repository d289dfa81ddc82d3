// The status bar, progress bar, track bar and up-down controls: their messages against the
// platform's answers, injected mouse and keys, and the notifications they send.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "commctrl_support.h"
#include "message_pump.h"
#include "windows.h"

namespace bars_test {  // one unity batch may hold several test files

namespace {

using cctest::Event;
using cctest::Events;

// Fixture for the four controls. Its helpers inject input and then pump messages, so a control has
// reacted by the time the test asserts. What the parent receives is read back from the shared
// Events() log, so a test clears the log just before the action it measures.
class Bars : public cctest::ControlTest {
 protected:
  // Takes client coordinates and converts them, because mouse input is injected in screen
  // coordinates. Press and release are both injected before the single pump.
  void ClickAt(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    PfInjectMouseMove(pt.x, pt.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    pftest::Pump();
  }
  // The key goes to whichever window has the focus, so the caller must call SetFocus first.
  void Key(BYTE vk) {
    PfInjectKey(vk, TRUE, 0);
    PfInjectKey(vk, FALSE, 0);
    pftest::Pump();
  }
  // The scroll codes (and positions) the parent received.
  static std::vector<std::pair<UINT, int>> Scrolls(UINT msg) {
    std::vector<std::pair<UINT, int>> v;
    // Keeps the order of arrival, so a test can compare a whole sequence of scroll codes and not
    // just their presence.
    for (auto& e : Events())
      if (e.msg == msg) v.emplace_back(e.code, e.pos);
    return v;
  }
};

// ---- progress bar ---------------------------------------------------------------------------
TEST_F(Bars, ProgressRangesPositionsAndSteps) {
  HWND pb = Make(PROGRESS_CLASSA, 0, 10);
  // The cases are one sequence: each starts from the range, step and position the one before left,
  // so they cannot be reordered. The answer is the old value, pos the new one. With range 0 to 200
  // and step 30, PBM_STEPIT at 190 reaches 220, wraps by 200 and lands on 20. The old range comes
  // back as two 16-bit words, hence the WORD cast of -1000 in the last case.
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT answer;
    int pos;  // PBM_GETPOS afterwards
  } cases[] = {
      {PBM_SETRANGE, 0, MAKELPARAM(0, 200), MAKELONG(0, 100), 0},
      {PBM_SETPOS, 50, 0, 0, 50},
      {PBM_DELTAPOS, 300, 0, 50, 200},  // clamped at the top
      {PBM_DELTAPOS, static_cast<WPARAM>(-500), 0, 200, 0},
      {PBM_SETSTEP, 30, 0, 10, 0},
      {PBM_STEPIT, 0, 0, 0, 30},
      {PBM_SETPOS, 190, 0, 30, 190},
      {PBM_STEPIT, 0, 0, 190, 20},  // past the end: again from the beginning
      {PBM_SETRANGE32, static_cast<WPARAM>(-1000), 1000, MAKELONG(0, 200), 20},
      {PBM_SETPOS, 5000, 0, 20, 1000},
      {PBM_SETRANGE32, 0, 10, MAKELONG(static_cast<WORD>(-1000), 1000), 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SendMessageA(pb, c.msg, c.wp, c.lp), c.answer) << c.msg << " " << c.wp;
    EXPECT_EQ(SendMessageA(pb, PBM_GETPOS, 0, 0), c.pos) << c.msg << " " << c.wp;
  }
  // The flag picks which limit is returned: TRUE the low one, 0, and FALSE the high one, 10, as
  // left by the last case. The structure gets both limits, and a null pointer asks for the return
  // value only.
  PBRANGE r{};
  EXPECT_EQ(SendMessageA(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(SendMessageA(pb, PBM_GETRANGE, FALSE, 0), 10);
  EXPECT_EQ(r.iHigh, 10);
}

// ---- status bar -----------------------------------------------------------------------------
TEST_F(Bars, StatusPartsEdgesThatGoBackwardsHaveNoWidth) {
  // Created with an empty rectangle on purpose: the bar finds its own width from the parent's
  // client area, which the comparison of the right edges checks.
  HWND sb = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0,
                            0, 0, parent_, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  ASSERT_NE(sb, nullptr);
  RECT pc, bar;
  GetClientRect(parent_, &pc);
  GetClientRect(sb, &bar);
  EXPECT_EQ(bar.right, pc.right);
  // A part starts where the one before it ended. With edges 100, 50, -1 the second part's right
  // edge is raised to 100, so it is empty and the third starts at 100. An edge of -1 reaches the
  // bar's right end only in the last part; earlier it adds no width.
  struct Case {
    std::vector<int> edges;
    std::vector<std::pair<int, int>> parts;  // left, right of each part
  } cases[] = {
      {{100, 250, -1}, {{0, 100}, {100, 250}, {250, static_cast<int>(pc.right)}}},
      {{100, 50, -1}, {{0, 100}, {100, 100}, {100, static_cast<int>(pc.right)}}},
      {{-1, 200, -1}, {{0, 0}, {0, 200}, {200, static_cast<int>(pc.right)}}},
      {{-1, -1, 300}, {{0, 0}, {0, 0}, {0, 300}}},
      {{100, 5000}, {{0, 100}, {100, static_cast<int>(pc.right)}}},  // never outside the bar
  };
  for (const auto& c : cases) {
    int n = static_cast<int>(c.edges.size());
    ASSERT_TRUE(SendMessageA(sb, SB_SETPARTS, n, reinterpret_cast<LPARAM>(c.edges.data())));
    // SB_GETPARTS returns the edges exactly as they were set, even those that SB_GETRECT adjusts,
    // such as 50 after 100 or 5000 beyond the bar.
    int back[8] = {};
    EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(back)), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(back[i], c.edges[i]);
      RECT r{};
      ASSERT_TRUE(SendMessageA(sb, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r)));
      EXPECT_EQ(r.left, c.parts[i].first) << c.edges[0] << " part " << i;
      EXPECT_EQ(r.right, c.parts[i].second) << c.edges[0] << " part " << i;
      if (r.right == r.left) {
        EXPECT_TRUE(IsRectEmpty(&r));
      }
    }
  }
  RECT r;
  // The last case left two parts, so index 2 is already out of range. A request for zero parts is
  // refused as well.
  EXPECT_FALSE(SendMessageA(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)));
  EXPECT_FALSE(SendMessageA(sb, SB_SETPARTS, 0, 0));
  // Back to three parts for the text checks below, where part 3 is the first invalid index.
  const int edges[] = {100, 200, -1};
  SendMessageA(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));

  // Texts, owner-drawn parts and the size grip.
  EXPECT_TRUE(
      SendMessageA(sb, SB_SETTEXTA, 0 | SBT_NOBORDERS, reinterpret_cast<LPARAM>("準備完了")));
  // The length counts bytes, so four double-byte characters give 8 in the low word. The high word
  // returns the drawing flag passed along with the part number.
  char buf[64] = {};
  EXPECT_EQ(SendMessageA(sb, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf)),
            MAKELONG(8, SBT_NOBORDERS));
  EXPECT_STREQ(buf, "準備完了");
  EXPECT_EQ(SendMessageA(sb, SB_GETTEXTLENGTHA, 0, 0), MAKELONG(8, SBT_NOBORDERS));
  EXPECT_FALSE(SendMessageA(sb, SB_SETTEXTA, 3, reinterpret_cast<LPARAM>("x")));
  // For an owner-drawn part the last argument is a plain value, not a string. The bar stores 1002
  // and hands it back both from SB_GETTEXTA and in the WM_DRAWITEM the parent receives.
  EXPECT_TRUE(SendMessageA(sb, SB_SETTEXTA, 1 | SBT_OWNERDRAW, 1002));
  EXPECT_EQ(SendMessageA(sb, SB_GETTEXTA, 1, 0), 1002);
  Events().clear();
  // UpdateWindow paints only if something is invalid, so the bar is invalidated first; the draw
  // request then arrives before the call returns.
  InvalidateRect(sb, nullptr, TRUE);
  UpdateWindow(sb);
  ASSERT_EQ(Codes(WM_DRAWITEM).size(), 1u);
  EXPECT_EQ(Events()[0].code, 1u);
  EXPECT_EQ(Events()[0].id, 1u);
  EXPECT_EQ(Events()[0].pos, 1002);

  GetClientRect(sb, &bar);
  // WM_NCHITTEST takes screen coordinates. A point two pixels inside the bottom right corner must
  // answer as a sizing corner because of SBARS_SIZEGRIP, while a point in the first part must not.
  POINT corner{bar.right - 2, bar.bottom - 2}, middle{50, bar.bottom / 2};
  ClientToScreen(sb, &corner);
  ClientToScreen(sb, &middle);
  EXPECT_EQ(SendMessageA(sb, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
  EXPECT_NE(SendMessageA(sb, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTBOTTOMRIGHT);
}

TEST_F(Bars, StatusDocksAtTheBottomAndKeepsItsProgressChild) {
  HWND sb = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent_,
                            reinterpret_cast<HMENU>(1), nullptr, nullptr);
  MoveWindow(parent_, 0, 0, 400, 300, TRUE);
  // Resizing the parent does not dock the bar by itself; the bar moves when it gets WM_SIZE. The
  // size arguments are zero, so it has to measure the parent itself.
  SendMessageA(sb, WM_SIZE, 0, 0);
  RECT pc, rc;
  GetClientRect(parent_, &pc);
  GetWindowRect(sb, &rc);
  // Passing 2 points converts the whole rectangle, both corners, from screen to parent
  // coordinates.
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_EQ(rc.bottom, pc.bottom);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right, pc.right);

  const int edges[] = {100, 300, -1};
  SendMessageA(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  RECT part;
  SendMessageA(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  // The progress bar is a child of the status bar, so the part's rectangle can be used as it is.
  // Position 100 fills the default range of 0 to 100, which puts the highlight colour at the
  // centre.
  HWND pb = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, part.left, part.top,
                            part.right - part.left, part.bottom - part.top, sb, nullptr, nullptr,
                            nullptr);
  SendMessageA(pb, PBM_SETPOS, 100, 0);
  UpdateWindow(pb);
  // Text is set in the part under the child and the bar is repainted, to show that its painting
  // does not cover the progress bar.
  SendMessageA(sb, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("under the bar"));
  InvalidateRect(sb, nullptr, TRUE);
  UpdateWindow(sb);
  auto px = cctest::MagickColours(
      sb, {{(part.left + part.right) / 2, (part.top + part.bottom) / 2}}, "status");
  if (px.empty()) GTEST_SKIP() << "ImageMagick not installed";
  EXPECT_EQ(px[0], cctest::Hex(GetSysColor(COLOR_HIGHLIGHT)));
}

// ---- track bar ------------------------------------------------------------------------------
TEST_F(Bars, TrackBarClampsQuietlyAndNotifiesItsOwnMoves) {
  HWND tb = Make(TRACKBAR_CLASSA, TBS_AUTOTICKS, 20, 10, 10, 216, 30);
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    int pos;
  } quiet[] = {
      {TBM_SETRANGE, TRUE, MAKELONG(0, 50), 0},
      {TBM_SETPOS, TRUE, 80, 50},
      {TBM_SETPOS, TRUE, -5, 0},
      {TBM_SETRANGEMIN, TRUE, 10, 10},
      {TBM_SETPOS, TRUE, 30, 30},
      {TBM_SETRANGEMAX, TRUE, 20, 20},
      {TBM_SETRANGE, TRUE, MAKELONG(0, 200), 20},
  };
  for (const auto& c : quiet) {
    SendMessageA(tb, c.msg, c.wp, c.lp);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), c.pos) << c.msg;
  }
  // Positions set by message send the parent no scroll messages; only user input does.
  EXPECT_TRUE(Events().empty());
  // Both calls return the former size. The new page of 50 and line of 5 determine the steps
  // expected below.
  EXPECT_EQ(SendMessageA(tb, TBM_SETPAGESIZE, 0, 50), 20);
  EXPECT_EQ(SendMessageA(tb, TBM_SETLINESIZE, 0, 5), 1);
  SendMessageA(tb, TBM_SETTICFREQ, 10, 0);

  // Keys (the control has the focus).
  SetForegroundWindow(parent_);
  SetFocus(tb);
  // Each key starts where the last one stopped: 20, 25, 20, 70, 20, 200, 0. These scroll codes
  // carry no position, so the log shows 0 and the real value is read with TBM_GETPOS.
  struct KeyCase {
    BYTE vk;
    UINT code;
    int pos;
  } keys[] = {{VK_RIGHT, TB_LINEDOWN, 25}, {VK_UP, TB_LINEUP, 20},   {VK_NEXT, TB_PAGEDOWN, 70},
              {VK_PRIOR, TB_PAGEUP, 20},   {VK_END, TB_BOTTOM, 200}, {VK_HOME, TB_TOP, 0}};
  for (const auto& k : keys) {
    Events().clear();
    Key(k.vk);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), k.pos) << int(k.vk);
    EXPECT_EQ(Scrolls(WM_HSCROLL),
              (std::vector<std::pair<UINT, int>>{{k.code, 0}, {TB_ENDTRACK, 0}}))
        << int(k.vk);
  }

  // A click on the channel right of the thumb pages once; dragging the thumb tracks.
  RECT thumb, channel;
  // VK_HOME left the thumb at 0, so a click near the channel's right end lies beyond it and moves
  // one page, to 50.
  SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageA(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  Events().clear();
  ClickAt(tb, channel.right - 2, (thumb.top + thumb.bottom) / 2);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 50);
  EXPECT_EQ(Scrolls(WM_HSCROLL),
            (std::vector<std::pair<UINT, int>>{{TB_PAGEDOWN, 0}, {TB_ENDTRACK, 0}}));

  // The page click moved the thumb, so its rectangle must be read again before the drag. Half the
  // channel stands for 100 of the 200 units, which takes 50 to 150. Unlike the paging codes, the
  // thumb codes carry the position.
  SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  int y = (thumb.top + thumb.bottom) / 2, x = (thumb.left + thumb.right) / 2;
  POINT pt{x, y};
  ClientToScreen(tb, &pt);
  Events().clear();
  PfInjectMouseMove(pt.x, pt.y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseMove(pt.x + (channel.right - channel.left) / 2, pt.y, 0);  // half the range on
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  pftest::Pump();
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 150);
  EXPECT_EQ(Scrolls(WM_HSCROLL),
            (std::vector<std::pair<UINT, int>>{
                {TB_THUMBTRACK, 150}, {TB_THUMBPOSITION, 150}, {TB_ENDTRACK, 0}}));

  // With TBS_VERT the parent gets WM_VSCROLL instead of WM_HSCROLL.
  HWND vert = Make(TRACKBAR_CLASSA, TBS_VERT, 21, 300, 10, 30, 150);
  SetFocus(vert);
  Events().clear();
  Key(VK_DOWN);
  EXPECT_EQ(Scrolls(WM_VSCROLL),
            (std::vector<std::pair<UINT, int>>{{TB_LINEDOWN, 0}, {TB_ENDTRACK, 0}}));
}

// ---- up-down --------------------------------------------------------------------------------
TEST_F(Bars, UpDownRangesReversedRangesAndClamping) {
  HWND ud = Make(UPDOWN_CLASSA, 0, 30, 10, 10, 20, 40);
  EXPECT_EQ(SendMessageA(ud, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));  // upper 0, lower 100
  // Lower may exceed upper, and positions are still held between the two numbers: for 20 and 1,
  // setting 50 gives 20 and 0 gives 1. UDM_SETRANGE packs upper into the low word and lower into
  // the high word.
  struct Case {
    int lower, upper;
    short set;
    int pos;
  } cases[] = {
      {0, 100, 150, 100}, {0, 100, -3, 0}, {20, 1, 50, 20},
      {20, 1, 0, 1},      {20, 1, 7, 7},   {-10, 10, -20, -10},
  };
  for (const auto& c : cases) {
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(c.upper, c.lower));
    EXPECT_EQ(SendMessageA(ud, UDM_GETRANGE, 0, 0),
              MAKELONG(static_cast<WORD>(c.upper), static_cast<WORD>(c.lower)));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(c.set, 0));
    // LOWORD is unsigned, so without the cast to short a position of -10 would read as 65526.
    EXPECT_EQ(static_cast<short>(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0))), c.pos)
        << c.lower << ".." << c.upper << " set " << c.set;
  }
  int lo = 0, up = 0;
  // The 32-bit form passes lower first and upper second, the reverse of the packed form.
  SendMessageA(ud, UDM_SETRANGE32, 1, 20);
  SendMessageA(ud, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&up));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(up, 20);

  // Arrows: the up arrow of a reversed range (lower 20, upper 1) lowers the number.
  SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(1, 20));
  SendMessageA(ud, UDM_SETPOS, 0, 10);
  Events().clear();
  ClickAt(ud, 10, 5);  // up arrow
  EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 9);
  ClickAt(ud, 10, 35);  // down arrow
  EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 10);
  // Each click yields three events in order: the UDN_DELTAPOS proposal, a scroll with the new
  // position, and the end of scrolling. The second click therefore starts at index 3.
  ASSERT_EQ(Events().size(), 6u);
  EXPECT_EQ(Events()[0].code, UDN_DELTAPOS);
  EXPECT_EQ(Events()[0].pos, -1);  // the proposed change
  EXPECT_EQ(Events()[1].msg, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(Events()[1].code, static_cast<UINT>(SB_THUMBPOSITION));
  EXPECT_EQ(Events()[1].pos, 9);
  EXPECT_EQ(Events()[2].code, static_cast<UINT>(SB_ENDSCROLL));
  EXPECT_EQ(Events()[3].pos, 1);
}

// A nonzero answer to UDN_DELTAPOS cancels the step; other notifications get 0.
LRESULT Veto(NMHDR* hdr) { return hdr->code == UDN_DELTAPOS ? 1 : 0; }

TEST_F(Bars, UpDownBuddyTakesTypedNumbersIntoTheRange) {
  // The edit has to be created before the arrows, because UDS_AUTOBUDDY takes the window just
  // before the control as its buddy. The arrows' height of 0 is replaced by the edit's 24.
  HWND edit = Make("EDIT", WS_BORDER, 40, 10, 10, 100, 24);
  HWND ud = Make(UPDOWN_CLASSA, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                 41, 0, 0, 16, 0);
  EXPECT_EQ(SendMessageA(ud, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit));
  RECT er, ur;
  GetWindowRect(edit, &er);
  GetWindowRect(ud, &ur);
  EXPECT_EQ(er.right, ur.left);  // the edit narrowed, the arrows beside it
  EXPECT_EQ(ur.right - ur.left, 16);
  EXPECT_EQ(ur.bottom - ur.top, 24);

  SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(100, 0));
  SetWindowTextA(edit, "150");
  EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);  // out of range: an error
  Events().clear();
  // The text 150 is first brought into 0 to 100, and the step up then has nowhere to go. The
  // proposal and both scroll messages are still sent, and the later UDM_GETPOS equals exactly 100,
  // so its error word is zero again.
  ClickAt(ud, 8, 4);  // the up arrow
  char text[32];
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "100");
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{UDN_DELTAPOS}));
  EXPECT_EQ(Scrolls(WM_VSCROLL),
            (std::vector<std::pair<UINT, int>>{{SB_THUMBPOSITION, 100}, {SB_ENDSCROLL, 100}}));
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS, 0, 0), 100);

  // The buddy's arrow keys, thousands separators, and a vetoed step.
  SendMessageA(ud, UDM_SETRANGE32, 0, 5000);
  SendMessageA(ud, UDM_SETPOS, 0, 1233);
  SetForegroundWindow(parent_);
  SetFocus(edit);
  Key(VK_UP);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "1,234");
  // With the veto in place the key still reaches the arrows' logic, but the text stays at 1,234
  // and no WM_VSCROLL follows.
  cctest::NotifyHandler() = Veto;
  Events().clear();
  Key(VK_DOWN);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "1,234");
  EXPECT_EQ(Codes(WM_VSCROLL).size(), 0u);
  SetWindowTextA(edit, "abc");
  EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
  EXPECT_EQ(SendMessageA(ud, UDM_SETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit));
}

// The shape of the suite's settings pages: an edit with its up-down buddy in a modal dialog;
// 150 is typed into a 0-100 range, then the up arrow is clicked.
const PF_DLGITEM kBuddyItems[] = {
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 7, 60, 12, 256, "5"},
    {UPDOWN_CLASSA,
     UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS |
         WS_VISIBLE,
     0, 0, 0, 10, 12, 356, nullptr},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 7, 30, 50, 14, IDOK, "OK"},
};
// The arrows must directly follow the edit in the item list, since UDS_AUTOBUDDY pairs them by
// order. The ids 256 and 356 are repeated in the dialog procedure and the hook.
const PF_DLGTEMPLATE kBuddyDialog = PF_DIALOG_TEMPLATE(
    DS_MODALFRAME | WS_POPUP | WS_CAPTION, 120, 60, "ｻｲｽﾞ", 9, "ＭＳ Ｐゴシック", kBuddyItems);

// Written by the dialog procedure and read by the test after the dialog has closed. The -1 lies
// outside the 0 to 100 range, so it cannot pass for a reported position.
std::string g_buddyText;
int g_buddyPos = -1;

INT_PTR CALLBACK BuddyDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(dlg, 356, UDM_SETRANGE, 0, MAKELONG(100, 0));
      return TRUE;
    case WM_VSCROLL:
      // Only the position message ends the dialog; SB_ENDSCROLL is ignored. The edit is read at
      // this point to show that its text is already corrected when the parent hears of the step.
      if (LOWORD(wp) == SB_THUMBPOSITION) {
        char buf[16] = {};
        GetDlgItemTextA(dlg, 256, buf, sizeof buf);
        g_buddyText = buf;
        g_buddyPos = static_cast<short>(HIWORD(wp));
        EndDialog(dlg, IDOK);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Runs as the modal hook and only injects input, without pumping: the dialog's own message loop
// handles the keys and the click.
void CALLBACK TypeAndClickUp(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_DIALOG) return;
  HWND edit = GetDlgItem(dlg, 256), arrows = GetDlgItem(dlg, 356);
  SetFocus(edit);
  // Selecting everything makes the first digit replace the initial 5 instead of joining it. The
  // digits' virtual key codes equal their character codes.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  for (BYTE vk : {'1', '5', '0'}) {
    PfInjectKey(vk, TRUE, 0);
    PfInjectKey(vk, FALSE, 0);
  }
  RECT rc;
  GetClientRect(arrows, &rc);
  // A quarter of the way down falls within the upper arrow.
  POINT up{rc.right / 2, rc.bottom / 4};
  ClientToScreen(arrows, &up);
  PfInjectMouseMove(up.x, up.y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
}

TEST_F(Bars, UpDownBuddyInAModalDialog) {
  g_buddyText.clear();
  // The hook has to be set before the call, which does not return until the dialog ends, and is
  // removed right after so that it cannot act on later modals.
  PfSetModalHook(TypeAndClickUp, nullptr);
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &kBuddyDialog, parent_, BuddyDialog, 0);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(g_buddyText, "100");  // the typed 150 brought into the range, already at the top
  EXPECT_EQ(g_buddyPos, 100);
}

}  // namespace

}  // namespace bars_test

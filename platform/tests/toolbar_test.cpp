// The toolbar: size tags, buttons and their states, layout after the indent, docking on the
// parent's WM_SIZE, clicks to WM_COMMAND, its tooltip asking the parent, disabled pictures
// embossed.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

#include "commctrl_support.h"
#include "message_pump.h"
#include "windows.h"

namespace toolbar_test {  // one unity batch may hold several test files

namespace {

using cctest::Events;

// Messages by index count the separator, messages by command do not: index 0 is command 101, index
// 2 is 102, index 3 is 103 and index 5 is 105. Button 104 starts checked, which the group test
// relies on.
const TBBUTTON kButtons[] = {
    {STD_FILEOPEN, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
    {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
    {STD_FILESAVE, 102, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
    {STD_FIND, 103, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
    {STD_CUT, 104, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECKGROUP, {}, 0, 0},
    {STD_COPY, 105, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
};

class Toolbar : public cctest::ControlTest {
 protected:
  // `size` is the record size tag that goes in as the last argument. The table and its count of
  // six stay the same, so a refusal comes from the tag.
  HWND Create(UINT size, DWORD style = 0) {
    return CreateToolbarEx(parent_, WS_CHILD | WS_VISIBLE | style, 3, 15, HINST_COMMCTRL,
                           IDB_STD_SMALL_COLOR, kButtons, 6, 0, 0, 0, 0, size);
  }
  // Goes through the input queue, not by a sent message: the item's centre is turned into screen
  // coordinates, the mouse moves there, then presses and releases. The pump's condition is never
  // true, so it runs to its limit and lets the click arrive.
  void Click(HWND bar, int index) {
    RECT rc;
    ASSERT_TRUE(SendMessageA(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc)));
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(bar, &pt);
    PfInjectMouseMove(pt.x, pt.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    pftest::PumpMessagesUntil([] { return false; }, 20);
  }
  std::vector<UINT> Commands() { return Codes(WM_COMMAND); }
};

TEST_F(Toolbar, SizeTagsButtonsAndStates) {
  // The tags 16 and 24 give no window, while 20 and the size of the compiled record both do.
  EXPECT_EQ(Create(16), nullptr);
  EXPECT_EQ(Create(24), nullptr);
  HWND bar = Create(20);
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(Create(sizeof(TBBUTTON)), nullptr);
  EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 6);
  TBBUTTON tb{};
  ASSERT_TRUE(SendMessageA(bar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&tb)));
  EXPECT_EQ(tb.idCommand, 102);
  EXPECT_EQ(tb.iBitmap, STD_FILESAVE);
  // Six entries have the indices 0 to 5, so 6 is the first one refused.
  EXPECT_FALSE(SendMessageA(bar, TB_GETBUTTON, 6, reinterpret_cast<LPARAM>(&tb)));

  // Buttons 23 wide after the indent, separators 8.
  SendMessageA(bar, TB_SETINDENT, 144, 0);
  // Worked through: button 0 spans 144 to 144 + 23 = 167, the separator takes 8, so button 2
  // starts at 175.
  RECT r0, r1, r2;
  SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessageA(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  SendMessageA(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r2));
  EXPECT_EQ(r0.left, 144);
  EXPECT_EQ(r0.right, 167);
  EXPECT_EQ(r1.right - r1.left, 8);
  EXPECT_EQ(r2.left, 175);
  EXPECT_FALSE(SendMessageA(bar, TB_GETITEMRECT, 9, reinterpret_cast<LPARAM>(&r0)));

  // `msg` changes a state and `ask` reads it back, both by command id, not by index. The first
  // pair disables 102 and enables it again, the second checks 103 and clears it.
  struct Case {
    UINT msg;
    WPARAM command;
    LPARAM on;
    UINT ask;
    LRESULT expected;
  } cases[] = {
      {TB_ENABLEBUTTON, 102, FALSE, TB_ISBUTTONENABLED, FALSE},
      {TB_ENABLEBUTTON, 102, TRUE, TB_ISBUTTONENABLED, TRUE},
      {TB_CHECKBUTTON, 103, TRUE, TB_ISBUTTONCHECKED, TRUE},
      {TB_CHECKBUTTON, 103, FALSE, TB_ISBUTTONCHECKED, FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SendMessageA(bar, c.msg, c.command, c.on));
    EXPECT_EQ(SendMessageA(bar, c.ask, c.command, 0), c.expected) << c.msg << " " << c.on;
  }
  EXPECT_FALSE(SendMessageA(bar, TB_ENABLEBUTTON, 999, TRUE));
  EXPECT_FALSE(SendMessageA(bar, TB_ISBUTTONENABLED, 999, 0));
}

TEST_F(Toolbar, DocksAtTheTopAndClicksSendCommands) {
  HWND bar = Create(20);
  MoveWindow(parent_, 0, 0, 500, 300, TRUE);
  // The message carries no size: the bar has to take its width from the parent's client area,
  // which MoveWindow has just changed.
  SendMessageA(bar, WM_SIZE, 0, 0);  // the parent passes its WM_SIZE on
  RECT pc, rc;
  GetClientRect(parent_, &pc);
  GetWindowRect(bar, &rc);
  // A RECT is mapped as its two corner points, hence the count of 2.
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, pc.right);
  EXPECT_GT(rc.bottom, 22);

  Click(bar, 0);
  EXPECT_EQ(Commands(), (std::vector<UINT>{101}));
  SendMessageA(bar, TB_ENABLEBUTTON, 102, FALSE);
  Click(bar, 2);  // disabled: nothing
  // The recorded events are not cleared in this test, so an unchanged list proves that the
  // disabled button sent nothing.
  EXPECT_EQ(Commands(), (std::vector<UINT>{101}));
  Click(bar, 3);  // a check button toggles
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONCHECKED, 103, 0));
  Click(bar, 3);
  EXPECT_FALSE(SendMessageA(bar, TB_ISBUTTONCHECKED, 103, 0));
  Click(bar, 5);  // a group keeps one checked
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONCHECKED, 105, 0));
  EXPECT_FALSE(SendMessageA(bar, TB_ISBUTTONCHECKED, 104, 0));
  // Both toggles of 103 report, and 105 reports once. Clearing 104 in the group sends no command.
  EXPECT_EQ(Commands(), (std::vector<UINT>{101, 103, 103, 105}));
}

// Fills in the text for the one notification that asks for it and answers 0 to the rest.
LRESULT AnswerText(NMHDR* hdr) {
  if (hdr->code != TTN_NEEDTEXTA) return 0;
  lstrcpyA(reinterpret_cast<NMTTDISPINFOA*>(hdr)->szText, "開く");
  return 0;
}

TEST_F(Toolbar, ItsTooltipAsksTheParentWithTheCommandId) {
  HWND bar = Create(20, TBSTYLE_TOOLTIPS);
  HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 5);  // not the separator
  SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
  // Set before the mouse moves, because the text is asked for on the way to showing the tip.
  cctest::NotifyHandler() = AnswerText;
  RECT rc;
  SendMessageA(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc));
  // Five pixels inside the button at index 2, whose command 102 is the id expected in the request.
  POINT pt{rc.left + 5, rc.top + 5};
  ClientToScreen(bar, &pt);
  PfInjectMouseMove(pt.x, pt.y, 0);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return IsWindowVisible(tips) != FALSE; }, 5000));
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events()[0].code, TTN_NEEDTEXTA);
  EXPECT_EQ(Events()[0].id, 102u);
  EXPECT_EQ(Codes(WM_NOTIFY).back(), TTN_SHOW);

  HWND mine = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, 0, 0, 0, 0, 0, parent_, nullptr, nullptr,
                              nullptr);
  // Handing over another tooltip destroys the one the toolbar had, so `tips` is dead afterwards.
  SendMessageA(bar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(mine), 0);
  EXPECT_EQ(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0), reinterpret_cast<LRESULT>(mine));
  EXPECT_FALSE(IsWindow(tips));
}

TEST_F(Toolbar, DisabledPictureIsEmbossed) {
  HWND bar = Create(20, CCS_NODIVIDER);
  // Only the save button is disabled. The open button stays as the comparison for undimmed
  // colours.
  SendMessageA(bar, TB_ENABLEBUTTON, 102, FALSE);
  UpdateWindow(bar);
  RECT open, save;
  SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&open));
  SendMessageA(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&save));
  // Pictures sit 3 pixels in; the floppy fills (1,1)-(14,14) of its 16 x 16 cell, the folder's
  // yellow body (2,5)-(12,12).
  int sx = save.left + 3, sy = save.top + 3, ox = open.left + 3, oy = open.top + 3;
  // The first and third points lie in the floppy and take the shadow colour. The second, x = 15,
  // is one pixel past its right edge at 14, where the highlight copy shows. The fourth is in the
  // folder's body.
  auto px = cctest::MagickColours(
      bar, {{sx + 2, sy + 10}, {sx + 15, sy + 8}, {sx + 8, sy + 14}, {ox + 5, oy + 10}}, "toolbar");
  if (px.empty()) GTEST_SKIP() << "ImageMagick not installed";
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], cctest::Hex(GetSysColor(COLOR_3DSHADOW)));
  EXPECT_EQ(px[1], cctest::Hex(GetSysColor(COLOR_3DHILIGHT)));
  EXPECT_EQ(px[2], cctest::Hex(GetSysColor(COLOR_3DSHADOW)));
  EXPECT_EQ(px[3], "FFFF00");  // enabled: the picture's own colours
}

TEST_F(Toolbar, ComboOverTheIndentReachesTheParent) {
  HWND bar = Create(20);
  SendMessageA(bar, TB_SETINDENT, 144, 0);
  HWND combo = CreateWindowExA(
      0, "COMBOBOX", "",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
      4, 2, 140, 400, bar, reinterpret_cast<HMENU>(100), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ｾﾋﾟｱ"));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  RECT first;
  SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  RECT rc;
  GetWindowRect(combo, &rc);
  MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&rc), 2);
  // The combo is created from x = 4 with width 140, so it ends at 144, exactly the indent.
  EXPECT_LE(rc.right, first.left);  // the buttons start after the combo
  // Drops what creating and filling the combo recorded, so that the first event below comes from
  // the forced repaint.
  Events().clear();
  InvalidateRect(combo, nullptr, TRUE);
  UpdateWindow(combo);
  std::vector<UINT> drawn = Codes(WM_DRAWITEM);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(Events()[0].id, 100u);  // the owner-drawn combo asks the toolbar's parent
}

}  // namespace

}  // namespace toolbar_test

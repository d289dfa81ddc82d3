// The toolbar window: buttons follow the attached control's command state, only an overview
// control is accepted, and a click on a button reaches the control as WM_COMMAND.
#include <gtest/gtest.h>

#include <map>

#include "command_support.h"
#include "item_model.h"
#include "message_pump.h"
#include "platform/commctrl.h"

namespace toolbar_test {  // one unity batch may hold several test files

namespace {

// In toolbar order with the separators left out; the button test walks this list in step with the
// bar, so the order matters.
const UINT kCommands[] = {IDM_SELECTALL, IDM_DELETEFILES, IDM_COPYFILES,  IDM_PASTE,
                          IDM_REFRESH,   IDM_PROPERTIES,  IDM_FIND,       IDM_FINDNEXT,
                          IDM_FINDPREV,  IDM_SORTBYNAME,  IDM_SORTBYSIZE, IDM_SORTBYDATE,
                          IDM_SORTBYTYPE};

using pftest::Pump;

// The recorder answers in the control's place. Command queries get the value from answers, or 1
// when the id is not listed, so a test names only the exceptions; WM_COMMAND ids are collected in
// commands.
struct Fixture {
  Fixture() : model(3, 3, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()), rec(w()) {
    rec.Handle(OVM_QUERYCOMMAND, [this](WPARAM id, LPARAM) {
      auto it = answers.find(static_cast<UINT>(id));
      return it == answers.end() ? LRESULT{1} : it->second;
    });
    rec.Handle(WM_COMMAND, [this](WPARAM wp, LPARAM) {
      commands.push_back(LOWORD(wp));
      return LRESULT{77};
    });
    toolbar = CreateWindowExA(0, OVTOOLBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 30,
                              host.window(), nullptr, nullptr, nullptr);
    // The buttons live in a child window with id 3 inside the toolbar window; button messages go
    // to it, and the OVTB messages to the outer one.
    bar = GetDlgItem(toolbar, 3);
  }
  // Runs before the members are destroyed, so the toolbar goes while the control it may be
  // attached to still exists.
  ~Fixture() { DestroyWindow(toolbar); }
  HWND w() const { return model.window(); }
  bool Enabled(UINT id) const { return SendMessageA(bar, TB_ISBUTTONENABLED, id, 0) != 0; }

  // Members are built in this order, whatever the initializer list says: model needs the host's
  // window as parent, and rec needs the model's window.
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
  std::map<UINT, LRESULT> answers;
  std::vector<UINT> commands;
  HWND toolbar = nullptr;
  HWND bar = nullptr;
};

TEST(OverviewToolbar, HoldsTheFifteenButtonsWithTheirTips) {
  Fixture f;
  ASSERT_NE(f.bar, nullptr);
  ASSERT_EQ(SendMessageA(f.bar, TB_BUTTONCOUNT, 0, 0), 15);
  int commandIndex = 0;
  for (int i = 0; i < 15; ++i) {
    TBBUTTON b{};
    ASSERT_TRUE(SendMessageA(f.bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
    // Separators at 6 and 10 split the 13 commands into groups of 6, 3 and 4. commandIndex
    // advances only on real buttons, so position 7 is compared with entry 6, IDM_FIND.
    const bool separator = i == 6 || i == 10;
    EXPECT_EQ((b.fsStyle & TBSTYLE_SEP) != 0, separator) << i;
    if (!separator) {
      EXPECT_EQ(b.idCommand, static_cast<int>(kCommands[commandIndex++])) << i;
    }
  }
  HWND tips = reinterpret_cast<HWND>(SendMessageA(f.bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  // One tip for each command button and none for the two separators.
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 13);
  char text[64] = "";
  LoadStringA(ThumbgridModule(), IDM_SORTBYTYPE, text, sizeof text);
  EXPECT_STREQ(text, "ﾌｧｲﾙﾀｲﾌﾟでｿｰﾄ");
}

TEST(OverviewToolbar, UnattachedEnablesNothingAndIgnoresPresses) {
  Fixture f;
  EXPECT_EQ(SendMessageA(f.toolbar, OVTB_UPDATEBUTTONS, 0, 0), 1);
  for (UINT id : kCommands) EXPECT_FALSE(f.Enabled(id)) << id;
  EXPECT_EQ(SendMessageA(f.toolbar, WM_COMMAND, IDM_REFRESH, 0), 0);
  EXPECT_TRUE(f.commands.empty());
  // A window that is not an overview control is refused and changes nothing.
  EXPECT_EQ(SendMessageA(f.toolbar, OVTB_SETCONTROL, reinterpret_cast<WPARAM>(f.host.window()), 0),
            0);
  EXPECT_EQ(SendMessageA(f.toolbar, OVTB_SETCONTROL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(f.toolbar, WM_COMMAND, IDM_REFRESH, 0), 0);
  EXPECT_EQ(LiveControl(f.w())->toolbar, nullptr);
}

TEST(OverviewToolbar, ButtonsFollowTheControlsAnswers) {
  Fixture f;
  // Starting from all disabled makes the answer -1 visible: a button that keeps its state stays
  // disabled.
  SendMessageA(f.toolbar, OVTB_UPDATEBUTTONS, 0, 0);  // all disabled
  // 0 disables, -1 leaves the button as it is, and other values such as 5 enable it just as 1
  // does.
  f.answers = {{IDM_DELETEFILES, 0}, {IDM_FIND, -1}, {IDM_PASTE, 5}};
  ASSERT_EQ(SendMessageA(f.toolbar, OVTB_SETCONTROL, reinterpret_cast<WPARAM>(f.w()), 0), 1);
  EXPECT_EQ(LiveControl(f.w())->toolbar, f.toolbar);
  // Attaching refreshes the buttons by itself, with one query for each of the 13 commands.
  EXPECT_EQ(f.rec.Of(OVM_QUERYCOMMAND).size(), 13u);
  for (UINT id : kCommands) {
    const bool expected = id != IDM_DELETEFILES && id != IDM_FIND;  // -1 keeps the disabled state
    EXPECT_EQ(f.Enabled(id), expected) << id;
  }
  // IDM_FINDNEXT was enabled by the default answer in the round before, so here -1 has to keep it
  // enabled, the opposite of IDM_FIND earlier.
  f.answers = {{IDM_DELETEFILES, 1}, {IDM_FIND, 0}, {IDM_FINDNEXT, -1}};
  SendMessageA(f.toolbar, OVTB_UPDATEBUTTONS, 0, 0);
  EXPECT_TRUE(f.Enabled(IDM_DELETEFILES));
  EXPECT_FALSE(f.Enabled(IDM_FIND));
  EXPECT_TRUE(f.Enabled(IDM_FINDNEXT));  // kept
  // The control's state notifications update the toolbar without a user action.
  f.answers = {{IDM_SELECTALL, 0}};
  NMHDR note{f.w(), 0, OVN_SELCHANGED};
  // Goes through the function that the control uses to notify its owner, since that path also
  // refreshes the attached toolbar.
  kqImageOverView_SendOwner(f.w(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
  EXPECT_FALSE(f.Enabled(IDM_SELECTALL));
  // Destroying the toolbar clears the control's field.
  DestroyWindow(f.toolbar);
  // Keeps the fixture's destructor from destroying the same window handle again.
  f.toolbar = nullptr;
  EXPECT_EQ(LiveControl(f.w())->toolbar, nullptr);
}

TEST(OverviewToolbar, AClickReachesTheControl) {
  Fixture f;
  ShowWindow(f.host.window(), SW_SHOW);
  SetWindowPos(f.w(), nullptr, 0, 40, 300, 200, SWP_NOZORDER);  // below the toolbar
  ASSERT_EQ(SendMessageA(f.toolbar, OVTB_SETCONTROL, reinterpret_cast<WPARAM>(f.w()), 0), 1);
  RECT r{};
  ASSERT_TRUE(SendMessageA(f.bar, TB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r)));  // refresh
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Mouse input is injected in screen coordinates, while the button's rectangle is relative to the
  // bar.
  ClientToScreen(f.bar, &p);
  // Drops the 13 queries made while attaching, so the count at the end belongs to the click alone.
  f.rec.Clear();
  PfInjectMouseMove(p.x, p.y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  // Injected input is only queued; pumping delivers the press and release that the bar turns into
  // a command.
  Pump();
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_EQ(f.commands[0], static_cast<UINT>(IDM_REFRESH));
  EXPECT_EQ(f.rec.Of(OVM_QUERYCOMMAND).size(), 13u);  // the buttons were updated first
}

}  // namespace

}  // namespace toolbar_test

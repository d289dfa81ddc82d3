// The tooltip control: the record's size tags, the tool table, and the tip shown on a tool
// after the delay, gone on leave and on a click; texts cut at a character boundary.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commctrl_support.h"
#include "message_pump.h"
#include "windows.h"

namespace tooltip_test {  // one unity batch may hold several test files

namespace {

using cctest::Events;

class Tooltip : public cctest::ControlTest {
 protected:
  void SetUp() override {
    cctest::ControlTest::SetUp();
    tool_ = Make("STATIC", SS_NOTIFY, 500, 100, 100, 80, 40);
    tip_ = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, parent_, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
    SendMessageA(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
  }
  TTTOOLINFOA Info(UINT size, UINT flags, UINT_PTR id, LPSTR text) {
    TTTOOLINFOA ti{};
    ti.cbSize = size;
    ti.uFlags = flags;
    ti.hwnd = parent_;
    ti.uId = id;
    ti.lpszText = text;
    return ti;
  }
  // Moves the mouse to (x, y) of the parent's client area.
  void MouseTo(int x, int y) {
    POINT pt{x, y};
    ClientToScreen(parent_, &pt);
    PfInjectMouseMove(pt.x, pt.y, 0);
  }
  bool Visible() { return IsWindowVisible(tip_) != FALSE; }
  HWND tool_ = nullptr, tip_ = nullptr;
};

TEST_F(Tooltip, SizeTagsAndTheToolTable) {
  char text[] = "abc";
  struct Case {
    UINT size;
    BOOL added;
  } cases[] = {{44, TRUE}, {sizeof(TTTOOLINFOA), TRUE}, {40, FALSE}, {48, FALSE}, {0, FALSE}};
  UINT_PTR id = 1;
  for (const auto& c : cases) {
    TTTOOLINFOA ti = Info(c.size, 0, id++, text);
    EXPECT_EQ(SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)), c.added)
        << c.size;
  }
  EXPECT_EQ(SendMessageA(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);

  TTTOOLINFOA ti = Info(44, TTF_SUBCLASS, 9, LPSTR_TEXTCALLBACKA);
  ti.rect = {1, 2, 3, 4};
  ti.lParam = 77;
  SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  ti.rect = {5, 6, 7, 8};
  SendMessageA(tip_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  TTTOOLINFOA out = Info(44, 0, 0, nullptr);
  ASSERT_TRUE(SendMessageA(tip_, TTM_ENUMTOOLSA, 2, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(out.uId, 9u);
  EXPECT_EQ(out.hwnd, parent_);
  EXPECT_EQ(out.uFlags, static_cast<UINT>(TTF_SUBCLASS));
  EXPECT_EQ(out.rect.left, 5);
  EXPECT_EQ(out.rect.bottom, 8);
  EXPECT_EQ(out.lParam, 77);
  EXPECT_EQ(out.lpszText, LPSTR_TEXTCALLBACKA);
  out.cbSize = 40;
  EXPECT_FALSE(SendMessageA(tip_, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&out)));
  out.cbSize = 44;
  EXPECT_FALSE(SendMessageA(tip_, TTM_ENUMTOOLSA, 3, reinterpret_cast<LPARAM>(&out)));
  char buf[80] = {};
  out.lpszText = buf;
  ASSERT_TRUE(SendMessageA(tip_, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&out)));
  EXPECT_STREQ(buf, "abc");

  SendMessageA(tip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageA(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(tip_, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(parent_), NF_QUERY),
            NFR_ANSI);
}

// Tools taken away from the end, the middle and the front, one of two tools of the same window
// and id among them: the others are still found by (window, id), the first of each.
TEST_F(Tooltip, ToolsTakenAwayInAnyOrderLeaveTheOthersFound) {
  const UINT_PTR ids[] = {1, 2, 3, 4, 3, 5};  // the fifth tool repeats the third's id
  for (size_t n = 0; n < std::size(ids); ++n) {
    TTTOOLINFOA ti = Info(44, 0, ids[n], LPSTR_TEXTCALLBACKA);
    ti.lParam = static_cast<LPARAM>(n);
    ASSERT_TRUE(SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  struct Step {
    UINT_PTR taken;
    // The tools left, in order, by the places they were added at.
    std::vector<LPARAM> left;
  } steps[] = {{5, {0, 1, 2, 3, 4}},  // the last
               {2, {0, 2, 3, 4}},     // one in the middle
               {3, {0, 3, 4}},        // the first of the two with id 3: the other stays
               {9, {0, 3, 4}},        // none has that id
               {1, {3, 4}},           // the front
               {3, {3}},              // the other with id 3
               {4, {}}};
  for (const Step& step : steps) {
    TTTOOLINFOA ti = Info(44, 0, step.taken, nullptr);
    SendMessageA(tip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    std::vector<LPARAM> left;
    TTTOOLINFOA out = Info(44, 0, 0, nullptr);
    for (WPARAM i = 0; SendMessageA(tip_, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&out)); ++i)
      left.push_back(out.lParam);
    ASSERT_EQ(left, step.left) << "after id " << step.taken;
    // Each id left moves the first tool of that id, and only that one.
    const auto marker = [&](UINT_PTR id) { return static_cast<LONG>(10 * step.taken + id); };
    for (LPARAM n : left) {
      TTTOOLINFOA move = Info(44, 0, ids[n], nullptr);
      move.rect = {marker(ids[n]), 0, 1, 1};
      SendMessageA(tip_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&move));
    }
    for (size_t n = 0; n < left.size(); ++n) {
      ASSERT_TRUE(SendMessageA(tip_, TTM_ENUMTOOLSA, n, reinterpret_cast<LPARAM>(&out)));
      bool first = true;
      for (size_t m = 0; m < n; ++m) first = first && ids[left[m]] != ids[left[n]];
      EXPECT_EQ(out.rect.left == marker(ids[left[n]]), first)
          << "tool " << left[n] << " after id " << step.taken;
    }
  }
  EXPECT_EQ(SendMessageA(tip_, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// The owner leaves 80 bytes without a terminator, the last a lead byte.
std::string g_left;
LRESULT FillWholeBuffer(NMHDR* hdr) {
  if (hdr->code != TTN_GETDISPINFOA) return 0;
  auto* di = reinterpret_cast<NMTTDISPINFOA*>(hdr);
  std::memcpy(di->szText, g_left.data(), sizeof di->szText);
  return 0;
}

TEST_F(Tooltip, ShownAfterTheDelayHiddenOnLeaveAndClick) {
  g_left.clear();
  for (int i = 0; i < 39; ++i) g_left += "画";  // 78 bytes
  g_left += "a\x89";                            // then a lead byte without its trail
  ASSERT_EQ(g_left.size(), 80u);
  cctest::NotifyHandler() = FillWholeBuffer;
  TTTOOLINFOA ti =
      Info(44, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(tool_), LPSTR_TEXTCALLBACKA);
  ASSERT_TRUE(SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));

  MouseTo(120, 120);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Visible(); }));
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TTN_GETDISPINFOA, TTN_SHOW}));
  EXPECT_EQ(Events()[0].id, reinterpret_cast<UINT_PTR>(tool_));
  EXPECT_TRUE(GetWindowLongA(tip_, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // The tip is as wide as the 79 bytes of whole characters, measured here independently.
  HDC dc = GetDC(tip_);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE whole;
  GetTextExtentPoint32A(dc, g_left.c_str(), 79, &whole);
  SelectObject(dc, old);
  ReleaseDC(tip_, dc);
  RECT rc;
  GetClientRect(tip_, &rc);
  EXPECT_EQ(rc.right, whole.cx + 8);
  auto px = cctest::MagickColours(tip_, {{0, 0}, {2, 2}, {rc.right - 2, rc.bottom - 2}}, "tip");
  if (!px.empty()) {
    ASSERT_EQ(px.size(), 3u);
    EXPECT_EQ(px[0], cctest::Hex(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(px[1], cctest::Hex(GetSysColor(COLOR_INFOBK)));
    EXPECT_EQ(px[2], cctest::Hex(GetSysColor(COLOR_INFOBK)));
    // The text is drawn inside its measured width and nothing after it.
    COLORREF ink = GetSysColor(COLOR_INFOTEXT);
    EXPECT_GT(cctest::MagickCount(tip_, ink, {4, 1, 4 + whole.cx, rc.bottom - 1}, "tiptext"), 20);
    EXPECT_EQ(
        cctest::MagickCount(tip_, ink, {4 + whole.cx, 1, rc.right - 1, rc.bottom - 1}, "tiptail"),
        0);
  }

  MouseTo(300, 300);  // leaving the tool
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return !Visible(); }));
  EXPECT_EQ(Codes(WM_NOTIFY).back(), TTN_POP);

  Events().clear();
  MouseTo(110, 110);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Visible(); }));
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return !Visible(); }));
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TTN_GETDISPINFOA, TTN_SHOW, TTN_POP}));

  // Inactive: nothing is shown; TTM_POP hides a shown tip.
  MouseTo(300, 300);
  pftest::PumpMessagesUntil([] { return false; }, 30);
  SendMessageA(tip_, TTM_ACTIVATE, FALSE, 0);
  Events().clear();
  MouseTo(115, 115);
  pftest::PumpMessagesUntil([] { return false; }, 100);
  EXPECT_FALSE(Visible());
  EXPECT_TRUE(Events().empty());
  SendMessageA(tip_, TTM_ACTIVATE, TRUE, 0);
  MouseTo(300, 300);
  pftest::PumpMessagesUntil([] { return false; }, 30);
  MouseTo(112, 112);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Visible(); }));
  SendMessageA(tip_, TTM_POP, 0, 0);
  EXPECT_FALSE(Visible());
}

// The owner answers with the text of the moment.
std::string g_now;
LRESULT AnswerNow(NMHDR* hdr) {
  if (hdr->code != TTN_GETDISPINFOA) return 0;
  auto* di = reinterpret_cast<NMTTDISPINFOA*>(hdr);
  lstrcpynA(di->szText, g_now.c_str(), sizeof di->szText);
  return 0;
}

// A window that scrolls under a resting mouse changes its tools (the same id now stands for
// another thing, or the tool moved away): a shown tip takes the tool's text again, or goes.
TEST_F(Tooltip, AToolChangedUnderTheRestingMouseIsAskedAgain) {
  cctest::NotifyHandler() = AnswerNow;
  struct Case {
    const char* what;
    UINT message;
    RECT rect;   // the tool's rectangle after the change
    bool stays;  // the tip stays (with the new text) or goes
  } cases[] = {
      {"new info, same place", TTM_SETTOOLINFOA, {0, 0, 90, 90}, true},
      {"new info, moved on", TTM_SETTOOLINFOA, {20, 10, 90, 90}, true},
      {"new rectangle, same place", TTM_NEWTOOLRECTA, {0, 0, 90, 90}, true},
      {"new info, moved away", TTM_SETTOOLINFOA, {300, 300, 400, 400}, false},
      {"new rectangle, moved away", TTM_NEWTOOLRECTA, {300, 300, 400, 400}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTTOOLINFOA ti = Info(44, TTF_SUBCLASS, 1, LPSTR_TEXTCALLBACKA);
    ti.rect = {0, 0, 90, 90};  // left of and above the static of the fixture
    ASSERT_TRUE(SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    g_now = "a";
    Events().clear();
    MouseTo(40, 40);
    ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Visible(); }));
    RECT before;
    GetClientRect(tip_, &before);

    g_now = "a much longer text than before";
    Events().clear();
    ti.rect = c.rect;
    SendMessageA(tip_, c.message, 0, reinterpret_cast<LPARAM>(&ti));
    if (c.stays) {
      ASSERT_TRUE(pftest::PumpMessagesUntil([&] {
        return Codes(WM_NOTIFY) == std::vector<UINT>{TTN_GETDISPINFOA, TTN_SHOW};
      }));
      EXPECT_TRUE(Visible());
      RECT after;
      GetClientRect(tip_, &after);
      EXPECT_GT(after.right, before.right);  // the new text's width
    } else {
      EXPECT_FALSE(Visible());
      EXPECT_EQ(Codes(WM_NOTIFY), std::vector<UINT>{TTN_POP});
    }
    SendMessageA(tip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    MouseTo(500, 400);
    pftest::PumpMessagesUntil([] { return false; }, 30);
    ASSERT_FALSE(Visible());
  }
}

// A tool whose text is a string resource of the module given with it (the frames' toolbar
// buttons: the command id is the string id).
const PF_STRING_ENTRY kStrings[] = {{1, "ｲﾒｰｼﾞﾌｧｲﾙの読み込み"}};

TEST_F(Tooltip, StringResourceTextsAndRectangleTools) {
  static const BOOL registered = PfRegisterStringTable(kStrings, 1);
  ASSERT_TRUE(registered);
  TTTOOLINFOA ti = Info(44, TTF_SUBCLASS, 1, MAKEINTRESOURCEA(1));
  ti.hwnd = tool_;
  ti.hinst = GetModuleHandleA(nullptr);
  ti.rect = {0, 0, 40, 40};  // the left half of the tool window
  ASSERT_TRUE(SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  TTTOOLINFOA out = Info(44, 0, 0, nullptr);
  ASSERT_TRUE(SendMessageA(tip_, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(out.lpszText, MAKEINTRESOURCEA(1));

  MouseTo(160, 120);  // the right half: no tool
  pftest::PumpMessagesUntil([] { return false; }, 100);
  EXPECT_FALSE(Visible());
  MouseTo(120, 120);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Visible(); }));
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{}));  // the tool's window is not the parent
  HDC dc = GetDC(tip_);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size;
  GetTextExtentPoint32A(dc, kStrings[0].text, lstrlenA(kStrings[0].text), &size);
  SelectObject(dc, old);
  ReleaseDC(tip_, dc);
  RECT rc;
  GetClientRect(tip_, &rc);
  EXPECT_EQ(rc.right, size.cx + 8);
}

}  // namespace

}  // namespace tooltip_test

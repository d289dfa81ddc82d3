// Menus: items and states, menus and accelerators from resource tables, popup menus driven
// through the automation hook, owner-drawn items, system menus and accelerators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modal_support.h"
#include "window_support.h"
#include "windows.h"

namespace menus_test {  // one unity batch may hold several test files

using pftest::MakeWindow;
using pftest::Received;
using pftest::TestWindow;

namespace {

constexpr UINT kOpen = 100, kSave = 101, kExit = 102, kSmall = 200, kLarge = 201, kAbout = 300;

const PF_MENU_ITEM kMainMenu[] = {
    {MF_POPUP, 0, "ファイル(&F)"},
    {MF_STRING, kOpen, "開く(&O)...\tCtrl+O"},
    {MF_STRING | MF_GRAYED, kSave, "保存(&S)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "表示(&V)"},
    {MF_STRING | MF_CHECKED, kSmall, "小(&S)"},
    {MF_STRING | MF_END, kLarge, "大(&L)"},
    {MF_STRING | MF_END, kExit, "終了(&X)"},
    {MF_POPUP | MF_END, 0, "ヘルプ(&H)"},
    {MF_STRING | MF_END, kAbout, "バージョン情報(&A)..."},
};

const ACCEL kKeys[] = {
    {FVIRTKEY | FCONTROL, 'O', kOpen},
    {FVIRTKEY, VK_F1, kAbout},
    {FVIRTKEY | FCONTROL, 'S', kSave},
    {0, 'x', kExit},
};

// A popup whose last item lacks MF_END: its items run past the end of the table.
const PF_MENU_ITEM kBrokenMenu[] = {
    {MF_POPUP | MF_END, 0, "x"},
    {MF_STRING, 1, "y"},
};

const PF_RESOURCE_ENTRY kResources[] = {
    PF_MENU_RESOURCE(MAKEINTRESOURCE(128), kMainMenu),
    PF_MENU_RESOURCE("BROKENMENU", kBrokenMenu),
    PF_ACCELERATOR_RESOURCE(MAKEINTRESOURCE(128), kKeys),
};
PF_RESOURCE_TABLE(kResources);

std::string MenuString(HMENU m, UINT item, UINT flags) {
  char buf[128];
  int n = GetMenuStringA(m, item, buf, sizeof buf, flags);
  return std::string(buf, static_cast<size_t>(n));
}

// The hook of a test: a function run on the popup menu's thread with its window.
struct HookCall {
  HWND hwnd = nullptr;
  int kind = 0;
  HMENU menu = nullptr;
  char className[32] = {};
};
std::function<void(HWND)> g_hookAction;
std::vector<HookCall> g_hookCalls;

void CALLBACK TestHook(HWND hwnd, int kind, void*) {
  HookCall c;
  c.hwnd = hwnd;
  c.kind = kind;
  c.menu = PfGetMenuOfWindow(hwnd);
  GetClassNameA(hwnd, c.className, sizeof c.className);
  g_hookCalls.push_back(c);
  if (g_hookAction) g_hookAction(hwnd);
}

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hookCalls.clear();
    g_hookAction = nullptr;
    PfModalRecord drop[16];
    while (PfGetModalRecords(drop, 16) > 0) {
    }
    owner_ = MakeWindow(&t_, WS_POPUP | WS_VISIBLE, 10, 10, 200, 200);
    pftest::DrainQueue();
    t_.watch = {WM_ENTERMENULOOP, WM_EXITMENULOOP,    WM_INITMENU,
                WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_MENUSELECT,
                WM_MEASUREITEM,   WM_DRAWITEM,        WM_COMMAND};
    t_.Clear();
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    g_hookAction = nullptr;
    DestroyWindow(owner_);
  }
  HMENU MakePopup() {
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 11, "切り取り(&T)");
    AppendMenuA(m, MF_STRING, 12, "コピー(&C)");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING | MF_GRAYED, 13, "貼り付け(&P)");
    return m;
  }
  TestWindow t_;
  HWND owner_ = nullptr;
};

}  // namespace

// ---- items and states ---------------------------------------------------------------------------

TEST(Menus, BuildQueryAndRemoveItems) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(file, MF_STRING, 1, "A"));
  ASSERT_TRUE(AppendMenuA(file, MF_STRING, 3, "C"));
  ASSERT_TRUE(InsertMenuA(file, 3, MF_BYCOMMAND | MF_STRING, 2, "B"));  // before command 3
  ASSERT_TRUE(InsertMenuA(file, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_FALSE(InsertMenuA(file, 9, MF_BYCOMMAND | MF_STRING, 9, "no such command"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File"));
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a submenu has no command
  EXPECT_EQ(GetMenuItemID(file, 1), 1u);
  EXPECT_EQ(GetMenuItemID(file, 2), 2u);
  EXPECT_EQ(GetMenuItemID(file, 3), 3u);
  EXPECT_EQ(MenuString(bar, 2, MF_BYCOMMAND), "B");  // found through the submenu
  EXPECT_EQ(GetMenuStringA(bar, 2, nullptr, 0, MF_BYCOMMAND), 1);
  char small[2];
  EXPECT_EQ(GetMenuStringA(file, 1, small, sizeof small, MF_BYCOMMAND), 1);
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (4u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));

  ASSERT_TRUE(ModifyMenuA(file, 2, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 20, "B2"));
  EXPECT_EQ(MenuString(file, 20, MF_BYCOMMAND), "B2");
  EXPECT_EQ(GetMenuState(file, 20, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));

  // RemoveMenu keeps the submenu alive, DeleteMenu destroys it.
  ASSERT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(bar), 0);
  EXPECT_TRUE(IsMenu(file));
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File"));
  ASSERT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(file));
  SetLastError(0);
  EXPECT_EQ(GetMenuItemCount(file), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(DeleteMenu(bar, 77, MF_BYCOMMAND));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
  EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "stale"));
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(DestroyMenu(bar));
}

TEST(Menus, CheckEnableRadioAndDefaultStates) {
  HMENU m = CreatePopupMenu();
  for (UINT id = 1; id <= 4; ++id) AppendMenuA(m, MF_STRING, id, "x");

  EXPECT_EQ(CheckMenuItem(m, 1, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(m, 1, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(m, 1, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(m, 2, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));  // position 1 = id 2
  EXPECT_EQ(CheckMenuItem(m, 99, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));

  struct {
    UINT enable;
    BOOL previous;
    UINT state;
  } cases[] = {
      {MF_GRAYED, MF_ENABLED, MF_GRAYED},
      {MF_DISABLED, MF_GRAYED, MF_DISABLED},
      {MF_GRAYED | MF_DISABLED, MF_DISABLED, MFS_GRAYED},
      {MF_ENABLED, MF_GRAYED | MF_DISABLED, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(EnableMenuItem(m, 3, MF_BYCOMMAND | c.enable), c.previous) << c.enable;
    EXPECT_EQ(GetMenuState(m, 3, MF_BYCOMMAND), c.state) << c.enable;
  }
  EXPECT_EQ(EnableMenuItem(m, 99, MF_BYCOMMAND | MF_GRAYED), -1);

  // Radio marks: one checked item in the range, with the radio-check type.
  ASSERT_TRUE(CheckMenuRadioItem(m, 1, 4, 3, MF_BYCOMMAND));
  for (UINT id = 1; id <= 4; ++id)
    EXPECT_EQ((GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED) != 0, id == 3) << id;
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoA(m, 3, FALSE, &mi));
  EXPECT_TRUE(mi.fType & MFT_RADIOCHECK);
  EXPECT_TRUE(mi.fState & MFS_CHECKED);
  ASSERT_TRUE(CheckMenuRadioItem(m, 0, 3, 0, MF_BYPOSITION));
  for (UINT id = 1; id <= 4; ++id)
    EXPECT_EQ((GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED) != 0, id == 1) << id;
  EXPECT_FALSE(CheckMenuRadioItem(m, 0, 9, 0, MF_BYPOSITION));

  // One default item per menu; a disabled default is hidden unless asked for.
  ASSERT_TRUE(SetMenuDefaultItem(m, 2, FALSE));
  ASSERT_TRUE(SetMenuDefaultItem(m, 3, TRUE));  // position 3 = id 4
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), 4u);
  EXPECT_EQ(GetMenuDefaultItem(m, TRUE, 0), 3u);
  EXPECT_FALSE(GetMenuState(m, 2, MF_BYCOMMAND) & MF_DEFAULT);
  EnableMenuItem(m, 4, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, GMDI_USEDISABLED), 4u);
  ASSERT_TRUE(SetMenuDefaultItem(m, static_cast<UINT>(-1), FALSE));
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, GMDI_USEDISABLED), static_cast<UINT>(-1));
  DestroyMenu(m);
}

TEST(Menus, ItemInfoRoundTrip) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  MENUITEMINFOA in{};
  in.cbSize = sizeof in;
  in.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA | MIIM_FTYPE;
  in.fType = MFT_STRING;
  in.fState = MFS_CHECKED | MFS_DEFAULT;
  in.wID = 42;
  in.dwItemData = 0x1234;
  char text[] = "項目";
  in.dwTypeData = text;
  ASSERT_TRUE(InsertMenuItemA(m, 0, TRUE, &in));
  in.fMask = MIIM_STRING | MIIM_SUBMENU;
  in.hSubMenu = sub;
  ASSERT_TRUE(InsertMenuItemA(m, 0, TRUE, &in));  // before the first

  MENUITEMINFOA out{};
  out.cbSize = sizeof out;
  out.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA | MIIM_FTYPE | MIIM_SUBMENU;
  out.dwTypeData = nullptr;
  ASSERT_TRUE(GetMenuItemInfoA(m, 1, TRUE, &out));
  EXPECT_EQ(out.cch, strlen(text));  // the length only
  char buf[32];
  out.dwTypeData = buf;
  out.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfoA(m, 42, FALSE, &out));
  EXPECT_STREQ(buf, text);
  EXPECT_EQ(out.wID, 42u);
  EXPECT_EQ(out.fState, static_cast<UINT>(MFS_CHECKED | MFS_DEFAULT));
  EXPECT_EQ(out.dwItemData, 0x1234u);
  EXPECT_EQ(out.hSubMenu, nullptr);
  ASSERT_TRUE(GetMenuItemInfoA(m, 0, TRUE, &out));
  EXPECT_EQ(out.hSubMenu, sub);

  MENUITEMINFOA set{};
  set.cbSize = sizeof set;
  set.fMask = MIIM_FTYPE | MIIM_DATA;
  set.fType = MFT_OWNERDRAW;
  set.dwItemData = 77;
  ASSERT_TRUE(SetMenuItemInfoA(m, 42, FALSE, &set));
  EXPECT_TRUE(GetMenuState(m, 42, MF_BYCOMMAND) & MF_OWNERDRAW);

  MENUITEMINFOA bad{};
  bad.cbSize = 3;
  EXPECT_FALSE(GetMenuItemInfoA(m, 0, TRUE, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyMenu(m);
  EXPECT_FALSE(IsMenu(sub));
}

// ---- resource tables ----------------------------------------------------------------------------

TEST(Menus, LoadMenuFromTheProgramsResourceTable) {
  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(128));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(MenuString(bar, 0, MF_BYPOSITION), "ファイル(&F)");
  EXPECT_EQ(MenuString(bar, 1, MF_BYPOSITION), "ヘルプ(&H)");
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(GetMenuItemID(file, 0), kOpen);
  EXPECT_EQ(MenuString(file, kOpen, MF_BYCOMMAND), "開く(&O)...\tCtrl+O");
  EXPECT_EQ(GetMenuState(bar, kSave, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
  HMENU view = GetSubMenu(file, 3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetMenuItemCount(view), 2);
  EXPECT_EQ(GetMenuState(bar, kSmall, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuItemID(file, 4), kExit);  // after the nested popup, back in "File"
  EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 1), 0), kAbout);
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(view));

  // The same table given directly.
  HMENU again = LoadMenuIndirectA(kMainMenu);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetMenuItemCount(again), 2);
  DestroyMenu(again);

  SetLastError(0);
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCE(999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadMenuA(nullptr, "brokenmenu"), nullptr);  // the popup's items run past the end
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- popup menus ------------------------------------------------------------------------------

TEST_F(PopupMenuTest, HookChoiceIsReturnedWithReturnCmd) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  g_hookAction = [](HWND hwnd) { EXPECT_TRUE(PfChooseMenuItem(hwnd, 12)); };
  BOOL r = TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 60, 0, owner_, nullptr);
  EXPECT_EQ(r, 12);
  ASSERT_EQ(g_hookCalls.size(), 1u);
  EXPECT_EQ(g_hookCalls[0].kind, PF_MODAL_POPUPMENU);
  EXPECT_EQ(g_hookCalls[0].menu, m);
  EXPECT_STREQ(g_hookCalls[0].className, "#32768");
  EXPECT_FALSE(IsWindow(g_hookCalls[0].hwnd));  // the menu window is gone afterwards
  EXPECT_EQ(PfGetMenuOfWindow(g_hookCalls[0].hwnd), nullptr);

  WPARAM menu = reinterpret_cast<WPARAM>(m);
  std::vector<Received> want = {
      {owner_, WM_ENTERMENULOOP, TRUE, 0},
      {owner_, WM_INITMENU, menu, 0},
      {owner_, WM_INITMENUPOPUP, menu, MAKELPARAM(0, FALSE)},
      {owner_, WM_MENUSELECT, MAKEWPARAM(12, MF_HILITE), static_cast<LPARAM>(menu)},
      {owner_, WM_UNINITMENUPOPUP, menu, 0},
      {owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0},
      {owner_, WM_EXITMENULOOP, TRUE, 0},
  };
  EXPECT_EQ(t_.Log(), want);
  // With TPM_RETURNCMD nothing is posted.
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  PfModalRecord rec[4];
  EXPECT_EQ(PfGetModalRecords(rec, 4), 0);  // a hooked menu is not recorded
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, ChoiceIsPostedAsCommandWithoutReturnCmd) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  g_hookAction = [](HWND hwnd) { PfChooseMenuItem(hwnd, 11); };
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_LEFTALIGN, 0, 0, owner_, nullptr), TRUE);
  t_.Clear();
  pftest::DrainQueue();
  EXPECT_EQ(t_.Log(), (std::vector<Received>{{owner_, WM_COMMAND, MAKEWPARAM(11, 0), 0}}));

  // TPM_NONOTIFY: chosen, but nothing posted.
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_NONOTIFY, 0, 0, owner_, nullptr), TRUE);
  t_.Clear();
  pftest::DrainQueue();
  EXPECT_TRUE(t_.Log().empty());
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, AnotherThreadCanChooseTheItem) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  std::thread worker;
  BOOL answer = FALSE;
  // The hook returns at once; the worker's choice reaches the menu's loop as a sent message.
  g_hookAction = [&](HWND hwnd) {
    worker = std::thread([&answer, hwnd] { answer = PfChooseMenuItem(hwnd, 11); });
  };
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 11);
  worker.join();
  EXPECT_TRUE(answer);
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, DisabledSeparatorAndUnknownItemsAreNotChosen) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  std::vector<BOOL> answers;
  g_hookAction = [&](HWND hwnd) {
    answers.push_back(PfChooseMenuItem(hwnd, 13));  // grayed
    answers.push_back(PfChooseMenuItem(hwnd, 99));  // not in the menu
    answers.push_back(PfChooseMenuItem(hwnd, 0));   // dismiss
  };
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(answers, (std::vector<BOOL>{FALSE, FALSE, TRUE}));
  EXPECT_FALSE(PfChooseMenuItem(owner_, 11));  // not a menu window
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, ItemOfASubmenuOpensItFirst) {
  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(128));
  HMENU file = GetSubMenu(bar, 0);
  HMENU view = GetSubMenu(file, 3);
  PfSetModalHook(TestHook, nullptr);
  // The owner grays "Large" when its popup opens: then it cannot be chosen.
  bool grayLarge = true;
  t_.on = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == view && grayLarge)
      EnableMenuItem(view, kLarge, MF_BYCOMMAND | MF_GRAYED);
    return std::nullopt;
  };
  g_hookAction = [](HWND hwnd) {
    EXPECT_FALSE(PfChooseMenuItem(hwnd, kLarge));
    EXPECT_TRUE(PfChooseMenuItem(hwnd, kSmall));
  };
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr),
            static_cast<BOOL>(kSmall));
  std::vector<Received> inits;
  for (auto& r : t_.Log())
    if (r.msg == WM_INITMENUPOPUP || r.msg == WM_UNINITMENUPOPUP) inits.push_back(r);
  EXPECT_EQ(inits,
            (std::vector<Received>{
                {owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE)},
                {owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), MAKELPARAM(3, FALSE)},
                {owner_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(view), 0},
                {owner_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0},
            }));
  t_.on = nullptr;
  DestroyMenu(bar);
}

TEST_F(PopupMenuTest, KeyboardInsideTheMenuLoop) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  struct Case {
    std::vector<BYTE> keys;
    BOOL chosen;
  } cases[] = {
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 12},
      {{VK_UP, VK_UP, VK_UP, VK_RETURN}, 11},  // up from none: the last; separators skipped
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 11},  // wraps round
      {{VK_UP, VK_RETURN}, 0},  // grayed: Enter does nothing (Esc ends it)
      {{'C'}, 12},              // the mnemonic of "コピー(&C)"
      {{VK_ESCAPE}, 0},
  };
  for (auto& c : cases) {
    g_hookAction = [&](HWND) {
      for (BYTE k : c.keys) pftest::TapKey(k);
      pftest::TapKey(VK_ESCAPE);  // ends the loop if the keys chose nothing
    };
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), c.chosen)
        << c.keys.size();
    pftest::DrainQueue();
  }
  DestroyMenu(m);
}

// Plain items are measured and drawn in the menu font (as the owner-drawn items beside them
// are), not in the DC's default font: a recent-file entry added to a menu of owner-drawn items
// looks like them. The owner-drawn items find the menu font selected.
TEST_F(PopupMenuTest, PlainItemsAreMeasuredAndDrawnInTheMenuFont) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT menuFont = CreateFontIndirectA(&metrics.lfMenuFont);
  const char kText[] = "&1 旅行 2026.alf";
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 31, kText);
  AppendMenuA(m, MF_OWNERDRAW, 32, reinterpret_cast<LPCSTR>(0x1234));
  LONG drawnHeight = 0;
  t_.on = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      mis->itemWidth = 10;
      mis->itemHeight = 20;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      TEXTMETRICA tm{};
      GetTextMetricsA(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->hDC, &tm);
      drawnHeight = tm.tmHeight;
      return TRUE;
    }
    return std::nullopt;
  };
  // What the plain item's row shows, drawn here into a bitmap of its own.
  const int row = GetSystemMetrics(SM_CYMENU);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ oldFont = SelectObject(mem, menuFont);
  RECT measured{0, 0, 0, 0};
  DrawTextA(mem, kText, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
  TEXTMETRICA tm{};
  GetTextMetricsA(mem, &tm);
  const int width = 18 + measured.right + 18;
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, row);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  RECT all{0, 0, width, row}, inner{18, 0, width - 18, row};
  FillRect(mem, &all, GetSysColorBrush(COLOR_MENU));
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, GetSysColor(COLOR_MENUTEXT));
  DrawTextA(mem, kText, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  std::vector<COLORREF> expected;
  for (int y = 0; y < row; ++y)
    for (int x = 0; x < width; ++x) expected.push_back(GetPixel(mem, x, y));
  SelectObject(mem, oldBitmap);
  SelectObject(mem, oldFont);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  RECT client{};
  std::vector<COLORREF> shown;
  PfSetModalHook(TestHook, nullptr);
  g_hookAction = [&](HWND menuWindow) {
    GetClientRect(menuWindow, &client);
    HDC dc = GetDC(menuWindow);
    for (int y = 0; y < row; ++y)
      for (int x = 0; x < width && x < client.right; ++x) shown.push_back(GetPixel(dc, x, y));
    ReleaseDC(menuWindow, dc);
    pftest::TapKey(VK_ESCAPE);
  };
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  pftest::DrainQueue();
  t_.on = nullptr;
  EXPECT_EQ(client.right, width);  // the widest item: the plain one, in the menu font
  EXPECT_EQ(client.bottom, row + 20);
  EXPECT_TRUE(shown == expected);
  EXPECT_EQ(drawnHeight, tm.tmHeight);
  DestroyMenu(m);
  DeleteObject(menuFont);
}

// Digits are mnemonics too; an owner-drawn item that keeps a string is found by it; a
// character no item has goes to the owner as WM_MENUCHAR, whose answer is followed.
TEST_F(PopupMenuTest, MnemonicsOfDigitsOwnerDrawnItemsAndWmMenuChar) {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 31, "4倍表示(&4)");
  AppendMenuA(m, MF_STRING, 32, "90度回転(時計周り)(&R)");
  AppendMenuA(m, MF_OWNERDRAW, 33, reinterpret_cast<LPCSTR>(0x1234));
  MENUITEMINFOA od{};
  od.cbSize = sizeof od;
  od.fMask = MIIM_TYPE | MIIM_DATA;
  od.fType = MFT_OWNERDRAW;
  od.dwItemData = 0x5678;
  ASSERT_TRUE(SetMenuItemInfoA(m, 1, TRUE, &od));  // owner-drawn from here...
  od.fMask = MIIM_STRING;
  od.dwTypeData = const_cast<LPSTR>("90度回転(時計周り)(&R)");
  ASSERT_TRUE(SetMenuItemInfoA(m, 1, TRUE, &od));  // ...keeping its string
  std::vector<WPARAM> asked;
  t_.on = [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemWidth = 80;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) return TRUE;
    if (msg == WM_MENUCHAR) {
      WPARAM lower = wp | 0x20;  // the letter in either case
      asked.push_back(lower);
      if (LOWORD(lower) == 'z') return MAKELRESULT(2, MNC_EXECUTE);  // the third item
      if (LOWORD(lower) == 'q') return MAKELRESULT(0, MNC_CLOSE);
      return 0;
    }
    return std::nullopt;
  };
  PfSetModalHook(TestHook, nullptr);
  struct Case {
    BYTE key;
    BOOL chosen;
  } cases[] = {{'4', 31}, {'R', 32}, {'Z', 33}, {'Q', 0}};
  for (auto& c : cases) {
    g_hookAction = [&](HWND) {
      pftest::TapKey(c.key);
      pftest::TapKey(VK_ESCAPE);  // ends the loop if the key chose nothing
    };
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), c.chosen) << c.key;
    pftest::DrainQueue();
  }
  EXPECT_EQ(asked, (std::vector<WPARAM>{MAKEWPARAM('z', MF_POPUP), MAKEWPARAM('q', MF_POPUP)}));
  t_.on = nullptr;
  DestroyMenu(m);
}

// Two items of one mnemonic: each press highlights the next of them (round to the first) and
// Enter chooses; a press alone chooses nothing. A mnemonic of one item still chooses at once.
TEST_F(PopupMenuTest, ASharedMnemonicMovesTheHighlightAndWaitsForEnter) {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 41, "開く(&O)...");
  AppendMenuA(m, MF_STRING, 42, "印刷(&P)...");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, 43, "環境設定(&P)...");
  AppendMenuA(m, MF_STRING, 44, "終了(&X)");
  PfSetModalHook(TestHook, nullptr);
  struct Case {
    std::vector<BYTE> keys;
    BOOL chosen;
  } cases[] = {
      {{'P'}, 0},
      {{'P', VK_RETURN}, 42},
      {{'P', 'P', VK_RETURN}, 43},
      {{'P', 'P', 'P', VK_RETURN}, 42},
      {{VK_DOWN, VK_DOWN, VK_DOWN, 'P', VK_RETURN}, 42},  // after the last of them: the first
      {{VK_DOWN, 'P', VK_RETURN}, 42},
      {{'O'}, 41},
      {{'P', 'X'}, 44},
  };
  for (auto& c : cases) {
    g_hookAction = [&](HWND) {
      for (BYTE k : c.keys) pftest::TapKey(k);
      pftest::TapKey(VK_ESCAPE);  // ends the loop if the keys chose nothing
    };
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), c.chosen)
        << c.keys.size();
    pftest::DrainQueue();
  }
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, KeyboardAndMouseOpenSubmenus) {
  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(128));
  HMENU file = GetSubMenu(bar, 0);  // 開く, 保存 (grayed), separator, 表示 > {小, 大}, 終了
  HMENU view = GetSubMenu(file, 3);
  PfSetModalHook(TestHook, nullptr);
  struct Case {
    std::vector<BYTE> keys;
    BOOL chosen;
  } cases[] = {
      {{VK_UP, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, kLarge},  // Right opens on the first item
      {{VK_UP, VK_UP, VK_RETURN, VK_RETURN}, kSmall},          // so does Enter
      {{VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, kExit},    // Left closes it again
      {{VK_UP, VK_UP, VK_RIGHT, VK_ESCAPE, VK_DOWN, VK_RETURN}, kExit},  // Esc: one level only
      {{'V', 'L'}, kLarge},                                              // mnemonics at each level
  };
  for (auto& c : cases) {
    t_.Clear();
    g_hookAction = [&](HWND) {
      for (BYTE k : c.keys) pftest::TapKey(k);
      for (int i = 0; i < 3; ++i) pftest::TapKey(VK_ESCAPE);  // ends the loop if none was chosen
    };
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 100, 100, 0, owner_, nullptr), c.chosen)
        << c.keys.size();
    pftest::DrainQueue();
    // The submenu was opened once and closed once.
    int inits = 0, uninits = 0;
    for (auto& r : t_.Log()) {
      if (r.wParam != reinterpret_cast<WPARAM>(view)) continue;
      if (r.msg == WM_INITMENUPOPUP) {
        ++inits;
        EXPECT_EQ(r.lParam, MAKELPARAM(3, FALSE));
      }
      if (r.msg == WM_UNINITMENUPOPUP) ++uninits;
    }
    EXPECT_EQ(inits, 1) << c.keys.size();
    EXPECT_EQ(uninits, 1) << c.keys.size();
  }

  // The mouse: resting on "表示" opens its submenu beside it; a click there chooses "大".
  g_hookAction = [&](HWND hwnd) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT cr;
    GetClientRect(hwnd, &cr);
    int row = GetSystemMetrics(SM_CYMENU);
    int viewTop = 2 * row + 8;  // two rows and a separator
    PfInjectMouseMove(origin.x + 5, origin.y + viewTop + 3, 0);
    PfInjectMouseMove(origin.x + 9, origin.y + viewTop + 12, 0);  // same item: stays open
    // The submenu's window starts at the item's right edge and top; its client area is
    // inside a one-pixel border.
    PfInjectMouseMove(origin.x + cr.right + 1 + 5, origin.y + viewTop + 1 + row + 3, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  };
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 100, 100, 0, owner_, nullptr),
            static_cast<BOOL>(kLarge));
  pftest::DrainQueue();
  DestroyMenu(bar);
}

TEST_F(PopupMenuTest, MouseClickChoosesAndClickOutsideDismisses) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  for (bool inside : {true, false}) {
    g_hookAction = [&](HWND hwnd) {
      RECT wr;
      GetWindowRect(hwnd, &wr);
      POINT origin{0, 0};
      ClientToScreen(hwnd, &origin);
      // The second row is "コピー" (rows are SM_CYMENU high); outside: far to the right.
      int x = inside ? origin.x + 5 : wr.right + 100;
      int y = inside ? origin.y + GetSystemMetrics(SM_CYMENU) + 3 : wr.top + 5;
      PfInjectMouseMove(x, y, 0);
      PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
      PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    };
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 300, 300, 0, owner_, nullptr), inside ? 12 : 0)
        << inside;
    pftest::DrainQueue();
  }
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, WithoutHookEndsAtOnceAndIsRecorded) {
  HMENU m = MakePopup();
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(m, 0, 0, 0, 0, owner_, nullptr), TRUE);
  PfModalRecord rec[4];
  ASSERT_EQ(PfGetModalRecords(rec, 4), 2);
  EXPECT_EQ(rec[0].kind, PF_MODAL_POPUPMENU);
  EXPECT_EQ(rec[0].result, 0);
  EXPECT_STREQ(rec[0].title, "切り取り(&T)");  // the first item's text
  EXPECT_EQ(PfGetModalRecords(rec, 4), 0);     // read and cleared
  // The owner still saw the menu loop open and close, and no command.
  auto msgs = t_.Messages();
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), static_cast<UINT>(WM_ENTERMENULOOP)), 2);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), static_cast<UINT>(WM_EXITMENULOOP)), 2);
  t_.Clear();
  pftest::DrainQueue();
  EXPECT_TRUE(t_.Log().empty());

  SetLastError(0);
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(static_cast<intptr_t>(0x1234)), 0, 0, 0, 0,
                              owner_, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, NestedPopupNeedsRecurse) {
  HMENU m = MakePopup();
  PfSetModalHook(TestHook, nullptr);
  BOOL inner = -1, innerRecursed = -1;
  g_hookAction = [&](HWND hwnd) {
    if (g_hookCalls.size() == 1) {
      inner = TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr);
      innerRecursed = TrackPopupMenu(m, TPM_RETURNCMD | TPM_RECURSE, 0, 0, 0, owner_, nullptr);
      PfChooseMenuItem(hwnd, 11);
    } else {
      PfChooseMenuItem(hwnd, 12);
    }
  };
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 11);
  EXPECT_EQ(inner, FALSE);
  EXPECT_EQ(innerRecursed, 12);
  EXPECT_EQ(g_hookCalls.size(), 2u);
  DestroyMenu(m);
}

TEST_F(PopupMenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  HMENU m = CreatePopupMenu();
  static const char kFirst[] = "first", kSecond[] = "second";
  AppendMenuA(m, MF_OWNERDRAW, 21, kFirst);
  AppendMenuA(m, MF_STRING | MF_CHECKED | MF_GRAYED, 22, "made owner-drawn below");
  AppendMenuA(m, MF_STRING, 23, "plain");
  // As a library turns an existing item into an owner-drawn one: type and data together.
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_TYPE | MIIM_DATA;
  mi.fType = MFT_OWNERDRAW;
  mi.dwItemData = reinterpret_cast<ULONG_PTR>(kSecond);
  ASSERT_TRUE(SetMenuItemInfoA(m, 1, TRUE, &mi));
  EXPECT_EQ(GetMenuStringA(m, 22, nullptr, 0, MF_BYCOMMAND), 0);  // the string is dropped
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  t_.on = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      EXPECT_EQ(mis->itemHeight, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)));  // proposed
      mis->itemWidth = 80;
      mis->itemHeight = mis->itemID == 21 ? 30 : 40;
      measured.push_back(*mis);
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    return std::nullopt;
  };
  PfSetModalHook(TestHook, nullptr);
  g_hookAction = [](HWND hwnd) { PfChooseMenuItem(hwnd, 0); };
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[0].CtlType, static_cast<UINT>(ODT_MENU));
  EXPECT_EQ(measured[0].itemID, 21u);
  EXPECT_EQ(measured[0].itemData, reinterpret_cast<ULONG_PTR>(kFirst));
  EXPECT_EQ(measured[1].itemID, 22u);
  EXPECT_EQ(measured[1].itemData, reinterpret_cast<ULONG_PTR>(kSecond));
  ASSERT_GE(drawn.size(), 2u);  // drawn before the hook runs
  EXPECT_EQ(drawn[0].CtlType, static_cast<UINT>(ODT_MENU));
  EXPECT_EQ(drawn[0].itemID, 21u);
  EXPECT_EQ(drawn[0].itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
  EXPECT_EQ(drawn[0].itemState, 0u);
  EXPECT_EQ(drawn[0].hwndItem, reinterpret_cast<HWND>(m));
  EXPECT_EQ(drawn[0].itemData, reinterpret_cast<ULONG_PTR>(kFirst));
  EXPECT_EQ(drawn[0].rcItem.top, 0);
  EXPECT_EQ(drawn[0].rcItem.bottom, 30);
  EXPECT_NE(drawn[0].hDC, nullptr);
  EXPECT_EQ(drawn[1].itemID, 22u);
  EXPECT_EQ(drawn[1].itemState, static_cast<UINT>(ODS_CHECKED | ODS_GRAYED));
  EXPECT_EQ(drawn[1].rcItem.top, 30);
  EXPECT_EQ(drawn[1].rcItem.bottom, 70);
  EXPECT_EQ(drawn[0].rcItem.right, drawn[1].rcItem.right);  // one width for the whole menu
  EXPECT_GE(drawn[0].rcItem.right - drawn[0].rcItem.left, 80);
  t_.on = nullptr;
  DestroyMenu(m);
}

// ---- menu bars and system menus
// -------------------------------------------------------------------

TEST(Menus, SystemMenuAndMenuBar) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  HMENU sys = GetSystemMenu(h, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(GetSystemMenu(h, FALSE), sys);  // made once
  EXPECT_EQ(GetMenuItemCount(sys), 7);
  EXPECT_EQ(MenuString(sys, SC_CLOSE, MF_BYCOMMAND), "閉じる(&C)\tAlt+F4");
  EXPECT_EQ(GetMenuDefaultItem(sys, FALSE, 0), static_cast<UINT>(SC_CLOSE));
  EXPECT_TRUE(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);  // not minimised
  EXPECT_FALSE(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(GetSystemMenu(h, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(sys));

  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(128));
  ASSERT_TRUE(SetMenu(h, bar));
  EXPECT_TRUE(DrawMenuBar(h));
  DestroyWindow(h);
  EXPECT_FALSE(DrawMenuBar(h));
  EXPECT_FALSE(IsMenu(bar));  // destroyed with its window

  TestWindow t2;
  HWND plain = MakeWindow(&t2, WS_POPUP, 0, 0, 50, 50);
  EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);
  DestroyWindow(plain);
}

namespace {

// Pixels of the menu bar strip of a visible window that differ from the menu colour, as
// captured from its window surface after UpdateWindow.
int MenuBarInk(HWND h) {
  UpdateWindow(h);
  RECT wr;
  GetWindowRect(h, &wr);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  int barBottom = origin.y - wr.top, barTop = barBottom - GetSystemMetrics(SM_CYMENU);
  HGLOBAL mem = PfCaptureWindow(h, FALSE);
  if (!mem) return -1;
  const auto* p = static_cast<const BYTE*>(GlobalLock(mem));
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, p, sizeof bih);
  int w = bih.biWidth, hgt = bih.biHeight, stride = (w * 3 + 3) & ~3;
  const BYTE* bits = p + sizeof bih;
  COLORREF menu = GetSysColor(COLOR_MENU);
  int ink = 0;
  for (int y = barTop; y < barBottom; ++y) {
    const BYTE* row = bits + size_t(hgt - 1 - y) * stride;
    for (int x = origin.x - wr.left; x < origin.x - wr.left + 100; ++x)
      if (RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]) != menu) ++ink;
  }
  GlobalUnlock(mem);
  GlobalFree(mem);
  return ink;
}

}  // namespace

TEST(Menus, DefaultFramePaintingDrawsTheMenuBar) {
  TestWindow t;
  HWND withItems = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  HWND empty = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 300, 300, 200);
  // SetMenu changes the frame: the default WM_NCPAINT paints it, without DrawMenuBar.
  ASSERT_TRUE(SetMenu(withItems, LoadMenuA(nullptr, MAKEINTRESOURCE(128))));
  ASSERT_TRUE(SetMenu(empty, CreateMenu()));
  EXPECT_EQ(MenuBarInk(empty), 0);       // the strip alone
  EXPECT_GT(MenuBarInk(withItems), 20);  // "ファイル(&F)" and the other item texts
  // Repainted whole whenever the frame is painted again.
  SetWindowPos(withItems, nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(MenuBarInk(withItems), 20);
  DestroyWindow(withItems);
  DestroyWindow(empty);
}

// ---- menu bar tracking ----------------------------------------------------------------------

namespace {

// Pixels of the menu bar strip in the highlight colour (the tracked item).
int BarHighlight(HWND h) {
  RECT wr;
  GetWindowRect(h, &wr);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  int barBottom = origin.y - wr.top, barTop = barBottom - GetSystemMetrics(SM_CYMENU);
  HGLOBAL mem = PfCaptureWindow(h, FALSE);
  if (!mem) return -1;
  const auto* p = static_cast<const BYTE*>(GlobalLock(mem));
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, p, sizeof bih);
  int w = bih.biWidth, hgt = bih.biHeight, stride = (w * 3 + 3) & ~3;
  const BYTE* bits = p + sizeof bih;
  COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
  int n = 0;
  for (int y = barTop; y < barBottom; ++y) {
    const BYTE* row = bits + size_t(hgt - 1 - y) * stride;
    for (int x = 0; x < w; ++x)
      if (RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]) == hi) ++n;
  }
  GlobalUnlock(mem);
  GlobalFree(mem);
  return n;
}

class MenuBarTest : public PopupMenuTest {
 protected:
  void SetUp() override {
    PopupMenuTest::SetUp();
    frame_ = MakeWindow(&f_, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300);
    ASSERT_TRUE(SetMenu(frame_, LoadMenuA(nullptr, MAKEINTRESOURCE(128))));
    SetForegroundWindow(frame_);
    SetFocus(frame_);
    pftest::DrainQueue();
    f_.watch = {WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_INITMENU,   WM_INITMENUPOPUP,
                WM_MENUSELECT,    WM_COMMAND,      WM_SYSCOMMAND, WM_UNINITMENUPOPUP};
    f_.Clear();
    PfSetModalHook(TestHook, nullptr);
  }
  void TearDown() override {
    PopupMenuTest::TearDown();
    DestroyWindow(frame_);
  }
  // The commands the frame got, and the hook's calls, after `keys` (pressed and released in
  // order, a 0 releases the held Alt) and then `inLoop` from the hook.
  std::vector<UINT> Run(const std::vector<BYTE>& keys, const std::vector<BYTE>& inLoop) {
    g_hookCalls.clear();
    f_.Clear();
    g_hookAction = [&](HWND) {
      highlight_ = BarHighlight(frame_);
      for (BYTE k : inLoop) pftest::TapKey(k);
      for (int i = 0; i < 3; ++i) pftest::TapKey(VK_ESCAPE);  // ends a loop left open
    };
    for (BYTE k : keys) {
      if (k == 0)
        PfInjectKey(VK_MENU, FALSE, 0);
      else if (k == VK_LMENU)
        PfInjectKey(VK_MENU, TRUE, 0);  // held until a 0
      else
        pftest::TapKey(k);
    }
    pftest::DrainQueue();
    std::vector<UINT> commands;
    for (auto& r : f_.Log())
      if (r.msg == WM_COMMAND) commands.push_back(LOWORD(r.wParam));
    return commands;
  }
  TestWindow f_;
  HWND frame_ = nullptr;
  int highlight_ = -1;
};

}  // namespace

TEST_F(MenuBarTest, AltAndF10TrackTheBarFromTheKeyboard) {
  struct Case {
    std::vector<BYTE> keys;    // VK_LMENU: Alt down (held), 0: Alt up
    std::vector<BYTE> inLoop;  // from the hook
    std::vector<UINT> commands;
  } cases[] = {
      {{VK_MENU}, {VK_DOWN, VK_RETURN}, {kOpen}},             // Alt alone: the first bar item
      {{VK_F10}, {VK_RIGHT, VK_DOWN, VK_RETURN}, {kAbout}},   // Right: the next bar item
      {{VK_MENU}, {VK_DOWN, VK_LEFT, VK_RETURN}, {kAbout}},   // Left from a popup wraps round
      {{VK_MENU}, {VK_DOWN, VK_RIGHT, VK_RETURN}, {kAbout}},  // Right past a plain item
      {{VK_MENU}, {VK_RETURN, VK_UP, VK_RETURN}, {kExit}},    // Enter opens; Up wraps round
      {{VK_MENU}, {'H', 'A'}, {kAbout}},                      // mnemonics in the loop
      {{VK_LMENU, 'F', 0}, {VK_UP, VK_RETURN}, {kExit}},      // Alt+F opens "ファイル"
      {{VK_MENU}, {VK_DOWN, VK_ESCAPE, VK_ESCAPE}, {}},       // Esc: popup, then the bar
      {{VK_MENU}, {VK_MENU}, {}},                             // Alt again ends it
  };
  for (auto& c : cases) {
    EXPECT_EQ(Run(c.keys, c.inLoop), c.commands) << c.inLoop.size();
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0].hwnd, frame_);
    EXPECT_EQ(g_hookCalls[0].kind, PF_MODAL_POPUPMENU);
    EXPECT_GT(highlight_, 20);           // the item is drawn highlighted while tracked ...
    EXPECT_EQ(BarHighlight(frame_), 0);  // ... and plainly after
  }
  // Alt+Z matches no item: a beep, no loop; Alt with another key between opens nothing.
  EXPECT_TRUE(Run({VK_LMENU, 'Z', 0}, {}).empty());
  EXPECT_TRUE(Run({VK_LMENU, VK_SHIFT, 0}, {}).empty());
  EXPECT_TRUE(g_hookCalls.empty());
  EXPECT_TRUE(f_.Log().empty());
}

TEST_F(MenuBarTest, TheOwnerIsToldInOrder) {
  HMENU bar = GetMenu(frame_);
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(Run({VK_MENU}, {VK_DOWN, VK_RETURN}), std::vector<UINT>{kOpen});
  std::vector<Received> log = f_.Log();
  std::vector<UINT> got;
  for (auto& r : log) got.push_back(r.msg);
  std::vector<UINT> want = {WM_SYSCOMMAND,    WM_ENTERMENULOOP, WM_INITMENU,        WM_MENUSELECT,
                            WM_INITMENUPOPUP, WM_MENUSELECT,    WM_UNINITMENUPOPUP, WM_MENUSELECT,
                            WM_EXITMENULOOP,  WM_COMMAND};
  ASSERT_EQ(got, want);
  EXPECT_EQ(log[0].wParam, WPARAM(SC_KEYMENU));
  EXPECT_EQ(log[0].lParam, 0);              // Alt alone: no character
  EXPECT_EQ(log[1].wParam, WPARAM(FALSE));  // not a popup menu of TrackPopupMenu
  EXPECT_EQ(log[2].wParam, reinterpret_cast<WPARAM>(bar));
  EXPECT_EQ(log[3].wParam, MAKEWPARAM(0, MF_POPUP | MF_HILITE));  // the bar item, by position
  EXPECT_EQ(log[3].lParam, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(log[4].wParam, reinterpret_cast<WPARAM>(file));
  EXPECT_EQ(log[4].lParam, MAKELPARAM(0, FALSE));
  EXPECT_EQ(log[5].wParam, MAKEWPARAM(kOpen, MF_HILITE));  // its first item, by command
  EXPECT_EQ(log[7].wParam, MAKEWPARAM(0, 0xFFFF));         // closed
  EXPECT_EQ(log[7].lParam, 0);
  EXPECT_EQ(log[9].lParam, 0);  // a menu command: no control

  // Alt+Space: the system menu; its choice is a WM_SYSCOMMAND and its items say MF_SYSMENU.
  Run({VK_LMENU, VK_SPACE, 0}, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_EQ(g_hookCalls.size(), 1u);
  EXPECT_STREQ(g_hookCalls[0].className, "#32768");
  bool sysSelect = false, sysCommand = false;
  for (auto& r : f_.Log()) {
    if (r.msg == WM_MENUSELECT && (HIWORD(r.wParam) & MF_SYSMENU)) sysSelect = true;
    if (r.msg == WM_SYSCOMMAND && r.wParam == SC_MAXIMIZE) sysCommand = true;
  }
  EXPECT_TRUE(sysSelect);
  EXPECT_TRUE(sysCommand);
  EXPECT_TRUE(IsZoomed(frame_));
}

TEST_F(MenuBarTest, ClicksOnTheBarOpenSwitchAndClose) {
  RECT wr;
  GetWindowRect(frame_, &wr);
  POINT origin{0, 0};
  ClientToScreen(frame_, &origin);
  int barY = origin.y - GetSystemMetrics(SM_CYMENU) / 2;
  auto click = [](int x, int y) {
    PfInjectMouseMove(x, y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  };
  // "ファイル" opens on a click; the popup's first item chosen by a click on it.
  for (int round = 0; round < 3; ++round) {
    g_hookCalls.clear();
    f_.Clear();
    g_hookAction = [&](HWND) {
      highlight_ = BarHighlight(frame_);
      HWND popup = FindWindowA("#32768", nullptr);
      ASSERT_NE(popup, nullptr);
      POINT p{5, 5};
      ClientToScreen(popup, &p);
      if (round == 0) click(p.x, p.y);                       // "開く"
      if (round == 1) click(origin.x + 10, barY);            // the open item again: closes
      if (round == 2) click(wr.right + 50, wr.bottom + 50);  // outside: closes
      PfInjectMouseMove(wr.right + 60, wr.bottom + 60, 0);
      pftest::TapKey(VK_ESCAPE);
      pftest::TapKey(VK_ESCAPE);
    };
    click(origin.x + 10, barY);
    pftest::DrainQueue();
    ASSERT_EQ(g_hookCalls.size(), 1u) << round;
    EXPECT_GT(highlight_, 20);
    std::vector<UINT> commands;
    for (auto& r : f_.Log())
      if (r.msg == WM_COMMAND) commands.push_back(LOWORD(r.wParam));
    EXPECT_EQ(commands, round == 0 ? std::vector<UINT>{kOpen} : std::vector<UINT>{}) << round;
    bool mouseSelect = false;
    for (auto& r : f_.Log())
      if (r.msg == WM_MENUSELECT && (HIWORD(r.wParam) & MF_MOUSESELECT)) mouseSelect = true;
    EXPECT_TRUE(mouseSelect);
  }
  // Moving along the bar with a popup open switches to the other item's popup.
  g_hookAction = [&](HWND) {
    for (int x = origin.x + 10; x < wr.right; x += 4) PfInjectMouseMove(x, barY, 0);
    pftest::TapKey(VK_DOWN);
    pftest::TapKey(VK_RETURN);
  };
  f_.Clear();
  click(origin.x + 10, barY);
  pftest::DrainQueue();
  std::vector<UINT> commands;
  for (auto& r : f_.Log())
    if (r.msg == WM_COMMAND) commands.push_back(LOWORD(r.wParam));
  EXPECT_EQ(commands, std::vector<UINT>{kAbout});
}

// ---- accelerators -------------------------------------------------------------------------

TEST(Accelerators, TranslateKeysToCommands) {
  TestWindow t;
  t.watch = {WM_COMMAND};
  HWND h = MakeWindow(&t, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  ASSERT_EQ(GetFocus(), h);
  HACCEL acc = LoadAcceleratorsA(nullptr, MAKEINTRESOURCE(128));
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(CopyAcceleratorTableA(acc, nullptr, 0), 4);
  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(128));
  SetMenu(h, bar);  // "Save" is grayed there
  pftest::DrainQueue();
  t.Clear();

  // Injected keys, translated as a message loop does; returns the commands sent.
  auto press = [&](std::vector<BYTE> mods, BYTE key) {
    for (BYTE m : mods) PfInjectKey(m, TRUE, 0);
    PfInjectKey(key, TRUE, 0);
    PfInjectKey(key, FALSE, 0);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) PfInjectKey(*it, FALSE, 0);
    t.Clear();
    int translated = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateAcceleratorA(h, acc, &m)) {
        ++translated;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    std::vector<WPARAM> cmds;
    for (auto& r : t.Log()) cmds.push_back(r.wParam);
    return std::make_pair(translated, cmds);
  };
  struct {
    std::vector<BYTE> mods;
    BYTE key;
    int translated;
    std::vector<WPARAM> commands;
  } cases[] = {
      {{VK_CONTROL}, 'O', 1, {MAKEWPARAM(kOpen, 1)}},
      {{}, 'O', 0, {}},                      // no Ctrl: not this entry
      {{VK_CONTROL, VK_SHIFT}, 'O', 0, {}},  // extra Shift: no match
      {{}, VK_F1, 1, {MAKEWPARAM(kAbout, 1)}},
      {{VK_CONTROL}, 'S', 1, {}},            // grayed in the menu: eaten, no command
      {{}, 'X', 1, {MAKEWPARAM(kExit, 1)}},  // the character entry 'x' (WM_CHAR)
      {{VK_SHIFT}, 'X', 0, {}},              // 'X' is another character
  };
  for (auto& c : cases) {
    auto got = press(c.mods, c.key);
    EXPECT_EQ(got.first, c.translated) << c.key;
    EXPECT_EQ(got.second, c.commands) << c.key;
  }

  ACCEL mine[] = {{FVIRTKEY | FALT, 'K', 7}};
  HACCEL made = CreateAcceleratorTableA(mine, 1);
  ACCEL copy[2] = {};
  EXPECT_EQ(CopyAcceleratorTableA(made, copy, 2), 1);
  EXPECT_EQ(copy[0].cmd, 7);
  EXPECT_TRUE(DestroyAcceleratorTable(made));
  EXPECT_FALSE(DestroyAcceleratorTable(made));
  MSG m{};
  m.hwnd = h;
  m.message = WM_KEYDOWN;
  m.wParam = 'K';
  EXPECT_EQ(TranslateAcceleratorA(h, made, &m), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
  EXPECT_TRUE(DestroyAcceleratorTable(acc));
  DestroyWindow(h);
  DestroyMenu(bar);
}

}  // namespace menus_test

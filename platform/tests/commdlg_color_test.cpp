// ChooseColorA driven through the automation hook: basic colours by click, the HSL and RGB
// edits following each other, custom colours in and out, full open and its prevention, the
// hook and its COLOROK veto.
#include <gtest/gtest.h>

#include <functional>

#include "commdlg.h"
#include "windows.h"

namespace commdlg_color_test {  // one unity batch may hold several test files

namespace {

using Driver = std::function<void(HWND)>;
// The hook is a plain function pointer, so the driver travels as the user pointer and is called
// with the dialog's window.
void CALLBACK Drive(HWND hwnd, int, void* user) { (*static_cast<Driver*>(user))(hwnd); }

// ChooseColorA is modal, so the driver runs inside that call, while d is still alive on this stack
// frame. The hook is cleared before returning because its user pointer would otherwise outlive d.
BOOL Choose(CHOOSECOLORA& cc, Driver d) {
  PfSetModalHook(Drive, &d);
  BOOL r = ChooseColorA(&cc);
  PfSetModalHook(nullptr, nullptr);
  return r;
}

// With no success flag requested, text that is not a number also reads as 0.
int Value(HWND dlg, int id) { return static_cast<int>(GetDlgItemInt(dlg, id, nullptr, FALSE)); }

// Clicks the middle of a cell, counted row by row from 0. Cell 8 of an 8 by 6 grid is column 0,
// row 1, so x is 1/16 of the width and y is 3/12 of the height.
void ClickCell(HWND dlg, int id, int cols, int rows, int cell) {
  HWND area = GetDlgItem(dlg, id);
  RECT r;
  GetClientRect(area, &r);
  int x = (2 * (cell % cols) + 1) * r.right / (2 * cols);
  int y = (2 * (cell / cols) + 1) * r.bottom / (2 * rows);
  SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

TEST(ChooseColor, EditsFollowEachOther) {
  struct Case {
    int r, g, b, h, s, l;
  };
  // Hue, saturation and luminance use a scale up to 240, with red at hue 0, green at 80 and blue
  // at 160. Greys have no hue of their own and are expected to show 160.
  const Case cases[] = {{255, 0, 0, 0, 240, 120},     {0, 255, 0, 80, 240, 120},
                        {0, 0, 255, 160, 240, 120},   {255, 255, 255, 160, 0, 240},
                        {127, 127, 127, 160, 0, 120}, {255, 128, 0, 20, 240, 120},
                        {0, 0, 0, 160, 0, 0}};
  COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = 36;
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN;
  ASSERT_TRUE(Choose(cc, [&](HWND dlg) {
    for (const Case& c : cases) {
      // Each write changes one edit and the dialog recomputes the others from it, so the mixed
      // colours in between go unchecked until all three are set.
      SetDlgItemInt(dlg, COLOR_RED, c.r, FALSE);
      SetDlgItemInt(dlg, COLOR_GREEN, c.g, FALSE);
      SetDlgItemInt(dlg, COLOR_BLUE, c.b, FALSE);
      EXPECT_EQ(Value(dlg, COLOR_HUE), c.h) << c.r << "," << c.g << "," << c.b;
      EXPECT_EQ(Value(dlg, COLOR_SAT), c.s);
      EXPECT_EQ(Value(dlg, COLOR_LUM), c.l);
    }
    for (const Case& c : cases) {  // and back (black's hue is the undefined one)
      SetDlgItemInt(dlg, COLOR_HUE, c.h, FALSE);
      SetDlgItemInt(dlg, COLOR_SAT, c.s, FALSE);
      SetDlgItemInt(dlg, COLOR_LUM, c.l, FALSE);
      // The way back must be exact: saturation 0 with luminance 120 has to give 127 again, not
      // 128.
      EXPECT_EQ(RGB(Value(dlg, COLOR_RED), Value(dlg, COLOR_GREEN), Value(dlg, COLOR_BLUE)),
                RGB(c.r, c.g, c.b))
          << c.h << "," << c.s << "," << c.l;
    }
    // The last case left the colour black, so changing red alone makes the final result RGB(10, 0,
    // 0).
    SetDlgItemInt(dlg, COLOR_RED, 10, FALSE);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(cc.rgbResult, RGB(10, 0, 0));
}

TEST(ChooseColor, BasicAndCustomColours) {
  COLORREF custom[16];
  // Every slot holds its own index in all channels, so the value read after a click tells which
  // cell was hit.
  for (int i = 0; i < 16; ++i) custom[i] = RGB(i, i, i);
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  cc.rgbResult = RGB(1, 2, 3);
  cc.Flags = CC_RGBINIT;
  bool mixEnabled = false;
  int lum = -1;
  ASSERT_TRUE(Choose(cc, [&](HWND dlg) {
    EXPECT_EQ(Value(dlg, COLOR_BLUE), 3);  // CC_RGBINIT
    mixEnabled = IsWindowEnabled(GetDlgItem(dlg, COLOR_MIX));
    ClickCell(dlg, COLOR_CUSTOM1, 8, 2, 5);  // custom colour 5 becomes current and its slot
    EXPECT_EQ(Value(dlg, COLOR_RED), 5);
    ClickCell(dlg, COLOR_BOX1, 8, 6, 8);  // the pure red of the second row
    // Read while the dialog is open, since its controls are gone once Choose returns.
    lum = Value(dlg, COLOR_LUM);
    SendDlgItemMessageA(dlg, COLOR_MIX, BM_CLICK, 0, 0);
    // Add stores the current colour in the slot picked earlier. The click on a basic colour in
    // between must not move that slot, so custom[5] turns red and custom[4] keeps its value.
    SendDlgItemMessageA(dlg, COLOR_ADD, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  EXPECT_TRUE(mixEnabled);
  EXPECT_EQ(lum, 120);
  EXPECT_EQ(cc.rgbResult, RGB(255, 0, 0));
  EXPECT_EQ(custom[5], RGB(255, 0, 0));
  EXPECT_EQ(custom[4], RGB(4, 4, 4));
}

// Registered messages get their number at run time, so the test fills this in before the dialog
// opens.
UINT gColorOk;
int gOkSeen;
UINT_PTR CALLBACK ColorHook(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    EXPECT_EQ(reinterpret_cast<CHOOSECOLORA*>(lp)->lCustData, 7);
    return TRUE;
  }
  // The counter reaches 1 on the first OK, giving TRUE, which keeps the dialog open; on the second
  // it is 2, giving FALSE, and the dialog closes.
  if (msg == gColorOk) return ++gOkSeen == 1;  // the first OK is refused
  return FALSE;
}

TEST(ChooseColor, HookPreventFullOpenAndErrors) {
  COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  // Both full-open flags are set on purpose: prevention has to win.
  cc.Flags = CC_ENABLEHOOK | CC_PREVENTFULLOPEN | CC_FULLOPEN;
  cc.lpfnHook = ColorHook;
  cc.lCustData = 7;
  gColorOk = RegisterWindowMessageA(COLOROKSTRINGA);
  gOkSeen = 0;
  // Starts as true, so the later EXPECT_FALSE passes only if the driver really ran.
  bool mixEnabled = true;
  RECT small{}, rainbow{};
  ASSERT_TRUE(Choose(cc, [&](HWND dlg) {
    mixEnabled = IsWindowEnabled(GetDlgItem(dlg, COLOR_MIX));
    GetClientRect(dlg, &small);
    GetWindowRect(GetDlgItem(dlg, COLOR_RAINBOW), &rainbow);
    // Two points make up the rectangle, which moves from screen to dialog coordinates to be
    // comparable with the client area.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rainbow), 2);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindow(dlg));
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(gOkSeen, 2);
  EXPECT_FALSE(mixEnabled);
  EXPECT_GE(rainbow.left, small.right);  // the right part stays closed
  cc.lStructSize = 40;
  // Called without a driver because the call has to fail before any dialog appears.
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // The size is valid again, so the remaining error comes from the null hook with CC_ENABLEHOOK
  // still set.
  cc.lStructSize = 36;
  cc.lpfnHook = nullptr;
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
}

}  // namespace

}  // namespace commdlg_color_test

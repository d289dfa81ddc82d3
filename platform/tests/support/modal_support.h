// Helpers for tests of modal loops: dialogs, message boxes and popup menus.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "windows.h"

namespace pftest {

// The text of the dialog's control `id` as GetDlgItemTextA gives it (up to 1023 bytes).
inline std::string DlgItemText(HWND dialog, int id) {
  char text[1024] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// A window's text as GetWindowTextA gives it (up to 1023 bytes).
inline std::string WindowText(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The top-level windows EnumWindows lists (of the whole session).
inline std::set<HWND> TopLevelWindows() {
  std::set<HWND> seen;
  EnumWindows(
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::set<HWND>*>(p)->insert(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  return seen;
}

// The modals that ended at once with their default answer (PfGetModalRecords), the oldest
// first; reading them clears the record.
inline std::vector<PfModalRecord> TakeModalRecords() {
  PfModalRecord r[16];
  int n = PfGetModalRecords(r, 16);
  return std::vector<PfModalRecord>(r, r + n);
}

// Presses and releases `vk` through the input queue (a modal loop then reads it).
inline void TapKey(BYTE vk) {
  PfInjectKey(vk, TRUE, 0);
  PfInjectKey(vk, FALSE, 0);
}

// Sends a key press to the focused control through IsDialogMessageA, as a modal loop would.
inline void DialogKey(HWND dlg, WPARAM vk) {
  MSG m{};
  m.hwnd = GetFocus();
  m.message = WM_KEYDOWN;
  m.wParam = vk;
  EXPECT_TRUE(IsDialogMessageA(dlg, &m));
}

}  // namespace pftest

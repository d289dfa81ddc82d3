// Shared helpers of the standard controls (src/controls/) and the dialogs (src/dialogs.cpp).
// Not part of the layer's public interface.
#pragma once

#include <string>

#include "windows.h"

namespace pf {
namespace ctl {

// Registers the standard control classes and the dialog class once per process (also done
// when the layer is loaded).
void EnsureClasses();
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterScrollBarClass();
void RegisterDialogClass();  // dialogs.cpp

// Registers a standard control class: global, double clicks, `extraStyle` added, one record
// pointer of window extra bytes.
void RegisterControlClass(const char* name, WNDPROC proc, UINT extraStyle = 0);

// Every control keeps a C++ record behind the pointer in its first window extra bytes.
constexpr int kRecordBytes = sizeof(void*);
template <class T>
T* Record(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, 0));
}
template <class T>
void SetRecord(HWND hwnd, T* rec) {
  SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(rec));
}

// WM_COMMAND (id, code, hwnd) to the control's parent.
void NotifyParent(HWND hwnd, int code);
// The brush the parent gives through `ctlColorMsg` (WM_CTLCOLORxxx) for painting on `hdc`,
// or the default (the system colour brush of `defaultColor`, with its text colours set).
HBRUSH ControlBrush(HWND hwnd, HDC hdc, UINT ctlColorMsg, int defaultColor);
// The default answer of WM_CTLCOLORxxx (dialogs and DefDlgProcA).
HBRUSH DefaultCtlColor(HDC hdc, UINT ctlColorMsg);

// Shift-JIS aware steps inside a string: the start of the next / previous character.
size_t NextChar(const std::string& s, size_t pos);
size_t PrevChar(const std::string& s, size_t pos);
// Rounds `pos` down to a character boundary of `s`.
size_t CharBoundary(const std::string& s, size_t pos);

// Text from a window message's LPARAM (null: empty).
inline std::string TextArg(LPARAM lp) {
  const char* p = reinterpret_cast<const char*>(lp);
  return p ? std::string(p) : std::string();
}
// WM_GETTEXT's answer: copies `text` into (buf, cch) truncated at a character boundary.
LRESULT CopyText(const std::string& text, WPARAM cch, LPARAM buf);

// List items (list boxes and combo boxes) hold a string, or for owner-drawn lists without
// strings only the item data. `strings` tells which.
// LB_GETTEXT / CB_GETLBTEXT: copies the item's text with its terminator (or its data) to `buf`;
// answers the length copied.
LRESULT CopyItemText(const std::string& text, ULONG_PTR data, bool strings, LPARAM buf);
// True when the item matches LB_FINDSTRING(EXACT) / CB_FINDSTRING(EXACT)'s argument `lp`:
// its text begins with (`exact`: equals) `key` ignoring case, or its data is `lp`.
bool ItemMatches(const std::string& text, ULONG_PTR data, bool strings, const std::string& key,
                 LPARAM lp, bool exact);
// The first matching item after `after`, wrapping round (`after` out of range: from the first
// item); -1 (LB_ERR / CB_ERR) when none.
template <class Items>
int FindItem(const Items& items, LONG_PTR after, LPARAM lp, bool strings, bool exact) {
  int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  int start = (after < 0 || after >= n) ? 0 : static_cast<int>(after) + 1;
  std::string key = strings ? TextArg(lp) : std::string();
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    const auto& it = items[static_cast<size_t>(i)];
    if (ItemMatches(it.text, it.data, strings, key, lp, exact)) return i;
  }
  return -1;
}

// The dialog units and default push button live with the dialogs.
// True when `hwnd` is a dialog window made by this layer (or of a class using DefDlgProcA).
bool IsDialogWindow(HWND hwnd);

// The list box inside a combo box uses these private messages.
constexpr UINT kLbComboOwner = WM_USER + 0x3F0;  // wParam: the combo box window

}  // namespace ctl
}  // namespace pf

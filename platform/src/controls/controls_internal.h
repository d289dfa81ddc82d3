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

// The dialog units and default push button live with the dialogs.
// True when `hwnd` is a dialog window made by this layer (or of a class using DefDlgProcA).
bool IsDialogWindow(HWND hwnd);

// The list box inside a combo box uses these private messages.
constexpr UINT kLbComboOwner = WM_USER + 0x3F0;  // wParam: the combo box window

}  // namespace ctl
}  // namespace pf

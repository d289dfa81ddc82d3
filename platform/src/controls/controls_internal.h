// Shared helpers of the standard controls (src/controls/) and the dialogs (src/user/dialogs.cpp).
// Not part of the layer's public interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/commctrl.h"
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
// The views of the common controls (tab.cpp, listview.cpp, treeview.cpp, datetime.cpp).
void RegisterTabClass();
// Ctrl+Tab (step 1) or Ctrl+Shift+Tab (step -1) in a dialog: the first visible, enabled tab
// control among `dialog`'s own children moves to the next or previous tab (round the ends) as a
// user's choice, with its notifications. False when the dialog has no such tab control.
bool StepDialogTabs(HWND dialog, int step);
void RegisterListViewClass();
void RegisterTreeViewClass();
void RegisterDateTimeClass();
void RegisterTooltipClass();
void RegisterToolbarClass();
void RegisterStatusBarClass();
void RegisterProgressClass();
void RegisterTrackBarClass();
void RegisterUpDownClass();

// Registers a standard control class: global, double clicks, `extraStyle` added, one record
// pointer of window extra bytes.
void RegisterControlClass(const char* name, WNDPROC proc, UINT extraStyle = 0);

// A DIB pixel (0x00RRGGBB) of a COLORREF (0x00BBGGRR).
inline uint32_t DibPixel(COLORREF c) {
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
// The header of a 32-bit top-down DIB of w x h pixels.
inline BITMAPINFO TopDownInfo(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  return bi;
}
// The pixels of any bitmap as 32-bit rows 0x00RRGGBB, top row first; false when unreadable.
bool ReadBitmapPixels(HBITMAP hbm, std::vector<uint32_t>& out, int& w, int& h);
// The toolbar's standard small pictures (IDB_STD_SMALL_COLOR): kStandardPictures pictures of
// 16 x 16 side by side on a light-grey ground (stdpictures.cpp).
constexpr int kStandardPictures = 15;
const std::vector<uint32_t>& StandardPictures();
// A 32-bit DIB section holding `px` (w x h pixels 0x00RRGGBB, top row first); null on failure.
HBITMAP BitmapFromPixels(const std::vector<uint32_t>& px, int w, int h);

// What every common control keeps and answers alike: its font (WM_SETFONT / WM_GETFONT),
// WM_NOTIFYFORMAT, a repaint when enabled or disabled.
struct CommonState {
  HFONT font = nullptr;
  // The font to draw with: the one set, else the default GUI font.
  HFONT DrawFont() const {
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
};
// True (and *result set) when `msg` is one of those messages.
bool CommonMessage(HWND hwnd, CommonState& st, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
// Registers a common control class: global, one record pointer of window extra bytes.
void RegisterCommonClass(const char* name, WNDPROC proc, UINT style = 0);

// The end of the window procedure of a control that paints itself whole, after the messages
// it answers its own way: a change of focus sets `*focus` and repaints (a control that keeps
// no focus flag, or answers focus itself, passes null and leaves focus to DefWindowProcA);
// enabling or disabling repaints; WM_PAINT goes to `paint(hwnd)`; the background is not
// erased (the paint covers it); anything else goes to DefWindowProcA.
template <class Paint>
LRESULT PaintedControlDefault(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* focus,
                              Paint&& paint) {
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (!focus) break;
      *focus = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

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
// The life of a control's record, at the head of its window procedure: the record `rec` (the
// window's, null before WM_NCCREATE) is made at WM_NCCREATE and deleted at WM_NCDESTROY; both
// messages, and every message that comes before the record, go on to DefWindowProcA. True
// (and *result set) when the message was one of those.
template <class T>
bool RecordLifetime(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, T* rec, LRESULT* result) {
  if (msg == WM_NCCREATE) {
    SetRecord(hwnd, new T);
  } else if (rec != nullptr && msg == WM_NCDESTROY) {
    SetRecord<T>(hwnd, nullptr);
    delete rec;
  } else if (rec != nullptr) {
    return false;
  }
  *result = DefWindowProcA(hwnd, msg, wp, lp);
  return true;
}

// The window style of a control.
inline DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

// WM_COMMAND (id, code, hwnd) to the control's parent.
void NotifyParent(HWND hwnd, int code);
// WM_NOTIFY to `target` from `from` with the id `id`: fills the NMHDR and answers the reply.
LRESULT SendNotifyTo(HWND target, HWND from, UINT_PTR id, UINT code, NMHDR* hdr);
// WM_NOTIFY to the control's parent: fills the NMHDR at the head of `hdr` (the control's
// window, its id, `code`) and answers the parent's reply (0 without a parent).
LRESULT SendNotify(HWND hwnd, UINT code, NMHDR* hdr);
// The same for a record that begins with its NMHDR.
template <class T>
LRESULT SendNotify(HWND hwnd, UINT code, T* rec) {
  return SendNotify(hwnd, code, reinterpret_cast<NMHDR*>(rec));
}
// A notification that carries only the NMHDR.
inline LRESULT SendNotify(HWND hwnd, UINT code) {
  NMHDR hdr{};
  return SendNotify(hwnd, code, &hdr);
}
// The answer every common control gives to WM_NOTIFYFORMAT: the controls speak ANSI.
constexpr LRESULT kNotifyFormat = NFR_ANSI;
// Asks the parent to draw an owner-drawn control or item on `hdc` (WM_DRAWITEM with
// ODA_DRAWENTIRE; the control's id and window are filled in).
void DrawOwnerItem(HWND hwnd, HDC hdc, UINT ctlType, UINT itemID, UINT itemState, const RECT& rc,
                   ULONG_PTR itemData = 0);
// The brush the parent gives through `ctlColorMsg` (WM_CTLCOLORxxx) for painting on `hdc`,
// or the default (the system colour brush of `defaultColor`, with its text colours set).
HBRUSH ControlBrush(HWND hwnd, HDC hdc, UINT ctlColorMsg, int defaultColor);
// The default answer of WM_CTLCOLORxxx (dialogs and DefDlgProcA).
HBRUSH DefaultCtlColor(HDC hdc, UINT ctlColorMsg);

// The lines a WM_MOUSEWHEEL scrolls: three a notch, negative towards the top.
inline int WheelLines(WPARAM wp) { return -3 * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA; }

// The height of a line of text in `font` (null: the DC's default font) on `hwnd`, from the
// text metrics; 16 when it cannot be measured.
int FontHeight(HWND hwnd, HFONT font);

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

// The messages on one item that list boxes and combo boxes answer alike, for the item at
// index `wp`; LB_ERR / CB_ERR (both -1) when there is no such item.
enum class ItemOp {
  kGetText,     // LB_GETTEXT / CB_GETLBTEXT: CopyItemText into the buffer `lp` (-1 without one)
  kGetTextLen,  // LB_GETTEXTLEN / CB_GETLBTEXTLEN
  kGetData,     // LB_GETITEMDATA / CB_GETITEMDATA
  kSetData,     // LB_SETITEMDATA / CB_SETITEMDATA: stores `lp`, TRUE
};
template <class Items>
LRESULT ItemMessage(Items& items, ItemOp op, bool strings, WPARAM wp, LPARAM lp) {
  int i = static_cast<int>(wp);
  if (i < 0 || i >= static_cast<int>(items.size())) return -1;
  auto& it = items[static_cast<size_t>(i)];
  switch (op) {
    case ItemOp::kGetText:
      return lp ? CopyItemText(it.text, it.data, strings, lp) : -1;
    case ItemOp::kGetTextLen:
      return strings ? static_cast<LRESULT>(it.text.size())
                     : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case ItemOp::kGetData:
      return static_cast<LRESULT>(it.data);
    case ItemOp::kSetData:
      it.data = static_cast<ULONG_PTR>(lp);
      return TRUE;
  }
  return -1;
}

}  // namespace ctl
}  // namespace pf

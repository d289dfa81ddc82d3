// Helpers shared by the standard controls and their registration when the layer loads.
#include <cstring>
#include <mutex>

#include "controls/controls_internal.h"
#include "kernel/codepage_internal.h"

namespace pf {
namespace ctl {

// Shared plumbing for window controls: class registration, messages to the parent, default colours
// and fonts, item matching, and stepping through double-byte text. Registration goes through one
// once_flag, whether g_registration or an exported init function arrives first, so later calls
// register nothing again. NotifyParent, SendNotifyTo and DrawOwnerItem use the synchronous
// SendMessageA, so the receiver has finished with the message when they return. CharBoundary and
// PrevChar both rely on NextChar to decide where a character ends.
void EnsureClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterComboBoxClass();
    RegisterScrollBarClass();
    RegisterDialogClass();
    RegisterTabClass();
    RegisterListViewClass();
    RegisterTreeViewClass();
    RegisterDateTimeClass();
    RegisterTooltipClass();
    RegisterToolbarClass();
    RegisterStatusBarClass();
    RegisterProgressClass();
    RegisterTrackBarClass();
    RegisterUpDownClass();
  });
}

namespace {
// The classes exist as soon as the layer is loaded, as on the platform.
struct Registration {
  // Runs during static initialisation, so the Register functions must not depend on another source
  // file's dynamically initialised globals.
  Registration() { EnsureClasses(); }
} g_registration;
}  // namespace

void NotifyParent(HWND hwnd, int code) {
  HWND parent = GetParent(hwnd);
  // GetParent also answers a popup's owner; the WS_CHILD test keeps WM_COMMAND from going there.
  if (!parent || !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return;
  int id = GetDlgCtrlID(hwnd);
  // MAKEWPARAM keeps 16 bits of each half: id 0x10005 would arrive as 5.
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// The header is filled even when there is no target. It stays the caller's memory, so a handler
// can write results into the record for the caller to read.
LRESULT SendNotifyTo(HWND target, HWND from, UINT_PTR id, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = from;
  hdr->idFrom = id;
  hdr->code = code;
  if (!target) return 0;
  return SendMessageA(target, WM_NOTIFY, id, reinterpret_cast<LPARAM>(hdr));
}

LRESULT SendNotify(HWND hwnd, UINT code, NMHDR* hdr) {
  return SendNotifyTo(GetParent(hwnd), hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code, hdr);
}

bool CommonMessage(HWND hwnd, CommonState& st, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_SETFONT:
      st.font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = reinterpret_cast<LRESULT>(st.font);
      return true;
    case WM_NOTIFYFORMAT:
      *result = kNotifyFormat;
      return true;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    default:
      return false;
  }
}

void RegisterCommonClass(const char* name, WNDPROC proc, UINT style) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | style;
  wc.lpfnWndProc = proc;
  // Room for the pointer that Record reads at offset 0. Extra bytes start as zero, which is how
  // RecordLifetime recognises a window without a record.
  wc.cbWndExtra = kRecordBytes;
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}

void DrawOwnerItem(HWND hwnd, HDC hdc, UINT ctlType, UINT itemID, UINT itemState, const RECT& rc,
                   ULONG_PTR itemData) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ctlType;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemID = itemID;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = itemState;
  dis.hwndItem = hwnd;
  dis.hDC = hdc;
  dis.rcItem = rc;
  dis.itemData = itemData;
  SendMessageA(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

HBRUSH DefaultCtlColor(HDC hdc, UINT msg) {
  bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  if (hdc) {
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
  }
  if (msg == WM_CTLCOLORSCROLLBAR) return GetSysColorBrush(COLOR_SCROLLBAR);
  return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE);
}

HBRUSH ControlBrush(HWND hwnd, HDC hdc, UINT msg, int defaultColor) {
  HWND parent = GetParent(hwnd);
  HBRUSH b = nullptr;
  if (parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
    b = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  if (!b) {
    // Called even when `defaultColor` replaces its brush, because it also sets the text colours on
    // the DC. A negative `defaultColor` keeps its brush.
    b = DefaultCtlColor(hdc, msg);
    if (defaultColor >= 0) b = GetSysColorBrush(defaultColor);
  }
  return b;
}

int FontHeight(HWND hwnd, HFONT font) {
  int h = 16;
  if (HDC hdc = GetDC(hwnd)) {
    HGDIOBJ old = font ? SelectObject(hdc, font) : nullptr;
    TEXTMETRICA tm{};
    if (GetTextMetricsA(hdc, &tm) && tm.tmHeight > 0) h = tm.tmHeight;
    // The DC's earlier font goes back before release, so `font` doesn't stay selected in it.
    if (old) SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
  }
  return h;
}

size_t NextChar(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  // A lead byte at the very end counts as one character, so the result never passes s.size().
  if (IsDBCSLeadByte(static_cast<BYTE>(s[pos])) && pos + 1 < s.size()) return pos + 2;
  return pos + 1;
}

// Scans from the start because a Shift-JIS trail byte can look like a lead byte. With a one-byte
// character followed by a two-byte one, `pos` 2 gives 1.
size_t CharBoundary(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  size_t i = 0;
  while (i < pos) {
    size_t n = NextChar(s, i);
    if (n > pos) break;
    i = n;
  }
  return i;
}

size_t PrevChar(const std::string& s, size_t pos) {
  if (pos == 0) return 0;
  if (pos > s.size()) pos = s.size();
  size_t i = 0, prev = 0;
  // `prev` trails one character behind `i`. A `pos` inside a character gives that character's own
  // start.
  while (i < pos) {
    prev = i;
    i = NextChar(s, i);
  }
  return prev;
}

LRESULT CopyText(const std::string& text, WPARAM cch, LPARAM buf) {
  char* out = reinterpret_cast<char*>(buf);
  // `cch` includes the terminator; zero must leave here, or `cch - 1` would wrap to a huge limit.
  if (!out || cch == 0) return 0;
  size_t n = text.size();
  if (n > cch - 1) n = SjisCutLength(text, cch - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

void RegisterControlClass(const char* name, WNDPROC proc, UINT extraStyle) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS the window would get no double-click messages.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC | extraStyle;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kRecordBytes;
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}

// No buffer size is passed: `buf` must hold text.size() + 1 bytes, or sizeof data without strings.
LRESULT CopyItemText(const std::string& text, ULONG_PTR data, bool strings, LPARAM buf) {
  if (!strings) {
    memcpy(reinterpret_cast<void*>(buf), &data, sizeof data);
    return sizeof data;
  }
  memcpy(reinterpret_cast<char*>(buf), text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size());
}

bool ItemMatches(const std::string& text, ULONG_PTR data, bool strings, const std::string& key,
                 LPARAM lp, bool exact) {
  if (!strings) return data == static_cast<ULONG_PTR>(lp);
  if (exact) return lstrcmpiA(text.c_str(), key.c_str()) == 0;
  // An empty key matches every item here; "ab" matches "Abacus".
  return text.size() >= key.size() &&
         lstrcmpiA(text.substr(0, key.size()).c_str(), key.c_str()) == 0;
}

}  // namespace ctl
}  // namespace pf

using namespace pf::ctl;

PF_EXTERN_C PF_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) try {
  constexpr DWORD kKnown = ICC_WIN95_CLASSES | ICC_DATE_CLASSES;
  // One unknown class bit rejects the whole request; any accepted request registers all the
  // classes, not just those asked for.
  if (!init || init->dwSize != sizeof *init || (init->dwICC & ~kKnown)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnsureClasses();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void InitCommonControls(void) try { EnsureClasses(); }
PF_BOUNDARY_VOID

// Window longs (styles, ids, user data, procedures, owners, extra bytes) and CallWindowProcA.
#include <cstring>

#include "user/winsys.h"

using namespace pf::win;

namespace {

// Reads and writes the values kept with a window, chosen by index. The exported calls pass a width
// of 2, 4 or 8 bytes to GetLong or SetLong. Indexes from zero up address the window's extra bytes
// through ExtraAccess, negative ones name fixed fields. Style writes take their own path through
// SetStyle because they send messages, and a window not found here is read through RemoteLong.
bool ExtraAccess(Window* w, int index, size_t width, bool set, LONG_PTR value, LONG_PTR* old) {
  // The whole value must fit: with 12 extra bytes, index 4 at width 8 ends at 12 and passes, index
  // 5 fails. The negative test comes first because the cast would turn -1 into a huge number.
  if (index < 0 || static_cast<size_t>(index) + width > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  int64_t v = 0;
  if (width == 2) {
    int16_t t;
    // Copied with memcpy because the index need not be aligned for the type.
    memcpy(&t, w->extra.data() + index, 2);
    // Words are zero-extended and 4-byte values sign-extended: all bits set reads as 65535 here
    // but as -1 at width 4.
    v = static_cast<uint16_t>(t);
  } else if (width == 4) {
    int32_t t;
    memcpy(&t, w->extra.data() + index, 4);
    v = t;
  } else {
    memcpy(&v, w->extra.data() + index, 8);
  }
  *old = static_cast<LONG_PTR>(v);
  // The old value has been taken by now, so a write can return what it replaced.
  if (set) {
    if (width == 2) {
      uint16_t t = static_cast<uint16_t>(value);
      memcpy(w->extra.data() + index, &t, 2);
    } else if (width == 4) {
      int32_t t = static_cast<int32_t>(value);
      memcpy(w->extra.data() + index, &t, 4);
    } else {
      memcpy(w->extra.data() + index, &value, 8);
    }
  }
  return true;
}

// Another process's window: its styles and id, read only.
LONG_PTR RemoteLong(HWND hwnd, int index) {
  pf::session::WindowRecord r;
  if (!RemoteRecord(hwnd, &r)) return 0;
  switch (index) {
    case GWL_STYLE:
      // The cast keeps the style a signed 32-bit value, so one with WS_POPUP (0x80000000) comes
      // back negative even at width 8.
      return static_cast<LONG>(r.style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(r.exStyle);
    case GWLP_ID:
      return r.id;
    default:
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
  }
}

// Styles, id and user data can be read at any width; the procedure, instance and parent only at
// width 8, since they are pointer-sized.
LONG_PTR GetLong(HWND hwnd, int index, size_t width) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w) return RemoteLong(hwnd, index);
  if (index >= 0) {
    LONG_PTR v = 0;
    // Zero is a valid stored value. Clearing the error first lets the caller tell it from a
    // failure, where ExtraAccess sets ERROR_INVALID_INDEX.
    SetLastError(0);
    return ExtraAccess(w, index, width, false, 0, &v) ? v : 0;
  }
  bool narrow = width != 8;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWLP_ID:
      // A narrow read keeps the low 32 bits: an id of 0x100000001 reads as 1.
      return narrow ? static_cast<LONG>(w->id) : w->id;
    case GWLP_USERDATA:
      return narrow ? static_cast<LONG>(w->userData) : w->userData;
    case GWLP_WNDPROC:
      if (!narrow) return reinterpret_cast<LONG_PTR>(w->proc);
      break;
    case GWLP_HINSTANCE:
      if (!narrow) return reinterpret_cast<LONG_PTR>(w->instance);
      break;
    case GWLP_HWNDPARENT:
      // One index serves both relations: the parent if there is one, else the owner.
      if (!narrow) return reinterpret_cast<LONG_PTR>(ToHwnd(w->parent ? w->parent : w->owner));
      break;
    default:
      break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Works in two locked steps with WM_STYLECHANGING between them. It sends no WM_NCCALCSIZE, so a
// style that alters the frame takes effect on the client area only at a later SetWindowPos that
// recalculates it.
LONG_PTR SetStyle(HWND hwnd, int index, DWORD value) {
  STYLESTRUCT ss{};
  {
    Guard g;
    Window* w = FindOrFail(hwnd);
    if (!w) return 0;
    ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
  }
  ss.styleNew = value;
  // The handler may edit ss.styleNew, so the value stored below is read back from ss and not from
  // the argument.
  Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  {
    Guard g;
    // Looked up again because the handler may have destroyed the window.
    Window* w = FindOrFail(hwnd);
    if (!w) return 0;
    if (index == GWL_STYLE) {
      // WS_VISIBLE keeps following ShowWindow; the rest is taken as given.
      w->style = ss.styleNew;
    } else {
      w->exStyle = ss.styleNew;
    }
    PublishWindow(w);
  }
  Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  return static_cast<LONG>(ss.styleOld);
}

// Returns the previous value, or 0 on failure. Styles branch off before the Guard is taken,
// because SetStyle sends messages and manages its own locking.
LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, size_t width) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE)
    return SetStyle(hwnd, index, static_cast<DWORD>(value));
  Guard g;
  Window* w = FindOrFail(hwnd);
  if (!w) return 0;
  if (w->desktop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old = 0;
  if (index >= 0) {
    SetLastError(0);
    return ExtraAccess(w, index, width, true, value, &old) ? old : 0;
  }
  bool narrow = width != 8;
  switch (index) {
    case GWLP_ID:
      old = w->id;
      // A narrow write replaces the whole field with the sign-extended 32-bit value; no upper half
      // of the old value survives.
      w->id = narrow ? static_cast<LONG>(value) : value;
      return narrow ? static_cast<LONG>(old) : old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = narrow ? static_cast<LONG>(value) : value;
      return narrow ? static_cast<LONG>(old) : old;
    case GWLP_WNDPROC:
      // A null procedure, or a width too small for a pointer, ends in ERROR_INVALID_INDEX and
      // leaves the window as it was.
      if (narrow || !value) break;
      // The caller needs the old procedure to pass messages on to it through CallWindowProcA.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      if (narrow) break;
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      if (narrow) break;
      if (w->parent) {  // a child's parent changes only through SetParent
        old = reinterpret_cast<LONG_PTR>(ToHwnd(w->parent));
        return old;
      }
      old = reinterpret_cast<LONG_PTR>(ToHwnd(w->owner));
      Window* o = value ? Find(reinterpret_cast<HWND>(value)) : nullptr;
      // Owners are top-level, so naming a child makes its root the owner.
      o = Root(o);
      // A null or unknown handle, the desktop or the window itself leaves the window without an
      // owner.
      w->owner = (o && !o->desktop && o != w) ? o->handle : 0;
      return old;
    }
    default:
      break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API LONG GetWindowLongA(HWND hWnd, int nIndex) try {
  return static_cast<LONG>(GetLong(hWnd, nIndex, 4));
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) try {
  return static_cast<LONG>(SetLong(hWnd, nIndex, dwNewLong, 4));
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) try {
  return GetLong(hWnd, nIndex, 8);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) try {
  return SetLong(hWnd, nIndex, dwNewLong, 8);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API WORD GetWindowWord(HWND hWnd, int nIndex) try {
  // Negative indexes are stopped here; GetLong would accept GWL_STYLE at this width and the result
  // would be cut to 16 bits.
  if (nIndex < 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<WORD>(GetLong(hWnd, nIndex, 2));
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord) try {
  if (nIndex < 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<WORD>(SetLong(hWnd, nIndex, wNewWord, 2));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg,
                                           WPARAM wParam, LPARAM lParam) try {
  if (!lpPrevWndFunc) return 0;
  // Calls the procedure directly on the current thread, not through Send.
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}
PF_BOUNDARY(0)

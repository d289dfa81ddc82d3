// Window classes: registration, lookup, class information and class longs.
#include <algorithm>
#include <cstring>

#include "user/winsys.h"

namespace pf {
namespace win {

// Searches in a fixed order: a non-global class of this instance, then a global class, then a
// class of that name from another instance unless exactOnly is set. The callers hold the lock, and
// the returned pointer keeps the class alive after it is released.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE inst, bool exactOnly) {
  auto& s = Sys();
  std::string folded;
  // An atom is turned back into its folded name, so both ways of naming a class go through the
  // same search.
  if (IS_INTRESOURCE(name)) {
    folded = AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
    if (folded.empty()) return nullptr;
  } else {
    if (!name) return nullptr;
    folded = Fold(name);
  }
  std::shared_ptr<WindowClass> global, any;
  for (auto& c : s.classes) {
    if (c->folded != folded) continue;
    // Returned at once, so a local class beats a global one of the same name even when the global
    // one was registered earlier.
    if (!(c->style & CS_GLOBALCLASS) && c->instance == inst) return c;
    if ((c->style & CS_GLOBALCLASS) && !global) global = c;
    if (!any) any = c;
  }
  if (global) return global;
  return exactOnly ? nullptr : any;
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

namespace {

ATOM Register(const WNDCLASSEXA& wc) {
  // The name has to be a non-empty string, not an atom, and each extra size must lie between 0 and
  // 40000. Register relies on this when it converts the sizes to size_t and folds the name.
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName ||
      wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000 ||
      !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g;
  auto& s = Sys();
  std::string folded = Fold(wc.lpszClassName);
  bool global = (wc.style & CS_GLOBALCLASS) != 0;
  for (auto& c : s.classes) {
    if (c->folded != folded) continue;
    bool cglobal = (c->style & CS_GLOBALCLASS) != 0;
    // Two global classes clash whatever their instances, and two local ones only within one
    // instance. A local and a global class may share a name, since FindClass then prefers the
    // local one.
    if ((global && cglobal) || (!global && !cglobal && c->instance == wc.hInstance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  // Asked for after the duplicate check, so a refused registration doesn't create an atom.
  ATOM atom = AtomOf(folded, true);
  if (!atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->atom = atom;
  // The spelling given by the caller is kept for GetClassNameA; comparisons use the folded form.
  c->name = wc.lpszClassName;
  c->folded = folded;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  // A null menu name counts as an integer resource too and is stored as it is. A string is copied,
  // and menuName points into that copy, so the WindowClass must not be copied or moved after this.
  if (IS_INTRESOURCE(wc.lpszMenuName)) {
    c->menuName = wc.lpszMenuName;
  } else {
    c->menuNameText = wc.lpszMenuName;
    c->menuName = c->menuNameText.c_str();
  }
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  s.classes.push_back(c);
  return atom;
}

// Leaves cbSize alone. The menu name and class name are pointers into the WindowClass, not copies,
// so the caller must not free them.
void FillClassInfo(const WindowClass& c, WNDCLASSEXA* wc) {
  wc->style = c.style;
  wc->lpfnWndProc = c.proc;
  wc->cbClsExtra = c.clsExtra;
  wc->cbWndExtra = c.wndExtra;
  wc->hInstance = c.instance;
  wc->hIcon = c.icon;
  wc->hCursor = c.cursor;
  wc->hbrBackground = c.background;
  wc->lpszMenuName = c.menuName;
  wc->lpszClassName = c.name.c_str();  // valid while the class is registered
  wc->hIconSm = c.iconSmall;
}

}  // namespace

PF_EXTERN_C PF_API ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) try {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*lpwcx);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API ATOM RegisterClassA(const WNDCLASSA* wc) try {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The older structure has no small icon, so null is passed and both entry points share the
  // checks in Register.
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return Register(ex);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) try {
  Guard g;
  // exactOnly stops one instance from removing another's local class. A global class can still be
  // found, and so removed, from any instance.
  auto c = FindClass(lpClassName, hInstance, true);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowExA raises this count and Unlink lowers it, so a window holds its class until it
  // has left the tables.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& v = Sys().classes;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass,
                                        LPWNDCLASSEXA lpwcx) try {
  Guard g;
  auto c = FindClass(lpszClass, hInstance);
  if (!c || !lpwcx) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillClassInfo(*c, lpwcx);
  // The atom serves as the TRUE result; Register never stores a class with atom 0.
  return c->atom;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName,
                                      LPWNDCLASSA lpWndClass) try {
  WNDCLASSEXA ex{};
  BOOL r = GetClassInfoExA(hInstance, lpClassName, &ex);
  // With no structure to fill, the result still tells whether the class exists.
  if (!r || !lpWndClass) return r;
  *lpWndClass =
      WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return r;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) try {
  Guard g;
  Window* w = Find(hWnd);
  pf::session::WindowRecord r;
  if (!w && !RemoteRecord(hWnd, &r)) return 0;
  if (!lpClassName || nMaxCount <= 0) return 0;
  // The order of the tests matters: w is null for a window of another process, and the desktop is
  // answered by its fixed name before w->cls is used.
  std::string name = !w ? r.cls : w->desktop ? "#32769" : w->cls->name;
  // nMaxCount includes the terminator: Button with a count of 4 gives But and returns 3. The cut
  // is by bytes.
  size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  memcpy(lpClassName, name.data(), n);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}
PF_BOUNDARY(0)

namespace {
// Shared by the four get and set entry points. It passes the previous value out through old and
// changes the class itself, so a set is seen by every window that reads that field from the class.
bool ClassLong(HWND hWnd, int index, bool set, LONG_PTR value, size_t width, ULONG_PTR* old) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return false;
  if (w->desktop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  WindowClass& c = *w->cls;
  if (index >= 0) {
    // A non-negative index is a byte offset into the class's extra bytes. With 8 of them, a 4-byte
    // value fits at offset 4 but an 8-byte value only at 0.
    if (static_cast<size_t>(index) + width > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    // Zeroed first because a 4-byte read fills only part of a wider ULONG_PTR. memcpy is used as
    // the offset need not be aligned.
    ULONG_PTR v = 0;
    memcpy(&v, c.extra.data() + index, width);
    *old = v;
    if (set) memcpy(c.extra.data() + index, &value, width);
    return true;
  }
  switch (index) {
    case GCL_STYLE:
      *old = c.style;
      if (set) c.style = static_cast<UINT>(value);
      return true;
    case GCL_CBWNDEXTRA:
      *old = static_cast<ULONG_PTR>(c.wndExtra);
      // Affects only windows created later, since each window's own extra bytes are sized once, at
      // creation.
      if (set) c.wndExtra = static_cast<int>(value);
      return true;
    case GCL_CBCLSEXTRA:
      *old = static_cast<ULONG_PTR>(c.clsExtra);
      // Fixed at registration, when the extra bytes were allocated; a set call just gets the
      // current size back.
      return true;
    case GCW_ATOM:
      *old = c.atom;
      return true;
    case GCLP_MENUNAME:
      *old = reinterpret_cast<ULONG_PTR>(c.menuName);
      return !set;
    case GCLP_HBRBACKGROUND:
      *old = reinterpret_cast<ULONG_PTR>(c.background);
      if (set) c.background = reinterpret_cast<HBRUSH>(value);
      return true;
    case GCLP_HCURSOR:
      *old = reinterpret_cast<ULONG_PTR>(c.cursor);
      if (set) c.cursor = reinterpret_cast<HCURSOR>(value);
      return true;
    case GCLP_HICON:
      *old = reinterpret_cast<ULONG_PTR>(c.icon);
      if (set) c.icon = reinterpret_cast<HICON>(value);
      return true;
    case GCLP_HICONSM:
      *old = reinterpret_cast<ULONG_PTR>(c.iconSmall);
      if (set) c.iconSmall = reinterpret_cast<HICON>(value);
      return true;
    case GCLP_HMODULE:
      *old = reinterpret_cast<ULONG_PTR>(c.instance);
      if (set) c.instance = reinterpret_cast<HINSTANCE>(value);
      return true;
    case GCLP_WNDPROC:
      *old = reinterpret_cast<ULONG_PTR>(c.proc);
      // A null procedure is ignored. Existing windows keep the one copied into them at creation,
      // so a change reaches only windows created afterwards.
      if (set && value) c.proc = reinterpret_cast<WNDPROC>(value);
      return true;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return false;
  }
}
}  // namespace

PF_EXTERN_C PF_API ULONG_PTR GetClassLongPtrA(HWND hWnd, int nIndex) try {
  // Stays the result on failure, so callers need the last error to tell a failure from a stored
  // zero.
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, false, 0, sizeof(LONG_PTR), &v) ? v : 0;
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API ULONG_PTR SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) try {
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, true, dwNewLong, sizeof(LONG_PTR), &v) ? v : 0;
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API DWORD GetClassLongA(HWND hWnd, int nIndex) try {
  ULONG_PTR v = 0;
  // Only the low 32 bits are returned, so a handle or pointer may be cut where those are wider.
  return ClassLong(hWnd, nIndex, false, 0, sizeof(LONG), &v) ? static_cast<DWORD>(v) : 0;
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API DWORD SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong) try {
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, true, dwNewLong, sizeof(LONG), &v) ? static_cast<DWORD>(v) : 0;
}
PF_BOUNDARY(0)

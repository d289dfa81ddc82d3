// Dropped-file lists (DROPFILES blocks, read with every offset checked against the block's
// size) and OLE drag and drop (DoDragDrop delivering WM_DROPFILES to the suite's windows, and
// with a display to other programs' windows through the backend).
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/codepage_internal.h"
#include "shell/shell_internal.h"
#include "user/automation_internal.h"
#include "user/backend.h"
#include "user/winsys.h"

PF_EXTERN_C PF_API const IID IID_IDataObject = {
    0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IDropSource = {
    0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_IEnumFORMATETC = {
    0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// ---- reading a dropped-file list --------------------------------------------------------------

// A checked view of a DROPFILES block: the header and the list's bytes up to (not including)
// its final zero.
struct DropList {
  DROPFILES head{};
  std::string_view list;  // ANSI bytes, or UTF-16 units as bytes (fWide)

  // The names one by one: `at` walks the list; false at its end.
  bool Next(size_t& at, std::string_view& name) const {
    if (at >= list.size()) return false;
    size_t unit = head.fWide ? 2 : 1, end = at;
    while (end < list.size() && !IsZero(end)) end += unit;
    name = list.substr(at, end - at);
    at = end + unit;
    return true;
  }
  bool IsZero(size_t i) const { return list[i] == 0 && (!head.fWide || list[i + 1] == 0); }
};

// Checks the `size` bytes at `p` as a DROPFILES block.
bool ReadDropList(const char* p, size_t size, DropList& out) {
  if (size < sizeof(DROPFILES)) return false;
  memcpy(&out.head, p, sizeof out.head);
  size_t at = out.head.pFiles, unit = out.head.fWide ? 2 : 1;
  if (at < sizeof(DROPFILES) || at > size) return false;
  // The list ends at the first empty name: a zero at its start or two zeros in a row.
  std::string_view rest(p + at, (size - at) / unit * unit);
  out.list = rest;
  for (size_t i = 0; i + unit <= rest.size(); i += unit) {
    if (!out.IsZero(i)) continue;
    if (i == 0) {
      out.list = rest.substr(0, 0);
      return true;
    }
    if (i + 2 * unit <= rest.size() && out.IsZero(i + unit)) {
      out.list = rest.substr(0, i + unit);
      return true;
    }
  }
  return false;
}

// Locks the block and checks it; `hold` keeps it locked while the view is used.
struct LockedDrop {
  HGLOBAL h;
  const char* p;
  explicit LockedDrop(HDROP drop)
      : h(reinterpret_cast<HGLOBAL>(drop)), p(static_cast<const char*>(GlobalLock(h))) {}
  ~LockedDrop() {
    if (p) GlobalUnlock(h);
  }
  bool Read(DropList& out) const { return p && ReadDropList(p, GlobalSize(h), out); }
};

// Name `index` of the block in the asked width (Shift-JIS or UTF-16); false past the end or
// for a bad block.
bool NameAt(HDROP drop, UINT index, bool wide, std::string* ansi, std::u16string* utf16) {
  LockedDrop locked(drop);
  DropList list;
  if (!locked.Read(list)) return false;
  size_t at = 0;
  std::string_view name;
  for (UINT i = 0;; ++i) {
    if (!list.Next(at, name)) return false;
    if (i == index) break;
  }
  std::u16string units;
  if (list.head.fWide) {
    units.resize(name.size() / 2);
    memcpy(units.data(), name.data(), units.size() * 2);
  }
  if (wide) {
    if (list.head.fWide)
      *utf16 = std::move(units);
    else
      pf::SjisDecode(name, *utf16, false);
  } else {
    if (list.head.fWide)
      pf::SjisEncode(units, *ansi, false, '?');
    else
      ansi->assign(name);
  }
  return true;
}

UINT CountOf(HDROP drop) {
  LockedDrop locked(drop);
  DropList list;
  if (!locked.Read(list)) return 0;
  size_t at = 0;
  std::string_view name;
  UINT n = 0;
  while (list.Next(at, name)) ++n;
  return n;
}

}  // namespace

std::string pf::shell::UriListOfDrop(HDROP drop) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string list;
  UINT n = CountOf(drop);
  for (UINT i = 0; i < n; ++i) {
    std::string name;
    char path[4096];
    if (!NameAt(drop, i, false, &name, nullptr)) continue;
    DWORD len = PfToLinuxPath(name.c_str(), path, sizeof path);
    if (len == 0 || len >= sizeof path) continue;
    list += "file://";
    for (unsigned char c : std::string_view(path, len)) {
      if (isalnum(c) || strchr("-._~/", c)) {
        list.push_back(static_cast<char>(c));
      } else {
        list.push_back('%');
        list.push_back(kHex[c >> 4]);
        list.push_back(kHex[c & 15]);
      }
    }
    list += "\r\n";
  }
  return list;
}

size_t pf::shell::DropBlockLength(const void* p, size_t size) {
  DropList list;
  if (!ReadDropList(static_cast<const char*>(p), size, list)) return 0;
  size_t unit = list.head.fWide ? 2 : 1;
  // The names, each with its zero, and the final zero.
  return std::min<size_t>(list.head.pFiles + list.list.size() + unit, size);
}

PF_EXTERN_C PF_API void DragAcceptFiles(HWND hWnd, BOOL fAccept) try {
  LONG ex = GetWindowLongA(hWnd, GWL_EXSTYLE);
  SetWindowLongA(hWnd, GWL_EXSTYLE, fAccept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) try {
  if (iFile == 0xFFFFFFFFu) return CountOf(hDrop);
  std::string name;
  if (!NameAt(hDrop, iFile, false, &name, nullptr)) return 0;
  if (lpszFile == nullptr) return UINT(name.size());
  if (cch == 0) return 0;
  size_t n = name.size() < cch ? name.size() : pf::SjisCutLength(name, cch - 1);
  memcpy(lpszFile, name.data(), n);
  lpszFile[n] = '\0';
  return UINT(n);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) try {
  if (iFile == 0xFFFFFFFFu) return CountOf(hDrop);
  std::u16string name;
  if (!NameAt(hDrop, iFile, true, nullptr, &name)) return 0;
  if (lpszFile == nullptr) return UINT(name.size());
  if (cch == 0) return 0;
  size_t n = std::min<size_t>(name.size(), cch - 1);
  if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00) --n;
  memcpy(lpszFile, name.data(), n * sizeof(WCHAR));
  lpszFile[n] = 0;
  return UINT(n);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL DragQueryPoint(HDROP hDrop, POINT* ppt) try {
  LockedDrop locked(hDrop);
  DropList list;
  if (ppt == nullptr || !locked.Read(list)) return FALSE;
  *ppt = list.head.pt;
  return !list.head.fNC;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void DragFinish(HDROP hDrop) try {
  GlobalFree(reinterpret_cast<HGLOBAL>(hDrop));
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API BOOL IsWindowUnicode(HWND) try { return FALSE; }
PF_BOUNDARY(FALSE)

// ---- OLE ----------------------------------------------------------------------------------------

PF_EXTERN_C PF_API HRESULT OleInitialize(LPVOID pvReserved) try {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}
PF_BOUNDARY(E_FAIL)

PF_EXTERN_C PF_API void OleUninitialize(void) try { CoUninitialize(); }
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void ReleaseStgMedium(LPSTGMEDIUM pmedium) try {
  if (pmedium == nullptr) return;
  IUnknown* owner = pmedium->pUnkForRelease;
  switch (pmedium->tymed) {
    case TYMED_HGLOBAL:
      if (!owner) GlobalFree(pmedium->hGlobal);
      break;
    case TYMED_GDI:
      if (!owner) DeleteObject(pmedium->hBitmap);
      break;
    case TYMED_FILE:
      if (pmedium->lpszFileName && !owner) {
        std::u16string_view wide(pmedium->lpszFileName);
        std::string name;
        if (pf::SjisEncode(wide, name, true, '?')) DeleteFileA(name.c_str());
      }
      CoTaskMemFree(pmedium->lpszFileName);
      break;
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
      // Both interfaces start with IUnknown's methods.
      if (pmedium->pstm) reinterpret_cast<IUnknown*>(pmedium->pstm)->Release();
      break;
    default:
      break;
  }
  if (owner) owner->Release();
  pmedium->tymed = TYMED_NULL;
  pmedium->hGlobal = nullptr;
  pmedium->pUnkForRelease = nullptr;
}
PF_BOUNDARY_VOID

namespace {

// ---- the drag loop --------------------------------------------------------------------------

constexpr UINT kRunHookMsg = WM_USER + 0x5D0;
constexpr char kTrackClass[] = "PfDragTrack";

void RegisterTrackClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kTrackClass;
    RegisterClassA(&wc);
  });
}

// The window that takes files at screen point `pt`: the window there or its nearest ancestor
// with WS_EX_ACCEPTFILES.
HWND AcceptingWindowAt(POINT pt) {
  for (HWND w = WindowFromPoint(pt); w; w = GetAncestor(w, GA_PARENT))
    if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return w;
  return nullptr;
}

FORMATETC HdropFormat() {
  return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

DWORD EffectAt(IDataObject* data, DWORD ok, POINT pt, HWND* target) {
  *target = AcceptingWindowAt(pt);
  FORMATETC f = HdropFormat();
  if (*target == nullptr || data->QueryGetData(&f) != S_OK) return DROPEFFECT_NONE;
  for (DWORD e : {DWORD(DROPEFFECT_COPY), DWORD(DROPEFFECT_MOVE), DWORD(DROPEFFECT_LINK)})
    if (ok & e) return e;
  return DROPEFFECT_NONE;
}

// Posts `target` a WM_DROPFILES with a copy of the data object's list placed at `pt`.
bool Deliver(IDataObject* data, HWND target, POINT pt) {
  FORMATETC f = HdropFormat();
  STGMEDIUM m{};
  if (data->GetData(&f, &m) != S_OK) return false;
  HGLOBAL copy = nullptr;
  if (m.tymed == TYMED_HGLOBAL && CountOf(reinterpret_cast<HDROP>(m.hGlobal)) > 0) {
    SIZE_T size = GlobalSize(m.hGlobal);
    copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    const void* from = GlobalLock(m.hGlobal);
    void* to = GlobalLock(copy);
    if (from && to) {
      memcpy(to, from, size);
      auto* head = static_cast<DROPFILES*>(to);
      RECT client{};
      GetClientRect(target, &client);
      ScreenToClient(target, &pt);
      head->pt = pt;
      head->fNC = !PtInRect(&client, pt);
    }
    if (from) GlobalUnlock(m.hGlobal);
    if (to) GlobalUnlock(copy);
    if (!from || !to) copy = GlobalFree(copy);
  }
  ReleaseStgMedium(&m);
  if (copy && PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(copy), 0)) return true;
  GlobalFree(copy);
  return false;
}

DWORD KeyState(const MSG& msg) {
  DWORD keys = 0;
  if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL)
    keys = DWORD(msg.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  else
    for (auto [vk, mk] : {std::pair{VK_LBUTTON, MK_LBUTTON}, std::pair{VK_RBUTTON, MK_RBUTTON},
                          std::pair{VK_MBUTTON, MK_MBUTTON}})
      if (GetKeyState(vk) < 0) keys |= mk;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
  return keys;
}

bool IsInput(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_KEYDOWN || m == WM_KEYUP ||
         m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_CHAR || m == WM_SYSCHAR;
}

}  // namespace

PF_EXTERN_C PF_API HRESULT DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource,
                                      DWORD dwOKEffects, LPDWORD pdwEffect) try {
  if (!pDataObj || !pDropSource || !pdwEffect || dwOKEffects == 0) return E_INVALIDARG;
  *pdwEffect = DROPEFFECT_NONE;
  // A hook drives the drag, or a person at the display; headless without a hook it is cancelled.
  const pf::win::Backend* backend = pf::win::GetBackend();
  bool hook = pf::HasModalHook();
  if (!hook && !backend) {
    pf::RecordDefaultModal(PF_MODAL_DRAGDROP, DRAGDROP_S_CANCEL, nullptr);
    return DRAGDROP_S_CANCEL;
  }
  RegisterTrackClass();
  HWND track = CreateWindowExA(WS_EX_TOOLWINDOW, kTrackClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, nullptr, nullptr);
  if (track == nullptr) return E_OUTOFMEMORY;
  SetCapture(track);
  if (hook) PostMessageA(track, kRunHookMsg, 0, 0);
  HRESULT result = DRAGDROP_S_CANCEL;
  bool escape = false;
  HWND target = nullptr;
  DWORD effect = DROPEFFECT_NONE;
  POINT at{};
  GetCursorPos(&at);
  MSG msg;
  for (;;) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) PostQuitMessage(int(msg.wParam));  // handed on to the outer loop
    if (got <= 0) break;
    if (msg.hwnd == track && msg.message == kRunHookMsg) {
      pf::RunModalHook(track, PF_MODAL_DRAGDROP);
      continue;
    }
    if (!IsInput(msg.message)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) at = msg.pt;
    // Out of the suite's windows with a display: other programs' drop targets take over until
    // the drop, or until the pointer is back over the suite's windows.
    if (msg.message == WM_MOUSEMOVE && backend && backend->drag_outside && !WindowFromPoint(at)) {
      FORMATETC f = HdropFormat();
      STGMEDIUM m{};
      std::string uris;
      if (pDataObj->GetData(&f, &m) == S_OK) {
        if (m.tymed == TYMED_HGLOBAL)
          uris = pf::shell::UriListOfDrop(static_cast<HDROP>(m.hGlobal));
        ReleaseStgMedium(&m);
      }
      if (!uris.empty()) {
        effect = backend->drag_outside(uris.c_str(), dwOKEffects);
        if (effect == pf::win::kDragBack) continue;
        *pdwEffect = effect;
        result = effect != DROPEFFECT_NONE ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
        break;
      }
    }
    HRESULT go = pDropSource->QueryContinueDrag(escape, KeyState(msg));
    if (go == DRAGDROP_S_DROP) {
      effect = EffectAt(pDataObj, dwOKEffects, at, &target);
      if (effect != DROPEFFECT_NONE && Deliver(pDataObj, target, at)) {
        *pdwEffect = effect;
        result = DRAGDROP_S_DROP;
      }
      break;
    }
    if (go != S_OK) break;  // DRAGDROP_S_CANCEL or a failure
    effect = EffectAt(pDataObj, dwOKEffects, at, &target);
    if (pDropSource->GiveFeedback(effect) == DRAGDROP_S_USEDEFAULTCURSORS)
      SetCursor(LoadCursorA(nullptr, effect ? IDC_ARROW : IDC_NO));
  }
  if (GetCapture() == track) ReleaseCapture();
  DestroyWindow(track);
  return result;
}
PF_BOUNDARY(E_UNEXPECTED)

// Accelerator tables: loaded from a module's ACCEL tables or built at run time, and the
// translation of key messages into WM_COMMAND.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "windows.h"

namespace {

struct AccelTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::vector<ACCEL>> tables;
  uintptr_t next = 0x00300010;
};

AccelTable& Accels() {
  static AccelTable* t = new AccelTable;  // outlives every static destructor
  return *t;
}

HACCEL NewTable(const ACCEL* entries, size_t count) {
  auto& t = Accels();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t h = t.next;
  t.next += 4;
  t.tables[h].assign(entries, entries + count);
  return reinterpret_cast<HACCEL>(h);
}

// The entries of table `h`; null, with ERROR_INVALID_ACCEL_HANDLE, when `h` is no table.
// Table lock held.
std::vector<ACCEL>* Entries(AccelTable& t, HACCEL h) {
  auto it = t.tables.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.tables.end()) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return nullptr;
  }
  return &it->second;
}

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

PF_EXTERN_C PF_API HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName) try {
  HRSRC res = FindResourceA(hInstance, lpTableName, RT_ACCELERATOR);
  if (!res) return nullptr;
  const void* data = LockResource(LoadResource(hInstance, res));
  DWORD size = SizeofResource(hInstance, res);
  if (!data || size < sizeof(ACCEL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewTable(static_cast<const ACCEL*>(data), size / sizeof(ACCEL));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HACCEL CreateAcceleratorTableA(LPACCEL paccel, int cAccel) try {
  if (!paccel || cAccel <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewTable(paccel, static_cast<size_t>(cAccel));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL DestroyAcceleratorTable(HACCEL hAccel) try {
  auto& t = Accels();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.tables.erase(reinterpret_cast<uintptr_t>(hAccel))) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst,
                                             int cAccelEntries) try {
  auto& t = Accels();
  std::lock_guard<std::mutex> g(t.lock);
  const std::vector<ACCEL>* v = Entries(t, hAccelSrc);
  if (!v) return 0;
  if (!lpAccelDst) return static_cast<int>(v->size());
  int n = std::min<int>(cAccelEntries, static_cast<int>(v->size()));
  for (int i = 0; i < n; ++i) lpAccelDst[i] = (*v)[i];
  return std::max(n, 0);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) try {
  if (!lpMsg) return 0;
  UINT m = lpMsg->message;
  bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool chr = m == WM_CHAR || m == WM_SYSCHAR;
  if (!key && !chr) return 0;
  BYTE mods = static_cast<BYTE>((Down(VK_SHIFT) ? FSHIFT : 0) | (Down(VK_CONTROL) ? FCONTROL : 0) |
                                (Down(VK_MENU) ? FALT : 0));
  // The matching entry is copied out so that no lock is held while the command is sent.
  ACCEL found{};
  bool matched = false;
  {
    auto& t = Accels();
    std::lock_guard<std::mutex> g(t.lock);
    const std::vector<ACCEL>* entries = Entries(t, hAccTable);
    if (!entries) return 0;
    for (const ACCEL& a : *entries) {
      bool match;
      if (a.fVirt & FVIRTKEY) {
        match = key && a.key == static_cast<WORD>(lpMsg->wParam) &&
                (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods;
      } else {
        // A character entry: the character itself; FALT asks for the Alt form (WM_SYSCHAR).
        match = chr && a.key == static_cast<WORD>(lpMsg->wParam & 0xFFFF) &&
                ((a.fVirt & FALT) != 0) == (m == WM_SYSCHAR);
      }
      if (match) {
        found = a;
        matched = true;
        break;
      }
    }
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (matched) {
    // A command of the window's menu that is disabled is eaten without a command.
    HMENU menu = GetMenu(hWnd);
    if (menu) {
      UINT state = GetMenuState(menu, found.cmd, MF_BYCOMMAND);
      if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(found.cmd, 1), 0);
    return 1;
  }
  return 0;
}
PF_BOUNDARY(0)

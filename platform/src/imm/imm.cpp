// The default input-method window of each thread and its status-window commands.
#include <map>
#include <mutex>

#include "platform/imm.h"
#include "windows.h"

namespace {

constexpr char kImeClass[] = "IME";

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

// Thread id -> its default input-method window.
std::map<DWORD, HWND>& Windows() {
  static std::map<DWORD, HWND> m;
  return m;
}

// Window extra bytes: 1 while the status window is open.
LRESULT CALLBACK ImeWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      SetWindowLongPtrA(hwnd, 0, 1);
      return 0;
    case WM_IME_CONTROL:
      if (wp == IMC_CLOSESTATUSWINDOW) SetWindowLongPtrA(hwnd, 0, 0);
      if (wp == IMC_OPENSTATUSWINDOW) SetWindowLongPtrA(hwnd, 0, 1);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void RegisterImeClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = ImeWindowProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = kImeClass;
    RegisterClassExA(&wc);
  });
}

bool IsImeWindow(HWND hwnd) {
  char name[8] = {};
  return IsWindow(hwnd) && GetClassNameA(hwnd, name, sizeof name) &&
         lstrcmpiA(name, kImeClass) == 0;
}

}  // namespace

PF_EXTERN_C PF_API HWND ImmGetDefaultIMEWnd(HWND hWnd) try {
  DWORD pid = 0;
  const DWORD tid = IsWindow(hWnd) ? GetWindowThreadProcessId(hWnd, &pid) : 0;
  if (!tid || pid != GetCurrentProcessId()) return nullptr;
  {
    std::lock_guard<std::mutex> l(Lock());
    auto it = Windows().find(tid);
    // A thread that ended took its windows with it; its id may since belong to another.
    if (it != Windows().end() && IsWindow(it->second) &&
        GetWindowThreadProcessId(it->second, nullptr) == tid)
      return it->second;
  }
  if (tid != GetCurrentThreadId()) return nullptr;
  RegisterImeClass();
  HWND ime = CreateWindowExA(0, kImeClass, "Default IME", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             nullptr, nullptr);
  if (!ime) return nullptr;
  std::lock_guard<std::mutex> l(Lock());
  Windows()[tid] = ime;
  return ime;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL PfImeStatusWindowOpen(HWND hImeWnd) {
  return IsImeWindow(hImeWnd) && GetWindowLongPtrA(hImeWnd, 0) != 0;
}

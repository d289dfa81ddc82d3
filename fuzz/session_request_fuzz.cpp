// links: platform
// Requests that another process of the desktop session sends: any bytes as a request's head
// and marshalled data, served to a window of this process. A bad head is refused; what a window
// receives stays inside what was sent: a dropped-file block is checked before the window gets
// its own copy, a setting's text ends within the data.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "../platform/src/session/session_internal.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "session_request_fuzz: %s\n", what);
    abort();
  }
}

size_t g_dataSize = 0;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      Check(GlobalSize(reinterpret_cast<HGLOBAL>(drop)) <= g_dataSize, "a larger block");
      UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < n && i < 64; i++) {
        char name[MAX_PATH];
        DragQueryFileA(drop, i, name, sizeof name);
      }
      DragFinish(drop);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lParam) Check(strlen(reinterpret_cast<const char*>(lParam)) <= g_dataSize, "text");
      return 0;
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:  // the window's own handling of commands and closing is not under test
      return 0;
  }
}

HWND Target() {
  static HWND hwnd = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "SessionFuzzTarget";
    RegisterClassExA(&wc);
    return CreateWindowExA(0, "SessionFuzzTarget", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  }();
  return hwnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace s = pf::session;
  if (size < s::kHeadSize) return 0;
  s::Request r;
  uint32_t dataSize = 0;
  if (!s::DecodeHead(data, s::kHeadSize, &r, &dataSize)) return 0;
  Check(dataSize <= s::kMaxData, "data size");
  if (r.op != s::Op::kSend && r.op != s::Op::kNotify && r.op != s::Op::kPost) return 0;
  r.data.assign(reinterpret_cast<const char*>(data + s::kHeadSize),
                std::min<size_t>(dataSize, size - s::kHeadSize));
  g_dataSize = r.data.size();
  r.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Target()));
  r.timeout = 1000;
  pf::win::ServeRequest(1, r);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  return 0;
}

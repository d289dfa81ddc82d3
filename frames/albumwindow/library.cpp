// The library's start and end, the window class kqImageOverViewSDI and the two exported window
// procedures that route the API messages and the frame messages.
#include "frame_internal.h"

namespace albumwindow {
namespace {

HINSTANCE g_module = nullptr;
int g_attachCount = 0;

// The class procedure: style bit 0x8000 chooses the album frame.
LRESULT CALLBACK ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (GetWindowLongA(window, GWL_STYLE) & FRAME_ALBUM_STYLE)
    return kqImageAlbumSDI(window, message, wParam, lParam);
  return kqImageOverViewSDI(window, message, wParam, lParam);
}

// The layer is of the NT family: the plain registration, without a small class icon (the frames
// set their own).
void RegisterFrameClass(HINSTANCE module) {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = ClassProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = module;
  wc.hIcon = LoadIconA(module, FRAME_ICON_OVERVIEW);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = FRAME_MENU_OVERVIEW;
  wc.lpszClassName = FRAME_CLASS;
  RegisterClassA(&wc);  // a failed registration is not reported
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (g_attachCount++ == 0) {
      g_module = module;
      RegisterFrameClass(module);
    }
  } else if (reason == DLL_PROCESS_DETACH && g_attachCount > 0 && --g_attachCount == 0) {
    UnregisterClassA(FRAME_CLASS, module);
  }
  return TRUE;
}

bool IsApiMessage(UINT message) {
  UINT high = (message >> 8) & 0xFF;
  return (message & 0xFFFF0000u) == 0 && (high == 0x6E || high == 0x6F);
}

}  // namespace

HINSTANCE Module() { return g_module; }

void AllowCrossProcessMessages() {
  static const bool done = [] {
    // Other processes of the suite may ask a frame what it is and for its control, and hand it
    // moved files; the overview control answers what it is to them too. (Registered messages
    // belong to the desktop session, so this waits for the first frame.)
    const UINT isWindow = RegisterWindowMessageA("IPI_IsWindow");
    for (UINT message : {isWindow, RegisterWindowMessageA("IPI_MoveFiles"), UINT(SDM_GETCONTROL),
                         UINT(SDM_GETLASTWINDOW)})
      PfAllowCrossProcessMessage(g_module, FRAME_CLASS, message);
    PfAllowCrossProcessMessage(GetModuleHandleA("thumbgrid"), OVERVIEW_CLASS, isWindow);
    return true;
  }();
  (void)done;
}

ProcessState& State() {
  static ProcessState state;
  return state;
}

FrameWindowData* WindowData(HWND frame) {
  return reinterpret_cast<FrameWindowData*>(GetWindowLongPtrA(frame, 0));
}

}  // namespace albumwindow

PF_DLLMAIN(albumwindow::DllMain)

LRESULT CALLBACK kqImageOverViewSDI(HWND window, UINT message, WPARAM wParam, LPARAM lParam) try {
  if (albumwindow::IsApiMessage(message))
    return albumwindow::ApiHandler(window, message, wParam, lParam);
  return albumwindow::OverviewFrameProc(window, message, wParam, lParam);
}
PF_BOUNDARY(0)

LRESULT CALLBACK kqImageAlbumSDI(HWND window, UINT message, WPARAM wParam, LPARAM lParam) try {
  if (albumwindow::IsApiMessage(message))
    return kqImageOverViewSDI(window, message, wParam, lParam);
  return albumwindow::AlbumFrameProc(window, message, wParam, lParam);
}
PF_BOUNDARY(0)

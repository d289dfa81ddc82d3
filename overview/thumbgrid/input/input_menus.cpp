// Menus and popup tracking, and the thread hooks that offer keyboard messages to the modeless
// dialogs of every control.
#include <atomic>

#include "appcore.h"
#include "core.h"
#include "input.h"
#include "platform/commctrl.h"
#include "uikit.h"

namespace {

// Process-wide: the two menu picture lists and the hook pair of the installing thread.
struct InputProcessState {
  HIMAGELIST menuLists[2] = {};
  HHOOK filterHook = nullptr;
  HHOOK messageHook = nullptr;
};

InputProcessState& Input() {
  static InputProcessState state;
  return state;
}

// The upper bound 0x108 is WM_SYSDEADCHAR, so key-down, key-up, character and dead-character
// messages pass, with or without Alt.
bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= 0x108; }

LRESULT CALLBACK MessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(Input().messageHook, code, wParam, lParam);
  // Only messages being taken off the queue count, so one that is merely peeked at is not offered
  // to the dialogs twice. A message that a dialog has used is renamed to a registered dummy,
  // because the hook cannot remove it and the message loop would otherwise dispatch the key again.
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  if (code == HC_ACTION && (wParam & PM_REMOVE) && msg && IsKeyboardMessage(msg->message) &&
      !kqIsMenuLoop() && kqImageOV_IsDialogMessage(msg))
    msg->message = RegisterWindowMessageA("IPI_Dummy");
  return 0;
}

LRESULT CALLBACK FilterHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(Input().filterHook, code, wParam, lParam);
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  // WM_MENUSELECT with a null menu and flags of 0xFFFF means the menu has closed. Other selections
  // mark the menu loop as running, and MessageHook then leaves the keys to the menu.
  if (code == MSGF_MENU && msg && msg->message == WM_MENUSELECT)
    kqSetMenuLoop(msg->lParam == 0 && HIWORD(msg->wParam) == 0xFFFF ? 0 : 1);
  return 0;
}

}  // namespace

namespace ovinput {

void ReleaseInputProcessState() {
  InputProcessState& s = Input();
  // Clearing each handle lets kqImageOV_SetMenuOwnerDraw create the list again if a menu is loaded
  // later.
  for (HIMAGELIST& list : s.menuLists) {
    if (list) ImageList_Destroy(list);
    list = nullptr;
  }
  kqImageOV_SetHook(0);
}

}  // namespace ovinput

PF_EXTERN_C PF_API HMENU kqImageOV_LoadMenu(HWND control, HINSTANCE instance, LPCSTR name) {
  HMENU menu = LoadMenuA(instance, name);
  if (menu) kqImageOV_SetMenuOwnerDraw(control, menu);
  return menu;
}

PF_EXTERN_C PF_API LRESULT kqImageOV_SetMenuOwnerDraw(HWND control, HMENU menu) {
  // The picture lists are created on first use and shared by the menus of all controls. The
  // address sent to the control is that of the static array, so it outlives this call.
  InputProcessState& s = Input();
  if (!s.menuLists[0]) s.menuLists[0] = kqImage_CreateImageList(1000);
  if (!s.menuLists[1]) s.menuLists[1] = kqImage_CreateImageList(0);
  return SendMessageA(control, OVM_SETIMAGELISTS, reinterpret_cast<WPARAM>(menu),
                      reinterpret_cast<LPARAM>(s.menuLists));
}

PF_EXTERN_C PF_API BOOL kqImageOV_DestroyMenu(HMENU menu) {
  // This runs first, while the menu handle is still valid.
  kqDeleteMenuOwnerDraw(menu);
  return DestroyMenu(menu);
}

PF_EXTERN_C PF_API int kqImageOV_TrackPopupMenu(HMENU menu, int x, int y, HWND control) {
  const OverviewControl* c = LiveControl(control);
  int command;
  if (c && (c->exStyle & 0x10000)) {
    // A hidden control of its own owns the menu, so that nothing of the menu reaches the
    // control registered with the main window or its owner.
    RECT r{};
    kqGetWindowRect(control, &r);
    HWND temporary =
        CreateWindowExA(0, OVERVIEW_CLASS, nullptr, WS_CHILD, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, control, nullptr, nullptr, nullptr);
    command = kqTrackPopupMenu(menu, x, y, temporary);
    if (temporary) DestroyWindow(temporary);
  } else {
    command = kqTrackPopupMenu(menu, x, y, control);
  }
  // Sign extension of the low word turns 0xFFFF into -1, a value that RunChosen treats as no
  // command.
  return static_cast<SHORT>(LOWORD(command));
}

PF_EXTERN_C PF_API int kqImageOV_SetHook(int install) {
  InputProcessState& s = Input();
  // Both hooks watch only the calling thread. A repeated install keeps the hooks already there,
  // even when another thread asks.
  if (install) {
    const DWORD thread = GetCurrentThreadId();
    if (!s.filterHook) s.filterHook = SetWindowsHookExA(WH_MSGFILTER, FilterHook, nullptr, thread);
    if (!s.messageHook)
      s.messageHook = SetWindowsHookExA(WH_GETMESSAGE, MessageHook, nullptr, thread);
  } else {
    for (HHOOK* hook : {&s.filterHook, &s.messageHook}) {
      if (*hook) UnhookWindowsHookEx(*hook);
      *hook = nullptr;
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImageOV_IsDialogMessage(MSG* msg) {
  // WM_CHAR is left to normal dispatch. Other messages go to each live control until one takes
  // them, and to IPI_IsDialogMessage last.
  if (!msg || msg->message == WM_CHAR) return 0;
  for (HWND control : LiveControlWindows())
    if (IsWindow(control) &&
        SendMessageA(control, OVM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)))
      return 1;
  return IPI_IsDialogMessage(msg) ? 1 : 0;
}

// The demonstration lock: the control becomes a full-screen, topmost display that visitors can
// browse but not change, optionally kept by a password that lives only in memory.
#include <string.h>

#include "basekit.h"
#include "cmdstate.h"
#include "core.h"
#include "dispatch.h"
#include "uikit.h"

namespace {

constexpr int kTitleLength = 128;  // at most 127 characters of the frame's title

bool Empty(LPCSTR text) { return !text || !*text; }

// While the lock is on every change needs the stored password (none stored: an empty one).
bool PasswordAccepted(const DemoLockState& lock, LPCSTR given) {
  if (!lock.flags) return true;
  if (Empty(given)) return Empty(lock.password);
  return lock.password && strcmp(lock.password, given) == 0;
}

void ApplyStyles(HWND w, DWORD style, DWORD exStyle) {
  SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(style));
  SetWindowLongA(w, GWL_EXSTYLE, static_cast<LONG>(exStyle));
}

// Saves the control's placement and turns it into a full-screen popup over its hidden frame;
// false (nothing changed) when the title cannot be kept.
bool EnterLock(OverviewControl* c, HWND w) {
  DemoLockState& lock = c->demoLock;
  const int length = GetWindowTextLengthA(w) + 1;
  LPSTR saved = nullptr;
  if (!kqAlloc(nullptr, length, &saved)) return false;
  GetWindowTextA(w, saved, length);
  lock.companion = saved;
  lock.savedWindow =
      kqGetOverlappedWindow(reinterpret_cast<HWND>(kqSendMsg(w, OVM_GETALBUMWINDOW, 0, 0)));
  kqGetWindowRect(w, &lock.savedRect);
  lock.savedStyle = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
  lock.savedExStyle = static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE));
  lock.savedOwner = kqGetOwner(w);
  char frameTitle[kTitleLength] = "";
  if (lock.savedWindow) GetWindowTextA(lock.savedWindow, frameTitle, sizeof frameTitle);
  SetWindowTextA(w, frameTitle);
  const DWORD exStyle = (lock.savedExStyle & WS_EX_ACCEPTFILES) | WS_EX_TOPMOST;
  const DWORD style =
      (lock.savedStyle & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP | WS_BORDER | WS_SYSMENU;
  SetParent(w, nullptr);
  if (lock.savedWindow && lock.savedWindow != w) ShowWindow(lock.savedWindow, SW_HIDE);
  ApplyStyles(w, style, exStyle);
  SetWindowPos(w, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  if (lock.savedOwner) SetActiveWindow(lock.savedOwner);
  SetActiveWindow(w);
  return true;
}

// Puts back what EnterLock saved. The control id is not touched by the lock (a popup keeps
// its id field), so it needs no restoring.
void LeaveLock(OverviewControl* c, HWND w) {
  DemoLockState& lock = c->demoLock;
  kqSetWindowText(w, lock.companion);
  kqFree(lock.companion);
  lock.companion = nullptr;
  SetParent(w, lock.savedOwner);
  ApplyStyles(w, lock.savedStyle, lock.savedExStyle);
  if (lock.savedWindow && lock.savedWindow != w) ShowWindow(lock.savedWindow, SW_SHOW);
  const RECT& r = lock.savedRect;
  SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
}

LRESULT OnSetDemoLock(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  DemoLockState& lock = c->demoLock;
  const WORD on = LOWORD(wp), options = HIWORD(wp);
  LPCSTR password = reinterpret_cast<LPCSTR>(lp);
  if (!PasswordAccepted(lock, password)) return 0;
  LPSTR kept = nullptr;
  if (on && !Empty(password) && !(kept = CopyControlText(password))) return 0;
  kqFree(lock.password);
  lock.password = kept;
  const bool wasOn = lock.flags != 0;
  lock.flags = on;
  if (!wasOn && on && !EnterLock(c, w)) return 0;
  if (wasOn && !on) LeaveLock(c, w);
  lock.value = options;
  if (wasOn || on) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    if (on && (options & 0xFF) == DEMOLOCK_NOEDIT)
      style |= 0x80;
    else if (!(lock.savedStyle & 0x80))
      style &= ~0x80u;
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(style));
  }
  return 1;
}

LRESULT OnGetDemoLock(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  const DemoLockState& lock = c->demoLock;
  if (auto* size = reinterpret_cast<int*>(wp)) {
    auto* buffer = reinterpret_cast<LPSTR>(lp);
    const int length = lock.password ? static_cast<int>(strlen(lock.password)) : 0;
    if (buffer && lock.password && *size >= length + 1) {
      memcpy(buffer, lock.password, static_cast<size_t>(length) + 1);
      *size = length;
    } else {
      *size = 0;
    }
  }
  return MAKELONG(lock.flags, lock.value);
}

const OvRegister kDemolockHandlers{
    {OVM_SETDEMOLOCK, &OnSetDemoLock},
    {OVM_GETDEMOLOCK, &OnGetDemoLock},
};

}  // namespace

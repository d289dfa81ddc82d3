// Input: injected mouse and keyboard events, their delivery as the platform's messages, the
// key state tables, the cursor, and TranslateMessage.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/codepage_internal.h"
#include "user/backend.h"
#include "user/winsys.h"
#include "windows.h"

namespace pf {
namespace win {

namespace {

// The text of the display's key message last taken from this thread's queue.
struct KeyText {
  // Copied from the event's `display` flag, so it is false for a key injected by PfInjectKey and
  // TranslateMessage then works the character out with KeyChar.
  bool valid = false;
  DWORD time = 0;
  WPARAM vk = 0;
  std::string text;
};
// CommitInput fills this on each key press and TranslateMessage empties it, so both have to run on
// the thread that owns the queue. A second press committed before translation replaces the first
// one's text.
thread_local KeyText t_keyText;

// Bit 0x80 of an entry means held down, bit 0x01 is the toggle. The mask keeps any key code inside
// the 256-entry table.
bool IsDown(const BYTE* keys, int vk) { return (keys[vk & 0xFF] & 0x80) != 0; }

// The injection functions pass the asynchronous table, so the flags show what was held when the
// event was made, not when it is retrieved.
WPARAM MouseKeys(const BYTE* keys) {
  WPARAM mk = 0;
  if (IsDown(keys, VK_LBUTTON)) mk |= MK_LBUTTON;
  if (IsDown(keys, VK_RBUTTON)) mk |= MK_RBUTTON;
  if (IsDown(keys, VK_MBUTTON)) mk |= MK_MBUTTON;
  if (IsDown(keys, VK_SHIFT)) mk |= MK_SHIFT;
  if (IsDown(keys, VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

void SetKey(BYTE* keys, int vk, bool down) {
  BYTE& k = keys[vk & 0xFF];
  if (down) {
    // Only a change from up to down flips the toggle, so auto-repeat leaves it alone: 0x00 becomes
    // 0x81 on a press, stays 0x81 on a repeat, is 0x01 after release and 0x80 on the next press.
    if (!(k & 0x80)) k ^= 0x01;  // the toggle flips on each press
    k |= 0x80;
  } else {
    k &= static_cast<BYTE>(~0x80);
  }
}

// The generic key of a left/right key (the key itself for the others).
int GenericKey(int vk) {
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
  return vk;
}

// Left/right keys also move their generic key.
void SetKeyWithGeneric(BYTE* keys, int vk, bool down) {
  // A generic key passed in changes its own entry only; the left and right entries stay as they
  // were.
  SetKey(keys, vk, down);
  int generic = GenericKey(vk);
  if (generic != vk) SetKey(keys, generic, down);
}

// The keys for which InjectKey sets bit 24, the extended-key flag, in lParam.
bool IsExtendedKey(BYTE vk) {
  switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_NUMLOCK:
    case VK_SNAPSHOT:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

// The caller holds the lock through `g`. An event without a target, or for a dead queue, is
// dropped before it uses up a sequence number. `ev` is a copy, so the number and window stamped
// here don't reach the caller's event.
void Queue(Guard& g, Window* target, InputEvent ev) {
  auto& s = Sys();
  if (!target || !target->queue || target->queue->dead) return;
  ev.seq = s.nextInputSeq++;
  ev.hwnd = ToHwnd(target->handle);
  // The wheel falls into the last case and wakes the queue like a button does.
  DWORD bit = (ev.kind == WM_KEYDOWN || ev.kind == WM_KEYUP) ? QS_KEY
              : ev.kind == WM_MOUSEMOVE                      ? QS_MOUSEMOVE
                                                             : QS_MOUSEBUTTON;
  target->queue->input.push_back(ev);
  g.Wake(target->queue, bit);
}

// The window that keys and the wheel go to: the focus of the foreground thread, else its
// active window (keys then become system keys).
Window* KeyTarget(bool* system) {
  auto& s = Sys();
  *system = false;
  // Null is returned when no foreground window is found; callers then pick another target or
  // update the key state themselves.
  Window* fg = Find(ToHwnd(s.foreground));
  if (!fg || !fg->queue) return nullptr;
  if (Window* f = Find(ToHwnd(fg->queue->focus))) return f;
  *system = true;
  return Find(ToHwnd(fg->queue->active));
}

// An input event of `kind` at the cursor, stamped `time` (0: now).
InputEvent CursorEvent(UINT kind, DWORD time) {
  // Position comes from the shared cursor, so a move has to store the new cursor before calling
  // this.
  InputEvent ev;
  ev.kind = kind;
  ev.pt = Sys().cursor;
  ev.time = time ? time : Now();
  return ev;
}

// The window a mouse event goes to: the capture window (marking the event as captured), else
// the window under the cursor.
Window* MouseTarget(InputEvent& ev) {
  // A capture handle that no longer finds a window counts as no capture. The flag matters later:
  // TranslateInput skips hit testing, activation and WM_SETCURSOR for captured events.
  Window* target = Find(ToHwnd(Sys().capture));
  ev.captured = target != nullptr;
  return target ? target : WindowAtPoint(Sys().cursor);
}

// The matching release message is this value plus 1, which PfInjectMouseButton relies on. Any
// other button would come out as the left one, so that function filters first.
UINT ButtonDown(int button) {
  return button == VK_RBUTTON   ? WM_RBUTTONDOWN
         : button == VK_MBUTTON ? WM_MBUTTONDOWN
                                : WM_LBUTTONDOWN;
}

}  // namespace

// Turns a queued event into the message to deliver; false means there is nothing to deliver.
// Window procedures run inside the SendMessageA calls and may destroy windows, so the lock is held
// only in short scopes and the window is checked again after each step. Key state is left to
// CommitInput. `remove` matters only for F1, so that peeking at the same key repeatedly doesn't
// post WM_KEYF1 each time.
bool TranslateInput(const InputEvent& ev, bool remove, MSG* out) {
  HWND hwnd = ev.hwnd;
  bool system = ev.system;
  if (ev.toFocus) {
    // Keyboard input goes to the window that has the focus now, when it is taken from the
    // queue (a key handled before it may have moved the focus).
    hwnd = GetFocus();
    if (!hwnd) {
      hwnd = GetActiveWindow();
      system = true;
    }
  }
  // The window may have been destroyed since the event was queued.
  if (!hwnd || !IsWindow(hwnd)) return false;
  *out = MSG{hwnd, ev.kind, ev.wParam, ev.lParam, ev.time, ev.pt};
  if (ev.kind == WM_KEYDOWN || ev.kind == WM_KEYUP) {
    // Only the message changes; `ev.kind` stays the plain key kind, which is what CommitInput
    // switches on.
    if (system) out->message = ev.kind == WM_KEYDOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    // F1 asks for help: WM_KEYF1 follows the key, for DefWindowProcA to make WM_HELP of.
    if (remove && ev.kind == WM_KEYDOWN && !system && ev.wParam == VK_F1)
      PostMessageA(hwnd, WM_KEYF1, 0, 0);
    return true;
  }
  if (ev.kind == WM_MOUSEWHEEL) {
    // The wheel reports screen coordinates and needs no hit test.
    out->lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
    return true;
  }
  // A captured event keeps this value, so it is delivered as a client message even when the cursor
  // is outside the window.
  LRESULT hit = HTCLIENT;
  bool disabled = false;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return false;
    disabled = (w->style & WS_DISABLED) != 0;
  }
  bool down = ev.kind == WM_LBUTTONDOWN || ev.kind == WM_RBUTTONDOWN || ev.kind == WM_MBUTTONDOWN;
  if (!ev.captured) {
    // A disabled window isn't asked; HTERROR lets WM_SETCURSOR still go out below, after which the
    // event is dropped.
    hit = disabled ? HTERROR : SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(ev.pt.x, ev.pt.y));
    if (!IsWindow(hwnd)) return false;
    // A window of this thread that answers HTTRANSPARENT (a group box) passes the event to
    // the window beneath it.
    std::vector<uint32_t> passed;
    while (hit == HTTRANSPARENT) {
      // The list grows with each round, so the search goes on beneath every window that has
      // already passed.
      passed.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
      {
        Guard g;
        Window* below = WindowAtPoint(ev.pt, &passed);
        // Leaving the loop here keeps `hit` at HTTRANSPARENT, which drops the event further down.
        if (!below || below->tid != GetCurrentThreadId()) break;
        hwnd = ToHwnd(below->handle);
        disabled = (below->style & WS_DISABLED) != 0;
      }
      out->hwnd = hwnd;
      hit = disabled ? HTERROR : SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(ev.pt.x, ev.pt.y));
      if (!IsWindow(hwnd)) return false;
    }
    bool eat = false;
    if (down && hit != HTERROR) {
      HWND top = GetAncestor(hwnd, GA_ROOT);
      // WM_MOUSEACTIVATE is sent only for a press in a top-level window that isn't active yet. Its
      // answer decides two separate things: whether to activate, and whether the click itself is
      // swallowed.
      if (top && top != GetActiveWindow()) {
        LRESULT ma = SendMessageA(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                  MAKELPARAM(static_cast<WORD>(hit), ev.kind));
        if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) Activate(top, WA_CLICKACTIVE);
        eat = ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT;
      }
    }
    if (!IsWindow(hwnd)) return false;
    // Sent before the check for a swallowed click, so the cursor shape is updated for that click
    // too.
    SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(static_cast<WORD>(hit), ev.kind));
    if (eat || hit == HTERROR || hit == HTNOWHERE || hit == HTTRANSPARENT) return false;
  }
  bool client = hit == HTCLIENT;
  UINT kind = ev.kind;
  Guard g;
  // Looked up again because the lock was not held during the sends above.
  Window* w = Find(hwnd);
  if (!w) return false;
  if (down) {
    auto& s = Sys();
    auto& last = s.lastClick;
    // In the client area only classes with CS_DBLCLKS get double clicks; elsewhere every window
    // does. The press must match the last one in window and button, and be close in time and
    // place: with an interval of 500, presses at 1000 and 1500 pair up, 1000 and 1501 don't. The
    // unsigned subtraction stays right when the tick count wraps.
    bool dbl = (client ? (w->cls && (w->cls->style & CS_DBLCLKS)) : true) && last.valid &&
               last.hwnd == hwnd && last.kind == kind && ev.time - last.time <= s.doubleClickTime &&
               std::abs(ev.pt.x - last.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(ev.pt.y - last.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // The distance is the same for all three buttons: 0x201 becomes 0x203, 0x204 becomes 0x206.
    if (dbl) kind += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  }
  if (client) {
    // With capture the result can be negative: origin (100, 50) and cursor (90, 60) give (-10,
    // 10), stored as 16-bit words.
    POINT o = ClientOriginScreen(w);
    out->message = kind;
    out->lParam = MAKELPARAM(ev.pt.x - o.x, ev.pt.y - o.y);
  } else {
    // Both message groups run in the same order, so a shift is enough: WM_LBUTTONDOWN 0x201
    // becomes 0xA1. The hit code then replaces the MK_ flags in wParam.
    out->message = kind - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    out->wParam = static_cast<WPARAM>(hit);
    out->lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
  }
  (void)remove;
  return true;
}

// Moves the synchronous key table forward by one event. GetKeyState therefore follows the input as
// it is processed, while the asynchronous table already changed at injection.
void CommitInput(const InputEvent& ev, const MSG& msg) {
  auto& s = Sys();
  switch (ev.kind) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      SetKeyWithGeneric(s.syncKeys, static_cast<int>(ev.wParam), ev.kind == WM_KEYDOWN);
      if (ev.kind == WM_KEYDOWN) {
        // Stored in generic form because MenuKeyAlone compares generic keys.
        s.lastKeyDown = GenericKey(static_cast<int>(ev.wParam));
        t_keyText = KeyText{ev.display, ev.time, ev.wParam, ev.text};
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // A click between press and release of a menu key means that key was not used alone.
      s.lastKeyDown = 0;
      int vk = ev.kind == WM_LBUTTONDOWN   ? VK_LBUTTON
               : ev.kind == WM_RBUTTONDOWN ? VK_RBUTTON
                                           : VK_MBUTTON;
      SetKey(s.syncKeys, vk, true);
      // The client double-click messages are 0x203, 0x206 and 0x209; the remainder test leaves out
      // the presses and releases between them.
      bool dbl = (msg.message >= WM_LBUTTONDBLCLK && msg.message <= WM_MBUTTONDBLCLK &&
                  (msg.message - WM_LBUTTONDBLCLK) % 3 == 0) ||
                 msg.message == WM_NCLBUTTONDBLCLK || msg.message == WM_NCRBUTTONDBLCLK ||
                 msg.message == WM_NCMBUTTONDBLCLK;
      // A double click starts over: a third press is a single click again.
      if (dbl)
        s.lastClick.valid = false;
      else
        s.lastClick = {msg.hwnd, ev.kind, ev.time, ev.pt, true};
      break;
    }
    case WM_LBUTTONUP:
      SetKey(s.syncKeys, VK_LBUTTON, false);
      break;
    case WM_RBUTTONUP:
      SetKey(s.syncKeys, VK_RBUTTON, false);
      break;
    case WM_MBUTTONUP:
      SetKey(s.syncKeys, VK_MBUTTON, false);
      break;
    default:
      break;
  }
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

// ---- injection --------------------------------------------------------------------------------
PF_EXTERN_C PF_API void PfInjectMouseMove(int screenX, int screenY, DWORD time) try {
  Guard g;
  auto& s = Sys();
  if (s.cursorClipped) {  // ClipCursor (cursors.cpp)
    // The right and bottom edges are exclusive: with left 100 and right 200, an x of 250 becomes
    // 199.
    screenX = std::clamp<int>(screenX, s.cursorClip.left, s.cursorClip.right - 1);
    screenY = std::clamp<int>(screenY, s.cursorClip.top, s.cursorClip.bottom - 1);
  }
  // Has to come before CursorEvent and MouseTarget, which both read the shared cursor.
  s.cursor = POINT{screenX, screenY};
  InputEvent ev = CursorEvent(WM_MOUSEMOVE, time);
  ev.wParam = MouseKeys(s.asyncKeys);
  Window* target = MouseTarget(ev);
  Queue(g, target, ev);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void PfInjectMouseButton(int button, BOOL down, DWORD time) try {
  if (button != VK_LBUTTON && button != VK_RBUTTON && button != VK_MBUTTON) return;
  Guard g;
  auto& s = Sys();
  // Updated before the flags are built, so a press carries its own MK_ flag and a release doesn't.
  SetKey(s.asyncKeys, button, down != FALSE);
  InputEvent ev = CursorEvent(down ? ButtonDown(button) : ButtonDown(button) + 1, time);
  ev.wParam = MouseKeys(s.asyncKeys);
  Window* target = MouseTarget(ev);
  // Without a target no event will reach CommitInput, so the synchronous table is changed here.
  if (!target) SetKey(s.syncKeys, button, down != FALSE);
  Queue(g, target, ev);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void PfInjectMouseWheel(int delta, DWORD time) try {
  Guard g;
  auto& s = Sys();
  InputEvent ev = CursorEvent(WM_MOUSEWHEEL, time);
  // The high word holds the signed 16-bit distance: -120 is stored as 0xFF88.
  ev.wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys(s.asyncKeys)),
                         static_cast<WORD>(static_cast<SHORT>(delta)));
  ev.captured = true;
  bool system;
  Window* target = KeyTarget(&system);
  // Without a focus or active window the wheel goes to the window under the cursor.
  if (!target) target = WindowAtPoint(s.cursor);
  Queue(g, target, ev);
}
PF_BOUNDARY_VOID

namespace pf {
namespace win {
namespace {

void InjectKey(BYTE vk, bool down, DWORD time, bool display, const std::string& text) {
  if (!vk) return;
  Guard g;
  auto& s = Sys();
  // Read before the table changes, as bit 30 below needs the earlier state.
  bool was = IsDown(s.asyncKeys, vk);
  SetKeyWithGeneric(s.asyncKeys, vk, down != FALSE);
  InputEvent ev = CursorEvent(down ? WM_KEYDOWN : WM_KEYUP, time);
  ev.wParam = vk;
  // When Alt itself is released the table already shows it up, so the key code is tested as well.
  bool alt = IsDown(s.asyncKeys, VK_MENU) ||
             (!down && (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU));
  // Ctrl held together with Alt keeps the event from being marked as a system key below.
  bool ctrl = IsDown(s.asyncKeys, VK_CONTROL);
  // The repeat count is 1 for each event. A first press of a plain key gives 0x00000001, a repeat
  // 0x40000001, the release 0xC0000001.
  DWORD lp = 1;
  if (IsExtendedKey(vk)) lp |= 1u << 24;
  if (alt) lp |= 1u << 29;
  if (down ? was : true) lp |= 1u << 30;
  if (!down) lp |= 1u << 31;
  ev.lParam = static_cast<LPARAM>(lp);
  bool system;
  Window* target = KeyTarget(&system);
  // Whether there is no focus is decided again on retrieval.
  ev.system = (alt && !ctrl) || vk == VK_F10;
  // The target found here only selects the queue; TranslateInput picks the window on retrieval.
  ev.toFocus = true;
  ev.display = display;
  ev.text = text;
  // Nothing will be queued or committed, so the synchronous table is kept in step here.
  if (!target) {
    SetKeyWithGeneric(s.syncKeys, vk, down != FALSE);
    return;
  }
  Queue(g, target, ev);
}
}  // namespace

void NoteCaret(HWND hwnd, POINT client) {
  // Both the backend and each of its hooks are optional.
  const Backend* b = GetBackend();
  if (b && b->caret_moved) b->caret_moved(hwnd, client);
}

// Marks the key as a display's, so `text` decides the characters even when empty: TranslateMessage
// then posts none instead of asking KeyChar.
void InjectDisplayKey(BYTE vk, bool down, DWORD time, const std::string& text) {
  InjectKey(vk, down, time, true, text);
}

// The flags say which modifiers are really held. One that the asynchronous table still shows as
// down, but isn't held, is released in both tables without queuing a key message. A modifier is
// not pressed here, and toggle bits stay.
void ForgetReleasedModifiers(bool shift, bool ctrl, bool alt) {
  static const BYTE kKeys[3][3] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
                                   {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                                   {VK_MENU, VK_LMENU, VK_RMENU}};
  const bool held[3] = {shift, ctrl, alt};
  Guard g;
  auto& s = Sys();
  for (int m = 0; m < 3; ++m) {
    // The generic entry in column 0 is enough to test, since a left or right press sets it too.
    if (held[m] || !IsDown(s.asyncKeys, kKeys[m][0])) continue;
    for (BYTE vk : kKeys[m]) {
      SetKey(s.asyncKeys, vk, false);
      SetKey(s.syncKeys, vk, false);
    }
  }
}

}  // namespace win
}  // namespace pf

PF_EXTERN_C PF_API void PfInjectKey(BYTE vk, BOOL down, DWORD time) try {
  InjectKey(vk, down != FALSE, time, false, std::string());
}
PF_BOUNDARY_VOID

// ---- state ------------------------------------------------------------------------------------
bool pf::win::MenuKeyAlone(WPARAM vk) {
  Guard g;
  // The zero test keeps a `vk` of 0 from matching after a reset. A press of VK_LMENU is stored as
  // VK_MENU, so asking for either one matches until another key or mouse button goes down.
  return Sys().lastKeyDown != 0 && Sys().lastKeyDown == GenericKey(static_cast<int>(vk & 0xFF));
}

// Makes MenuKeyAlone answer false until the next key press is committed.
void pf::win::ForgetMenuKey() {
  Guard g;
  Sys().lastKeyDown = 0;
}

PF_EXTERN_C PF_API SHORT GetKeyState(int nVirtKey) try {
  Guard g;
  BYTE k = Sys().syncKeys[nVirtKey & 0xFF];
  // A key held with its toggle on (0x81) gives 0x8001, which is negative as a SHORT.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API SHORT GetAsyncKeyState(int vKey) try {
  Guard g;
  // Reads the table changed at injection, so it can be ahead of GetKeyState. Only the down bit is
  // reported, not the toggle.
  return static_cast<SHORT>((Sys().asyncKeys[vKey & 0xFF] & 0x80) ? 0x8000 : 0);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetKeyboardState(PBYTE lpKeyState) try {
  if (!lpKeyState) return FALSE;
  Guard g;
  // The caller's buffer must hold 256 bytes. One lock covers the whole copy, so the entries belong
  // together.
  memcpy(lpKeyState, Sys().syncKeys, 256);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetCursorPos(LPPOINT lpPoint) try {
  if (!lpPoint) return FALSE;
  Guard g;
  *lpPoint = Sys().cursor;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SetCursorPos(int X, int Y) try {
  // Going through the injection applies the clip rectangle and queues a WM_MOUSEMOVE, as a real
  // movement would.
  PfInjectMouseMove(X, Y, 0);
  const Backend* b = GetBackend();
  if (b && b->warp_cursor) b->warp_cursor(X, Y);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HCURSOR SetCursor(HCURSOR hCursor) try {
  Guard g;
  auto& s = Sys();
  HCURSOR old = s.cursorHandle;
  s.cursorHandle = hCursor;
  BOOL shown = s.cursorCount >= 0;
  // The lock is released before the backend is called; `old` and `shown` were copied for that
  // reason.
  g.unlock();
  const Backend* b = GetBackend();
  // Setting the same cursor again doesn't reach the backend.
  if (b && b->set_cursor && old != hCursor) b->set_cursor(hCursor, shown);
  return old;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HCURSOR GetCursor(void) try {
  Guard g;
  return Sys().cursorHandle;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int ShowCursor(BOOL bShow) try {
  Guard g;
  auto& s = Sys();
  s.cursorCount += bShow ? 1 : -1;
  int count = s.cursorCount;
  HCURSOR cursor = s.cursorHandle;
  g.unlock();
  const Backend* b = GetBackend();
  // The cursor shows while the count is 0 or more, so only these two values lie at the border: 0
  // to -1 hides it, -1 to 0 shows it. Deeper nesting, such as -1 to -2, changes nothing on screen.
  if (b && b->set_cursor && (count == 0 || count == -1)) b->set_cursor(cursor, count >= 0);
  return count;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetDoubleClickTime(void) try {
  Guard g;
  return Sys().doubleClickTime;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL SetDoubleClickTime(UINT uInterval) try {
  Guard g;
  // Zero restores the default of 500 milliseconds.
  Sys().doubleClickTime = uInterval ? uInterval : 500;
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- TranslateMessage -------------------------------------------------------------------------
namespace {
// The character a key makes on a JIS keyboard, 0 for none.
int KeyChar(BYTE vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+A gives 1 and Ctrl+Z gives 26, whatever Shift and Caps Lock say.
    if (ctrl) return vk - 'A' + 1;
    // Shift and Caps Lock cancel each other: either one alone gives the capital, both together the
    // small letter.
    return (shift != caps) ? vk : vk + ('a' - 'A');
  }
  // Stands before the digits and punctuation, so with Ctrl those make no character.
  if (ctrl) {
    switch (vk) {
      case VK_RETURN:
        return '\n';
      case VK_BACK:
        return 0x7F;
      case VK_ESCAPE:
        return 0x1B;
      case VK_SPACE:
        return ' ';
      default:
        return 0;
    }
  }
  if (vk >= '0' && vk <= '9') {
    // Index 0 is a NUL, so Shift+0 makes no character; Shift+2 gives the double quote.
    static const char shifted[] = "\0!\"#$%&'()";
    return shift ? shifted[vk - '0'] : vk;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_ESCAPE:
      return 0x1B;
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_DIVIDE:
      return '/';
    case VK_OEM_1:
      return shift ? '*' : ':';
    case VK_OEM_PLUS:
      return shift ? '+' : ';';
    case VK_OEM_COMMA:
      return shift ? '<' : ',';
    case VK_OEM_MINUS:
      return shift ? '=' : '-';
    case VK_OEM_PERIOD:
      return shift ? '>' : '.';
    case VK_OEM_2:
      return shift ? '?' : '/';
    case VK_OEM_3:
      return shift ? '`' : '@';
    case VK_OEM_4:
      return shift ? '{' : '[';
    case VK_OEM_5:
      return shift ? '|' : '\\';
    case VK_OEM_6:
      return shift ? '}' : ']';
    case VK_OEM_7:
      return shift ? '~' : '^';
    case VK_OEM_102:
      return shift ? '_' : '\\';
    default:
      return 0;
  }
}
}  // namespace

PF_EXTERN_C PF_API BOOL TranslateMessage(const MSG* lpMsg) try {
  if (!lpMsg) return FALSE;
  UINT m = lpMsg->message;
  if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
  // A release makes no character but still counts as a key message, hence TRUE.
  if (m == WM_KEYUP || m == WM_SYSKEYUP) return TRUE;
  bool shift, ctrl, caps, alt;
  {
    Guard g;
    auto& s = Sys();
    shift = IsDown(s.syncKeys, VK_SHIFT);
    ctrl = IsDown(s.syncKeys, VK_CONTROL);
    alt = IsDown(s.syncKeys, VK_MENU);
    // Caps Lock counts by its toggle bit, not by whether it is held down.
    caps = (s.syncKeys[VK_CAPITAL] & 0x01) != 0;
  }
  KeyText typed = std::move(t_keyText);
  // Moving the struct leaves its `valid` flag set, so the reset is needed to keep the text from
  // being used twice.
  t_keyText = KeyText{};
  // Time and key must both match, so text left from another key press isn't posted for this
  // message.
  if (typed.valid && typed.time == lpMsg->time && typed.vk == lpMsg->wParam) {
    // A display's key: its own text, a double-byte character as one WM_IME_CHAR.
    const std::string& t = typed.text;
    for (size_t i = 0; i < t.size(); ++i) {
      auto c = static_cast<unsigned char>(t[i]);
      // A lead byte at the very end has no partner and is posted alone as an ordinary character.
      // The bytes 0x82 0xA0 become one WM_IME_CHAR with 0x82A0.
      if (pf::IsSjisLead(c) && i + 1 < t.size()) {
        WPARAM dbcs = (WPARAM(c) << 8) | static_cast<unsigned char>(t[++i]);
        PostMessageA(lpMsg->hwnd, WM_IME_CHAR, dbcs, lpMsg->lParam);
      } else {
        PostMessageA(lpMsg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, lpMsg->lParam);
      }
    }
    return TRUE;
  }
  // Ctrl+Alt combinations make no character here; only a display's own text, handled above, can
  // supply one.
  if (ctrl && alt) return TRUE;
  int ch = KeyChar(static_cast<BYTE>(lpMsg->wParam), shift, ctrl, caps);
  if (ch)
    PostMessageA(lpMsg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch),
                 lpMsg->lParam);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// The up-down control ("msctls_updown32"): two arrows that move a position between a lower
// and an upper end (100 and 0 at creation, as on the platform). The up arrow moves toward the
// upper end, which may be below the lower end: then it lowers the number. Each step asks the
// parent first (UDN_DELTAPOS; non-zero keeps the position), then sets the position, writes it
// into the buddy (UDS_SETBUDDYINT, with thousands separators unless UDS_NOTHOUSANDS) and sends
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION. With UDS_SETBUDDYINT a step
// starts from the number in the buddy, brought into the range. A held arrow repeats; the
// release sends SB_ENDSCROLL. UDS_ARROWKEYS: the Up and Down keys in the buddy step too.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// Messages enter at UpDownProc, which works on the window's UpDown record. Mouse presses, timer
// ticks and arrow keys end in Step, which takes the number from the buddy, asks the parent, then
// stores, shows and reports the new position. Keys pressed in the buddy come by a second path:
// SetBuddy has HookBuddy put BuddyProc in front of the buddy's own window procedure. The map
// g_hooks, shared by the up-downs and guarded by g_hookLock, ties each hooked buddy to its former
// procedure and its current up-down.
constexpr UINT_PTR kRepeatTimer = 1;
// Milliseconds: the wait before a held arrow first repeats, then the gap between further repeats.
constexpr UINT kRepeatFirst = 400, kRepeatNext = 100;

struct UpDown : CommonState {
  int lower = 100, upper = 0, pos = 0;
  HWND buddy = nullptr;
  int held = 0;  // +1 up arrow, -1 down arrow, 0 none
};

int Low(const UpDown* u) { return std::min(u->lower, u->upper); }
int High(const UpDown* u) { return std::max(u->lower, u->upper); }
// std::clamp needs its bounds in order, so they come from Low and High: with lower 100 and upper
// 0, 150 becomes 100. The wide parameter takes sums and typed numbers beyond the range of int.
int Clamp(const UpDown* u, long long v) {
  return static_cast<int>(std::clamp<long long>(v, Low(u), High(u)));
}

// The buddy's number: digits with an optional sign, thousands separators allowed.
bool ReadBuddy(const UpDown* u, long long& value) {
  if (!u->buddy || !IsWindow(u->buddy)) return false;
  char buf[64] = {};
  GetWindowTextA(u->buddy, buf, sizeof buf);
  std::string s;
  for (const char* p = buf; *p; ++p)
    if (*p != ',' && *p != ' ') s += *p;
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  // Refuses an empty text or a lone sign. The cap of 12 characters still admits "-2147483648" (11)
  // and keeps std::stoll below from overflowing.
  if (i == s.size() || s.size() > 12) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (!isdigit(static_cast<unsigned char>(s[k]))) return false;
  value = std::stoll(s);
  return true;
}

void WriteBuddy(HWND hwnd, const UpDown* u) {
  if (!(Style(hwnd) & UDS_SETBUDDYINT) || !u->buddy || !IsWindow(u->buddy)) return;
  // Widened before negation, as the lowest int has no positive counterpart in int. The sign goes
  // on last, so that it isn't counted as a digit: -123 would otherwise become "-,123".
  std::string digits = std::to_string(u->pos < 0 ? -static_cast<long long>(u->pos) : u->pos);
  // Works from the right, so an insertion doesn't shift the places still to come: 1234567 gets a
  // comma at 4, then at 1, giving "1,234,567".
  if (!(Style(hwnd) & UDS_NOTHOUSANDS))
    for (int k = static_cast<int>(digits.size()) - 3; k > 0; k -= 3)
      digits.insert(static_cast<size_t>(k), ",");
  if (u->pos < 0) digits.insert(0, "-");
  SetWindowTextA(u->buddy, digits.c_str());
}

// Moves the up-down beside its buddy and narrows the buddy (UDS_ALIGNRIGHT / UDS_ALIGNLEFT).
void Align(HWND hwnd, const UpDown* u) {
  DWORD style = Style(hwnd);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !u->buddy || !IsWindow(u->buddy)) return;
  HWND parent = GetParent(hwnd);
  RECT mine, b;
  GetWindowRect(hwnd, &mine);
  GetWindowRect(u->buddy, &b);
  // From screen to parent coordinates, which MoveWindow expects for child windows.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
  int w = mine.right - mine.left;
  if (w <= 0) w = GetSystemMetrics(SM_CXVSCROLL);
  // Never wider than the buddy, so the buddy's remaining width can't go negative. A buddy from 100
  // to 200 with w 16 and UDS_ALIGNRIGHT keeps 100 to 184, and the up-down takes 184 to 200.
  w = std::min(w, static_cast<int>(b.right - b.left));
  int h = b.bottom - b.top;
  if (style & UDS_ALIGNRIGHT) {
    MoveWindow(u->buddy, b.left, b.top, b.right - b.left - w, h, TRUE);
    MoveWindow(hwnd, b.right - w, b.top, w, h, TRUE);
  } else {
    MoveWindow(u->buddy, b.left + w, b.top, b.right - b.left - w, h, TRUE);
    MoveWindow(hwnd, b.left, b.top, w, h, TRUE);
  }
}

// One step of an arrow: +1 the up arrow, -1 the down arrow.
void Step(HWND hwnd, UpDown* u, int arrow) {
  long long typed;
  if ((Style(hwnd) & UDS_SETBUDDYINT) && ReadBuddy(u, typed)) u->pos = Clamp(u, typed);
  NMUPDOWN nm{};
  nm.iPos = u->pos;
  // With the ends as created (lower 100, upper 0) the up arrow gives -1, so 50 becomes 49.
  nm.iDelta = (u->upper >= u->lower ? 1 : -1) * arrow;
  if (SendNotify(hwnd, UDN_DELTAPOS, &nm)) return;
  // Reads iDelta back from nm after the notification, so a change made there to the step size
  // counts. The sum is wide so that it can't overflow at the ends of int.
  long long next = static_cast<long long>(u->pos) + nm.iDelta;
  // With UDS_WRAP and a range of 0 to 100, 101 becomes 0 and -1 becomes 100. Without it, Clamp
  // below holds the position at the end, and the buddy and parent are still told.
  if ((Style(hwnd) & UDS_WRAP) && (next < Low(u) || next > High(u)))
    next = next < Low(u) ? High(u) : Low(u);
  u->pos = Clamp(u, next);
  WriteBuddy(hwnd, u);
  // The message carries just the low 16 bits of the position: 70000 arrives as 4464.
  SendMessageA(GetParent(hwnd), (Style(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
               MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(u->pos)),
               reinterpret_cast<LPARAM>(hwnd));
}

// ---- the buddy's arrow keys (UDS_ARROWKEYS) -------------------------------------------------
struct BuddyHook {
  WNDPROC old;
  HWND updown;
};
std::mutex g_hookLock;
std::map<HWND, BuddyHook> g_hooks;

LRESULT CALLBACK BuddyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  BuddyHook hook{};
  {
    // The entry is copied and the lock dropped before any call out: Step sets the buddy's text,
    // which can re-enter this procedure, and std::mutex is not recursive.
    std::lock_guard<std::mutex> g(g_hookLock);
    auto it = g_hooks.find(hwnd);
    if (it == g_hooks.end()) return DefWindowProcA(hwnd, msg, wp, lp);
    hook = it->second;
    // The buddy's last message: the entry goes, so a reused handle can't find it, while the copy
    // still forwards this message to the old procedure.
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.old));
      g_hooks.erase(it);
    }
  }
  if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN) && IsWindow(hook.updown)) {
    if (UpDown* u = Record<UpDown>(hook.updown)) {
      Step(hook.updown, u, wp == VK_UP ? 1 : -1);
      return 0;
    }
  }
  return CallWindowProcA(hook.old, hwnd, msg, wp, lp);
}

void HookBuddy(HWND hwnd, HWND buddy) {
  if (!(Style(hwnd) & UDS_ARROWKEYS) || !buddy || !IsWindow(buddy)) return;
  std::lock_guard<std::mutex> g(g_hookLock);
  auto it = g_hooks.find(buddy);
  // Already hooked: only the target changes. Hooking again would record BuddyProc as its own old
  // procedure, and forwarding would never end.
  if (it != g_hooks.end()) {
    it->second.updown = hwnd;
    return;
  }
  auto old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc)));
  g_hooks.emplace(buddy, BuddyHook{old, hwnd});
}

// Leaves BuddyProc installed and the entry in place, since the old procedure is still needed for
// forwarding; a null updown turns the key handling off. If another up-down has since taken over
// the buddy, nothing changes.
void UnhookBuddy(HWND hwnd, HWND buddy) {
  std::lock_guard<std::mutex> g(g_hookLock);
  auto it = g_hooks.find(buddy);
  if (it != g_hooks.end() && it->second.updown == hwnd) it->second.updown = nullptr;
}

HWND SetBuddy(HWND hwnd, UpDown* u, HWND buddy) {
  HWND old = u->buddy;
  if (old) UnhookBuddy(hwnd, old);
  u->buddy = buddy;
  HookBuddy(hwnd, buddy);
  Align(hwnd, u);
  return old;
}

// Splits the client area just as Paint does: at height 25, rows 0 to 11 are the up arrow and 12 to
// 24 the down arrow. With UDS_HORZ the right half is up.
int ArrowAt(HWND hwnd, POINT pt) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (Style(hwnd) & UDS_HORZ) return pt.x >= rc.right / 2 ? 1 : -1;
  return pt.y < rc.bottom / 2 ? 1 : -1;
}

void Paint(HWND hwnd, UpDown* u) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool horz = (Style(hwnd) & UDS_HORZ) != 0;
    RECT up =
        horz ? RECT{rc.right / 2, 0, rc.right, rc.bottom} : RECT{0, 0, rc.right, rc.bottom / 2};
    RECT down =
        horz ? RECT{0, 0, rc.right / 2, rc.bottom} : RECT{0, rc.bottom / 2, rc.right, rc.bottom};
    UINT off = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
    DrawFrameControl(
        dc, &up, DFC_SCROLL,
        (horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP) | off | (u->held > 0 ? DFCS_PUSHED : 0));
    DrawFrameControl(
        dc, &down, DFC_SCROLL,
        (horz ? DFCS_SCROLLLEFT : DFCS_SCROLLDOWN) | off | (u->held < 0 ? DFCS_PUSHED : 0));
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  UpDown* u = Record<UpDown>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, u, &lifetime)) return lifetime;
  LRESULT result = 0;
  if (u && CommonMessage(hwnd, *u, msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_CREATE:
      if (Style(hwnd) & UDS_AUTOBUDDY) SetBuddy(hwnd, u, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      if (u->buddy) UnhookBuddy(hwnd, u->buddy);
      KillTimer(hwnd, kRepeatTimer);
      return 0;
    case UDM_SETRANGE:
      // The casts to short restore the sign: a word of 0xFFFF is -1, not 65535.
      u->upper = static_cast<short>(LOWORD(lp));
      u->lower = static_cast<short>(HIWORD(lp));
      u->pos = Clamp(u, u->pos);
      return 0;
    case UDM_SETRANGE32:
      u->lower = static_cast<int>(wp);
      u->upper = static_cast<int>(lp);
      u->pos = Clamp(u, u->pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower));
    case UDM_GETRANGE32:
      if (auto* lo = reinterpret_cast<int*>(wp)) *lo = u->lower;
      if (auto* up = reinterpret_cast<int*>(lp)) *up = u->upper;
      return 0;
    case UDM_SETPOS: {
      int old = u->pos;
      u->pos = Clamp(u, static_cast<short>(LOWORD(lp)));
      WriteBuddy(hwnd, u);
      return old;
    }
    case UDM_GETPOS: {  // the buddy's number when it holds one in the range; else an error
      if (!(Style(hwnd) & UDS_SETBUDDYINT)) return MAKELONG(static_cast<WORD>(u->pos), 0);
      long long typed;
      // A high word of 1 marks the error. Unlike in Step, a typed number outside the range is not
      // brought into it; the stored position is returned unchanged.
      if (!ReadBuddy(u, typed) || typed < Low(u) || typed > High(u))
        return MAKELONG(static_cast<WORD>(u->pos), 1);
      u->pos = static_cast<int>(typed);
      return MAKELONG(static_cast<WORD>(u->pos), 0);
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(SetBuddy(hwnd, u, reinterpret_cast<HWND>(wp)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(u->buddy);
    // With CS_DBLCLKS a quick second press arrives as a double click, so both step alike;
    // otherwise fast clicking would lose steps.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      u->held = ArrowAt(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      Step(hwnd, u, u->held);
      SetTimer(hwnd, kRepeatTimer, kRepeatFirst, nullptr);
      return 0;
    case WM_TIMER:
      if (wp == kRepeatTimer && u->held) {
        Step(hwnd, u, u->held);
        // Setting the same timer id replaces its interval, which turns the long first wait into
        // the short one.
        SetTimer(hwnd, kRepeatTimer, kRepeatNext, nullptr);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (!u->held) return 0;
      // Cleared before ReleaseCapture, which brings WM_CAPTURECHANGED back here: the test above
      // then returns, and SB_ENDSCROLL is sent once. Capture lost without a button release ends
      // the repeat too.
      u->held = 0;
      KillTimer(hwnd, kRepeatTimer);
      if (msg == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, TRUE);
      SendMessageA(GetParent(hwnd), (Style(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                   MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(u->pos)),
                   reinterpret_cast<LPARAM>(hwnd));
      return 0;
    case WM_KEYDOWN:
      if ((Style(hwnd) & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN)) {
        Step(hwnd, u, wp == VK_UP ? 1 : -1);
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_PAINT:
      Paint(hwnd, u);
      return 0;
    // Reports the background as erased, as Paint's two arrows cover the whole client area.
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterUpDownClass() { RegisterCommonClass(UPDOWN_CLASSA, UpDownProc, CS_DBLCLKS); }

}  // namespace ctl
}  // namespace pf

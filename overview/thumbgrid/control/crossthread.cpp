// Cross-thread calls: kqSendMsg, redraw requests carried to the control's thread, child
// windows destroyed there, the message procedure, and the control's named mutexes with the
// lock-order check.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <vector>

#include "appcore.h"
#include "core.h"
#include "dispatch.h"

namespace {

// Guards every control's pending redraw rectangle on both sides.
std::mutex g_redrawLock;

OverviewMutex* OwnMutex(OverviewControl* c, int kind) {
  switch (kind) {
    case OVMUTEX_IMAGE:
      return &c->imageMutex;
    case OVMUTEX_ITEM:
      return &c->itemMutex;
    case OVMUTEX_FRAMEBUFFER:
      return &c->frameBufferMutex;
    case OVMUTEX_ALBUM:
      return &c->albumMutex;
    default:
      return nullptr;
  }
}

bool IsOwnHandle(OverviewControl* c, HANDLE handle) {
  return handle == c->imageMutex.handle || handle == c->itemMutex.handle ||
         handle == c->frameBufferMutex.handle || handle == c->albumMutex.handle ||
         handle == c->processMutex;
}

// Control mutexes the calling thread holds, in the order taken: the handle, the control, the
// pair it belongs to (an album page and its linked view are one pair) and its place in the
// lock order.
struct HeldMutex {
  HANDLE handle;
  HWND window;
  HWND pair;
  int kind;
  int order;
};
thread_local std::vector<HeldMutex> t_held;

// Waits on a control mutex that reached their limit (IPI_MUTEX_TIMEOUT) in this process.
std::atomic<int> g_limitedWaits{0};

// The mutexes of one control in the order they are taken: album, frame buffer, item, image.
struct MutexKind {
  int kind;
  const char* name;
};
constexpr MutexKind kKindOrder[] = {{OVMUTEX_ALBUM, "album"},
                                    {OVMUTEX_FRAMEBUFFER, "frame-buffer"},
                                    {OVMUTEX_ITEM, "item"},
                                    {OVMUTEX_IMAGE, "image"}};

// The mutex's place in that order; -1 for the process mutex, which no order covers.
int KindOrder(int kind) {
  for (size_t i = 0; i < std::size(kKindOrder); ++i)
    if (kKindOrder[i].kind == kind) return static_cast<int>(i);
  return -1;
}

const char* KindName(int kind) {
  const int order = KindOrder(kind);
  return order < 0 ? "process" : kKindOrder[order].name;
}

// Where a control's mutex stands: an album page's mutexes come before every mutex of its linked
// view (the page is filled from the view; the view never waits for the page).
HeldMutex Place(HWND window, HANDLE handle, int kind) {
  HeldMutex h{handle, window, window, kind, -1};
  const int kindOrder = KindOrder(kind);
  if (kindOrder < 0) return h;
  int controlOrder = 1;
  if (OverviewControl* c = LiveControl(window)) {
    if (c->linkedView) {
      controlOrder = 0;
    } else if (HWND page = c->albumWindow) {
      h.pair = page;
    }
  }
  h.order = controlOrder * 8 + kindOrder;
  return h;
}

[[maybe_unused, noreturn]] void LockOrderFailure(const char* what) {
  fprintf(stderr, "thumbgrid: lock order: %s\n", what);
  abort();
}

// Stops the process when `taken` comes after a held mutex of the same pair that the order puts
// after it. A mutex the thread holds already is taken again without waiting.
void CheckOrder([[maybe_unused]] const HeldMutex& taken) {
#ifndef NDEBUG
  if (taken.order < 0) return;
  for (const HeldMutex& h : t_held)
    if (h.window == taken.window && h.kind == taken.kind) return;
  for (const HeldMutex& h : t_held) {
    if (h.order < 0 || h.pair != taken.pair || h.order <= taken.order) continue;
    char what[200];
    const bool same = h.window == taken.window;
    snprintf(what, sizeof what, "%s mutex of the %s taken while holding the %s mutex of %s",
             KindName(taken.kind), taken.order < 8 ? "album page" : "control", KindName(h.kind),
             same ? "the same control" : "its linked view");
    LockOrderFailure(what);
  }
#endif
}

// A wait that reached its limit: counted, and reported on the standard error. In a debug build
// a wait that lasted the whole real limit (not one shortened by the tests' time scale) stops
// the process: in use no wait comes near it.
void LimitReached(HWND window, int kind, [[maybe_unused]] DWORD startTick) {
  g_limitedWaits.fetch_add(1, std::memory_order_relaxed);
  fprintf(stderr, "thumbgrid: the wait for the %s mutex of control %p reached its limit\n",
          KindName(kind), static_cast<void*>(window));
#ifndef NDEBUG
  if (GetTickCount() - startTick >= IPI_MUTEX_TIMEOUT - 1000)
    LockOrderFailure("a wait on a control mutex lasted its whole limit (a lock-order fault)");
#endif
}

// Waits for a control mutex at most IPI_MUTEX_TIMEOUT: true when it is held.
bool WaitForControlMutex(HWND window, HANDLE handle, int kind) {
  const DWORD start = GetTickCount();
  const DWORD wait = IPI_WaitForSingleObject(handle);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return true;
  if (wait == WAIT_TIMEOUT) LimitReached(window, kind, start);
  return false;
}

LRESULT OnFlushPaint(OverviewControl* c, HWND window, UINT, WPARAM, LPARAM) {
  if (!OnControlThread(c)) return 0;
  {
    std::lock_guard<std::mutex> guard(g_redrawLock);
    RECT& r = c->pendingRedraw;
    if (r.left || r.top || r.right || r.bottom) {
      bool whole = r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1;
      InvalidateRect(window, whole ? nullptr : &r, TRUE);
      r = RECT{};
    }
  }
  kqImageOV_UpdateWindow(window);
  return 1;
}

LRESULT OnDestroyChild(OverviewControl*, HWND, UINT, WPARAM wParam, LPARAM) {
  HWND child = reinterpret_cast<HWND>(wParam);
  return IsWindow(child) ? DestroyWindow(child) : 0;
}

LRESULT OnOpenMutex(OverviewControl*, HWND window, UINT, WPARAM wParam, LPARAM) {
  int kind = LOWORD(wParam);
  HANDLE handle = kqImageOV_OpenMutex(window, kind);
  if (!handle) return 0;
  const HeldMutex taken = Place(window, handle, kind);
  CheckOrder(taken);
  if (!WaitForControlMutex(window, handle, kind)) {
    kqImageOV_CloseMutex(window, handle);
    return 0;
  }
  t_held.push_back(taken);
  return reinterpret_cast<LRESULT>(handle);
}

LRESULT OnCloseMutex(OverviewControl*, HWND window, UINT, WPARAM wParam, LPARAM) {
  HANDLE handle = reinterpret_cast<HANDLE>(wParam);
  if (!handle) return 0;
  NoteMutexReleased(handle);
  ReleaseMutex(handle);
  return kqImageOV_CloseMutex(window, handle);
}

const OvRegister kCrossthreadHandlers{{OVM_FLUSHPAINT, &OnFlushPaint},
                                      {OVM_DESTROYCHILD, &OnDestroyChild},
                                      {OVM_OPENMUTEX, &OnOpenMutex},
                                      {OVM_CLOSEMUTEX, &OnCloseMutex}};

}  // namespace

void NoteMutexReleased(HANDLE handle) {
  for (auto it = t_held.rbegin(); it != t_held.rend(); ++it)
    if (it->handle == handle) {
      t_held.erase(std::next(it).base());
      return;
    }
}

int HeldControlMutexes() { return static_cast<int>(t_held.size()); }

int LimitedControlWaits() { return g_limitedWaits.load(std::memory_order_relaxed); }

void CheckNoMutexHeldForSend(HWND target) {
#ifndef NDEBUG
  if (HeldControlMutexes() > 0 && GetWindowThreadProcessId(target, nullptr) != GetCurrentThreadId())
    LockOrderFailure("a control mutex is held while sending to another thread");
#endif
}

ControlLock::ControlLock(HWND window, int kind) : window_(window) {
  OverviewControl* c = LiveControl(window);
  if (!c) return;
  handle_ = kqImageOV_OpenMutex(window, kind);
  if (!handle_) {
    // After the workers were stopped the control's thread is alone with its state.
    OverviewMutex* own = OwnMutex(c, kind);
    held_ = OnControlThread(c) && own && !own->handle;
    return;
  }
  const HeldMutex taken = Place(window, handle_, kind);
  CheckOrder(taken);
  if (!WaitForControlMutex(window, handle_, kind)) {
    kqImageOV_CloseMutex(window, handle_);
    handle_ = nullptr;
    return;
  }
  t_held.push_back(taken);
  held_ = true;
}

ControlLock::~ControlLock() {
  if (!handle_) return;
  NoteMutexReleased(handle_);
  ReleaseMutex(handle_);
  kqImageOV_CloseMutex(window_, handle_);
}

PF_EXTERN_C PF_API LRESULT kqSendMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (OverviewControl* c = LiveControl(window))
    return c->msgProc.load()(window, message, wParam, lParam);
  CheckNoMutexHeldForSend(window);
  return SendMessageA(window, message, wParam, lParam);
}

PF_EXTERN_C PF_API BOOL kqImageOV_InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  OverviewControl* c = LiveControl(window);
  if (!c) return 0;
  if (OnControlThread(c)) return InvalidateRect(window, rect, erase);
  {
    std::lock_guard<std::mutex> guard(g_redrawLock);
    RECT& r = c->pendingRedraw;
    bool whole = r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1;
    if (!rect) {
      r = RECT{-1, -1, -1, -1};
    } else if (!r.left && !r.top && !r.right && !r.bottom) {
      r = *rect;
    } else if (!whole) {
      r.left = std::min(r.left, rect->left);
      r.top = std::min(r.top, rect->top);
      r.right = std::max(r.right, rect->right);
      r.bottom = std::max(r.bottom, rect->bottom);
    }
  }
  PostMessageA(window, OVM_FLUSHPAINT, 0, 0);
  return 0;
}

PF_EXTERN_C PF_API BOOL kqImageOV_UpdateWindow(HWND window) {
  OverviewControl* c = LiveControl(window);
  return c && OnControlThread(c) ? UpdateWindow(window) : 0;
}

PF_EXTERN_C PF_API BOOL DestroyChildWindow(HWND control, HWND child) {
  OverviewControl* c = LiveControl(control);
  if (!c) return 0;
  if (OnControlThread(c)) return DestroyWindow(child);
  return PostMessageA(control, OVM_DESTROYCHILD, reinterpret_cast<WPARAM>(child), 0);
}

PF_EXTERN_C PF_API HANDLE kqImageOV_OpenMutex(HWND window, int kind) {
  OverviewControl* c = LiveControl(window);
  if (!c) return nullptr;
  if (OnControlThread(c)) {
    if (kind == OVMUTEX_PROCESS) return c->processMutex;
    OverviewMutex* own = OwnMutex(c, kind);
    return own ? own->handle : nullptr;
  }
  if (kind == OVMUTEX_PROCESS) return IPI_OpenMutex(0);
  OverviewMutex* own = OwnMutex(c, kind);
  return own ? OpenMutexA(MUTEX_ALL_ACCESS, FALSE, own->name) : nullptr;
}

PF_EXTERN_C PF_API BOOL kqImageOV_CloseMutex(HWND window, HANDLE mutex) {
  OverviewControl* c = LiveControl(window);
  if (!c || !mutex) return 0;
  if (IsOwnHandle(c, mutex)) return 1;
  return CloseHandle(mutex);
}

PF_EXTERN_C PF_API WNDPROC kqImageOV_Subclass(HWND window, WNDPROC procedure) {
  OverviewControl* c = LiveControl(window);
  return c ? c->msgProc.exchange(procedure) : nullptr;
}

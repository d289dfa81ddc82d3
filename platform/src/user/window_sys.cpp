// The window system's shared state and lock, window lookups, ancestry, screen positions, atoms.
#include <unistd.h>

#include <ctime>

#include "kernel/codepage_internal.h"
#include "user/winsys.h"

namespace pf {
namespace win {

// ---- the system and its lock ----------------------------------------------------------------
System& Sys() {
  static System* sys = [] {
    auto* s = new System;  // lives for the whole process
    auto d = std::make_shared<Window>();
    // The handle comes straight from the counter because NewHandle calls Sys(), which would
    // re-enter this initialiser before it has finished.
    d->handle = s->nextHandle;
    s->nextHandle += 2;
    d->desktop = true;
    d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    d->rect = d->client = {0, 0, s->screen.width, s->screen.height};
    s->desktop = d->handle;
    s->windows.emplace(d->handle, d);
    return s;
  }();
  return *sys;
}

Guard::Guard() : lock_(Sys().lock) {}
Guard::~Guard() = default;
void Guard::lock() { lock_.lock(); }
void Guard::unlock() { lock_.unlock(); }
// The window-system lock may be held while the sync lock is taken (never the other way:
// QueueWaitable reads only atomics).
void Guard::Wake(const std::shared_ptr<ThreadQueue>& q, DWORD bits) {
  if (!q) return;
  q->changed |= bits;
  q->changedBits.store(q->changed);
  q->wakeBits.store(QueueBits(*q));
  q->cv.notify_all();
  if (q->wakeFd >= 0) {
    uint64_t one = 1;
    (void)!write(q->wakeFd, &one, sizeof one);
  }
  // The sync lock is taken only when someone is counted as waiting. The bits are stored above,
  // before the waiters are told to look again.
  if (q->msgWaiters.load() > 0) {
    std::lock_guard<std::mutex> s(SyncLock());
    for (auto* w : q->waitables) w->NotifyWaiters();
  }
}

Window* Find(HWND hwnd) {
  const uint32_t handle = FromHwnd(hwnd);
  if (handle == 0) return nullptr;
  auto& s = Sys();
  // A slot serves as a cache in front of the map and is refilled on a miss, so even a lookup
  // writes shared state and needs the window-system lock. It holds a raw pointer while the map
  // owns the window: code that removes a window from the map must also clear its slot.
  System::Found& slot = s.SlotOf(handle);
  if (slot.handle == handle) return slot.window;
  auto it = s.windows.find(handle);
  if (it == s.windows.end()) return nullptr;
  slot = {handle, it->second.get()};
  return slot.window;
}
Window* FindOrFail(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}
// The returned shared_ptr keeps the Window alive even if it leaves the map once the lock is
// released.
std::shared_ptr<Window> FindShared(HWND hwnd) {
  auto& s = Sys();
  auto it = s.windows.find(FromHwnd(hwnd));
  if (it == s.windows.end() || !hwnd) return nullptr;
  return it->second;
}

// Milliseconds cut to 32 bits, so the value wraps about every 49.7 days: 4294967.296 s gives 0.
// Compare two times by unsigned subtraction, not by order.
DWORD Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

PfScreenInfo Screen() {
  auto& s = Sys();
  std::lock_guard<std::mutex> l(s.screenLock);
  return s.screen;
}

std::string Fold(const char* s) { return s ? SjisFoldCase(s) : std::string(); }

// The reference is to the live list, so it is valid only under the lock. A non-zero parent must
// still resolve to a window.
std::vector<uint32_t>& SiblingList(Window* w) {
  auto& s = Sys();
  if (w->parent) return Find(ToHwnd(w->parent))->children;
  return w->messageOnly ? s.messageOnly : s.topLevel;
}

// A null window, or a parent handle that no longer resolves, ends the loop and counts as not
// visible.
bool IsVisibleChain(Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    w = Parent(w);
  }
  return false;
}

Window* Parent(Window* w) { return w->parent ? Find(ToHwnd(w->parent)) : nullptr; }

Window* Root(Window* w) {
  while (w && w->parent) w = Parent(w);
  return w;
}

bool IsWithin(Window* w, const Window* ancestor) {
  for (; w; w = Parent(w))
    if (w == ancestor) return true;
  return false;
}

// Each client rectangle is relative to the parent's client area, so the origins add up: a
// top-level client at (100,120) with a child client at (10,20) gives (110,140).
POINT ClientOriginScreen(Window* w) {
  POINT p{0, 0};
  for (; w; w = Parent(w)) {
    p.x += w->client.left;
    p.y += w->client.top;
  }
  return p;
}

POINT ParentOriginScreen(Window* w) {
  if (!w->parent) return POINT{0, 0};
  return ClientOriginScreen(Parent(w));
}

RECT WindowRectScreen(Window* w) {
  POINT o = ParentOriginScreen(w);
  return RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
}
RECT ClientRectScreen(Window* w) {
  POINT o = ParentOriginScreen(w);
  return RECT{w->client.left + o.x, w->client.top + o.y, w->client.right + o.x,
              w->client.bottom + o.y};
}

// The caller passes a name already folded. The result is 0 when the name is unknown and `add` is
// false, or when the counter has reached 0xFFFF.
ATOM AtomOf(const std::string& folded, bool add) {
  auto& s = Sys();
  auto it = s.atoms.find(folded);
  if (it != s.atoms.end()) return it->second;
  if (!add || s.nextAtom == 0xFFFF) return 0;
  ATOM a = s.nextAtom++;
  s.atoms.emplace(folded, a);
  return a;
}
std::string AtomName(ATOM a) {
  for (auto& [name, atom] : Sys().atoms)
    if (atom == a) return name;
  return std::string();
}

}  // namespace win
}  // namespace pf

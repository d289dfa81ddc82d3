// Thread hooks. A chain is the calling thread's hooks (newest first) followed by the hooks
// installed for every thread (newest first). Hooks are called on the thread whose messages
// they see, never with the window-system lock held.
#include "user/winsys.h"

namespace pf {
namespace win {
namespace {

// Takes no lock itself, so the caller must hold a Guard. The list is in order of installation,
// hence the reverse walks: with thread hooks A then B and a global hook G, the chain is B, A, G.
std::vector<std::shared_ptr<Hook>> Chain(int type, DWORD tid) {
  std::vector<std::shared_ptr<Hook>> v;
  auto& hooks = Sys().hooks;
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
    if ((*it)->type == type && (*it)->tid == tid && !(*it)->removed) v.push_back(*it);
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
    if ((*it)->type == type && (*it)->tid == 0 && !(*it)->removed) v.push_back(*it);
  return v;
}

}  // namespace

// Reads the shared list without locking: call it under a Guard, or use HasHooksUnlocked, which
// takes one.
bool HasHooks(int type, DWORD tid) {
  for (auto& h : Sys().hooks)
    if (h->type == type && (h->tid == tid || h->tid == 0) && !h->removed) return true;
  return false;
}

bool HasHooksUnlocked(int type) {
  Guard g;
  return HasHooks(type, CurrentQueue(g)->tid);
}

// Calls just the head of the chain; later hooks run only if each proc passes the call on through
// CallNextHookEx. Without hooks the result is 0.
LRESULT RunHooks(int type, int code, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Hook> first;
  {
    Guard g;
    auto chain = Chain(type, CurrentQueue(g)->tid);
    if (chain.empty()) return 0;
    // This reference keeps the Hook alive once the lock is dropped, even if it is unhooked while
    // its proc runs.
    first = chain.front();
  }
  return first->proc(code, wParam, lParam);
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

PF_EXTERN_C PF_API HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod,
                                           DWORD dwThreadId) try {
  if (!lpfn || idHook < WH_MSGFILTER || idHook > WH_MOUSE_LL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g;
  auto& s = Sys();
  // A thread id of 0 skips this check and installs the hook for every thread.
  if (dwThreadId && dwThreadId != CurrentQueue(g)->tid && !QueueOf(dwThreadId)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_shared<Hook>();
  h->handle = reinterpret_cast<HHOOK>(s.nextHook);
  s.nextHook += 4;
  h->type = idHook;
  h->proc = lpfn;
  h->tid = dwThreadId;
  s.hooks.push_back(h);
  return h->handle;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL UnhookWindowsHookEx(HHOOK hhk) try {
  Guard g;
  auto& hooks = Sys().hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if ((*it)->handle == hhk) {
      (*it)->removed = true;
      // Drops only the list's reference; a call in progress holds its own.
      hooks.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) try {
  std::shared_ptr<Hook> next;
  {
    Guard g;
    std::shared_ptr<Hook> self;
    for (auto& h : Sys().hooks)
      if (h->handle == hhk) self = h;
    // A hook that has unhooked itself is no longer found, so the chain ends here with 0.
    if (!self) return 0;
    // Built afresh on each call, so hooks added or removed since the previous step count.
    auto chain = Chain(self->type, CurrentQueue(g)->tid);
    auto it = std::find(chain.begin(), chain.end(), self);
    if (it == chain.end() || ++it == chain.end()) return 0;
    next = *it;
  }
  return next->proc(nCode, wParam, lParam);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL CallMsgFilterA(LPMSG lpMsg, int nCode) try {
  if (!lpMsg || !HasHooksUnlocked(WH_MSGFILTER)) return FALSE;
  return RunHooks(WH_MSGFILTER, nCode, 0, reinterpret_cast<LPARAM>(lpMsg)) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

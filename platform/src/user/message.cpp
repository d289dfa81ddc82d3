// Messages: per-thread queues, sending (same thread and across threads), posting, the
// retrieval functions, dispatching, registered messages and the message waits.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kernel/handles_internal.h"
#include "kernel/waitable.h"
#include "user/backend.h"
#include "user/winsys.h"

namespace pf {
namespace win {
namespace {

// Gives each thread one queue of sent messages, posted messages, input, timers and a quit flag,
// and moves messages through it. A send to a window of the calling thread runs the procedure at
// once; a send to another thread is queued there, run by ProcessSent, and ended by Complete, which
// wakes the sender. GetMessageA and PeekMessageA share PeekInternal, which looks at sends, posted
// messages, input, quit, paint and timers in that order. The Guard lock covers queue and window
// state and is released while window procedures run. The wakeBits and changedBits copies let a
// QueueWaitable judge the queue without walking it.
void ThreadEnds(const std::shared_ptr<ThreadQueue>& q);

struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  // Runs at thread exit because the holder is thread_local. A thread that never needed a queue
  // still has a null q and has nothing to tear down.
  ~QueueHolder() {
    if (q) ThreadEnds(q);
  }
};
thread_local QueueHolder t_queue;
// What the calling thread is handling: a message sent by another thread, or null for a
// message of its own (same-thread sends and dispatched messages).
thread_local std::vector<SentMessage*> t_receiving;

// The first result wins: after an early ReplyMessage, the later call from ProcessSent changes
// nothing. The caller holds the lock. Notify messages have no sender, so nobody is woken for them.
void Complete(SentMessage& sm, LRESULT result) {
  if (sm.done) return;
  sm.result = result;
  sm.done = true;
  if (sm.sender) sm.sender->cv.notify_all();
}

void ThreadEnds(const std::shared_ptr<ThreadQueue>& q) {
  Guard g;
  auto& s = Sys();
  // Others may still hold the shared pointer, so the flag stays on the queue: SendInternal and
  // PostTo test it under the lock before adding anything.
  q->dead = true;
  // Senders still waiting are released with result 0; one with an INFINITE timeout would otherwise
  // never return.
  for (auto& sm : q->sent) Complete(*sm, 0);
  q->sent.clear();
  q->posted.clear();
  q->input.clear();
  q->timers.clear();
  ForgetThreadWindows(g, q);
  auto& hooks = s.hooks;
  for (auto& h : hooks)
    if (h->tid == q->tid) h->removed = true;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](auto& h) { return h->removed; }),
              hooks.end());
  auto it = s.queues.find(q->tid);
  // The pointer is compared as well as the id, so a newer queue registered under a reused thread
  // id is not dropped.
  if (it != s.queues.end() && it->second == q) s.queues.erase(it);
}

// A null filter takes everything and -1 takes only messages without a window. Any other filter
// takes that window and its descendants; the walk starts at the parent because equality was tested
// just before.
bool MatchWindow(HWND filter, HWND hwnd) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  if (filter == hwnd) return true;
  Window* w = Find(hwnd);
  return w && IsWithin(Parent(w), Find(filter));
}

bool MatchRange(UINT msg, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  // With min 0x200 and max 0x100, 0x250 and 0x50 pass while 0x150 is refused.
  if (min > max) return msg >= min || msg <= max;  // the platform's wrapped range
  return msg >= min && msg <= max;
}

// Tells whether any message in lo..hi could pass the filter. It is asked before input is
// translated, when the final message number is not known yet.
bool RangeTouches(UINT lo, UINT hi, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  for (UINT m = lo; m <= hi; m++)
    if (MatchRange(m, min, max)) return true;
  return false;
}

// Handles the oldest message sent to this thread by another one (lock held on entry and exit).
void ProcessSent(Guard& g, const std::shared_ptr<ThreadQueue>& q) {
  // The local shared pointer keeps the message alive after the pop, even if its sender times out
  // and lets go of it.
  auto sm = q->sent.front();
  q->sent.pop_front();
  // Recomputed right after the pop, so QS_SENDMESSAGE disappears with the last waiting send.
  q->wakeBits.store(QueueBits(*q));
  HWND hwnd = sm->hwnd;
  // The window may have been destroyed while the message was queued. The call is then skipped, but
  // the message is still completed with 0 so that its sender wakes.
  bool valid = Find(hwnd) != nullptr;
  // The procedure may itself send, post or run a message loop, all of which take the lock.
  g.unlock();
  LRESULT r = 0;
  if (valid && sm->task)
    r = sm->task();
  else if (valid)
    r = CallProcFrom(hwnd, sm->msg, sm->wParam, sm->lParam, sm.get());
  // What the message drew reaches the display now, as after a dispatched message: a thread
  // waiting in its queue may serve sends for a long time without dispatching anything.
  if (const Backend* b = GetBackend(); valid && b && b->flush) b->flush();
  g.lock();
  Complete(*sm, r);
}

// A thread that has not looked at its queue for 5 s while not waiting in it.
bool Hung(const ThreadQueue& q) { return !q.waiting.load() && Now() - q.lastLook.load() > 5000; }

// Marks a thread waiting for its queue (MsgWaitForMultipleObjects): not hung meanwhile.
struct WaitingInQueue {
  ThreadQueue& q;
  explicit WaitingInQueue(ThreadQueue& queue) : q(queue) { q.waiting = true; }
  ~WaitingInQueue() {
    q.waiting = false;
    // The 5 s count of Hung starts again at the end of the wait, not at the last look before it.
    q.lastLook = Now();
  }
};

// The calling thread's own sends (or, with `task`, a task for the window's thread): false when
// the window is stale, its thread hung (SMTO_ABORTIFHUNG) or the send timed out. A window of
// another process is reached through the session.
bool SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout,
                  bool notify, LRESULT* result, std::function<LRESULT()> task = nullptr) {
  *result = 0;
  bool remote = false;
  {
    Guard g;
    // Three ways lead on from here. An unknown handle goes to the session; a desktop window or one
    // of this thread leaves the block and is called directly with the lock released; any other is
    // queued on its own thread.
    Window* w = Find(hwnd);
    if (!w) {
      remote = true;
    } else if (!w->desktop && w->queue != CurrentQueue(g)) {
      auto me = CurrentQueue(g);
      auto target = w->queue;
      // A window whose thread has ended counts as handled, with result 0.
      if (target->dead) return true;
      if ((flags & SMTO_ABORTIFHUNG) && Hung(*target)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
      }
      auto sm = std::make_shared<SentMessage>();
      sm->hwnd = hwnd;
      sm->msg = msg;
      sm->wParam = wParam;
      sm->lParam = lParam;
      sm->task = std::move(task);
      // Without a sender, Complete wakes nobody and InSendMessageEx reports ISMEX_NOTIFY.
      if (!notify) sm->sender = me;
      target->sent.push_back(sm);
      g.Wake(target, QS_SENDMESSAGE);
      if (notify) return true;
      // With INFINITE this value is not used; the loop below then waits without a deadline.
      auto deadline = Clock::now() + std::chrono::milliseconds(pf::ScaledMilliseconds(timeout));
      me->waiting = true;
      while (!sm->done) {
        // Serving incoming sends while waiting keeps two threads that send to each other from
        // blocking forever. SMTO_BLOCK turns this off. After each one the loop tests done again
        // before it sleeps.
        if (!(flags & SMTO_BLOCK) && !me->sent.empty()) {
          ProcessSent(g, me);
          continue;
        }
        if (timeout == INFINITE) {
          // The same condition variable also signals new messages and may wake for no reason, so
          // only sm->done ends the loop.
          me->cv.wait(g.raw());
        } else if (me->cv.wait_until(g.raw(), deadline) == std::cv_status::timeout && !sm->done) {
          sm->abandoned = true;
          auto& v = target->sent;
          // A message still queued is withdrawn, so the target never runs it. If ProcessSent has
          // already popped it, nothing is found here; it runs to its end and its result is
          // dropped.
          v.erase(std::remove(v.begin(), v.end(), sm), v.end());
          me->waiting = false;
          SetLastError(ERROR_TIMEOUT);
          return false;
        }
      }
      me->waiting = false;
      *result = sm->result;
      return true;
    }
  }
  if (remote) {
    pf::session::WindowRecord rec;
    // A task is a function object of this process and cannot be passed to another, so it fails
    // here as for an invalid window.
    if (task || !RemoteRecord(hwnd, &rec)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    return RemoteMessage(rec, notify ? pf::session::Op::kNotify : pf::session::Op::kSend, msg,
                         wParam, lParam, flags, pf::ScaledMilliseconds(timeout), result);
  }
  *result = task ? task() : CallProc(hwnd, msg, wParam, lParam);
  return true;
}

}  // namespace

// A new queue counts as just looked at; starting from zero, Hung could take its thread for hung at
// once.
ThreadQueue::ThreadQueue() { lastLook = Now(); }
ThreadQueue::~ThreadQueue() {
  if (wakeFd >= 0) close(wakeFd);
}

bool SendLocal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout,
               bool notify, LRESULT* result) {
  return SendInternal(hwnd, msg, wParam, lParam, flags, timeout, notify, result);
}

// The task takes the place of the procedure call, so WM_NULL is never delivered. If the timeout
// passes after the task has started, it goes on running, so whatever it captures must outlive this
// call.
bool RunOnWindowThread(HWND hwnd, std::function<LRESULT()> task, DWORD timeout, LRESULT* result) {
  return SendInternal(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, timeout, false, result, std::move(task));
}

// Runs the sends that wait for this thread without retrieving posted messages or input.
void ServeSent() {
  Guard g;
  auto q = CurrentQueue(g);
  q->lastLook = Now();
  while (!q->sent.empty()) ProcessSent(g, q);
}

int WakeFd() {
  Guard g;
  auto q = CurrentQueue(g);
  // Created on first use and owned by the queue, whose destructor closes it; callers must not
  // close it. If eventfd fails, the value stays negative and the next call tries again.
  if (q->wakeFd < 0) q->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return q->wakeFd;
}

LRESULT CallProcFrom(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, SentMessage* from) {
  WNDPROC proc;
  bool hooks, retHooks;
  {
    Guard g;
    Window* w = FindOrFail(hwnd);
    if (!w) return 0;
    // The procedure and the hook flags are read together under the lock and used after its
    // release. If a hook replaces the procedure, this message still goes to the one read here.
    proc = w->desktop ? DefWindowProcA : w->proc;
    hooks = HasHooks(WH_CALLWNDPROC, w->tid);
    retHooks = HasHooks(WH_CALLWNDPROCRET, w->tid);
  }
  if (hooks) {
    CWPSTRUCT c{lParam, wParam, msg, hwnd};
    // wParam is 1 when the message comes from the thread itself and 0 when another thread sent it.
    RunHooks(WH_CALLWNDPROC, HC_ACTION, from ? 0 : 1, reinterpret_cast<LPARAM>(&c));
  }
  // Null is pushed too: a same-thread send nested in a cross-thread one must hide the outer entry,
  // since InSendMessage reads only the innermost.
  t_receiving.push_back(from);
  LRESULT r = proc(hwnd, msg, wParam, lParam);
  t_receiving.pop_back();
  if (retHooks) {
    // The hook sees a copy of the result; changing it there does not change what is returned.
    CWPRETSTRUCT c{r, lParam, wParam, msg, hwnd};
    RunHooks(WH_CALLWNDPROCRET, HC_ACTION, from ? 0 : 1, reinterpret_cast<LPARAM>(&c));
  }
  return r;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallProcFrom(hwnd, msg, wParam, lParam, nullptr);
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r;
  // SendInternal sets r to 0 before anything else, so a failed send returns 0.
  SendInternal(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, false, &r);
  return r;
}

// The Guard parameter is not read; it makes callers show that they hold the lock. The first call
// on a thread creates its queue and registers it, so that QueueOf finds it from other threads.
std::shared_ptr<ThreadQueue> CurrentQueue(Guard&) {
  if (!t_queue.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->tid = GetCurrentThreadId();
    Sys().queues[q->tid] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

// Returns null for a thread that has no queue yet; PostTo turns that into ERROR_INVALID_THREAD_ID.
std::shared_ptr<ThreadQueue> QueueOf(DWORD tid) {
  auto& s = Sys();
  auto it = s.queues.find(tid);
  return it == s.queues.end() ? nullptr : it->second;
}

// Builds the bits from the present contents, so the lock must be held. Nothing is remembered
// between calls.
DWORD QueueBits(ThreadQueue& q) {
  DWORD bits = 0;
  if (!q.sent.empty()) bits |= QS_SENDMESSAGE;
  // A pending quit is only a flag, yet it has to wake waiters as a posted message does.
  if (!q.posted.empty() || q.quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (auto& ev : q.input) {
    if (ev.kind == WM_KEYDOWN || ev.kind == WM_KEYUP)
      bits |= QS_KEY;
    else if (ev.kind == WM_MOUSEMOVE)
      bits |= QS_MOUSEMOVE;
    else
      bits |= QS_MOUSEBUTTON;
  }
  for (uint32_t h : q.paint) {
    // The paint list can name windows that are gone, hidden or already validated, so each entry is
    // tested again.
    Window* w = Find(ToHwnd(h));
    if (w && !w->update.empty() && IsVisibleChain(w)) {
      bits |= QS_PAINT;
      break;
    }
  }
  auto now = Clock::now();
  for (auto& t : q.timers)
    if (t.due <= now) {
      bits |= QS_TIMER;
      break;
    }
  return bits;
}

bool QueueWaitable::IsReady(uint64_t) {
  // With available_ set, anything still queued counts. Without it, only what arrived since
  // changedBits was last cleared does.
  DWORD bits = available_ ? q_->wakeBits.load() : q_->changedBits.load();
  return (bits & mask_) != 0;
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

// ---- sending ----------------------------------------------------------------------------------
namespace {
// A broadcast from a program the session has no room for would miss every other program.
bool BroadcastRefused() {
  if (!pf::session::NoRoom()) return false;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}
}  // namespace

PF_EXTERN_C PF_API LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) try {
  if (hWnd == HWND_BROADCAST) {
    if (BroadcastRefused()) return 0;
    // Windows are served one after another without a time limit, and their results are dropped.
    for (HWND h : SessionTopLevels()) Send(h, Msg, wParam, lParam);
    return 0;
  }
  return Send(hWnd, Msg, wParam, lParam);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                               UINT fuFlags, UINT uTimeout,
                                               PDWORD_PTR lpdwResult) try {
  LRESULT r = 0;
  if (hWnd == HWND_BROADCAST) {
    if (BroadcastRefused()) return FALSE;
    // The timeout applies to each window separately: three silent windows at 1000 ms can take
    // about 3 s. Single failures do not change the TRUE returned.
    for (HWND h : SessionTopLevels())
      SendInternal(h, Msg, wParam, lParam, fuFlags, uTimeout, false, &r);
    if (lpdwResult) *lpdwResult = 0;
    return TRUE;
  }
  bool ok = SendInternal(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, false, &r);
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  return ok ? TRUE : FALSE;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) try {
  LRESULT r;
  if (hWnd == HWND_BROADCAST) {
    if (BroadcastRefused()) return FALSE;
    for (HWND h : SessionTopLevels()) SendInternal(h, Msg, wParam, lParam, 0, INFINITE, true, &r);
    return TRUE;
  }
  // For a window of this thread the procedure has already run on return; for one of another thread
  // the message has only been queued.
  return SendInternal(hWnd, Msg, wParam, lParam, 0, INFINITE, true, &r) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL InSendMessage(void) try {
  // A null entry on top marks a message of the thread's own, even when a cross-thread one is being
  // handled further out.
  return !t_receiving.empty() && t_receiving.back() ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD InSendMessageEx(LPVOID) try {
  if (t_receiving.empty() || !t_receiving.back()) return ISMEX_NOSEND;
  Guard g;
  SentMessage* sm = t_receiving.back();
  DWORD r = sm->sender ? ISMEX_SEND : ISMEX_NOTIFY;
  if (sm->sender && sm->done) r |= ISMEX_REPLIED;
  return r;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL ReplyMessage(LRESULT lResult) try {
  if (t_receiving.empty() || !t_receiving.back()) return FALSE;
  Guard g;
  SentMessage* sm = t_receiving.back();
  // Notify messages have no one to reply to, and a second reply is refused.
  if (!sm->sender || sm->done) return FALSE;
  // Wakes the sender while the procedure is still running. After a reply of 5, a procedure that
  // returns 9 still leaves the sender with 5.
  Complete(*sm, lResult);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- posting ----------------------------------------------------------------------------------
namespace {
bool PostTo(Guard& g, const std::shared_ptr<ThreadQueue>& q, HWND hwnd, UINT msg, WPARAM wParam,
            LPARAM lParam) {
  if (!q || q->dead) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  // Time and cursor are taken at posting, so GetMessageTime and GetMessagePos later describe that
  // moment, not the retrieval.
  MSG m{hwnd, msg, wParam, lParam, Now(), Sys().cursor};
  q->posted.push_back(m);
  g.Wake(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  return true;
}
}  // namespace

PF_EXTERN_C PF_API BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) try {
  if (hWnd == HWND_BROADCAST) {
    if (BroadcastRefused()) return FALSE;
    // The lock is not taken yet, because each nested call takes it itself.
    for (HWND h : SessionTopLevels()) PostMessageA(h, Msg, wParam, lParam);
    return TRUE;
  }
  Guard g;
  if (!hWnd) return PostTo(g, CurrentQueue(g), nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
  Window* w = Find(hWnd);
  if (!w) {
    // The lock is released before the session is asked about a window this process does not know.
    g.unlock();
    pf::session::WindowRecord rec;
    LRESULT r;
    if (RemoteRecord(hWnd, &rec))
      return RemoteMessage(rec, pf::session::Op::kPost, Msg, wParam, lParam, 0, INFINITE, &r);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->queue) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return PostTo(g, w->queue, hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam,
                                           LPARAM lParam) try {
  Guard g;
  // The calling thread gets a queue if it has none; another thread must already have one.
  auto q = idThread == GetCurrentThreadId() ? CurrentQueue(g) : QueueOf(idThread);
  return PostTo(g, q, nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void PostQuitMessage(int nExitCode) try {
  Guard g;
  auto q = CurrentQueue(g);
  // Quit is a flag, not a queued message, so messages posted after it are still retrieved before
  // WM_QUIT. A second call only replaces the exit code.
  q->quit = true;
  q->quitCode = nExitCode;
  g.Wake(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API UINT RegisterWindowMessageA(LPCSTR lpString) try {
  // The integer test comes before the dereference, since such a value is not an address.
  if (!lpString || IS_INTRESOURCE(lpString) || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Ids are the session's; a process outside any session numbers its own.
  std::string folded = Fold(lpString);
  if (ATOM a = pf::session::Atom(folded, true)) return a;
  // Inside a session a zero atom is a failure. Numbering locally instead could give an id that the
  // other processes do not share.
  if (pf::session::Joined()) return 0;
  if (pf::session::NoRoom()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Guard g;
  return AtomOf(folded, true);
}
PF_BOUNDARY(0)

// ---- retrieval --------------------------------------------------------------------------------
namespace {

// The bad window is kept apart from an empty queue because GetMessageA reports it as -1.
enum class Peeked { kNone, kMessage, kBadWindow };

Peeked PeekInternal(MSG* out, HWND hwnd, UINT min, UINT max, UINT flags, bool wait) {
  bool remove = (flags & PM_REMOVE) != 0;
  // The high word of the flags selects kinds of message; QS_PAINT << 16 looks for paint only. None
  // given means all kinds.
  DWORD types = flags >> 16;
  if (!types) types = QS_ALLINPUT | QS_ALLPOSTMESSAGE;
  MSG m{};
  std::shared_ptr<ThreadQueue> q;
  {
    Guard g;
    q = CurrentQueue(g);
    q->lastLook = Now();
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Find(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return Peeked::kBadWindow;
    }
    std::set<uint64_t> skipped;  // input whose message the filter refused
    for (;;) {
      q->changed = 0;
      q->changedBits.store(0);
      while (!q->sent.empty()) ProcessSent(g, q);
      // Cleared again because ProcessSent released the lock. Nothing is lost: whatever arrived
      // meanwhile is in the queue and is examined below with the lock held.
      q->changed = 0;
      q->changedBits.store(0);
      // Posted messages.
      bool got = false;
      if (types & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
        // Takes the oldest posted message that passes both filters; those refused keep their
        // place.
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
          if (MatchWindow(hwnd, it->hwnd) && MatchRange(it->message, min, max)) {
            m = *it;
            if (remove) q->posted.erase(it);
            got = true;
            break;
          }
        }
      }
      if (got) break;
      // Input.
      bool restart = false;
      if (types & QS_INPUT) {
        for (size_t i = 0; i < q->input.size(); i++) {
          // Copied because the lock is released below and the queue may change; seq finds the
          // event again afterwards.
          InputEvent ev = q->input[i];
          if (skipped.count(ev.seq)) continue;
          bool isKey = ev.kind == WM_KEYDOWN || ev.kind == WM_KEYUP;
          // A cheap test that avoids translating input the filter cannot take. Mouse input is
          // tried against both the client and the non-client range, since translation decides
          // which one applies.
          bool wanted = isKey
                            ? ((types & QS_KEY) && RangeTouches(WM_KEYFIRST, WM_KEYLAST, min, max))
                            : ((types & (QS_MOUSEMOVE | QS_MOUSEBUTTON)) &&
                               (RangeTouches(WM_MOUSEFIRST, WM_MOUSELAST, min, max) ||
                                RangeTouches(WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, min, max)));
          if (!wanted) continue;
          g.unlock();
          MSG im{};
          bool made = TranslateInput(ev, remove, &im);
          LRESULT eaten = 0;
          if (made && MatchWindow(hwnd, im.hwnd) && MatchRange(im.message, min, max)) {
            if (isKey && HasHooksUnlocked(WH_KEYBOARD)) {
              eaten = RunHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, im.wParam, im.lParam);
            } else if (!isKey && HasHooksUnlocked(WH_MOUSE)) {
              MOUSEHOOKSTRUCT mh{im.pt, im.hwnd, static_cast<UINT>(HTCLIENT), 0};
              // Non-client mouse messages carry their hit-test code in wParam; the others keep
              // HTCLIENT.
              if (im.message >= WM_NCMOUSEMOVE && im.message <= WM_NCMBUTTONDBLCLK)
                mh.wHitTestCode = static_cast<UINT>(im.wParam);
              eaten = RunHooks(WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, im.message,
                               reinterpret_cast<LPARAM>(&mh));
            }
          }
          g.lock();
          // The index i may no longer point at this event, so it is searched for by seq.
          auto it = std::find_if(q->input.begin(), q->input.end(),
                                 [&](const InputEvent& e) { return e.seq == ev.seq; });
          if (it == q->input.end()) {  // taken meanwhile by a nested loop
            restart = true;
            break;
          }
          // Input that yields no message or that a hook swallowed leaves the queue even on a peek
          // without PM_REMOVE.
          if (!made || eaten) {
            // A key stays pressed even when no window is left to take it.
            if (eaten || (!made && isKey)) CommitInput(ev, im);
            q->input.erase(it);
            restart = true;
            break;
          }
          if (!MatchWindow(hwnd, im.hwnd) || !MatchRange(im.message, min, max)) {
            // The event stays queued for a later call with another filter. Remembering it keeps
            // this call from translating it again on every pass.
            skipped.insert(ev.seq);
            restart = true;
            break;
          }
          if (remove) {
            q->input.erase(it);
            // Committed only on removal, so a mere peek can see the same input again.
            CommitInput(ev, im);
          }
          m = im;
          got = true;
          break;
        }
      }
      if (got) break;
      // The lock was released, so the search starts over and anything sent or posted meanwhile
      // goes first.
      if (restart) continue;
      // WM_QUIT, whatever the filters say.
      if (q->quit) {
        m = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, Now(), Sys().cursor};
        // A peek without PM_REMOVE leaves the quit pending.
        if (remove) q->quit = false;
        break;
      }
      // WM_PAINT for a visible window with an update area (stays until validated).
      if ((types & QS_PAINT) && MatchRange(WM_PAINT, min, max)) {
        for (uint32_t h : q->paint) {
          Window* w = Find(ToHwnd(h));
          if (w && !w->update.empty() && IsVisibleChain(w) && MatchWindow(hwnd, ToHwnd(h))) {
            m = MSG{ToHwnd(h), WM_PAINT, 0, 0, Now(), Sys().cursor};
            got = true;
            break;
          }
        }
      }
      if (got) break;
      // WM_TIMER: the earliest due timer.
      if ((types & QS_TIMER) && MatchRange(WM_TIMER, min, max)) {
        auto now = Clock::now();
        Timer* best = nullptr;
        for (auto& t : q->timers)
          if (t.due <= now && MatchWindow(hwnd, t.hwnd) && (!best || t.due < best->due)) best = &t;
        if (best) {
          m = MSG{best->hwnd, WM_TIMER,    best->id, reinterpret_cast<LPARAM>(best->proc),
                  Now(),      Sys().cursor};
          if (remove) {
            // The next due time counts from now, so missed ticks merge: a 100 ms timer due at 1000
            // and fetched at 1350 gives one message and is due again at 1450 when the interval is
            // unscaled.
            best->due = now + std::chrono::milliseconds(pf::ScaledMilliseconds(best->interval));
            best->signalled = false;
          }
          break;
        }
      }
      if (!wait) {
        q->wakeBits.store(QueueBits(*q));
        return Peeked::kNone;
      }
      // The wait must end when the next timer falls due; the loop then finds it. The maximum value
      // means there is no timer to wait for.
      auto due = NextTimerDue(*q);
      q->waiting = true;
      if (due == Clock::time_point::max())
        q->cv.wait(g.raw());
      else
        q->cv.wait_until(g.raw(), due);
      q->waiting = false;
      q->lastLook = Now();
    }
    q->last = m;
    q->wakeBits.store(QueueBits(*q));
  }
  // The hook gets a pointer to m and may change what the caller receives; q->last keeps the
  // message as it was before.
  if (HasHooksUnlocked(WH_GETMESSAGE))
    RunHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
             reinterpret_cast<LPARAM>(&m));
  *out = m;
  return Peeked::kMessage;
}

}  // namespace

PF_EXTERN_C PF_API BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                    UINT wMsgFilterMax) try {
  MSG m;
  Peeked p = PeekInternal(&m, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true);
  if (p == Peeked::kBadWindow) return -1;
  if (lpMsg) *lpMsg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                     UINT wRemoveMsg) try {
  MSG m;
  Peeked p = PeekInternal(&m, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false);
  if (p != Peeked::kMessage) return FALSE;
  if (lpMsg) *lpMsg = m;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API LRESULT DispatchMessageA(const MSG* lpMsg) try {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    TIMERPROC proc = nullptr;
    {
      Guard g;
      auto q = CurrentQueue(g);
      // Only a procedure of a live timer of this thread is called.
      for (auto& t : q->timers)
        if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam &&
            reinterpret_cast<LPARAM>(t.proc) == lpMsg->lParam)
          proc = t.proc;
    }
    // If the timer is gone, the message goes on to the window procedure, provided it names a
    // window.
    if (proc) {
      // Null marks the timer procedure as the thread's own work, so InSendMessage returns FALSE
      // inside it.
      t_receiving.push_back(nullptr);
      proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, Now());
      t_receiving.pop_back();
      return 0;
    }
  }
  if (!lpMsg->hwnd) return 0;
  {
    Guard g;
    Window* w = FindOrFail(lpMsg->hwnd);
    if (!w) return 0;
    if (!w->desktop && w->tid != CurrentQueue(g)->tid) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    if (w->desktop) return 0;
  }
  WNDPROC proc;
  {
    Guard g;
    Window* w = Find(lpMsg->hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  t_receiving.push_back(nullptr);
  LRESULT r = proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
  t_receiving.pop_back();
  const Backend* b = GetBackend();
  if (b && b->flush) b->flush();
  return r;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD GetQueueStatus(UINT flags) try {
  Guard g;
  auto q = CurrentQueue(g);
  DWORD bits = QueueBits(*q);
  UpdateTimerBits(g, q);
  DWORD changed = q->changed;
  q->changed = 0;
  q->changedBits.store(0);
  // The low word holds what is new since the last clearing, the high word what is queued now. A
  // key already reported but not retrieved gives 0 low and QS_KEY high.
  return MAKELONG(changed & flags, bits & flags);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetInputState(void) try {
  Guard g;
  return (QueueBits(*CurrentQueue(g)) & (QS_KEY | QS_MOUSEBUTTON)) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetMessagePos(void) try {
  Guard g;
  auto q = CurrentQueue(g);
  return static_cast<DWORD>(MAKELONG(q->last.pt.x, q->last.pt.y));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LONG GetMessageTime(void) try {
  Guard g;
  return static_cast<LONG>(CurrentQueue(g)->last.time);
}
PF_BOUNDARY(0)

// ---- waiting ----------------------------------------------------------------------------------
PF_EXTERN_C PF_API DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles,
                                                     DWORD dwMilliseconds, DWORD dwWakeMask,
                                                     DWORD dwFlags) try {
  // The queue itself takes one slot, so MAXIMUM_WAIT_OBJECTS - 1 handles are the most allowed.
  if (nCount >= MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  bool available = (dwFlags & MWMO_INPUTAVAILABLE) != 0;
  bool waitAll = (dwFlags & MWMO_WAITALL) != 0;
  auto start = Clock::now();
  auto end = dwMilliseconds == INFINITE
                 ? Clock::time_point::max()
                 : start + std::chrono::milliseconds(pf::ScaledMilliseconds(dwMilliseconds));
  std::shared_ptr<ThreadQueue> q;
  {
    Guard g;
    q = CurrentQueue(g);
  }
  WaitingInQueue waiting(*q);
  if (nCount == 0) {
    Guard g;
    for (;;) {
      UpdateTimerBits(g, q);
      q->wakeBits.store(QueueBits(*q));
      DWORD bits = available ? QueueBits(*q) : q->changed;
      // Tested before the deadline, so a call with timeout 0 still reports input that is there.
      if (bits & dwWakeMask) return WAIT_OBJECT_0;
      auto now = Clock::now();
      if (now >= end) return WAIT_TIMEOUT;
      auto until = std::min(end, NextTimerDue(*q));
      if (until == Clock::time_point::max())
        q->cv.wait(g.raw());
      else
        q->cv.wait_until(g.raw(), until);
    }
  }
  std::vector<std::shared_ptr<pf::Waitable>> objects;
  for (DWORD i = 0; i < nCount; i++) {
    auto w = pf::LookupWaitable(pHandles[i]);
    if (!w) return WAIT_FAILED;
    objects.push_back(std::move(w));
  }
  // Placed after the handles, so the queue has index nCount: with two handles it is WAIT_OBJECT_0
  // + 2.
  auto qw = std::make_shared<QueueWaitable>(q.get(), dwWakeMask, available);
  objects.push_back(qw);
  {
    std::lock_guard<std::mutex> s(pf::SyncLock());
    // A raw pointer is registered while this call owns the object, so it has to be taken out again
    // before returning.
    q->waitables.push_back(qw.get());
    q->msgWaiters++;
  }
  DWORD result;
  for (;;) {
    {
      Guard g;
      UpdateTimerBits(g, q);
      q->wakeBits.store(QueueBits(*q));
    }
    auto now = Clock::now();
    Clock::time_point until;
    {
      Guard g;
      until = std::min(end, NextTimerDue(*q));
    }
    DWORD ms = INFINITE;
    // Rounded up: with 0.4 ms left, truncation would give 0 and the loop would spin until the
    // timer is due.
    if (until != Clock::time_point::max())
      ms = until <= now ? 0
                        : static_cast<DWORD>(
                              std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    result = pf::WaitForWaitables(objects, waitAll, ms);
    if (result != WAIT_TIMEOUT) break;
    // The wait may have ended only for a timer. The next pass then refreshes the bits so that
    // QS_TIMER can satisfy the mask.
    if (Clock::now() >= end) break;
  }
  {
    std::lock_guard<std::mutex> s(pf::SyncLock());
    auto& v = q->waitables;
    v.erase(std::remove(v.begin(), v.end(), qw.get()), v.end());
    q->msgWaiters--;
  }
  return result;
}
PF_BOUNDARY(WAIT_FAILED)

PF_EXTERN_C PF_API DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles,
                                                   BOOL fWaitAll, DWORD dwMilliseconds,
                                                   DWORD dwWakeMask) try {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask,
                                     fWaitAll ? MWMO_WAITALL : 0);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL WaitMessage(void) try {
  // Without MWMO_INPUTAVAILABLE only new arrivals count; a message that an earlier peek saw and
  // left in the queue does not end the wait.
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_OBJECT_0;
}
PF_BOUNDARY(FALSE)

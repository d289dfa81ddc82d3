// Messages: registered messages, sending within and across threads (including the cases
// that must not deadlock), posting and retrieval, timers, quitting nested loops, hooks, waits.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "message_pump.h"
#include "wait_until.h"
#include "window_support.h"
#include "windows.h"

namespace message_test {  // one unity batch may hold several test files

using pftest::MakeWindow;
using pftest::PumpMessagesUntil;
using pftest::TestWindow;
using pftest::WaitUntil;

namespace {

// The three codes are consecutive, so a filter range from kPing to kStop covers exactly them and
// leaves out system messages such as WM_TIMER, which lie below WM_USER.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;
constexpr UINT kStop = WM_USER + 3;

// A worker thread with its own window and message loop.
class WindowThread {
 public:
  // The thread starts in the constructor body, after the member initialisers have run, so they
  // cannot overwrite what a fast worker has already stored. The TestWindow is borrowed: it has to
  // outlive this object, so tests declare it first.
  explicit WindowThread(TestWindow* t) : t_(t) {
    thread_ = std::thread([this] {
      // The window is made on the worker because a window's messages are handled by the thread
      // that created it. Making it also gives the thread the message queue that the destructor's
      // post relies on.
      hwnd_ = MakeWindow(t_, WS_OVERLAPPED, 0, 0, 100, 100);
      tid_ = GetCurrentThreadId();
      // Stored last: hwnd_ and tid_ are plain members, and the atomic store publishes them to the
      // constructor waiting on ready_. Set earlier, it could let hwnd() return null.
      ready_ = true;
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
      // A window can be destroyed only by its own thread, so the worker does it here once WM_QUIT
      // has ended the loop.
      DestroyWindow(hwnd_);
    });
    WaitUntil([this] { return ready_.load(); }, "the window thread");
  }
  ~WindowThread() {
    // The posted WM_QUIT makes the worker's GetMessageA return 0, and the join then lasts until
    // the window is gone. A handler still blocked on something would hold up the join, so a test
    // must release it before this runs.
    PostThreadMessageA(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }

 private:
  TestWindow* t_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
};

}  // namespace

// Names that differ only in case share one id, while another name gets a different one. An empty
// or null name gets 0, which is outside the valid range 0xC000 to 0xFFFF.
TEST(RegisteredMessages, OnePerNameFromC000) {
  UINT a = RegisterWindowMessageA("IPD_Progress");
  UINT b = RegisterWindowMessageA("ipd_progress");
  UINT c = RegisterWindowMessageA("IPI_IsWindow");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_GE(c, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST(Sending, SameThreadCallsTheProcedureDirectly) {
  TestWindow t;
  // A plain variable is enough here, since the handler runs inside SendMessageA on the test's own
  // thread.
  DWORD seenOn = 0;
  t.on = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == kPing) {
      seenOn = GetCurrentThreadId();
      // InSendMessage reports sends from another thread; a direct call on the same thread does not
      // count.
      EXPECT_FALSE(InSendMessage());
      return static_cast<LRESULT>(w + l);
    }
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  ASSERT_TRUE(h);
  // The handler adds wParam and lParam, so 40 and 2 come back as 42. No pumping is needed for a
  // send within one thread.
  EXPECT_EQ(SendMessageA(h, kPing, 40, 2), 42);
  EXPECT_EQ(seenOn, GetCurrentThreadId());
  DestroyWindow(h);
}

TEST(Sending, RegisteredMessageFromAWorkerReachesTheWindowThread) {
  UINT progress = RegisterWindowMessageA("IPD_Progress");
  TestWindow t;
  std::atomic<DWORD> handledOn{0};
  t.on = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == progress) {
      handledOn = GetCurrentThreadId();
      EXPECT_TRUE(InSendMessage());
      // Both halves of lParam and the wParam go into the answer, so losing one of them on the way
      // between threads changes the result.
      return MAKELONG(LOWORD(l), HIWORD(l)) + static_cast<LRESULT>(w);
    }
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  // The value -1 means "no answer yet" and ends the pump below once it changes. The expected
  // answer is 10 * 65536 + 5 + 2 = 655367, so the two cannot be confused.
  std::atomic<LRESULT> answer{-1};
  std::thread worker([&] { answer = SendMessageA(h, progress, 2, MAKELPARAM(5, 10)); });
  // The worker stays blocked until this thread retrieves messages, so the pump must come before
  // the join; joining first would leave both threads waiting.
  EXPECT_TRUE(PumpMessagesUntil([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), MAKELONG(5, 10) + 2);
  EXPECT_EQ(handledOn.load(), GetCurrentThreadId());
  DestroyWindow(h);
}

TEST(Sending, TwoThreadsSendingToEachOtherBothComplete) {
  // The worker is blocked in a send to the UI window while the UI thread, handling that
  // very message, is blocked in a send to the worker's window.
  TestWindow workerSide;
  // Runs on the worker while that thread is itself waiting in SendMessageA, which is the situation
  // under test.
  workerSide.on = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kPong) return static_cast<LRESULT>(w * 10);
    return std::nullopt;
  };
  std::atomic<HWND> workerHwnd{nullptr};
  std::atomic<bool> go{false};
  std::atomic<LRESULT> workerGot{-1};
  TestWindow uiSide;
  std::atomic<LRESULT> uiGot{-1};
  uiSide.on = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) {
      // The nested send starts while the worker still waits for the answer to kPing. With w = 4 it
      // passes 5, the worker answers 50, and this handler returns 51 to the worker.
      uiGot = SendMessageA(workerHwnd.load(), kPong, w + 1, 0);
      return uiGot.load() + 1;
    }
    return std::nullopt;
  };
  HWND ui = MakeWindow(&uiSide, WS_OVERLAPPED, 0, 0, 50, 50);
  std::thread worker([&] {
    HWND mine = MakeWindow(&workerSide, WS_OVERLAPPED, 0, 0, 50, 50);
    workerHwnd = mine;
    // Holding the worker here until the UI thread has seen its window keeps the two steps apart:
    // first the window exists, then the send begins.
    WaitUntil([&] { return go.load(); }, "the go signal");
    workerGot = SendMessageA(ui, kPing, 4, 0);  // not pumping: only the wait handles sends
    DestroyWindow(mine);
  });
  WaitUntil([&] { return workerHwnd.load() != nullptr; }, "the worker's window");
  go = true;
  // The pump dispatches kPing, whose handler makes the send back to the worker. It ends when the
  // worker has stored its own answer, by which time both sends are complete.
  EXPECT_TRUE(PumpMessagesUntil([&] { return workerGot.load() != -1; }));
  worker.join();
  EXPECT_EQ(uiGot.load(), 50);
  EXPECT_EQ(workerGot.load(), 51);
  DestroyWindow(ui);
}

// Both threads enter SendMessageA at nearly the same moment, so neither is pumping when the
// other's message arrives. Each send completes only if a thread waiting for an answer also handles
// messages sent to it. The 50 rounds vary the timing.
TEST(Sending, SimultaneousCrossSendsDoNotDeadlock) {
  TestWindow a, b;
  auto answer = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) return static_cast<LRESULT>(w + 1);
    return std::nullopt;
  };
  a.on = answer;
  b.on = answer;
  HWND ui = MakeWindow(&a, WS_OVERLAPPED, 0, 0, 50, 50);
  for (int round = 0; round < 50; round++) {
    // The barrier holds both threads until the two have arrived, so their sends overlap as closely
    // as possible.
    std::barrier sync(2);
    std::atomic<HWND> workerHwnd{nullptr};
    std::atomic<bool> uiDone{false}, workerSent{false};
    // Not atomic because the test thread reads it only after the join.
    LRESULT workerGot = 0;
    std::thread worker([&] {
      HWND mine = MakeWindow(&b, WS_OVERLAPPED, 0, 0, 50, 50);
      // Stored before the barrier, as the UI thread needs the handle for its send right after it.
      workerHwnd = mine;
      sync.arrive_and_wait();
      workerGot = SendMessageA(ui, kPing, 100, 0);
      workerSent = true;
      // The UI thread's send may still be queued here: keep answering until it is done.
      PumpMessagesUntil([&] { return uiDone.load(); });
      // Destroyed only after uiDone. If the window went while the UI thread's send was still
      // queued, that send could not get its 201.
      DestroyWindow(mine);
    });
    WaitUntil([&] { return workerHwnd.load() != nullptr; }, "the worker's window");
    sync.arrive_and_wait();
    LRESULT uiGot = SendMessageA(workerHwnd.load(), kPing, 200, 0);
    uiDone = true;
    // The mirror of the worker's wait: the worker's kPing may still be unanswered when this
    // thread's own send returns, so the thread pumps until workerSent is set. Joining at once
    // could block for good.
    EXPECT_TRUE(PumpMessagesUntil([&] { return workerSent.load(); }));
    worker.join();
    // The handler adds 1 to wParam: the UI thread sent 200 and the worker 100.
    EXPECT_EQ(uiGot, 201);
    EXPECT_EQ(workerGot, 101);
  }
  DestroyWindow(ui);
}

TEST(Sending, WorkerSendReachesAThreadInsideANestedModalLoop) {
  TestWindow t;
  std::atomic<bool> inModal{false};
  // No lock is needed: the handler runs on the window's own thread, even for the worker's send,
  // and the outer loop reads the vector on that same thread.
  std::vector<UINT> order;
  t.on = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kStop) {  // posted: runs a modal loop of its own until told to end
      order.push_back(kStop);
      // The worker starts sending when it sees this flag, so its message arrives while the handler
      // is in the modal loop or just about to enter it.
      inModal = true;
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Tested before the dispatch, so kPong ends the loop without reaching the procedure. The
        // window check keeps a kPong for some other window from ending it.
        if (msg.message == kPong && msg.hwnd == h) break;  // the modal loop's end
        DispatchMessageA(&msg);
      }
      order.push_back(kPong);
      return 0;
    }
    if (m == kPing) {
      // Reached from inside the modal loop's GetMessageA, which delivers sent messages to the
      // procedure itself and does not return them to the loop.
      order.push_back(kPing);
      return static_cast<LRESULT>(w * 2);
    }
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  PostMessageA(h, kStop, 0, 0);
  std::atomic<LRESULT> got{-1};
  std::thread worker([&] {
    WaitUntil([&] { return inModal.load(); }, "the modal loop");
    // The send returns before kPong is posted, so kPing is handled before the modal loop can end.
    // That fixes the order kStop, kPing, kPong.
    got = SendMessageA(h, kPing, 21, 0);
    PostMessageA(h, kPong, 0, 0);
  });
  // The modal loop runs inside the dispatch of kStop; messages the queue held before it (the
  // thread's own, from outside this case) are dispatched on the way.
  MSG m;
  // The emptiness test comes first because back() on an empty vector is undefined. The loop stops
  // when the kStop handler has added kPong, after its modal loop has ended.
  while (order.empty() || order.back() != kPong) {
    ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    DispatchMessageA(&m);
  }
  worker.join();
  EXPECT_EQ(got.load(), 42);
  EXPECT_EQ(order, (std::vector<UINT>{kStop, kPing, kPong}));
  DestroyWindow(h);
}

TEST(Sending, TimeoutNotifyAndReply) {
  TestWindow workerSide;
  std::atomic<int> notified{0};
  // Manual reset: once set, the event stays signalled, so no later wait on it in the handler would
  // block.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  workerSide.on = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) {
      // The mask checks two things at once: the message came by a waiting send, and it has no
      // reply yet.
      EXPECT_EQ(InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED), DWORD(ISMEX_SEND));
      // ReplyMessage frees the sender with 7 while this handler is still running. The return value
      // 99 comes too late to count.
      EXPECT_TRUE(ReplyMessage(7));
      EXPECT_EQ(InSendMessageEx(nullptr) & ISMEX_REPLIED, DWORD(ISMEX_REPLIED));
      WaitForSingleObject(release, INFINITE);  // the sender goes on meanwhile
      return 99;                               // dropped: already replied
    }
    if (m == kPong) {
      // ISMEX_NOTIFY tells a message sent by SendNotifyMessageA from one whose sender waits for an
      // answer.
      EXPECT_EQ(InSendMessageEx(nullptr) & ISMEX_NOTIFY, DWORD(ISMEX_NOTIFY));
      notified++;
      return 0;
    }
    return std::nullopt;
  };
  // Declared after workerSide and therefore destroyed before it, so the worker thread has ended by
  // the time its TestWindow goes.
  WindowThread w(&workerSide);
  EXPECT_EQ(SendMessageA(w.hwnd(), kPing, 0, 0), 7);
  // The worker is now blocked inside its handler: a send with a time-out gives up.
  DWORD_PTR result = 123;
  // Clearing the error and starting result at 123 make sure that ERROR_TIMEOUT and the 0 come from
  // the timed-out call and not from earlier values.
  SetLastError(0);
  EXPECT_FALSE(SendMessageTimeoutA(w.hwnd(), kPing, 0, 0, SMTO_NORMAL, 20, &result));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(SendNotifyMessageA(w.hwnd(), kPong, 0, 0));  // does not wait
  // Set only after the notify message has gone out. The worker is still blocked at that point, so
  // the call above could not have returned if it waited for the handler.
  SetEvent(release);
  // notified reaches 1 only when the worker has left the kPing handler and gone on to kPong. From
  // then on it no longer waits on the event, which can be closed.
  EXPECT_TRUE(PumpMessagesUntil([&] { return notified.load() == 1; }));
  CloseHandle(release);
}

// A sender must not wait for good on a thread that will not answer. Whether the message is already
// queued when the thread ends or the window is already gone, the send returns 0, and the empty log
// shows that the procedure did not see kPing.
TEST(Sending, ASendToAThreadThatEndsAnswersZero) {
  TestWindow t;
  t.watch = {kPing};
  std::atomic<HWND> h{nullptr};
  std::atomic<bool> leave{false};
  std::thread worker([&] {
    h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
    WaitUntil([&] { return leave.load(); }, "the leave signal");
    // Ends without pumping and without destroying its window.
  });
  WaitUntil([&] { return h.load() != nullptr; }, "the worker's window");
  // Starts at -1 so that the expected 0 can come only from SendMessageA.
  std::atomic<LRESULT> got{-1};
  std::thread sender([&] { got = SendMessageA(h.load(), kPing, 0, 0); });
  // The send is queued (or the thread has gone); either way the sender comes back.
  leave = true;
  worker.join();
  sender.join();
  EXPECT_EQ(got.load(), 0);
  EXPECT_FALSE(IsWindow(h.load()));
  EXPECT_TRUE(t.Log().empty());
}

TEST(Posting, OrderFiltersAndRemoval) {
  TestWindow t1, t2;
  HWND a = MakeWindow(&t1, WS_OVERLAPPED, 0, 0, 50, 50);
  HWND b = MakeWindow(&t2, WS_OVERLAPPED, 0, 0, 50, 50);
  // Empties the queue of messages left by window creation or earlier tests, which the unfiltered
  // peeks below would otherwise return.
  pftest::DrainQueue();
  PostMessageA(a, kPing, 1, 0);
  PostMessageA(b, kPong, 2, 0);
  PostMessageA(a, kStop, 3, 0);
  PostThreadMessageA(GetCurrentThreadId(), kPing, 4, 0);
  MSG m;
  // Window filter.
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
  // This peek leaves kPong in the queue, so it turns up again below as the last message. The
  // window filter skipped the older message for the other window.
  EXPECT_EQ(m.message, kPong);
  // Range filter.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, kStop, kStop, PM_REMOVE));
  // The range kStop to kStop picks the third post out of the middle of the queue; those around it
  // keep their places.
  EXPECT_EQ(m.wParam, 3u);
  // Thread messages only.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  // The window value -1 selects messages posted to the thread itself, which carry a null hwnd.
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 4u);
  // The rest in order.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // Messages 3 and 4 have been taken out, so 1 and 2 remain in the order they were posted.
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // A filter naming a destroyed window.
  DestroyWindow(b);
  // The error answer is -1, not 0, which is why the loops here test for > 0: a plain truth test
  // would take -1 for a message and go on.
  EXPECT_EQ(GetMessageA(&m, b, 0, 0), -1);
  EXPECT_FALSE(PostMessageA(b, kPing, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(a);
}

// A window that goes takes the messages posted to it and to its children with it; the
// thread's own messages and another window's stay, in order.
TEST(Posting, DestroyedWindowTakesItsPostedMessages) {
  TestWindow t1, t2, t3;
  HWND a = MakeWindow(&t1, WS_OVERLAPPED, 0, 0, 50, 50);
  // The child is destroyed along with its parent, so its message, number 3, must disappear as
  // well.
  HWND child = MakeWindow(&t2, WS_CHILD, 0, 0, 10, 10, a, 1);
  ASSERT_NE(child, nullptr);
  HWND b = MakeWindow(&t3, WS_OVERLAPPED, 0, 0, 50, 50);
  pftest::DrainQueue();
  PostMessageA(a, kPing, 1, 0);
  PostMessageA(b, kPong, 2, 0);
  PostMessageA(child, kPing, 3, 0);
  PostThreadMessageA(GetCurrentThreadId(), kStop, 4, 0);
  PostMessageA(a, kStop, 5, 0);
  // The queue held 1 for the window, 2 for the other window, 3 for the child, 4 for the thread and
  // 5 for the window again. Only 2 and 4 may be left.
  DestroyWindow(a);
  MSG m;
  // The filter keeps to the test's own codes, so messages the system queues around the destruction
  // do not disturb the count.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, kPing, kStop, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, kPing, kStop, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 4u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, kPing, kStop, PM_REMOVE));
  DestroyWindow(b);
}

// The thread makes no window and retrieves no messages, so it has no queue to post to. It is kept
// alive until the call has failed, which ties the error to the missing queue and not to a thread
// that has ended.
TEST(Posting, ThreadWithoutAQueueRefusesThreadMessages) {
  std::atomic<DWORD> tid{0};
  std::atomic<bool> leave{false};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    WaitUntil([&] { return leave.load(); }, "the leave signal");
  });
  WaitUntil([&] { return tid.load() != 0; }, "the thread's id");
  EXPECT_FALSE(PostThreadMessageA(tid, kPing, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
  leave = true;
  t.join();
}

TEST(Broadcast, ReachesTopLevelWindowsOnly) {
  UINT msg = RegisterWindowMessageA("PfTest_Broadcast");
  TestWindow top1, top2, child;
  top1.watch = top2.watch = child.watch = {msg};
  HWND a = MakeWindow(&top1, WS_OVERLAPPED, 0, 0, 50, 50);
  HWND b = MakeWindow(&top2, WS_POPUP, 0, 0, 50, 50);
  HWND c = MakeWindow(&child, WS_CHILD, 0, 0, 10, 10, a, 1);
  // Sent and then posted, so a top-level window gets the message twice. The popup counts as
  // top-level; the child gets neither copy.
  SendMessageA(HWND_BROADCAST, msg, 5, 0);
  PostMessageA(HWND_BROADCAST, msg, 6, 0);
  pftest::DrainQueue();
  EXPECT_EQ(top1.Log().size(), 2u);
  EXPECT_EQ(top2.Log().size(), 2u);
  EXPECT_TRUE(child.Log().empty());
  DestroyWindow(c);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Timers, FireOnlyWhenTheQueueIsEmpty) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  pftest::DrainQueue();
  ASSERT_EQ(SetTimer(h, 7, 10, nullptr), 7u);
  // Wait until the timer is due without taking anything from the queue.
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER), DWORD(WAIT_OBJECT_0));
  // Posted when the timer is already due, yet both come out before it: WM_TIMER is produced only
  // when no posted message is waiting.
  PostMessageA(h, kPing, 1, 0);
  PostMessageA(h, kPing, 2, 0);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, kPing);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, kPing);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(m.wParam, 7u);
  // Removed: not due again at once.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  // The first call removes the timer and the second finds none, hence TRUE and then FALSE.
  EXPECT_TRUE(KillTimer(h, 7));
  EXPECT_FALSE(KillTimer(h, 7));
  DestroyWindow(h);
}

namespace {
std::atomic<int> g_timerCalls{0};
UINT_PTR g_timerId = 0;
// Called by DispatchMessageA on the pumping thread. A timer without a window passes a null hwnd
// and the id that SetTimer returned.
void CALLBACK CountTimer(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(msg, UINT(WM_TIMER));
  EXPECT_EQ(id, g_timerId);
  g_timerCalls++;
}
}  // namespace

TEST(Timers, ThreadTimerCallsItsProcedure) {
  g_timerCalls = 0;
  // Without a window the requested id is ignored and a new one is returned, so that value must be
  // kept for KillTimer.
  g_timerId = SetTimer(nullptr, 0, 10, CountTimer);
  ASSERT_NE(g_timerId, 0u);
  // Two calls, not one, show that the timer repeats.
  EXPECT_TRUE(PumpMessagesUntil([] { return g_timerCalls.load() >= 2; }));
  EXPECT_TRUE(KillTimer(nullptr, g_timerId));
}

TEST(Timers, GoWithTheirWindow) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  SetTimer(h, 1, 10, nullptr);
  DestroyWindow(h);
  EXPECT_FALSE(KillTimer(h, 1));
  pftest::DrainQueue();
  MSG m;
  // The wait lasts 30 ms, three periods of the 10 ms timer, so a timer that survived its window
  // would be noticed.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_TIMER), DWORD(WAIT_TIMEOUT));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST(Quit, EndsANestedLoopAndTheOuterOne) {
  TestWindow t;
  std::vector<std::string> trail;
  t.on = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == kStop) {
      trail.push_back("nested-start");
      // The quit is held back until the posted messages have been retrieved, so the nested loop
      // still dispatches kPing before it ends.
      PostQuitMessage(3);
      MSG msg;
      BOOL r;
      while ((r = GetMessageA(&msg, nullptr, 0, 0)) > 0) DispatchMessageA(&msg);
      trail.push_back("nested-end");
      EXPECT_EQ(msg.message, UINT(WM_QUIT));
      // The nested GetMessageA has used up the quit. Without this second post the outer loop would
      // wait for good.
      PostQuitMessage(static_cast<int>(msg.wParam));  // hand the quit on to the outer loop
      return 0;
    }
    if (m == kPing) trail.push_back("ping");
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  pftest::DrainQueue();
  PostMessageA(h, kStop, 0, 0);
  PostMessageA(h, kPing, 0, 0);  // posted before the quit: still delivered by the nested loop
  MSG msg;
  int outer = 0;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Counts just the dispatch of kStop: kPing was taken by the nested loop, and the next
    // GetMessageA here returns 0. The code 3 has passed through both loops.
    outer++;
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(trail, (std::vector<std::string>{"nested-start", "ping", "nested-end"}));
  DestroyWindow(h);
}

namespace {
UINT g_dummy = 0;
std::vector<UINT> g_hookSaw;
HHOOK g_getHook = nullptr;
// Records the message before changing it, so g_hookSaw holds the original codes. The rewrite is
// limited to PM_REMOVE, which leaves a message that is merely peeked at as it was.
LRESULT CALLBACK RewriteKeys(int code, WPARAM remove, LPARAM lParam) {
  // By the hook convention a negative code is passed on without processing.
  if (code < 0) return CallNextHookEx(g_getHook, code, remove, lParam);
  auto* m = reinterpret_cast<MSG*>(lParam);
  g_hookSaw.push_back(m->message);
  if (code == HC_ACTION && remove == PM_REMOVE && m->message == kPing) m->message = g_dummy;
  return 0;
}
std::vector<int> g_order;
HHOOK g_first = nullptr, g_second = nullptr;
// Notes that it ran and passes the call on, so its answer is that of the next hook in the chain.
LRESULT CALLBACK FilterFirst(int code, WPARAM w, LPARAM l) {
  g_order.push_back(1);
  return CallNextHookEx(g_first, code, w, l);
}
// The end of the chain, as it does not call on. It answers 1 only for WM_MENUSELECT from a menu,
// and that nonzero value becomes the TRUE of CallMsgFilterA.
LRESULT CALLBACK FilterSecond(int code, WPARAM w, LPARAM l) {
  g_order.push_back(2);
  auto* m = reinterpret_cast<MSG*>(l);
  return (code == MSGF_MENU && m->message == WM_MENUSELECT) ? 1 : 0;
}
std::vector<UINT> g_wndProcHook;
LRESULT CALLBACK SeeSends(int code, WPARAM w, LPARAM l) {
  auto* c = reinterpret_cast<CWPSTRUCT*>(l);
  // Keeps kPong only, because the hook also sees whatever else is sent on this thread.
  if (c->message == kPong) g_wndProcHook.push_back(c->message);
  return CallNextHookEx(nullptr, code, w, l);
}
}  // namespace

TEST(Hooks, GetMessageHookSeesAndRewrites) {
  g_dummy = RegisterWindowMessageA("IPI_Dummy");
  TestWindow t;
  t.watch = {kPing, g_dummy};
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  pftest::DrainQueue();
  g_hookSaw.clear();
  g_getHook = SetWindowsHookExA(WH_GETMESSAGE, RewriteKeys, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_getHook);
  PostMessageA(h, kPing, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, kPing);  // only peeked: left alone
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, g_dummy);
  DispatchMessageA(&m);
  // The procedure received the rewritten code and not kPing, since the hook changed the MSG before
  // DispatchMessageA read it.
  EXPECT_EQ(t.Messages(), (std::vector<UINT>{g_dummy}));
  // Two entries for one posted message: one from the peek and one from the removal.
  EXPECT_EQ(g_hookSaw, (std::vector<UINT>{kPing, kPing}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_getHook));
  EXPECT_FALSE(UnhookWindowsHookEx(g_getHook));
  PostMessageA(h, kPing, 0, 0);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, kPing);
  DestroyWindow(h);
}

TEST(Hooks, MessageFilterChainNewestFirst) {
  g_order.clear();
  // FilterSecond is installed first so that FilterFirst, the newer hook, is called before it. The
  // swap below then gives g_first the handle that FilterFirst passes to CallNextHookEx.
  g_first = SetWindowsHookExA(WH_MSGFILTER, FilterSecond, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookExA(WH_MSGFILTER, FilterFirst, nullptr, GetCurrentThreadId());
  std::swap(g_first, g_second);  // g_first is the newest (FilterFirst)
  MSG m{nullptr, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0, 0, {0, 0}};
  EXPECT_TRUE(CallMsgFilterA(&m, MSGF_MENU));
  EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
  // Neither the message nor the code matches now, so FilterSecond returns 0 and the filter reports
  // FALSE.
  m.message = WM_KEYDOWN;
  EXPECT_FALSE(CallMsgFilterA(&m, MSGF_DIALOGBOX));
  UnhookWindowsHookEx(g_first);
  UnhookWindowsHookEx(g_second);
  EXPECT_FALSE(CallMsgFilterA(&m, MSGF_MENU));
}

TEST(Hooks, CallWndProcSeesSentMessages) {
  TestWindow t;
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  g_wndProcHook.clear();
  HHOOK hk = SetWindowsHookExA(WH_CALLWNDPROC, SeeSends, nullptr, GetCurrentThreadId());
  SendMessageA(h, kPong, 0, 0);
  PostMessageA(h, kPong, 0, 0);
  pftest::DrainQueue();  // dispatched, not sent: not seen
  UnhookWindowsHookEx(hk);
  SendMessageA(h, kPong, 0, 0);
  // One entry from three deliveries: the first send is seen, the posted message bypasses this
  // hook, and the last send comes after the hook is removed.
  EXPECT_EQ(g_wndProcHook, (std::vector<UINT>{kPong}));
  DestroyWindow(h);
}

TEST(MsgWait, WakesForObjectsAndForQueueInput) {
  pftest::DrainQueue();
  // Auto-reset: the wait that returns for the event also resets it, so the later waits cannot
  // return for it again.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(ev);
  // Read here because inside the lambda the call would give the poster's own id.
  DWORD me = GetCurrentThreadId();
  std::thread t1([&] { SetEvent(ev); });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 10000, QS_ALLINPUT), DWORD(WAIT_OBJECT_0));
  t1.join();
  std::thread t2([&] { PostThreadMessageA(me, kPing, 0, 0); });
  // With one handle in the list, index 0 stands for the event and index 1 for the queue.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 10000, QS_POSTMESSAGE),
            DWORD(WAIT_OBJECT_0 + 1));
  t2.join();
  // Seen by a peek: no longer new.
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  // The message is still queued, but the peek has marked it as seen, and this wait returns for new
  // input only. MWMO_INPUTAVAILABLE below makes it count again.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_POSTMESSAGE), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &ev, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
            DWORD(WAIT_OBJECT_0 + 1));
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
  CloseHandle(ev);
}

// Two streams of 300 sends run at once: a helper thread sends to the UI window while the UI thread
// sends to the window thread. The UI thread must answer the helper while it waits for its own
// answers. The handlers echo wParam, so an answer given to the wrong send would show.
TEST(Stress, ManySendsBothWays) {
  TestWindow a, b;
  std::atomic<HWND> other{nullptr};
  a.on = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) return static_cast<LRESULT>(w);
    return std::nullopt;
  };
  b.on = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) return static_cast<LRESULT>(w);
    return std::nullopt;
  };
  HWND ui = MakeWindow(&a, WS_OVERLAPPED, 0, 0, 50, 50);
  std::atomic<bool> workerDone{false};
  // Atomic, as both sending threads may count a mismatch.
  std::atomic<int> bad{0};
  WindowThread w(&b);
  std::thread sender([&] {
    for (int i = 0; i < 300; i++)
      if (SendMessageA(ui, kPing, static_cast<WPARAM>(i), 0) != i) bad++;
    workerDone = true;
  });
  for (int i = 0; i < 300; i++)
    if (SendMessageA(w.hwnd(), kPing, static_cast<WPARAM>(i), 0) != i) bad++;
  // The UI thread may finish its sends first; it has to keep answering the helper until that one
  // is done.
  EXPECT_TRUE(PumpMessagesUntil([&] { return workerDone.load(); }));
  sender.join();
  EXPECT_EQ(bad.load(), 0);
  DestroyWindow(ui);
}

TEST(Queue, StatusWaitMessageAndMessageOnlyWindows) {
  pftest::DrainQueue();
  TestWindow t;
  t.watch = {kPing};
  HWND h = MakeWindow(&t, 0, 0, 0, 0, 0, HWND_MESSAGE);
  ASSERT_TRUE(h);
  // Not a top-level window: neither enumerated nor found, nor reached by broadcasts.
  EXPECT_EQ(FindWindowA("PfTestWnd", nullptr) == h, false);
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "PfTestWnd", nullptr), h);
  SendMessageA(HWND_BROADCAST, kPing, 0, 0);
  EXPECT_TRUE(t.Log().empty());
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  PostMessageA(h, kPing, 0, 0);
  // The high word tells which kinds of message are in the queue, the low word which have arrived
  // since the last check. Reading the status clears the low word, so the next call gives 0 there.
  DWORD status = GetQueueStatus(QS_ALLINPUT);
  EXPECT_EQ(HIWORD(status), DWORD(QS_POSTMESSAGE));
  EXPECT_EQ(LOWORD(status), DWORD(QS_POSTMESSAGE));
  EXPECT_EQ(LOWORD(GetQueueStatus(QS_ALLINPUT)), 0u);  // no longer new
  DWORD me = GetCurrentThreadId();
  // kPing is queued but already reported, so it does not wake WaitMessage; this second message
  // does.
  std::thread poster([&] { PostThreadMessageA(me, kPong, 0, 0); });
  EXPECT_TRUE(WaitMessage());  // returns for the new message only
  poster.join();
  pftest::DrainQueue();
  EXPECT_EQ(t.Messages(), (std::vector<UINT>{kPing}));
  DestroyWindow(h);
}

TEST(Queue, PumpStopsAtQuitAndLeavesItForTheCaller) {
  pftest::DrainQueue();
  PostQuitMessage(9);
  // The condition is never met, so the pump can end early only through the quit. It must leave the
  // quit in place, as the GetMessageA below still has to return 0 with code 9.
  EXPECT_FALSE(PumpMessagesUntil([] { return false; }));
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 9u);
}

namespace {
struct SendingWorker {
  HWND target;
  UINT msg;
  LRESULT got = 0;
};
// The sum needs no lock: the UI thread reads it only after its wait on the thread handle has
// succeeded.
DWORD WINAPI SendThenEnd(LPVOID p) {
  auto* w = static_cast<SendingWorker*>(p);
  for (int i = 0; i < 5; i++) w->got += SendMessageA(w->target, w->msg, static_cast<WPARAM>(i), 0);
  return 0;
}
}  // namespace

TEST(MsgWait, UiThreadWaitsForAWorkerThatSendsToIt) {
  // The usual way to stop a worker: wait for its handle while still answering its sends.
  TestWindow t;
  t.on = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) return static_cast<LRESULT>(w * w);
    return std::nullopt;
  };
  HWND h = MakeWindow(&t, WS_OVERLAPPED, 0, 0, 50, 50);
  SendingWorker work{h, kPing};
  HANDLE thread = CreateThread(nullptr, 0, SendThenEnd, &work, 0, nullptr);
  ASSERT_TRUE(thread);
  int wakes = 0;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 20000, QS_ALLINPUT);
    // Index 0 is the thread handle, signalled once the worker has ended. Index 1 means the queue
    // needs attention, so the loop answers and waits again.
    if (r == WAIT_OBJECT_0) break;
    ASSERT_EQ(r, DWORD(WAIT_OBJECT_0 + 1));
    wakes++;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);  // answers the sends
  }
  CloseHandle(thread);
  EXPECT_EQ(work.got, 0 + 1 + 4 + 9 + 16);
  // The worker cannot end before its sends are answered, so the queue must have woken this thread
  // at least once. Several sends may be handled in one wake, hence no exact count.
  EXPECT_GE(wakes, 1);
  DestroyWindow(h);
}

TEST(ThreadEnd, WindowsOfAThreadThatEndsAreGone) {
  TestWindow t;
  std::atomic<HWND> top{nullptr}, child{nullptr};
  std::thread worker([&] {
    HWND h = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    child = MakeWindow(&t, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, h, 1);
    SetTimer(h, 1, 10, nullptr);
    SetCapture(h);
    // The thread ends right after this, leaving a visible window, a child, a running timer and the
    // mouse capture behind. The checks below expect the windows and the capture to have been
    // cleaned up for it.
    top = h;
  });
  worker.join();
  EXPECT_FALSE(IsWindow(top.load()));
  EXPECT_FALSE(IsWindow(child.load()));
  EXPECT_NE(GetForegroundWindow(), top.load());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, "PfTestWnd", nullptr) == top.load(), false);
}

}  // namespace message_test

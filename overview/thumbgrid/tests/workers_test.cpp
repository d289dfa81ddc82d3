// Busy state, the nested pump, scratch buffers and the stop of the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core.h"
#include "message_pump.h"
#include "platform/commctrl.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace workers_test {  // one unity batch may hold several test files

namespace {

// Without a parent the control is a top-level window, with one it is a child. WS_VISIBLE is not
// set, so the tests show nothing on screen. The caller destroys the window, or destroys the parent
// and the control goes with it.
HWND CreateControl(HWND parent = nullptr) {
  return CreateWindowExA(0, OVERVIEW_CLASS, "", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 640,
                         480, parent, nullptr, nullptr, nullptr);
}

TEST(OverviewWorkers, GrowsFreesAndRefusesScratchBuffers) {
  HWND window = CreateControl();
  auto buffer = [&](WPARAM slot, LPARAM size) {
    // The message answers with the buffer's address as a number, so an answer of 0 reads as
    // nullptr both for a refused slot and for a freed one.
    return reinterpret_cast<BYTE*>(kqSendMsg(window, OVM_GETBUFFER, slot, size));
  };
  BYTE* first = buffer(3, 100);
  ASSERT_NE(first, nullptr);
  first[99] = 1;
  // A smaller request leaves the block as it is: 50 bytes after 100 give the same address.
  EXPECT_EQ(buffer(3, 50), first);
  // Growing may move the block, so `first` must not be used from here on. Byte 99, the last of the
  // old 100, shows that the contents came along.
  BYTE* grown = buffer(3, 4000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[99], 1);
  // Size 0 frees the slot and clears its pointer in the record.
  EXPECT_EQ(buffer(3, 0), nullptr);
  EXPECT_EQ(LiveControl(window)->buffers[3], nullptr);
  // Slots run from 0 to OVERVIEW_BUFFER_SLOTS - 1, so 9 is the last valid one and 10 is refused.
  EXPECT_EQ(buffer(10, 8), nullptr);
  EXPECT_NE(buffer(9, 8), nullptr);  // freed with the control
  DestroyWindow(window);
}

// Notifications the parent of a control received.
std::vector<UINT> g_codes;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) g_codes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Registering the class a second time in one process fails, but the window can still be created
// from the class already there.
HWND CreateOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "OvBusyOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "OvBusyOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr,
                         nullptr, nullptr, nullptr);
}

TEST(OverviewWorkers, TellsTheOwnerWhenTheBusyStateChanges) {
  HWND owner = CreateOwner();
  HWND window = CreateControl(owner);
  // Codes that arrived while the control was being created must not count in the comparison below.
  g_codes.clear();
  EXPECT_EQ(kqSendMsg(window, OVM_SETBUSY, 1, 0), 1);
  // Setting the same state again succeeds but notifies nobody: of the three OVM_SETBUSY calls only
  // 0 to 1 and 1 to 0 send a code, hence two entries.
  EXPECT_EQ(kqSendMsg(window, OVM_SETBUSY, 1, 0), 1);
  EXPECT_EQ(kqSendMsg(window, OVM_GETBUSY, 0, 0), 1);
  EXPECT_EQ(kqSendMsg(window, OVM_SETBUSY, 0, 0), 1);
  EXPECT_EQ(g_codes, (std::vector<UINT>{OVN_BUSYCHANGED, OVN_BUSYCHANGED}));
  EXPECT_EQ(kqSendMsg(window, OVM_SETMAXITEMS, 5, 0), 1);
  EXPECT_EQ(LiveControl(window)->maxItemCount, 5);
  DestroyWindow(owner);
}

// The pump dispatches only what lies below WM_USER, never WM_COMMAND; the rest stays queued
// in order, and a WM_QUIT is put back.
std::vector<UINT> g_dispatched;

LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_dispatched.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(OverviewWorkers, ThePumpLeavesCommandsPrivateMessagesAndQuitQueued) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = QueueProc;
  wc.lpszClassName = "OvQueue";
  RegisterClassA(&wc);
  HWND window = CreateControl();
  HWND target =
      CreateWindowExA(0, "OvQueue", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Messages left over from creating the windows would otherwise appear in the two lists compared
  // below.
  pftest::Pump();
  g_dispatched.clear();
  PostMessageA(target, WM_COMMAND, 1, 0);
  PostMessageA(target, WM_NULL, 0, 0);
  PostMessageA(window, OVM_FLUSHPAINT, 0, 0);
  // This number lies above WM_USER (0x0400). The wParam values 1 and 2 tell the two posts apart,
  // so a change of their order would show.
  PostMessageA(target, 0x7103, 1, 0);
  PostMessageA(target, WM_TIMER, 9, 0);
  PostMessageA(target, 0x7103, 2, 0);
  PostMessageA(window, OVM_DESTROYCHILD, 0, 0);
  EXPECT_EQ(kqSendMsg(window, OVM_PUMPMESSAGES, 0, 0), 1);
  EXPECT_EQ(g_dispatched, (std::vector<UINT>{WM_NULL, WM_TIMER}));
  std::vector<std::pair<UINT, WPARAM>> left;
  MSG msg;
  // The quit is posted only after the first pump has answered 1. The second pump meets it, answers
  // 0 and must put it back with its exit code 3.
  PostQuitMessage(3);
  EXPECT_EQ(kqSendMsg(window, OVM_PUMPMESSAGES, 0, 0), 0);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) left.push_back({msg.message, msg.wParam});
  EXPECT_EQ(left, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 1},
                                                        {OVM_FLUSHPAINT, 0},
                                                        {0x7103, 1},
                                                        {0x7103, 2},
                                                        {OVM_DESTROYCHILD, 0},
                                                        {WM_QUIT, 3}}));
  // While an album is written nothing is dispatched.
  PostMessageA(target, WM_NULL, 0, 0);
  // AlbumsWriting() gives access to the counter itself. Each increment needs its decrement, or
  // later pump calls would go on refusing.
  ++AlbumsWriting();
  EXPECT_EQ(kqSendMsg(window, OVM_PUMPMESSAGES, 0, 0), 0);
  --AlbumsWriting();
  // WM_NULL is 0, and two zero limits mean no range filter, so only the window handle narrows this
  // search. Finding a message shows that the pump left it queued.
  EXPECT_TRUE(PeekMessageA(&msg, target, WM_NULL, WM_NULL, PM_REMOVE));
  DestroyWindow(target);
  DestroyWindow(window);
}

// A stand-in worker: it takes the image mutex around each "item", sends the control a
// message while no mutex is held (and so waits for the control's thread), and sleeps between
// items the way the workers do.
struct Worker {
  // Must stay the first member, because the tests initialise the struct as Worker{window}.
  HWND window;
  std::atomic<int> items{0};
  // -1 means not asked yet, which keeps it apart from the control's own answers 0, 1 and 2.
  std::atomic<int> cancel{-1};
  std::atomic<bool> sentDuringStop{false};

  // The record pointer is fetched once and used until the thread ends, so the control must join
  // this thread before it frees the record. The loop ends when the image mutex cannot be had or
  // when the sleep reports a stop.
  static DWORD WINAPI Run(LPVOID self) {
    auto* w = static_cast<Worker*>(self);
    OverviewControl* c = LiveControl(w->window);
    for (;;) {
      {
        // The inner block releases the mutex before the sends below. Holding it while waiting for
        // the control's thread could deadlock if that thread wanted the same mutex.
        ControlLock image(w->window, OVMUTEX_IMAGE);
        if (!image) break;
        ++w->items;
      }
      if (WorkersStopping(c)) {
        // A send to the control's thread while it joins: the join answers it.
        SendMessageA(w->window, OVM_GETBUSY, 0, 0);
        // Set only after SendMessageA has returned, so true proves that the control's thread
        // answered during the stop. kqSendMsg, in contrast, runs the handler on this thread.
        w->sentDuringStop = true;
        w->cancel = static_cast<int>(kqSendMsg(w->window, OVM_GETCANCEL, 0, 0));
      }
      // A false result means the sleep was cut short by a stop. Without that wake-up the joining
      // thread would wait up to a minute.
      if (!WorkerSleep(c, 60000)) {
        SendMessageA(w->window, OVM_GETBUSY, 0, 0);
        w->sentDuringStop = true;
        w->cancel = static_cast<int>(kqSendMsg(w->window, OVM_GETCANCEL, 0, 0));
        break;
      }
    }
    return 0;
  }
};

TEST(OverviewWorkers, StopWakesAndJoinsTheWorkersAndAnswersTheirSends) {
  HWND window = CreateControl();
  OverviewControl* c = LiveControl(window);
  Worker worker{window};
  // Storing the handle in the record is what makes the control join this thread. `worker` lives on
  // the test's stack, so the join has to happen before the test returns.
  c->builderThread = CreateThread(nullptr, 0, &Worker::Run, &worker, 0, nullptr);
  ASSERT_TRUE(pftest::WaitUntil([&] { return worker.items > 0; }, "worker.items > 0"));
  EXPECT_EQ(kqSendMsg(window, OVM_GETCANCEL, 0, 0), 0);
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 0, 0), 1);  // returns: no 60-s sleep
  EXPECT_EQ(c->builderThread, nullptr);
  EXPECT_TRUE(worker.sentDuringStop);
  EXPECT_EQ(worker.cancel, 2);
  // The stop also closes the control's named mutexes.
  EXPECT_EQ(c->imageMutex.handle, nullptr);
  EXPECT_EQ(c->frameBufferMutex.handle, nullptr);
  EXPECT_EQ(kqSendMsg(window, OVM_GETCANCEL, 0, 0), 0);  // stopped, no longer stopping
  DestroyWindow(window);
}

TEST(OverviewWorkers, DestroyingTheControlJoinsAWorkerBeforeTheRecordGoes) {
  HWND window = CreateControl();
  Worker worker{window};
  // Same worker, but in the other thread slot, and no explicit stop: destroying the window has to
  // do the joining.
  LiveControl(window)->workerThread = CreateThread(nullptr, 0, &Worker::Run, &worker, 0, nullptr);
  ASSERT_TRUE(pftest::WaitUntil([&] { return worker.items > 0; }, "worker.items > 0"));
  DestroyWindow(window);  // the worker's last sends reach a live record (ASan watches)
  EXPECT_TRUE(worker.sentDuringStop);
  EXPECT_EQ(worker.cancel, 2);
}

TEST(OverviewWorkers, PausesAndResumesTheBuilder) {
  HWND window = CreateControl();
  OverviewControl* c = LiveControl(window);
  // The wParam of OVM_STOPWORKERS chooses the action: 0 stops, 1 pauses the builder, 2 resumes it,
  // and 3 is refused with 0.
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 1, 0), 0);  // no builder
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 2, 0), 1);
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 3, 0), 0);
  struct Builder {
    OverviewControl* c;
    std::atomic<int> passes{0};
    static DWORD WINAPI Run(LPVOID self) {
      auto* b = static_cast<Builder*>(self);
      // The pause point must hold the thread while paused and return false only to end it. If it
      // returned false for a pause, the passes could not grow again after the resume.
      while (BuilderPausePoint(b->c)) {
        ++b->passes;
        if (!WorkerSleep(b->c, 1)) break;
      }
      return 0;
    }
  } builder{c};
  c->builderThread = CreateThread(nullptr, 0, &Builder::Run, &builder, 0, nullptr);
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 1, 0), 1);  // returns at once
  // The request only asks for the pause; the value becomes 2 once the builder reaches its pause
  // point.
  ASSERT_TRUE(pftest::WaitUntil([&] { return c->workers.builderPause == 2; },
                                "c->workers.builderPause == 2"));
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 1, 0), 1);
  EXPECT_EQ(c->workers.builderPause, 2);  // stays reported
  // Taken while the builder is paused, so a higher count later can only come from the resume.
  int passes = builder.passes;
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 2, 0), 1);
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return builder.passes > passes; }, "builder.passes > passes"));
  DestroyWindow(window);
  EXPECT_GT(builder.passes, 0);
}

TEST(OverviewWorkers, ReportsAnEscapeOnce) {
  HWND window = CreateControl();
  // Stands for a pressed Escape. Reading the flag through OVM_GETCANCEL clears it, so the answers
  // are 1 and then 0.
  LiveControl(window)->cancelFlag = 1;
  EXPECT_EQ(kqSendMsg(window, OVM_GETCANCEL, 0, 0), 1);
  EXPECT_EQ(kqSendMsg(window, OVM_GETCANCEL, 0, 0), 0);
  DestroyWindow(window);
}

}  // namespace

namespace {

// The owner-drawn menu pictures: commands of both tables get the picture of their row.
TEST(OverviewWorkers, GivesMenuCommandsTheirPictures) {
  HWND window = CreateControl();
  // The lists hold no pictures. Only the list handle and index in each record are checked, and
  // nothing is drawn.
  HIMAGELIST lists[2] = {ImageList_Create(16, 16, ILC_COLOR24, 4, 4),
                         ImageList_Create(16, 16, ILC_COLOR24, 4, 4)};
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, IDM_FIND, "find");
  AppendMenuA(menu, MF_STRING, IDM_COPYFILES, "copy");
  EXPECT_NE(kqSendMsg(window, OVM_SETIMAGELISTS, reinterpret_cast<WPARAM>(menu),
                      reinterpret_cast<LPARAM>(lists)),
            0);
  struct Case {
    UINT command;
    HIMAGELIST list;
    int image;
  } cases[] = {{IDM_FIND, lists[0], 5}, {IDM_COPYFILES, lists[1], 1}};
  for (const Case& k : cases) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    // FALSE looks the item up by command id instead of by position.
    ASSERT_TRUE(GetMenuItemInfoA(menu, k.command, FALSE, &info));
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    auto* record = reinterpret_cast<MenuOwnerDraw*>(info.dwItemData);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->imageList, k.list);
    EXPECT_EQ(record->imageIndex, k.image);
  }
  // The item data holds the records' addresses, and DestroyMenu does not free it, so the records
  // must be released while the menu still exists.
  kqDeleteMenuOwnerDraw(menu);
  DestroyMenu(menu);
  for (HIMAGELIST list : lists) ImageList_Destroy(list);
  DestroyWindow(window);
}

}  // namespace

}  // namespace workers_test

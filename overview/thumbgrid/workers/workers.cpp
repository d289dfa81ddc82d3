// Busy state, the nested message pump, scratch buffers, the item limit and the stop, pause
// and resume of the two worker threads.
#include <condition_variable>
#include <mutex>

#include "core.h"
#include "platform/commctrl.h"
#include "dispatch.h"
#include "folder.h"
#include "uikit.h"

// Wake-up of sleeping workers and the stop in progress.
struct OverviewCore {
  std::mutex lock;  // guards the waits below and the scratch buffers
  std::condition_variable wake;
  // True from the start of a full stop until both threads are joined. StopAsked and OnGetCancel
  // read it, so it outranks the separate stop flags.
  std::atomic<bool> stopping{false};
  unsigned long long workGeneration = 0;  // counts the wake-ups for new work
  FolderState folder;
};

namespace {

std::atomic<int> g_albumsWriting{0};
// Multiplies the sleep times below: at 0.5 a 200 ms sleep lasts 100 ms. At 0 WorkerSleep returns
// at once, while WorkerIdleSleep waits with no time limit.
std::atomic<double> g_pacing{1.0};

bool ThreadRuns(HANDLE thread) {
  DWORD code = 0;
  return thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

void Wake(OverviewControl* c) { WakeWorkers(c); }

// The low word of wParam chooses: 0 stops and joins both workers, 1 asks the builder to pause, 2
// lets it go on. Other values answer 0, and so does a pause without a builder thread.
LRESULT OnStopWorkers(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  WorkerState& w = c->workers;
  switch (LOWORD(wParam)) {
    case 0:
      break;
    case 1:
      if (!c->builderThread) return 0;
      {
        int running = 0;
        // Only 0 becomes 1. A builder that has already paused (2) keeps its state instead of
        // falling back to "asked".
        w.builderPause.compare_exchange_strong(running, 1);
      }
      Wake(c);
      return 1;
    case 2:
      w.builderPause = 0;
      Wake(c);
      return 1;
    default:
      return 0;
  }
  // The flags are set before Wake, because a woken worker tests them again and would go back to
  // sleep if they were still clear.
  c->core->stopping = true;
  if (c->workerThread) w.folderStop = 1;
  if (c->builderThread) w.builderStop = 1;
  Wake(c);
  // Only the control's thread joins and closes: a worker cannot wait for itself.
  if (!OnControlThread(c)) return 1;
  // Both are joined before either field changes: a worker still running reads them.
  for (HANDLE thread : {c->workerThread.load(), c->builderThread.load()})
    if (thread) JoinWorkerThread(thread);
  {
    // The handles are taken under the folder lock, which ReapFolderThread also holds when it
    // compares and closes. Clearing finished keeps a handle closed here from being matched and
    // closed again there.
    FolderState& f = c->core->folder;
    std::lock_guard<std::mutex> guard(f.lock);
    f.pending.reset();
    f.finished = nullptr;
    for (std::atomic<HANDLE>* thread : {&c->workerThread, &c->builderThread})
      if (HANDLE h = thread->exchange(nullptr)) CloseHandle(h);
  }
  for (OverviewMutex* m : {&c->itemMutex, &c->imageMutex, &c->frameBufferMutex, &c->albumMutex}) {
    if (m->handle) CloseHandle(m->handle);
    m->handle = nullptr;
  }
  c->processMutex = nullptr;
  c->core->stopping = false;
  return 1;
}

// Slots only grow: after a request for 400 bytes, one for 100 returns the same block and the
// recorded size stays 400. A larger request may move the block, so earlier pointers into that slot
// must not be used afterwards. A size of 0 or less frees the slot.
LRESULT OnGetBuffer(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM lParam) {
  int slot = static_cast<int>(wParam);
  if (slot < 0 || slot >= OVERVIEW_BUFFER_SLOTS) return 0;
  int size = static_cast<int>(lParam);
  std::lock_guard<std::mutex> guard(c->core->lock);
  if (size <= 0) {
    kqFree(c->buffers[slot]);
    c->buffers[slot] = nullptr;
    c->bufferSizes[slot] = 0;
    return 0;
  }
  if (c->bufferSizes[slot] < size || !c->buffers[slot]) {
    // A failed growth gives up the old block too, leaving the slot empty with size 0, so the next
    // request starts afresh.
    if (!kqRealloc(window, size, &c->buffers[slot])) {
      kqFree(c->buffers[slot]);
      c->buffers[slot] = nullptr;
      c->bufferSizes[slot] = 0;
      return 0;
    }
    c->bufferSizes[slot] = size;
  }
  return reinterpret_cast<LRESULT>(c->buffers[slot]);
}

// Removes and dispatches the queued messages below WM_USER except WM_COMMAND; everything else
// stays queued in order. A WM_QUIT is posted again and ends the pump.
LRESULT OnPumpMessages(OverviewControl*, HWND, UINT, WPARAM, LPARAM) {
  if (g_albumsWriting > 0) return 0;
  static const UINT kRanges[2][2] = {{0, WM_COMMAND - 1}, {WM_COMMAND + 1, WM_USER - 1}};
  LRESULT dispatched = 0;
  // Each pass takes at most one message from either range, and the pump ends after a pass that
  // finds none. Handlers run inside this loop, so the control's state may have changed when it
  // returns.
  for (bool found = true; found;) {
    found = false;
    for (const auto& range : kRanges) {
      MSG msg;
      if (!PeekMessageA(&msg, nullptr, range[0], range[1], PM_REMOVE)) continue;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return dispatched;
      }
      DispatchMessageA(&msg);
      dispatched = 1;
      found = true;
    }
  }
  return dispatched;
}

// Writes the field directly instead of sending OVM_SETBUSY, so linked controls don't pass the
// value back and forth. A window that is no live control is skipped.
void StoreBusy(HWND window, LPARAM value) {
  if (OverviewControl* other = LiveControl(window)) other->busy = static_cast<INT>(value);
}

LRESULT OnSetBusy(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM) {
  INT value = static_cast<INT>(wParam);
  INT old = c->busy.exchange(value);
  if (c->albumWindow) StoreBusy(c->albumWindow, value);
  if (c->linkedView) StoreBusy(c->linkedView, value);
  // Setting the same value again stores it but notifies nobody. The notification names the album
  // window as its sender when there is one.
  if (old != value) {
    HWND album = c->albumWindow ? c->albumWindow : window;
    OverviewNotify n{{album, static_cast<UINT_PTR>(kqGetWindowID(album)), OVN_BUSYCHANGED}, {}};
    kqImageOverView_SendOwner(album, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
  }
  return 1;
}

LRESULT OnGetBusy(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->busy; }

LRESULT OnSetMaxItems(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  c->maxItemCount = static_cast<INT>(wParam);
  return 1;
}

void ClearCancel(HWND window) {
  if (OverviewControl* other = window ? LiveControl(window) : nullptr) other->cancelFlag = 0;
}

LRESULT OnResetCancel(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  c->cancelFlag = 0;
  ClearCancel(c->albumWindow);
  ClearCancel(c->linkedView);
  return 1;
}

// Reading consumes the request: the flags of this control, its album window and its linked view
// are cleared before the answer is returned. A stop in progress or a waiting folder answers 2
// ahead of everything else. While a folder-mode worker runs, only folderRestart counts, not
// cancelFlag.
LRESULT OnGetCancel(OverviewControl* c, HWND window, UINT, WPARAM, LPARAM) {
  LRESULT answer;
  const WorkerState& w = c->workers;
  if (c->core->stopping || w.folderWaiting) {
    answer = 2;
  } else if (ThreadRuns(c->workerThread)) {
    if (c->styleCopy & OVS_FOLDER)
      answer = w.folderRestart ? 1 : 0;
    else
      answer = w.folderRestart ? 2 : c->cancelFlag.load();
  } else {
    answer = c->cancelFlag;
  }
  OnResetCancel(c, window, OVM_RESETCANCEL, 0, 0);
  return answer;
}

// Pictures of the owner-drawn menus: image index and command (0 = none) of the two tables.
const int kMenuImages[41][2] = {
    {0, 0},     {1, 1001},  {2, 1002},  {3, 13},    {4, 1005},  {5, 1015},  {6, 1016},
    {7, 1017},  {8, 1009},  {8, 1058},  {8, 1059},  {9, 0},     {10, 0},    {11, 0},
    {12, 0},    {13, 0},    {14, 1020}, {15, 1008}, {16, 1050}, {32, 1022}, {17, 1028},
    {18, 14},   {19, 15},   {20, 1006}, {21, 1023}, {22, 42},   {23, 1027}, {37, 1064},
    {24, 1031}, {25, 1032}, {26, 1033}, {27, 1034}, {28, 1035}, {29, 1036}, {30, 1029},
    {31, 1037}, {35, 1061}, {36, 1024}, {39, 1039}, {46, 1042}, {33, 1038}};
const int kMenuImages2[4][2] = {{3, 1011}, {1, 1063}, {2, 1062}, {10, 1051}};

template <size_t N>
int SetOwnerDraw(HMENU menu, HIMAGELIST list, const int (&rows)[N][2], const SIZE* size) {
  MenuOwnerDrawDesc table[N];
  for (size_t i = 0; i < N; ++i)
    table[i] = MenuOwnerDrawDesc{list, rows[i][0], static_cast<UINT>(rows[i][1]), nullptr};
  return kqSetMenuOwnerDraw(menu, static_cast<int>(N), table, size);
}

LRESULT OnSetImageLists(OverviewControl*, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  HMENU menu = reinterpret_cast<HMENU>(wParam);
  auto* lists = reinterpret_cast<HIMAGELIST*>(lParam);
  if (!lists) return 0;
  int cx = 0, cy = 0;
  ImageList_GetIconSize(lists[0], &cx, &cy);
  SIZE size{cx, cx};
  SetOwnerDraw(menu, lists[0], kMenuImages, &size);
  return SetOwnerDraw(menu, lists[1], kMenuImages2, &size);
}

const OvRegister kWorkersHandlers{{OVM_SETIMAGELISTS, &OnSetImageLists},
                           {OVM_STOPWORKERS, &OnStopWorkers},
                           {OVM_GETBUFFER, &OnGetBuffer},
                           {OVM_PUMPMESSAGES, &OnPumpMessages},
                           {OVM_SETBUSY, &OnSetBusy},
                           {OVM_GETBUSY, &OnGetBusy},
                           {OVM_SETMAXITEMS, &OnSetMaxItems},
                           {OVM_GETCANCEL, &OnGetCancel},
                           {OVM_RESETCANCEL, &OnResetCancel}};

}  // namespace

bool AttachCore(OverviewControl* control) {
  control->core = new (std::nothrow) OverviewCore;
  return control->core != nullptr;
}

// Both workers must have ended before this, since they sleep on the condition variable and lock
// inside the core.
void ReleaseCore(OverviewControl* control) {
  delete control->core;
  control->core = nullptr;
}

namespace {
// Does not tell the workers apart: a stop flag meant for one also ends the sleeps of the other.
bool StopAsked(const OverviewControl* c) {
  return c->core->stopping || c->workers.builderStop || c->workers.folderStop;
}
}  // namespace

// Waits for a thread to end while answering the messages other threads send to this one, so
// that a worker blocked in a send to the control finishes.
void JoinWorkerThread(HANDLE thread) {
  // WAIT_OBJECT_0 + 1 means a sent message has arrived. Any other result, a failed wait included,
  // ends the loop.
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    // The peek itself delivers the sent messages; posted ones stay queued and msg is not used.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Taking the lock closes the gap between a sleeper's test and its wait, where a notification would
// be lost.
void WakeWorkers(OverviewControl* c) {
  std::lock_guard<std::mutex> guard(c->core->lock);
  ++c->core->workGeneration;
  c->core->wake.notify_all();
}

unsigned long long WorkGeneration(OverviewControl* c) {
  std::lock_guard<std::mutex> guard(c->core->lock);
  return c->core->workGeneration;
}

FolderState& FolderStateOf(OverviewControl* c) { return c->core->folder; }

bool WorkerStopAsked(const OverviewControl* c) { return StopAsked(c); }

// The join runs without the folder lock, because it can run message handlers on this thread and
// the ending thread may still need the lock. A finished handle that no longer equals workerThread
// is forgotten without being closed.
void ReapFolderThread(OverviewControl* c) {
  FolderState& f = c->core->folder;
  HANDLE ended = nullptr;
  {
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.finished && f.finished == c->workerThread.load()) ended = f.finished;
    f.finished = nullptr;
  }
  if (!ended) return;
  JoinWorkerThread(ended);
  std::lock_guard<std::mutex> guard(f.lock);
  c->workerThread = nullptr;
  CloseHandle(ended);
}

// The caller reads WorkGeneration before looking for work and passes it here. If it read 7 and a
// wake-up has since made it 8, the sleep ends at once and the new work isn't missed. A pause
// request also ends it, yet the answer is still true; false means stop.
bool WorkerIdleSleep(OverviewControl* c, DWORD milliseconds, unsigned long long generation) {
  WorkerState& w = c->workers;
  std::unique_lock<std::mutex> guard(c->core->lock);
  auto woken = [c, &w, generation] {
    return StopAsked(c) || w.builderPause != 0 || c->core->workGeneration != generation;
  };
  const double pacing = g_pacing.load();
  if (pacing == 0)
    c->core->wake.wait(guard, woken);
  else
    c->core->wake.wait_for(guard, std::chrono::duration<double, std::milli>(milliseconds * pacing),
                           woken);
  return !StopAsked(c);
}

// Unlike WorkerIdleSleep, new work and pause requests don't shorten this sleep; only a stop does.
bool WorkerSleep(OverviewControl* c, DWORD milliseconds) {
  std::unique_lock<std::mutex> guard(c->core->lock);
  const auto scaled = std::chrono::duration<double, std::milli>(milliseconds * g_pacing.load());
  c->core->wake.wait_for(guard, scaled, [c] { return StopAsked(c); });
  return !StopAsked(c);
}

bool BuilderPausePoint(OverviewControl* c) {
  WorkerState& w = c->workers;
  std::unique_lock<std::mutex> guard(c->core->lock);
  int asked = 1;
  // A failed exchange puts the current value in asked: 0 passes straight through, 2 waits like a
  // fresh pause. The wait lasts until a resume stores 0 or a stop is asked.
  if (w.builderPause.compare_exchange_strong(asked, 2) || asked == 2)
    c->core->wake.wait(guard, [c, &w] { return StopAsked(c) || w.builderPause == 0; });
  return !StopAsked(c);
}

// Reports only the full stop, not builderStop or folderStop, which WorkerStopAsked includes.
bool WorkersStopping(const OverviewControl* control) { return control->core->stopping; }

// Hands out the counter itself for callers to change; while it is above 0, OnPumpMessages
// dispatches nothing.
std::atomic<int>& AlbumsWriting() { return g_albumsWriting; }

void SetWorkerPacing(double scale) { g_pacing = scale; }
double WorkerPacing() { return g_pacing; }

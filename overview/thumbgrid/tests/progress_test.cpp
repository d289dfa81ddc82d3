// The registered progress and file-change messages and the worker priorities that follow the
// keyboard focus. A subclassing procedure stands in for the geometry and worker messages
// these handlers ask, so that each answer is chosen by the test.
#include <gtest/gtest.h>

#include <vector>

#include "core.h"
#include "paint.h"
#include "thumbgrid.h"

namespace progress_test {  // one unity batch may hold several test files

namespace {

// The answers StandInProc gives. Each Fixture resets them, so a test sets them only after building
// its Fixture.
struct StandIn {
  RECT imageArea{0, 0, 0, 0};
  RECT view{0, 0, 600, 400};
  HANDLE builder = nullptr;
  HANDLE reader = nullptr;
  std::vector<UINT> asked;
} g_standIn;

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_standIn.asked.push_back(message);
  // Only the geometry and worker questions are answered here. Everything else reaches the
  // control's real procedure, so its own handlers are what the tests exercise.
  switch (message) {
    case OVM_GETIMAGEAREARECT:
      *reinterpret_cast<RECT*>(lParam) = g_standIn.imageArea;
      return wParam;
    case OVM_VIEWTOCLIENT:
      // The rectangle is left as it is, so view and client coordinates coincide in these tests.
      return 1;
    case OVM_GETVIEWRECT:
      *reinterpret_cast<RECT*>(lParam) = g_standIn.view;
      return 1;
    case OVM_INTERSECTRECT:
      // The result overwrites the rectangle in lParam, and the return value is zero when the two
      // do not meet: a cell from y = 500 to 590 against a view ending at 400 gives 0.
      return IntersectRect(reinterpret_cast<RECT*>(lParam), reinterpret_cast<RECT*>(wParam),
                           reinterpret_cast<RECT*>(lParam));
    case OVM_GETWORKERTHREAD:
      // Worker 1 is the builder and any other number the reader; a null handle stands for a worker
      // that is not running.
      return reinterpret_cast<LRESULT>(wParam == 1 ? g_standIn.builder : g_standIn.reader);
    default:
      return kqImageOverView(window, message, wParam, lParam);
  }
}

std::vector<std::pair<WPARAM, LPARAM>> g_forwarded;
std::vector<UINT> g_busyBroadcasts;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // RegisterWindowMessage returns the same number for the same string throughout the session, so
  // owner, control and tests agree without sharing a constant.
  if (message == RegisterWindowMessageA("IPI_Progress")) {
    g_forwarded.push_back({wParam, lParam});
    // An unusual value, so a test can tell that the control handed back its owner's answer rather
    // than one of its own.
    return 7;
  }
  if (message == OVB_BUSYSTATE) g_busyBroadcasts.push_back(static_cast<UINT>(wParam));
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Fixture {
  HWND owner;
  HWND window;
  OverviewControl* c;
  Fixture() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "OvProgressOwner";
    // The class outlives the Fixture. Later registrations fail because it exists already, and the
    // first one keeps serving.
    RegisterClassA(&wc);
    owner = CreateWindowExA(0, "OvProgressOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr,
                            nullptr, nullptr, nullptr);
    // For a child window the menu argument is its identifier; 33 reappears in the high word of the
    // forwarded wParam.
    window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, owner,
                             reinterpret_cast<HMENU>(33), nullptr, nullptr);
    c = LiveControl(window);
    kqImageOV_Subclass(window, &StandInProc);
    g_standIn = StandIn{};
    g_forwarded.clear();
    g_busyBroadcasts.clear();
  }
  // Destroying the owner destroys the child control too, after which c must not be used.
  ~Fixture() { DestroyWindow(owner); }
};

TEST(OverviewProgress, AThumbnailJobMakesTheControlBusyFromBeginToEnd) {
  Fixture f;
  HWND dialog =
      CreateWindowExA(0, "OvProgressOwner", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // The dialog takes a broadcast slot and uses OwnerProc, which is how the busy messages sent to
  // it get recorded.
  f.c->broadcast[0] = dialog;
  UINT progress = RegisterWindowMessageA("IPI_Progress");
  ProgressState state{PROGRESS_BEGIN, 0, 3};
  // A cancel request left from before; the begin message has to clear it, or the new job would
  // start out cancelled.
  f.c->cancelFlag = 1;
  EXPECT_EQ(
      SendMessageA(f.window, progress, PROGRESS_OP_ADDTHUMBS, reinterpret_cast<LPARAM>(&state)), 7);
  EXPECT_EQ(f.c->thumbJobFlag, 1);
  EXPECT_EQ(f.c->busy, 1);
  EXPECT_EQ(f.c->cancelFlag, 0);
  state = {PROGRESS_STEP, 1, 3};
  SendMessageA(f.window, progress, PROGRESS_OP_ADDTHUMBS, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(f.c->busy, 1);
  state = {PROGRESS_END, 3, 3};
  SendMessageA(f.window, progress, PROGRESS_OP_ADDTHUMBS, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(f.c->thumbJobFlag, 0);
  EXPECT_EQ(f.c->busy, 0);
  // One broadcast at the beginning and one with value 2 at the end; the step in between sends
  // none.
  EXPECT_EQ(g_busyBroadcasts, (std::vector<UINT>{PROGRESS_BEGIN, 2}));
  ASSERT_EQ(g_forwarded.size(), 3u);
  // The owner sees the operation in the low word and the control's identifier in the high word,
  // while lParam is passed through unchanged.
  EXPECT_EQ(g_forwarded[0].first, static_cast<WPARAM>(MAKELONG(PROGRESS_OP_ADDTHUMBS, 33)));
  EXPECT_EQ(g_forwarded[0].second, reinterpret_cast<LPARAM>(&state));
  // Another kind does not make the control busy.
  state = {PROGRESS_BEGIN, 0, 1};
  SendMessageA(f.window, progress, PROGRESS_OP_SORT, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(f.c->busy, 0);
  // The slot is emptied first, so the control does not keep the handle of a destroyed window.
  f.c->broadcast[0] = nullptr;
  DestroyWindow(dialog);
}

TEST(OverviewProgress, ACellScrolledOutOfViewEndsItsProgress) {
  Fixture f;
  UINT progress = RegisterWindowMessageA("IPD_Progress");
  f.c->progressItem = 5;
  g_standIn.imageArea = RECT{10, 10, 100, 100};
  // lParam packs the step in the low word and the total in the high word: step 1 of 4 here, and 4
  // of 4 is the last.
  EXPECT_EQ(SendMessageA(f.window, progress, PROGRESS_OP_READ, MAKELONG(1, 4)), 0);
  EXPECT_EQ(f.c->progressItem, 5);                // drawn, still running
  g_standIn.imageArea = RECT{10, 500, 100, 590};  // below the view
  SendMessageA(f.window, progress, PROGRESS_OP_READ, MAKELONG(2, 4));
  EXPECT_EQ(f.c->progressItem, -1);
  // With progressItem at -1 a further step must not even ask for the cell's rectangle, so the
  // record is cleared to look at this message alone.
  g_standIn.asked.clear();
  SendMessageA(f.window, progress, PROGRESS_OP_READ, MAKELONG(3, 4));
  for (UINT asked : g_standIn.asked) EXPECT_NE(asked, static_cast<UINT>(OVM_GETIMAGEAREARECT));
  // The last step ends a progress that is drawn.
  f.c->progressItem = 2;
  g_standIn.imageArea = RECT{10, 10, 100, 100};
  SendMessageA(f.window, progress, PROGRESS_OP_READ, MAKELONG(4, 4));
  EXPECT_EQ(f.c->progressItem, -1);
}

TEST(OverviewProgress, ChangedFilesGoToTheLinkedViewOrTheControlItself) {
  Fixture f;
  UINT change = RegisterWindowMessageA("IPI_ChangeFile");
  g_standIn.asked.clear();
  ChangeFileRecord moved{0, 0, nullptr, nullptr};  // not a rename: nothing to follow
  EXPECT_EQ(SendMessageA(f.window, change, reinterpret_cast<WPARAM>(f.owner),
                         reinterpret_cast<LPARAM>(&moved)),
            0);
  int changes = 0;
  // Each comparison adds 0 or 1, so a change that is delivered twice fails the test as well as one
  // that is lost.
  for (UINT asked : g_standIn.asked) changes += asked == OVM_CHANGEFILE;
  EXPECT_EQ(changes, 1);
}

TEST(OverviewProgress, WorkerPrioritiesFollowTheFocus) {
  struct Case {
    DWORD style;
    bool reader;
    UINT message;
    // A readerPriority of 0 is a filler in the rows without a reader and is not checked.
    int builderPriority, readerPriority;
  } cases[] = {
      {0, false, WM_SETFOCUS, THREAD_PRIORITY_LOWEST, 0},
      {OVS_FOLDER, false, WM_SETFOCUS, THREAD_PRIORITY_ABOVE_NORMAL, 0},
      {OVS_FOLDER, true, WM_SETFOCUS, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST},
      {OVS_FOLDER, true, WM_KILLFOCUS, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_LOWEST},
  };
  auto idle = [](LPVOID event) -> DWORD {
    // The threads do nothing but wait, so they are still alive when their priority is read.
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
  };
  for (const Case& k : cases) {
    Fixture f;
    f.c->styleCopy = k.style;
    // A manual-reset event stays signalled, so one SetEvent releases both threads.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The handles are stored after the Fixture is built, because its constructor resets g_standIn.
    g_standIn.builder = CreateThread(nullptr, 0, idle, stop, 0, nullptr);
    g_standIn.reader = k.reader ? CreateThread(nullptr, 0, idle, stop, 0, nullptr) : nullptr;
    SendMessageA(f.window, k.message, 0, 0);
    EXPECT_EQ(GetThreadPriority(g_standIn.builder), k.builderPriority);
    if (k.reader) {
      EXPECT_EQ(GetThreadPriority(g_standIn.reader), k.readerPriority);
    }
    SetEvent(stop);
    for (HANDLE t : {g_standIn.builder, g_standIn.reader}) {
      if (!t) continue;
      // The event may be closed only after both threads have ended, since they wait on it.
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
    CloseHandle(stop);
  }
}

}  // namespace

}  // namespace progress_test

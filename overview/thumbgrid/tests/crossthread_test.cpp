// Cross-thread calls: kqSendMsg, redraws carried to the control's thread, child windows,
// the message procedure and the named mutexes with their lock-order check.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core.h"
#include "message_pump.h"
#include "thumbgrid.h"

namespace crossthread_test {  // one unity batch may hold several test files

namespace {

HWND CreateControl() {
  return CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                         nullptr, nullptr, nullptr, nullptr);
}

// Paints seen through a subclassing procedure: the rectangle each WM_PAINT was asked for.
std::vector<RECT> g_paints;

LRESULT CALLBACK PaintRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    g_paints.push_back(ps.rcPaint);
    EndPaint(window, &ps);
    return 0;
  }
  return kqImageOverView(window, message, wParam, lParam);
}

// Redraw requests from a worker collected into one pending rectangle and painted once.
TEST(OverviewCrossThread, MergesAWorkersRedrawRequestsIntoOnePaint) {
  struct Case {
    std::vector<const RECT*> requests;
    RECT painted;
  };
  static const RECT a{10, 10, 20, 20}, b{15, 5, 30, 12};
  RECT client{0, 0, 0, 0};
  HWND window = CreateControl();
  GetClientRect(window, &client);
  const Case cases[] = {{{&a, &b}, {10, 5, 30, 20}}, {{nullptr, &a}, client}, {{&a}, a}};
  EXPECT_EQ(kqImageOV_Subclass(window, &PaintRecorder), &kqImageOverView);
  for (const Case& k : cases) {
    ValidateRect(window, nullptr);
    g_paints.clear();
    std::thread worker([&] {
      for (const RECT* r : k.requests) EXPECT_EQ(kqImageOV_InvalidateRect(window, r, FALSE), 0);
      EXPECT_EQ(kqImageOV_UpdateWindow(window), 0);  // nothing from a worker
    });
    worker.join();
    EXPECT_TRUE(pftest::PumpMessagesUntil([] { return !g_paints.empty(); }));
    pftest::Pump();
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_TRUE(EqualRect(&g_paints[0], &k.painted));
    RECT empty{};
    EXPECT_TRUE(EqualRect(&LiveControl(window)->pendingRedraw, &empty));
  }
  DestroyWindow(window);
}

TEST(OverviewCrossThread, OpensItsOwnMutexOnItsThreadAndNewOnesElsewhere) {
  HWND window = CreateControl();
  OverviewControl* c = LiveControl(window);
  const int kinds[] = {OVMUTEX_IMAGE, OVMUTEX_ITEM, OVMUTEX_FRAMEBUFFER, OVMUTEX_ALBUM};
  for (int kind : kinds) {
    HANDLE first = kqImageOV_OpenMutex(window, kind);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kqImageOV_OpenMutex(window, kind), first);
    EXPECT_EQ(kqImageOV_CloseMutex(window, first), 1);
    EXPECT_EQ(kqImageOV_OpenMutex(window, kind), first);  // still open
  }
  EXPECT_EQ(kqImageOV_OpenMutex(window, 6), nullptr);
  std::thread worker([&] {
    for (int kind : kinds) {
      HANDLE a = kqImageOV_OpenMutex(window, kind);
      HANDLE b = kqImageOV_OpenMutex(window, kind);
      ASSERT_NE(a, nullptr);
      EXPECT_NE(a, b);
      EXPECT_NE(a, c->imageMutex.handle);
      EXPECT_TRUE(kqImageOV_CloseMutex(window, a));
      EXPECT_TRUE(kqImageOV_CloseMutex(window, b));
    }
    // Taken and given back through the messages, as every user does.
    auto handle = reinterpret_cast<HANDLE>(kqSendMsg(window, OVM_OPENMUTEX, OVMUTEX_IMAGE, 0));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HeldControlMutexes(), 1);
    EXPECT_TRUE(kqSendMsg(window, OVM_CLOSEMUTEX, reinterpret_cast<WPARAM>(handle), 0));
    EXPECT_EQ(HeldControlMutexes(), 0);
  });
  worker.join();
  EXPECT_EQ(kqImageOV_CloseMutex(window, nullptr), 0);
  DestroyWindow(window);
}

TEST(OverviewCrossThread, DestroysChildWindowsOnTheControlsThread) {
  HWND window = CreateControl();
  HWND child =
      CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, window, nullptr, nullptr, nullptr);
  std::thread worker([&] { EXPECT_TRUE(DestroyChildWindow(window, child)); });
  worker.join();
  EXPECT_TRUE(IsWindow(child));  // only posted
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(child); }));
  HWND other =
      CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, window, nullptr, nullptr, nullptr);
  EXPECT_TRUE(DestroyChildWindow(window, other));
  EXPECT_FALSE(IsWindow(other));
  EXPECT_EQ(DestroyChildWindow(other, window), 0);  // not a control
  DestroyWindow(window);
}

// A window of another class whose long 0 holds what looks like a control record: kqSendMsg
// never calls into it.
LRESULT CALLBACK Answer77(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_USER + 5 ? 77 : DefWindowProcA(window, message, wParam, lParam);
}

TEST(OverviewCrossThread, SendsToOtherWindowsWithSendMessage) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Answer77;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.lpszClassName = "OvLookalike";
  RegisterClassA(&wc);
  struct Fake {
    DWORD tag = IPIWND_OVERVIEW;
    BYTE garbage[64] = {};
  } fake;
  for (LONG_PTR value : {LONG_PTR{5}, reinterpret_cast<LONG_PTR>(&fake)}) {
    HWND other =
        CreateWindowExA(0, "OvLookalike", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(other, 0, value);
    EXPECT_EQ(kqSendMsg(other, WM_USER + 5, 0, 0), 77);
    EXPECT_EQ(kqImageOV_Subclass(other, &Answer77), nullptr);
    EXPECT_EQ(kqImageOV_OpenMutex(other, OVMUTEX_IMAGE), nullptr);
    EXPECT_EQ(kqImageOV_InvalidateRect(other, nullptr, TRUE), 0);
    DestroyWindow(other);
  }
}

// After the workers were stopped the mutexes are gone: the control's own thread goes on
// alone, a worker's guarded message answers its failure value and touches nothing.
TEST(OverviewCrossThread, AMutexThatCannotBeTakenLeavesTheGuardedStateAlone) {
  HWND window = CreateControl();
  OverviewControl* c = LiveControl(window);
  OverviewItem item{};
  OverviewItem* table[1] = {&item};
  c->items = table;
  c->itemCount = 1;
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 0, 0), 1);
  EXPECT_EQ(c->imageMutex.handle, nullptr);
  std::thread worker([&] {
    EXPECT_FALSE(ControlLock(window, OVMUTEX_IMAGE));
    EXPECT_EQ(kqSendMsg(window, OVM_OPENMUTEX, OVMUTEX_IMAGE, 0), 0);
    EXPECT_EQ(kqSendMsg(window, OVM_SETITEMDATASIZE, 0, 8), 0);
  });
  worker.join();
  EXPECT_EQ(item.userDataSize, 0u);
  EXPECT_TRUE(ControlLock(window, OVMUTEX_IMAGE));
  EXPECT_EQ(kqSendMsg(window, OVM_SETITEMDATASIZE, 0, 8), 1);
  EXPECT_EQ(item.userDataSize, 8u);
  kqSendMsg(window, OVM_SETITEMDATASIZE, 0, 0);
  c->items = nullptr;
  c->itemCount = 0;
  DestroyWindow(window);
}

TEST(OverviewCrossThread, KeepsTheOrderFrameBufferBeforeImage) {
  HWND window = CreateControl();
  std::thread worker([&] {
    ControlLock frameBuffer(window, OVMUTEX_FRAMEBUFFER);
    ControlLock image(window, OVMUTEX_IMAGE);
    EXPECT_TRUE(frameBuffer && image);
    EXPECT_EQ(HeldControlMutexes(), 2);
    ControlLock again(window, OVMUTEX_FRAMEBUFFER);  // held already: no inversion
    EXPECT_TRUE(again);
  });
  worker.join();
  DestroyWindow(window);
}

// An album page and its linked view: the page's mutexes come before every mutex of the view.
struct PageAndView {
  HWND page = CreateWindowExA(0, ALBUM_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
  HWND view = CreateControl();
  PageAndView() { kqSendMsg(page, OVM_ALBUM_SETVIEW, reinterpret_cast<WPARAM>(view), 0); }
  ~PageAndView() {
    DestroyWindow(page);
    DestroyWindow(view);
  }
};

TEST(OverviewCrossThread, TakesAPagesMutexesBeforeItsViewsAndLeavesUnlinkedControlsAlone) {
  PageAndView linked;
  HWND other = CreateControl();
  std::thread worker([&] {
    {
      ControlLock album(linked.page, OVMUTEX_ALBUM);
      ControlLock pageFrame(linked.page, OVMUTEX_FRAMEBUFFER);
      ControlLock pageImage(linked.page, OVMUTEX_IMAGE);
      ControlLock viewFrame(linked.view, OVMUTEX_FRAMEBUFFER);
      ControlLock viewImage(linked.view, OVMUTEX_IMAGE);
      EXPECT_TRUE(album && pageFrame && pageImage && viewFrame && viewImage);
      ControlLock again(linked.page, OVMUTEX_FRAMEBUFFER);  // held already: no wait
      EXPECT_TRUE(again);
    }
    // Controls that are not linked are in no order with each other.
    ControlLock image(other, OVMUTEX_IMAGE);
    ControlLock viewFrame(linked.view, OVMUTEX_FRAMEBUFFER);
    EXPECT_TRUE(image && viewFrame);
  });
  worker.join();
  EXPECT_EQ(HeldControlMutexes(), 0);
  DestroyWindow(other);
}

TEST(OverviewCrossThreadDeathTest, AnInvertedOrderStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HWND window = CreateControl();
        ControlLock image(window, OVMUTEX_IMAGE);
        ControlLock frameBuffer(window, OVMUTEX_FRAMEBUFFER);
      },
      "frame-buffer mutex of the control taken while holding the image mutex of the same");
  // A page's mutex taken while holding one of its view's: the page's thread, painting, waits
  // for the view's while holding the page's.
  const struct {
    int viewKind, pageKind;
    const char* message;
  } inversions[] = {
      {OVMUTEX_FRAMEBUFFER, OVMUTEX_FRAMEBUFFER,
       "frame-buffer mutex of the album page taken while holding the frame-buffer mutex of its "
       "linked view"},
      {OVMUTEX_IMAGE, OVMUTEX_ALBUM,
       "album mutex of the album page taken while holding the image mutex of its linked view"},
  };
  for (const auto& k : inversions)
    EXPECT_DEATH(
        {
          PageAndView linked;
          ControlLock view(linked.view, k.viewKind);
          ControlLock page(linked.page, k.pageKind);
        },
        k.message);
  EXPECT_DEATH(
      {
        HWND window = CreateControl();
        HWND other =
            CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        std::thread worker([&] {
          ControlLock image(window, OVMUTEX_IMAGE);
          kqSendMsg(other, WM_NULL, 0, 0);
        });
        worker.join();
      },
      "held while sending to another thread");
}

}  // namespace

}  // namespace crossthread_test

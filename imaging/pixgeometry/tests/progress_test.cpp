// The IPD_Progress protocol of the zoom functions: step rule, opening and closing messages,
// cancelling, and a receiver on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "pixgeometry.h"
#include "test_images.h"

namespace progress_test {  // one unity batch may hold several test files

using geomtest::Image;

namespace {

// These tests run the zoom functions against a hidden window and compare the progress messages it
// received with the expected sequence. ReceiverProc appends each message to g_seen and uses
// g_cancelAt to decide its answer, and the fixture's Pairs turns that log into (total, current)
// pairs. The log, the cancel position and the progress range outlive a single call, so SetUp
// resets them for each test, and a test making several calls clears the log between them.
struct Seen {
  WPARAM kind;
  int total;
  int current;
};

// What the receiving window saw, and which message (counted from 1) it answers non-zero.
std::vector<Seen> g_seen;
// Zero never cancels: the count compared with it is taken after the push and so is at least 1.
int g_cancelAt = 0;
UINT g_progressMessage = 0;

// The total travels in the high word of lParam and the current step in the low word. The message
// is logged before the answer is chosen, so a cancelled message still appears in g_seen.
LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The zero check matters because WM_NULL is also 0 and would otherwise be logged before the
  // message is registered.
  if (g_progressMessage != 0 && msg == g_progressMessage) {
    g_seen.push_back({wParam, HIWORD(lParam), LOWORD(lParam)});
    return static_cast<int>(g_seen.size()) == g_cancelAt ? 1 : 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window class name can be registered just once per process, while SetUp runs for each test,
    // so the flag has to be static.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ReceiverProc;
      wc.lpszClassName = "GeometryProgressReceiver";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    hwnd_ = CreateWindowExA(0, "GeometryProgressReceiver", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // RegisterWindowMessageA returns the same number for the same string throughout the session,
    // which lets sender and receiver agree on the message by name alone.
    g_progressMessage = RegisterWindowMessageA("IPD_Progress");
    ASSERT_NE(g_progressMessage, 0u);
    g_seen.clear();
    g_cancelAt = 0;
    geomtest::SetProgressRange(50);
  }
  void TearDown() override {
    // gtest calls TearDown even when an assertion in SetUp has failed, so the window may not
    // exist.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }

  // (total, current) pairs seen, all of kind PROGRESS_OP_GEOMETRY.
  std::vector<std::pair<int, int>> Pairs() const {
    std::vector<std::pair<int, int>> out;
    for (const Seen& s : g_seen) {
      // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
      EXPECT_EQ(s.kind, static_cast<WPARAM>(PROGRESS_OP_GEOMETRY));
      out.emplace_back(s.total, s.current);
    }
    return out;
  }

  HWND hwnd_ = nullptr;
};

using Pairs = std::vector<std::pair<int, int>>;

// `count` is the last step, not the number of entries: Sequence(51, 50, true) gives (51, 0) to
// (51, 50) and then (51, 51), 52 pairs in all.
Pairs Sequence(int total, int count, bool closing) {
  Pairs p;
  for (int c = 0; c <= count; ++c) p.emplace_back(total, c);
  if (closing) p.emplace_back(total, total);
  return p;
}

TEST_F(ProgressTest, TenRowsCountZeroToTenWithoutClosing) {
  Image src(4, 4, 24), dst(6, 10, 24);
  for (int method : {ZOOMMETHOD_NEAREST, ZOOMMETHOD_BILINEAR, ZOOMMETHOD_MAXIMUM}) {
    g_seen.clear();
    ASSERT_EQ(DIB_Zoom(hwnd_, src.header(), src.bits(), method, dst.header(), dst.bits()), 1);
    // Inside a fixture test the plain name Pairs means the member function, which hides the alias;
    // the alias needs the progress_test:: prefix.
    EXPECT_EQ(Pairs(), Sequence(10, 10, false)) << method;
  }
  g_seen.clear();
  ASSERT_EQ(kqImgZoom_CC(hwnd_, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(Pairs(), Sequence(10, 10, false));
}

TEST_F(ProgressTest, StepRuleCounts) {
  Image src(3, 3, 24);
  // 101 rows: S = 2, T = 51, fifty row messages and the closing (51, 51).
  Image d101(2, 101, 24);
  // The expected values fit S = max(1, rows / R) in whole numbers and T = rows / S rounded up. A
  // row message marks each full step, so the closing one appears only when rows are left over: 101
  // = 50 * 2 + 1.
  ASSERT_EQ(
      DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_NEAREST, d101.header(), d101.bits()), 1);
  EXPECT_EQ(Pairs(), Sequence(51, 50, true));
  // 120 rows: S = 2, T = 60, no closing message.
  g_seen.clear();
  Image d120(2, 120, 24);
  ASSERT_EQ(
      DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_BILINEAR, d120.header(), d120.bits()),
      1);
  EXPECT_EQ(Pairs(), Sequence(60, 60, false));
  // 30 rows: one message per row.
  g_seen.clear();
  Image d30(2, 30, 24);
  ASSERT_EQ(DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_MAXIMUM, d30.header(), d30.bits()),
            1);
  EXPECT_EQ(Pairs(), Sequence(30, 30, false));
  // A changed range: 20 rows with R = 6 give S = 3, T = 7.
  g_seen.clear();
  // The new range stays in force for later calls until it is set again. With 20 rows, six full
  // steps of 3 leave two rows over, hence the closing (7, 7).
  geomtest::SetProgressRange(6);
  Image d20(2, 20, 8);
  Image s8(3, 3, 8);
  ASSERT_EQ(DIB_Zoom(hwnd_, s8.header(), s8.bits(), ZOOMMETHOD_NEAREST, d20.header(), d20.bits()),
            1);
  EXPECT_EQ(Pairs(), Sequence(7, 6, true));
  // R = 1: one message for all ten rows.
  g_seen.clear();
  geomtest::SetProgressRange(1);
  Image d10(2, 10, 24);
  ASSERT_EQ(DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_NEAREST, d10.header(), d10.bits()),
            1);
  EXPECT_EQ(Pairs(), (progress_test::Pairs{{1, 0}, {1, 1}}));
  // A negative range (nothing in the suite sets one) still zooms; only the opening goes out.
  g_seen.clear();
  geomtest::SetProgressRange(-3);
  ASSERT_EQ(DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_NEAREST, d10.header(), d10.bits()),
            1);
  EXPECT_EQ(g_seen.size(), 1u);
  // If an ASSERT above ends the test early this line is skipped, and the next SetUp restores the
  // range instead.
  geomtest::SetProgressRange(50);
}

TEST_F(ProgressTest, PassKernelsSendOnlyOpeningAndClosing) {
  Image src(5, 5, 24), d200(7, 200, 24), d10(7, 10, 24);
  for (auto k : {kqImgZoom_CC2, kqImgZoom_CU}) {
    g_seen.clear();
    ASSERT_EQ(k(hwnd_, src.header(), src.bits(), d200.header(), d200.bits()), 1);
    // 200 rows with R = 50 give S = 4 and T = 50, yet no step between 0 and 50 is reported.
    EXPECT_EQ(Pairs(), (progress_test::Pairs{{50, 0}, {50, 50}}));
    g_seen.clear();
    ASSERT_EQ(k(hwnd_, src.header(), src.bits(), d10.header(), d10.bits()), 1);
    EXPECT_EQ(Pairs(), (progress_test::Pairs{{10, 0}, {10, 10}}));
  }
  g_seen.clear();
  ASSERT_EQ(DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_CUBIC, d10.header(), d10.bits()),
            1);
  EXPECT_EQ(Pairs(), (progress_test::Pairs{{10, 0}, {10, 10}}));
}

TEST_F(ProgressTest, CancelOnTheOpeningMessageStopsAtOnce) {
  Image src(4, 4, 24), dst(6, 10, 24), pal(6, 10, 8), s8(4, 4, 8);
  // Non-zero sources make any pixel written after the cancel stand out against the zeroed
  // destination.
  src.Fill(200);
  s8.Fill(7);
  struct Call {
    const char* name;
    std::function<int()> run;
    const Image* out;
  };
  const std::vector<Call> calls = {
      {"nearest",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 0, dst.header(), dst.bits()); },
       &dst},
      {"bilinear",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 1, dst.header(), dst.bits()); },
       &dst},
      {"cubic",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 2, dst.header(), dst.bits()); },
       &dst},
      {"maximum",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 3, dst.header(), dst.bits()); },
       &dst},
      {"cubicpoly",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 5, dst.header(), dst.bits()); },
       &dst},
      {"palette",
       [&] { return DIB_Zoom(hwnd_, s8.header(), s8.bits(), 0, pal.header(), pal.bits()); }, &pal},
      {"exact cubic",
       [&] { return kqImgZoom_CC(hwnd_, src.header(), src.bits(), dst.header(), dst.bits()); },
       &dst},
  };
  for (const Call& c : calls) {
    g_seen.clear();
    g_cancelAt = 1;
    // Several calls share dst, so it is cleared before each one. The cast is valid because the
    // images themselves are not const.
    const_cast<Image*>(c.out)->Fill(0);
    DIB_SetLastError(DIBERR_NONE);
    EXPECT_EQ(c.run(), 0) << c.name;
    EXPECT_EQ(DIB_GetLastError(), DIBERR_CANCELLED) << c.name;
    // A cancel on the opening message is not followed by a closing message, unlike a cancel on a
    // row message.
    EXPECT_EQ(g_seen.size(), 1u) << c.name;
    const Image& out = *c.out;
    for (int y = 0; y < out.height(); ++y) {
      // The loop covers the whole stride, so padding bytes must be untouched too.
      for (int i = 0; i < out.stride(); ++i) ASSERT_EQ(out.row(y)[i], 0) << c.name;
    }
  }
}

TEST_F(ProgressTest, CancelOnARowMessageClosesAndStoresTheSendersError) {
  Image src(4, 4, 24), dst(6, 10, 24), pal(6, 10, 8), s8(4, 4, 8);
  struct Call {
    const char* name;
    std::function<int()> run;
    // The stored error depends on which function sent the row message: some calls leave
    // DIBERR_CANCELLED, others DIBERR_NONE, though all return 0.
    int error;
  };
  const std::vector<Call> calls = {
      {"DIB_Zoom maximum",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 3, dst.header(), dst.bits()); },
       DIBERR_CANCELLED},
      {"DIB_Zoom palette",
       [&] { return DIB_Zoom(hwnd_, s8.header(), s8.bits(), 0, pal.header(), pal.bits()); },
       DIBERR_CANCELLED},
      {"kqImgZoom_NN",
       [&] { return DIB_Zoom(hwnd_, src.header(), src.bits(), 0, dst.header(), dst.bits()); },
       DIBERR_NONE},
      {"kqImgZoom_BL",
       [&] { return kqImgZoom_BL(hwnd_, src.header(), src.bits(), dst.header(), dst.bits()); },
       DIBERR_NONE},
      {"kqImgZoom_CC",
       [&] { return kqImgZoom_CC(hwnd_, src.header(), src.bits(), dst.header(), dst.bits()); },
       DIBERR_NONE},
  };
  for (const Call& c : calls) {
    g_seen.clear();
    g_cancelAt = 4;  // the third row message
    // Starting from an unrelated error shows that the call itself stored the expected value, even
    // when that value is DIBERR_NONE.
    DIB_SetLastError(DIBERR_BADKEY);
    EXPECT_EQ(c.run(), 0) << c.name;
    EXPECT_EQ(DIB_GetLastError(), c.error) << c.name;
    EXPECT_EQ(Pairs(), (progress_test::Pairs{{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 10}}))
        << c.name;
  }
  // The pass kernels have no row messages: a non-zero answer to the closing one is ignored.
  g_seen.clear();
  // Message 1 is the opening and message 2 the closing.
  g_cancelAt = 2;
  EXPECT_EQ(kqImgZoom_CC2(hwnd_, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(ProgressTest, UnsupportedPairsStillOpenAndClose) {
  Image s8(4, 4, 8), d4(6, 10, 4), s32(4, 4, 32), d24(6, 10, 24);
  DIB_SetLastError(DIBERR_BADKEY);
  EXPECT_EQ(DIB_Zoom(hwnd_, s8.header(), s8.bits(), 0, d4.header(), d4.bits()), 0);
  // The 8 to 4 bit refusal leaves the earlier error in place, while the 32 to 24 bit one below
  // resets it to DIBERR_NONE.
  EXPECT_EQ(DIB_GetLastError(), DIBERR_BADKEY);
  EXPECT_EQ(Pairs(), (progress_test::Pairs{{10, 0}, {10, 10}}));
  g_seen.clear();
  EXPECT_EQ(DIB_Zoom(hwnd_, s32.header(), s32.bits(), 3, d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_NONE);
  EXPECT_EQ(Pairs(), (progress_test::Pairs{{10, 0}, {10, 10}}));
  // Argument failures send nothing.
  g_seen.clear();
  EXPECT_EQ(DIB_Zoom(hwnd_, s8.header(), nullptr, 0, d24.header(), d24.bits()), 0);
  // The 32-bit source counts as an argument failure here, whereas DIB_Zoom opened and closed for
  // the same pair of depths.
  EXPECT_EQ(kqImgZoom_CU(hwnd_, s32.header(), s32.bits(), d24.header(), d24.bits()), 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(ProgressTest, WindowThatAnswersZeroGivesTheSamePictureAsNoWindow) {
  Image photo(41, 29, 24);
  geomtest::PaintPhoto(photo);
  for (int method : {0, 1, 2, 3, 5}) {
    Image a(57, 33, 24), b(57, 33, 24);
    ASSERT_EQ(DIB_Zoom(nullptr, photo.header(), photo.bits(), method, a.header(), a.bits()), 1);
    ASSERT_EQ(DIB_Zoom(hwnd_, photo.header(), photo.bits(), method, b.header(), b.bits()), 1);
    // Padding is compared as well: a 57-pixel row holds 171 bytes of colour in a stride of 172.
    EXPECT_EQ(0, std::memcmp(a.bits(), b.bits(), static_cast<size_t>(a.stride()) * 33)) << method;
  }
}

// A zoom on a worker thread reports to a window of the thread that pumps messages.
TEST_F(ProgressTest, ReceiverOnAnotherThread) {
  Image src(4, 4, 24), dst(6, 10, 24);
  std::atomic<int> result{-1};
  std::atomic<bool> done{false};
  // Taken here because inside the lambda GetCurrentThreadId would return the worker's own id.
  const DWORD mainThread = GetCurrentThreadId();
  std::thread worker([&] {
    result =
        DIB_Zoom(hwnd_, src.header(), src.bits(), ZOOMMETHOD_BILINEAR, dst.header(), dst.bits());
    // The flag must be set before the post. In the other order the loop could wake, find it still
    // false and block in GetMessageA with nothing left to wake it.
    done = true;
    PostThreadMessageA(mainThread, WM_NULL, 0, 0);
  });
  // Messages sent from the worker are handled inside GetMessageA, which returns only for posted
  // ones, so WM_NULL is what ends the wait. ReceiverProc runs on this thread, the window's owner,
  // so g_seen needs no lock.
  MSG msg;
  while (!done && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Pairs(), Sequence(10, 10, false));
}

}  // namespace

}  // namespace progress_test

// The default input-method window: one per thread, made on the thread's first request, keeping
// whether its status window is open under IMC_CLOSESTATUSWINDOW and IMC_OPENSTATUSWINDOW.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "imm.h"
#include "windows.h"

namespace imm_test {  // one unity batch may hold several test files

namespace {

constexpr auto kGuard = std::chrono::seconds(30);  // only a guard against a hang

HWND Plain(DWORD style = WS_OVERLAPPED) {
  return CreateWindowExA(0, "STATIC", "", style, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
}

std::string ClassOf(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

BOOL CALLBACK Collect(HWND h, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}

TEST(DefaultImeWindow, OnePerThreadWhoseStatusWindowTheCommandsCloseAndOpen) {
  HWND a = Plain(), b = Plain();
  ASSERT_TRUE(a && b);
  HWND ime = ImmGetDefaultIMEWnd(a);
  ASSERT_TRUE(ime);
  EXPECT_EQ(ImmGetDefaultIMEWnd(b), ime);
  EXPECT_EQ(ImmGetDefaultIMEWnd(ime), ime);
  EXPECT_EQ(ClassOf(ime), "IME");
  EXPECT_EQ(GetWindowThreadProcessId(ime, nullptr), GetCurrentThreadId());
  // Not among the thread's top-level windows.
  std::vector<HWND> top;
  EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&top));
  EXPECT_EQ(std::count(top.begin(), top.end(), ime), 0);
  // Open at first; each command answers 0; closing twice keeps it closed; other commands
  // change nothing.
  EXPECT_TRUE(PfImeStatusWindowOpen(ime));
  struct Step {
    WPARAM command;
    BOOL open;
  } steps[] = {{IMC_CLOSESTATUSWINDOW, FALSE}, {IMC_CLOSESTATUSWINDOW, FALSE},
               {0x0010 /* another command */, FALSE}, {IMC_OPENSTATUSWINDOW, TRUE},
               {0x0010, TRUE}, {IMC_CLOSESTATUSWINDOW, FALSE}};
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessageA(ime, WM_IME_CONTROL, s.command, 0), 0) << s.command;
    EXPECT_EQ(PfImeStatusWindowOpen(ime), s.open) << s.command;
  }
  SendMessageA(ime, WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
  // The status command to the application window itself does not reach it.
  EXPECT_FALSE(PfImeStatusWindowOpen(a));
  EXPECT_FALSE(PfImeStatusWindowOpen(nullptr));
  DestroyWindow(a);
  EXPECT_EQ(ImmGetDefaultIMEWnd(a), nullptr);  // a destroyed window has none
  EXPECT_EQ(ImmGetDefaultIMEWnd(b), ime);
  EXPECT_EQ(ImmGetDefaultIMEWnd(nullptr), nullptr);
  DestroyWindow(b);
}

// Another thread's window: none until that thread asks, then its own, which a command sent
// from here reaches on that thread.
TEST(DefaultImeWindow, AnotherThreadHasItsOwnMadeWhenItAsks) {
  HWND mine = Plain();
  HWND myIme = ImmGetDefaultIMEWnd(mine);
  ASSERT_TRUE(myIme);
  std::promise<HWND> made, asked;
  std::promise<void> go;
  std::shared_future<void> goNow = go.get_future().share();
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    HWND w = Plain();
    made.set_value(w);
    goNow.wait_for(kGuard);
    asked.set_value(ImmGetDefaultIMEWnd(w));
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(w);
  });
  auto madeNow = made.get_future();
  ASSERT_EQ(madeNow.wait_for(kGuard), std::future_status::ready);
  HWND theirs = madeNow.get();
  ASSERT_TRUE(theirs);
  EXPECT_EQ(ImmGetDefaultIMEWnd(theirs), nullptr);
  go.set_value();
  auto askedNow = asked.get_future();
  ASSERT_EQ(askedNow.wait_for(kGuard), std::future_status::ready);
  HWND theirIme = askedNow.get();
  ASSERT_TRUE(theirIme);
  EXPECT_NE(theirIme, myIme);
  EXPECT_EQ(ImmGetDefaultIMEWnd(theirs), theirIme);
  EXPECT_EQ(GetWindowThreadProcessId(theirIme, nullptr), workerId);
  EXPECT_TRUE(PfImeStatusWindowOpen(theirIme));
  EXPECT_EQ(SendMessageA(theirIme, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0), 0);
  EXPECT_FALSE(PfImeStatusWindowOpen(theirIme));
  EXPECT_TRUE(PfImeStatusWindowOpen(myIme));
  PostThreadMessageA(workerId, WM_QUIT, 0, 0);
  worker.join();
  // The thread took its windows with it.
  EXPECT_FALSE(IsWindow(theirIme));
  EXPECT_EQ(ImmGetDefaultIMEWnd(mine), myIme);
  DestroyWindow(mine);
}

}  // namespace

}  // namespace imm_test

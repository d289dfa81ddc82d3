// The session's registry shared with programs that are stopped (SIGSTOP, a debugger) in the
// middle of changing it, and with programs of another PID namespace: a second process of the
// test (--pf-child) stops itself at the registry's test hook, and this one goes on meanwhile.
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "kernel/holders.h"
#include "modal_support.h"
#include "session/session_internal.h"
#include "wait_until.h"
#include "windows.h"

extern char** environ;

namespace session_registry_test {

using pf::session::TestPoint;
using pftest::ChildProcess;
using pftest::WaitUntil;

namespace {

constexpr const char* kProbeClass = "kqRegistryProbe";

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeProbe(const char* title) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = kProbeClass;
  RegisterClassExA(&wc);
  return CreateWindowExA(0, kProbeClass, title, WS_OVERLAPPEDWINDOW, 10, 20, 120, 90, nullptr,
                         nullptr, nullptr, nullptr);
}

int RunUntilClosed() {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// The child stops itself the first time the registry reaches `g_stopAt`.
TestPoint g_stopAt = TestPoint::kNameLocked;
std::atomic<bool> g_stopped{false};
void StopOnce(TestPoint point) {
  if (point == g_stopAt && !g_stopped.exchange(true)) raise(SIGSTOP);
}

// Waits until the child has stopped (false when it ended instead).
bool WaitForStop(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0)
    if (errno != EINTR) return false;
  return info.si_code == CLD_STOPPED;
}

// A name no run of the test registered before.
std::string FreshName(const char* what) {
  static int count = 0;
  return std::string("kqRegistry") + what + std::to_string(getpid()) + "_" +
         std::to_string(++count);
}

}  // namespace

// Adds the name args[0], stopping while it holds the lock that adding takes; then shows the id
// it got as its window's title.
PF_CHILD(name_adder) {
  HWND probe = MakeProbe("adding");
  if (!probe) return 2;
  g_stopAt = TestPoint::kNameLocked;
  pf::session::SetTestHook(StopOnce);
  const UINT id = RegisterWindowMessageA(args[0].c_str());
  pf::session::SetTestHook(nullptr);
  if (!g_stopped) return 3;
  SetWindowTextA(probe, std::to_string(id).c_str());
  return RunUntilClosed();
}

TEST(SessionRegistry, AProgramStoppedWhileAddingANameHoldsUpNoOtherProgram) {
  const std::string known = FreshName("Known");
  const std::string theirs = FreshName("Theirs");
  const std::string mine = FreshName("Mine");
  const UINT knownId = RegisterWindowMessageA(known.c_str());
  ASSERT_NE(knownId, 0u);
  ChildProcess child = ChildProcess::Start("name_adder", {theirs});
  ASSERT_TRUE(WaitForStop(child.pid()));

  // Names the session has, windows, their records and the foreground window need no lock.
  EXPECT_EQ(RegisterWindowMessageA(known.c_str()), knownId);
  HWND probe = FindWindowA(kProbeClass, nullptr);
  ASSERT_TRUE(probe);
  EXPECT_EQ(pftest::WindowText(probe), "adding");
  HWND own = CreateWindowExA(0, "STATIC", "own", WS_OVERLAPPEDWINDOW, 0, 0, 50, 40, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(own);
  EXPECT_TRUE(SetWindowTextA(own, "own, renamed"));
  EXPECT_TRUE(SetForegroundWindow(own));
  EXPECT_EQ(GetForegroundWindow(), own);
  std::set<HWND> all = pftest::TopLevelWindows();
  EXPECT_TRUE(all.count(probe));
  EXPECT_TRUE(all.count(own));
  // A new name needs the lock: refused with an error the caller can report, while the holder
  // is still stopped.
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageA(mine.c_str()), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(pf::ProcessStopped(child.pid()));

  // Continued, the adder finishes, and both programs number the names alike.
  kill(child.pid(), SIGCONT);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return pftest::WindowText(probe) == std::to_string(RegisterWindowMessageA(theirs.c_str()));
      },
      "the continued adder's id"));
  const UINT mineId = RegisterWindowMessageA(mine.c_str());
  EXPECT_NE(mineId, 0u);
  EXPECT_NE(mineId, knownId);
  EXPECT_NE(mineId, RegisterWindowMessageA(theirs.c_str()));
  EXPECT_TRUE(PostMessageA(probe, WM_CLOSE, 0, 0));
  EXPECT_EQ(child.Wait(), 0);
  DestroyWindow(own);
}

// Renames its window, stopping when half the new record is written.
PF_CHILD(half_writer) {
  HWND probe = MakeProbe("before");
  if (!probe) return 2;
  g_stopAt = TestPoint::kRecordHalfWritten;
  pf::session::SetTestHook(StopOnce);
  SetWindowTextA(probe, "after");
  pf::session::SetTestHook(nullptr);
  return g_stopped ? RunUntilClosed() : 3;
}

TEST(SessionRegistry, AWindowRecordAStoppedProgramWasWritingReadsWhole) {
  ChildProcess child = ChildProcess::Start("half_writer");
  ASSERT_TRUE(WaitForStop(child.pid()));
  HWND probe = FindWindowA(kProbeClass, nullptr);
  ASSERT_TRUE(probe);
  EXPECT_EQ(pftest::WindowText(probe), "before");
  char cls[64] = {};
  EXPECT_EQ(GetClassNameA(probe, cls, sizeof cls), static_cast<int>(strlen(kProbeClass)));
  RECT r{};
  EXPECT_TRUE(GetWindowRect(probe, &r));
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 90);
  // Others write their own records and add names meanwhile.
  HWND own = CreateWindowExA(0, "STATIC", "own", WS_OVERLAPPEDWINDOW, 0, 0, 50, 40, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(own);
  EXPECT_TRUE(pftest::TopLevelWindows().count(own));
  EXPECT_NE(RegisterWindowMessageA(FreshName("Beside").c_str()), 0u);
  EXPECT_TRUE(pf::ProcessStopped(child.pid()));

  kill(child.pid(), SIGCONT);
  EXPECT_TRUE(
      WaitUntil([&] { return pftest::WindowText(probe) == "after"; }, "the continued rename"));
  EXPECT_TRUE(PostMessageA(probe, WM_CLOSE, 0, 0));
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(IsWindow(probe));
  DestroyWindow(own);
}

// A member started in a PID namespace of its own: it sees the window args[0] of the test's
// process, then shows one of its own until it is closed.
PF_CHILD(namespace_member) {
  if (!FindWindowA(nullptr, args[0].c_str())) return 3;
  if (!MakeProbe("in a namespace of its own")) return 2;
  return RunUntilClosed();
}

TEST(SessionRegistry, AProgramInAnotherPidNamespaceIsAMember) {
  const char* probeCommand = "unshare --pid --fork --user --map-root-user true >/dev/null 2>&1";
  if (system(probeCommand) != 0) GTEST_SKIP() << "no user and PID namespaces here";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string title = FreshName("Outside");
  HWND outside = CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 50, 40,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(outside);
  std::vector<std::string> argv_s = {"unshare",
                                     "--pid",
                                     "--fork",
                                     "--user",
                                     "--map-root-user",
                                     "--kill-child",
                                     self,
                                     "--pf-child=namespace_member",
                                     title};
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  // Two members one after the other: each is 1 in its own namespace, as the first was.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), environ), 0);
    struct Reaper {  // a case that fails leaves no process behind (--kill-child ends the
      pid_t pid;     // member with it)
      ~Reaper() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    } reaper{pid};
    const auto ended = [&] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == pid;
    };
    // Its process id names no process here (or another one): it lives while its lock on the
    // registry does. Found from its creation on; its text comes with its WM_NCCREATE.
    HWND inside = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
          return ((inside = FindWindowA(kProbeClass, nullptr)) != nullptr &&
                  pftest::WindowText(inside) == "in a namespace of its own") ||
                 ended();
        },
        "the window of the member in another namespace"));
    ASSERT_TRUE(inside);
    DWORD member = 0;
    GetWindowThreadProcessId(inside, &member);
    EXPECT_EQ(member, 1u);
    EXPECT_TRUE(IsWindow(inside));
    EXPECT_TRUE(pftest::TopLevelWindows().count(inside));
    ASSERT_TRUE(PostMessageA(inside, WM_CLOSE, 0, 0));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaper.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(IsWindow(inside));  // ended: its lock went with it
  }
  DestroyWindow(outside);
}

}  // namespace session_registry_test

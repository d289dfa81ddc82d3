// The session's registry shared with programs that are stopped (SIGSTOP, a debugger) in the
// middle of changing it, with programs of other PID namespaces, with children forked without
// exec, and filled to each table's end: a second process of the test (--pf-child) stops itself
// at the registry's test hook, forks, or fills a session of its own, and this one goes on
// meanwhile.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "kernel/holders.h"
#include "modal_support.h"
#include "scoped_env.h"
#include "scratch_folder.h"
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

// ---- members in PID namespaces of their own ------------------------------------------------

bool NamespacesAllowed() {
  return system("unshare --pid --fork --user --map-root-user true >/dev/null 2>&1") == 0;
}

// A child of the test (--pf-child=`child`, with `arg`) started in user and PID namespaces of its
// own, where it is process 1; killed with unshare (--kill-child) when a case leaves early.
class NamespaceMember {
 public:
  NamespaceMember(const char* child, const std::string& arg) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    std::vector<std::string> argv_s = {"unshare",
                                       "--pid",
                                       "--fork",
                                       "--user",
                                       "--map-root-user",
                                       "--kill-child",
                                       self,
                                       std::string("--pf-child=") + child,
                                       arg};
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "unshare", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~NamespaceMember() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  NamespaceMember(const NamespaceMember&) = delete;
  NamespaceMember& operator=(const NamespaceMember&) = delete;
  bool started() const { return pid_ > 0; }
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }
  // Its exit status; -1 when it did not exit by itself.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The window of a member titled `title`, once it has its text (it comes with WM_NCCREATE); null
// when the member ended first.
HWND WaitForWindow(const char* cls, const std::string& title, const NamespaceMember& member) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        return ((found = FindWindowA(cls, title.c_str())) != nullptr &&
                pftest::WindowText(found) == title) ||
               member.Ended();
      },
      "the window of the member in another namespace");
  return found;
}

// A member started in a PID namespace of its own: it sees the window args[0] of the test's
// process, then shows one of its own until it is closed.
PF_CHILD(namespace_member) {
  if (!FindWindowA(nullptr, args[0].c_str())) return 3;
  if (!MakeProbe("in a namespace of its own")) return 2;
  return RunUntilClosed();
}

TEST(SessionRegistry, AProgramInAnotherPidNamespaceIsAMember) {
  if (!NamespacesAllowed()) GTEST_SKIP() << "no user and PID namespaces here";
  const std::string title = FreshName("Outside");
  HWND outside = CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 50, 40,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(outside);
  // Two members one after the other: each is 1 in its own namespace, as the first was.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    NamespaceMember member("namespace_member", title);
    ASSERT_TRUE(member.started());
    // Its process id names no process here (or another one): it lives while its lock on the
    // registry does. Found from its creation on.
    HWND inside = WaitForWindow(kProbeClass, "in a namespace of its own", member);
    ASSERT_TRUE(inside);
    DWORD id = 0;
    GetWindowThreadProcessId(inside, &id);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(IsWindow(inside));
    EXPECT_TRUE(pftest::TopLevelWindows().count(inside));
    ASSERT_TRUE(PostMessageA(inside, WM_CLOSE, 0, 0));
    EXPECT_EQ(member.Wait(), 0);
    EXPECT_FALSE(IsWindow(inside));  // ended: its lock went with it
  }
  DestroyWindow(outside);
}

// Shows a window titled args[0] until it is closed.
PF_CHILD(titled_member) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = kProbeClass;
  RegisterClassExA(&wc);
  if (!CreateWindowExA(0, kProbeClass, args[0].c_str(), WS_OVERLAPPEDWINDOW, 10, 20, 120, 90,
                       nullptr, nullptr, nullptr, nullptr))
    return 2;
  return RunUntilClosed();
}

TEST(SessionRegistry, TwoMembersWithTheSameProcessIdInTwoNamespacesEachGetTheirOwnMessages) {
  if (!NamespacesAllowed()) GTEST_SKIP() << "no user and PID namespaces here";
  const std::string firstTitle = FreshName("FirstTwin");
  const std::string secondTitle = FreshName("SecondTwin");
  NamespaceMember first("titled_member", firstTitle);
  ASSERT_TRUE(first.started());
  HWND firstWindow = WaitForWindow(kProbeClass, firstTitle, first);
  ASSERT_TRUE(firstWindow);
  NamespaceMember second("titled_member", secondTitle);
  ASSERT_TRUE(second.started());
  HWND secondWindow = WaitForWindow(kProbeClass, secondTitle, second);
  ASSERT_TRUE(secondWindow);
  DWORD firstId = 0, secondId = 0;
  GetWindowThreadProcessId(firstWindow, &firstId);
  GetWindowThreadProcessId(secondWindow, &secondId);
  EXPECT_EQ(firstId, 1u);
  EXPECT_EQ(secondId, 1u);

  // Each window's messages reach its own process: the first one closes, the second stays.
  SetLastError(0);
  ASSERT_TRUE(PostMessageA(firstWindow, WM_CLOSE, 0, 0)) << GetLastError();
  EXPECT_TRUE(WaitUntil([&] { return first.Ended(); }, "the first member's end"));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_FALSE(IsWindow(firstWindow));
  EXPECT_TRUE(IsWindow(secondWindow));
  EXPECT_EQ(pftest::WindowText(secondWindow), secondTitle);
  EXPECT_TRUE(PostMessageA(secondWindow, WM_CLOSE, 0, 0)) << GetLastError();
  EXPECT_EQ(second.Wait(), 0);
}

// ---- children forked without exec ------------------------------------------------------------

// A member with the window args[1] that forks without exec. "exit": the child calls exit() at
// once and the member retitles its window "<title> after" once it ended. "linger": the child
// waits to be killed, and the member retitles its window "<title> <child's pid>".
PF_CHILD(forking_member) {
  HWND probe = MakeProbe(args[1].c_str());
  if (!probe) return 2;
  const bool linger = args[0] == "linger";
  pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) {
    if (!linger) exit(0);  // runs what the process asked to run at exit, as a program would
    for (;;) pause();
  }
  if (!linger) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 4;
  }
  const std::string title = args[1] + (linger ? " " + std::to_string(child) : " after");
  SetWindowTextA(probe, title.c_str());
  return RunUntilClosed();
}

TEST(SessionRegistry, AChildForkedWithoutExecThatExitsLeavesItsParentAMember) {
  const std::string title = FreshName("ForkExit");
  // The leak check at the forked child's exit may wait for ever on an allocator lock that
  // another thread of its parent held at the fork (AddressSanitizer's, not the layer's).
  const char* options = getenv("ASAN_OPTIONS");
  pftest::ScopedEnv noLeakCheck("ASAN_OPTIONS",
                                std::string(options ? options : "") + ":detect_leaks=0");
  ChildProcess member = ChildProcess::Start("forking_member", {"exit", title});
  HWND probe = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        probe = FindWindowA(kProbeClass, (title + " after").c_str());
        return probe || member.Stopped() || kill(member.pid(), 0) != 0;
      },
      "the member's window after its child's exit"));
  ASSERT_TRUE(probe);
  EXPECT_TRUE(IsWindow(probe));
  EXPECT_TRUE(pftest::TopLevelWindows().count(probe));
  // Its socket is still there: a message reaches it and comes back.
  DWORD_PTR result = 1;
  EXPECT_TRUE(SendMessageTimeoutA(probe, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &result));
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(PostMessageA(probe, WM_CLOSE, 0, 0));
  EXPECT_EQ(member.Wait(), 0);
  EXPECT_FALSE(IsWindow(probe));
}

TEST(SessionRegistry, AMemberKilledWhileItsForkedChildLivesLeavesTheSession) {
  const std::string title = FreshName("ForkLinger");
  ChildProcess member = ChildProcess::Start("forking_member", {"linger", title});
  HWND probe = nullptr;
  pid_t forked = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        probe = FindWindowA(kProbeClass, nullptr);
        std::string text = probe ? pftest::WindowText(probe) : "";
        if (text.rfind(title + " ", 0) == 0) forked = atoi(text.c_str() + title.size() + 1);
        return forked > 0;
      },
      "the member's window with its child's id"));
  struct Killer {  // the forked child is not this process's to wait for
    pid_t pid;
    ~Killer() { kill(pid, SIGKILL); }
  } killer{forked};
  member.Kill();
  EXPECT_EQ(member.Wait(), 128 + SIGKILL);
  // The child holds none of what made its parent a member: the window goes with the parent,
  // and a message to it fails at once instead of waiting for an answer.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(probe); }, "the killed member's window gone"));
  ASSERT_FALSE(IsWindow(probe));
  EXPECT_FALSE(pftest::TopLevelWindows().count(probe));
  SetLastError(0);
  EXPECT_EQ(SendMessageA(probe, WM_NULL, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(kill(forked, 0), 0);  // the child still runs
}

// ---- each table's end -------------------------------------------------------------------------
// In a session of their own (args[0], the folder), so that the test's session keeps its room.

void JoinSessionIn(const std::string& folder) { setenv("IMAGESUITE_SESSION", folder.c_str(), 1); }

// Each call that needs the session: 0 when every one failed with ERROR_NOT_ENOUGH_MEMORY, else
// the bits of those that did not.
PF_CHILD(no_room_member) {
  JoinSessionIn(args[0]);
  int wrong = 0;
  SetLastError(0);
  if (RegisterWindowMessageA("kqRegistryNoRoom") != 0 || GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
    wrong |= 1;
  SetLastError(0);
  if (CreateWindowExA(0, "STATIC", "no room", WS_OVERLAPPEDWINDOW, 0, 0, 50, 40, nullptr, nullptr,
                      nullptr, nullptr) ||
      GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
    wrong |= 2;
  SetLastError(0);
  if (FindWindowA(nullptr, "anything") || GetLastError() != ERROR_NOT_ENOUGH_MEMORY) wrong |= 4;
  SetLastError(0);
  if (EnumWindows([](HWND, LPARAM) { return TRUE; }, 0) ||
      GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
    wrong |= 8;
  SetLastError(0);
  if (PostMessageA(HWND_BROADCAST, WM_NULL, 0, 0) || GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
    wrong |= 16;
  SetLastError(0);
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(HWND_BROADCAST, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) ||
      GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
    wrong |= 32;
  return wrong;
}

// Joins the session: a registered name and a window.
PF_CHILD(room_member) {
  JoinSessionIn(args[0]);
  if (RegisterWindowMessageA("kqRegistryNoRoom") < 0xC000) return 1;
  HWND window = CreateWindowExA(0, "STATIC", "room", WS_OVERLAPPEDWINDOW, 0, 0, 50, 40, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return 2;
  DestroyWindow(window);
  return 0;
}

TEST(SessionRegistry, AProgramPastTheLastProcessSlotIsRefusedWithAnError) {
  pftest::ScratchFolder folder("members");
  // Every process slot taken by a member that lives (the byte each member keeps locked).
  int fd = open(folder.L("registry").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock all {};
  all.l_type = F_WRLCK;
  all.l_whence = SEEK_SET;
  all.l_start = pf::session::kFirstSlotByte;
  all.l_len = static_cast<off_t>(pf::session::kMaxMembers);
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &all), 0);
  EXPECT_EQ(ChildProcess::Start("no_room_member", {folder.LinuxRoot()}).Wait(), 0);
  // A member leaves: the next program joins.
  struct flock last = all;
  last.l_type = F_UNLCK;
  last.l_start = pf::session::kFirstSlotByte + static_cast<off_t>(pf::session::kMaxMembers) - 1;
  last.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &last), 0);
  EXPECT_EQ(ChildProcess::Start("room_member", {folder.LinuxRoot()}).Wait(), 0);
  close(fd);
}

// Registers new names until one is refused: 0 when the table took at least all but a few (the
// layer's own) and the next one was refused with ERROR_NOT_ENOUGH_MEMORY while the names it has
// keep their ids.
PF_CHILD(name_filler) {
  JoinSessionIn(args[0]);
  const UINT first = RegisterWindowMessageA("kqFill0");
  if (first < 0xC000) return 1;
  size_t added = 1;
  UINT id = first;
  for (; added <= pf::session::kMaxNames; added++) {
    SetLastError(0);
    id = RegisterWindowMessageA(("kqFill" + std::to_string(added)).c_str());
    if (!id) break;
  }
  if (id) return 2;                                          // never refused
  if (GetLastError() != ERROR_NOT_ENOUGH_MEMORY) return 3;   // refused without a reason
  if (added + 16 < pf::session::kMaxNames) return 4;         // refused early
  if (RegisterWindowMessageA("kqFill0") != first) return 5;  // a known name still found
  if (RegisterWindowMessageA(("kqFill" + std::to_string(added - 1)).c_str()) != first + added - 1)
    return 6;
  return 0;
}

TEST(SessionRegistry, ANameAddedPastTheTableOfNamesIsRefusedWithAnError) {
  pftest::ScratchFolder folder("names");
  EXPECT_EQ(ChildProcess::Start("name_filler", {folder.LinuxRoot()}).Wait(), 0);
}

// Makes windows titled "fill<n>" until one is refused, writes "<count> <error>" to args[0]/filled
// and stays until its first window is closed.
PF_CHILD(window_filler) {
  JoinSessionIn(args[0]);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = kProbeClass;
  RegisterClassExA(&wc);
  size_t count = 0;
  DWORD error = 0;
  for (; count <= pf::session::kMaxWindowRecords; count++) {
    SetLastError(0);
    if (!CreateWindowExA(0, kProbeClass, ("fill" + std::to_string(count)).c_str(), WS_POPUP, 0, 0,
                         10, 10, nullptr, nullptr, nullptr, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  {
    std::ofstream out(args[0] + "/filled.part");
    out << count << " " << error << "\n";
  }
  rename((args[0] + "/filled.part").c_str(), (args[0] + "/filled").c_str());
  return RunUntilClosed();
}

// Sees every window of the filler: 0 when EnumWindows lists the args[1] windows, the last one is
// found by its title, and its size comes from its record.
PF_CHILD(window_counter) {
  JoinSessionIn(args[0]);
  const size_t expected = std::stoul(args[1]);
  size_t listed = 0;
  EnumWindows(
      [](HWND, LPARAM lp) {
        ++*reinterpret_cast<size_t*>(lp);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listed));
  if (listed < expected) return 1;
  HWND last = FindWindowA(kProbeClass, ("fill" + std::to_string(expected - 1)).c_str());
  RECT r{};
  if (!last || !GetWindowRect(last, &r) || r.right - r.left != 10) return 2;
  HWND first = FindWindowA(kProbeClass, "fill0");
  if (!first || !PostMessageA(first, WM_CLOSE, 0, 0)) return 3;
  return 0;
}

TEST(SessionRegistry, AWindowMadePastTheTableOfWindowsIsRefusedWithAnError) {
  pftest::ScratchFolder folder("windows");
  ChildProcess filler = ChildProcess::Start("window_filler", {folder.LinuxRoot()});
  std::string filled;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::ifstream in(folder.L("filled"));
        return std::getline(in, filled) || kill(filler.pid(), 0) != 0;
      },
      "the filler's count"));
  size_t count = 0;
  unsigned long error = 0;
  ASSERT_EQ(sscanf(filled.c_str(), "%zu %lu", &count, &error), 2) << filled;
  EXPECT_LE(count, pf::session::kMaxWindowRecords);
  EXPECT_GE(count + 16, pf::session::kMaxWindowRecords);
  EXPECT_EQ(error, static_cast<unsigned long>(ERROR_NOT_ENOUGH_MEMORY));
  // Every window made is seen by the other programs of the session.
  EXPECT_EQ(
      ChildProcess::Start("window_counter", {folder.LinuxRoot(), std::to_string(count)}).Wait(), 0);
  if (HasFailure()) filler.Kill();
  filler.Wait();
}

}  // namespace session_registry_test

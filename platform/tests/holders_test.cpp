// Holders of a file's name change told by proof: a holder that cannot run (stopped, frozen by
// the freezer of its control group, hidden by /proc's hidepid) holds up no other writer past
// about a second, and a running holder's mark stays while its own process opens and closes the
// file again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kernel/file_io.h"
#include "kernel/holders.h"
#include "session/session_internal.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"

namespace holders_test {

using pftest::ChildProcess;
using pftest::WaitUntil;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// ---- the holder ------------------------------------------------------------------------------

// What the holder below does at its first rename: opens and closes g_touch (when named), makes
// g_ready, and waits (bounded) for g_go.
std::string g_touch, g_ready, g_go;
// When set, the holder forks a child there that does not exec and outlives it: it makes
// g_forked (its process id) and waits (bounded) for g_end.
bool g_fork = false;
std::string g_forked, g_end;

void ForkOffspring() {
  const pid_t pid = fork();
  if (pid != 0) return;
  // Only calls a forked child of a threaded process may make.
  char text[32];
  const int n = snprintf(text, sizeof text, "%d", static_cast<int>(getpid()));
  char part[4096];
  snprintf(part, sizeof part, "%s.part", g_forked.c_str());
  const int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (write(fd, text, static_cast<size_t>(n)) != n) _exit(2);
    close(fd);
    rename(part, g_forked.c_str());  // whole when seen
  }
  const timespec pause = {0, 1000000};
  struct stat st;
  for (int i = 0; i < 300000 && stat(g_end.c_str(), &st) != 0; ++i) nanosleep(&pause, nullptr);
  _exit(0);
}

// Tells the test that this process holds (makes `ready`) and holds until the test makes `go`
// (bounded: about five minutes).
void HoldUntil(const std::string& ready, const std::string& go) {
  WriteWhole(ready, "holding");
  const timespec pause = {0, 1000000};
  for (int i = 0; i < 300000 && !Exists(go); ++i) nanosleep(&pause, nullptr);
}

void HoldBeforeRename(pf::ReplaceStage stage) {
  static bool held = false;
  if (stage != pf::ReplaceStage::kBeforeRename || held) return;
  held = true;
  if (!g_touch.empty()) {
    const int fd = open(g_touch.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }
  if (g_fork) ForkOffspring();
  HoldUntil(g_ready, g_go);
}

// Writes Holder=1 in section Held of the ini args[0] (suite path), holding the name change
// just before its rename until args[2] exists (args[1] is made then). args[3]: a file to open
// and close while holding (or empty); args[4] "hidden": the process cannot be looked at by a
// process without CAP_SYS_PTRACE (not dumpable), as another user's cannot.
PF_CHILD(ini_holder) {
  g_ready = args.at(1);
  g_go = args.at(2);
  g_touch = args.at(3);
  if (args.at(4) == "hidden" && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return 2;
  g_fork = args.at(4) == "fork";
  g_forked = args.at(1) + ".forked";
  g_end = args.at(2) + ".end";
  pf::SetReplaceHook(&HoldBeforeRename);
  return WritePrivateProfileStringA("Held", "Holder", "1", args.at(0).c_str()) ? 0 : 1;
}

// ---- the freezer of a control group ----------------------------------------------------------

// A control group of the test's own, made beside the test process's own group, in version 2's
// hierarchy (cgroup.freeze) or version 1's freezer (freezer.state); `why` says why none could
// be made.
class FrozenGroup {
 public:
  explicit FrozenGroup(bool v2) : v2_(v2) {
    std::string mount, root;
    if (!MountOf(v2, &mount, &root)) {
      why_ = v2 ? "no cgroup2 hierarchy mounted" : "no version 1 freezer hierarchy mounted";
      return;
    }
    std::string own = OwnGroup(v2);
    if (root != "/" && own.compare(0, root.size(), root) == 0) own = own.substr(root.size());
    if (own == "/") own.clear();
    static int n = 0;
    const std::string path =
        mount + own + "/pftest-" + std::to_string(getpid()) + "-" + std::to_string(++n);
    if (mkdir(path.c_str(), 0755) != 0) {
      why_ = "cannot make a control group (" + path + "): " + strerror(errno);
      return;
    }
    path_ = path;
    if (v2 && !Exists(path + "/cgroup.freeze")) why_ = "no cgroup.freeze in " + path;
  }
  ~FrozenGroup() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  FrozenGroup(const FrozenGroup&) = delete;
  FrozenGroup& operator=(const FrozenGroup&) = delete;

  const std::string& why() const { return why_; }
  bool usable() const { return !path_.empty() && why_.empty(); }
  bool Add(pid_t pid) { return WriteWhole(path_ + "/cgroup.procs", std::to_string(pid)); }
  bool Freeze(bool frozen) {
    return v2_ ? WriteWhole(path_ + "/cgroup.freeze", frozen ? "1" : "0")
               : WriteWhole(path_ + "/freezer.state", frozen ? "FROZEN" : "THAWED");
  }
  bool Frozen() const {
    return v2_ ? ("\n" + ReadWhole(path_ + "/cgroup.events")).find("\nfrozen 1\n") !=
                     std::string::npos
               : ReadWhole(path_ + "/freezer.state").compare(0, 6, "FROZEN") == 0;
  }

 private:
  static bool MountOf(bool v2, std::string* mount, std::string* root) {
    pf::GroupMount unified, freezer;
    pf::GroupMounts(&unified, &freezer);
    const pf::GroupMount& m = v2 ? unified : freezer;
    *mount = m.point;
    *root = m.root;
    return !m.point.empty();
  }
  static std::string OwnGroup(bool v2) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
      const size_t a = line.find(':'), b = line.find(':', a + 1);
      if (b == std::string::npos) continue;
      const std::string controllers = line.substr(a + 1, b - a - 1);
      if (v2 ? line.compare(0, a, "0") == 0 && controllers.empty()
             : ("," + controllers + ",").find(",freezer,") != std::string::npos)
        return line.substr(b + 1);
    }
    return "/";
  }

  bool v2_;
  std::string path_, why_;
};

// What the name adder below does when it holds the session's name lock: makes args[1] and
// waits (bounded) for args[2].
std::string g_named, g_nameGo;

void HoldNameLock(pf::session::TestPoint point) {
  static bool held = false;
  if (point != pf::session::TestPoint::kNameLocked || held) return;
  held = true;
  HoldUntil(g_named, g_nameGo);
}

// Adds the name args[0] to the session, holding the lock that adding takes until args[2]
// exists (args[1] is made then).
PF_CHILD(name_holder) {
  g_named = args.at(1);
  g_nameGo = args.at(2);
  pf::session::SetTestHook(&HoldNameLock);
  const UINT id = RegisterWindowMessageA(args.at(0).c_str());
  pf::session::SetTestHook(nullptr);
  return id != 0 ? 0 : 1;
}

// ---- the judgement of a process ---------------------------------------------------------------

PF_CHILD(sleeper) {
  for (;;) pause();
}

// A sleeping process runs, a stopped one and a frozen one (either freezer) do not, and a
// process that ended is gone.
TEST(ProcessJudgement, AProcessIsJudgedRunningStoppedFrozenOrGone) {
  {
    ChildProcess child = ChildProcess::Start("sleeper");
    EXPECT_TRUE(
        WaitUntil([&] { return pf::ProcessState(child.pid()) == pf::HolderState::kRunning; },
                  "a sleeping child judged running"));
    kill(child.pid(), SIGSTOP);
    EXPECT_TRUE(
        WaitUntil([&] { return pf::ProcessState(child.pid()) == pf::HolderState::kStopped; },
                  "a stopped child judged stopped"));
    const pid_t pid = child.pid();
    child.Kill();
    child.Wait();
    EXPECT_EQ(pf::ProcessState(pid), pf::HolderState::kNone);
  }
  for (bool v2 : {true, false}) {
    SCOPED_TRACE(v2 ? "version 2" : "version 1");
    FrozenGroup group(v2);
    if (!group.usable()) {
      std::cout << "[ SKIPPED  ] freezer " << (v2 ? 2 : 1) << ": " << group.why() << "\n";
      continue;
    }
    ChildProcess child = ChildProcess::Start("sleeper");
    ASSERT_TRUE(group.Add(child.pid()));
    ASSERT_TRUE(group.Freeze(true));
    ASSERT_TRUE(WaitUntil([&] { return group.Frozen(); }, "the group frozen"));
    EXPECT_EQ(pf::ProcessState(child.pid()), pf::HolderState::kStopped);
    EXPECT_TRUE(pf::ProcessStopped(child.pid()));
    ASSERT_TRUE(group.Freeze(false));
    EXPECT_TRUE(
        WaitUntil([&] { return pf::ProcessState(child.pid()) == pf::HolderState::kRunning; },
                  "a thawed child judged running"));
    child.Kill();
    child.Wait();
  }
}

// ---- writers behind a holder that cannot run
// -----------------------------------------------------

class Holders : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("holders"); }

  // Starts an ini_holder of the ini "held.ini" (made anew with Before=1) and waits until it
  // holds.
  ChildProcess StartHolder(const std::string& touch = "", const std::string& how = "plain") {
    unlink(L("ready").c_str());
    unlink(L("go").c_str());
    EXPECT_TRUE(WriteWhole(L("held.ini"), "[Held]\r\nBefore=1\r\n"));
    ChildProcess holder =
        ChildProcess::Start("ini_holder", {S("held.ini"), L("ready"), L("go"), touch, how});
    EXPECT_TRUE(WaitUntil([&] { return Exists(L("ready")); }, "the holder holding"));
    return holder;
  }
  std::string Value(const char* key) {
    char value[16] = {};
    GetPrivateProfileStringA("Held", key, "", value, sizeof value, S("held.ini").c_str());
    return value;
  }

  // Runs `write` on a thread of its own and waits (bounded) for its end; when it has not
  // ended, `resume` lets the holder go on first, so that it does. The error, or 0 on success.
  DWORD WriteBeside(const std::function<BOOL()>& write, const std::function<void()>& resume,
                    bool* ended) {
    std::atomic<bool> done{false};
    DWORD error = 0;
    std::thread writer([&] {
      error = write() ? 0 : GetLastError();
      done = true;
    });
    *ended = WaitUntil([&] { return done.load(); }, "the second writer's end", 60000);
    if (!*ended) resume();
    writer.join();
    return error;
  }
};

// An ini write and a replacement of the file pass a holder of its change that cannot run: a
// stopped one, one frozen by either freezer. Thawed, the holder finishes its own write, and
// both writes are in the file.
TEST_F(Holders, AWriterPassesAHolderThatIsStoppedOrFrozen) {
  enum class How { kStop, kFreeze2, kFreeze1 };
  const struct {
    const char* name;
    How how;
  } holders[] = {{"stopped", How::kStop},
                 {"frozen, version 2", How::kFreeze2},
                 {"frozen, version 1", How::kFreeze1}};
  const struct {
    const char* name;
    std::function<BOOL(const std::string&)> write;
  } writers[] = {
      {"ini write",
       [](const std::string& ini) {
         return WritePrivateProfileStringA("Held", "Writer", "1", ini.c_str());
       }},
      {"replacement",
       [](const std::string& ini) {
         const std::string bytes = "[Held]\r\nWriter=1\r\n";
         return PfReplaceFileContents(ini.c_str(), bytes.data(), DWORD(bytes.size()), TRUE);
       }},
  };
  for (const auto& h : holders) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(h.name) + ", " + w.name);
      std::unique_ptr<FrozenGroup> group;
      if (h.how != How::kStop) {
        group = std::make_unique<FrozenGroup>(h.how == How::kFreeze2);
        if (!group->usable()) {
          std::cout << "[ SKIPPED  ] " << h.name << ": " << group->why() << "\n";
          continue;
        }
      }
      ChildProcess holder = StartHolder();
      if (group) {
        ASSERT_TRUE(group->Add(holder.pid()));
        ASSERT_TRUE(group->Freeze(true));
        ASSERT_TRUE(WaitUntil([&] { return group->Frozen(); }, "the holder frozen"));
      } else {
        kill(holder.pid(), SIGSTOP);
        ASSERT_TRUE(WaitUntil([&] { return holder.Stopped(); }, "the holder stopped"));
      }
      auto resume = [&] {
        if (group)
          group->Freeze(false);
        else
          kill(holder.pid(), SIGCONT);
        WriteWhole(L("go"), "go");
      };
      bool ended = false;
      const std::string ini = S("held.ini");
      EXPECT_EQ(WriteBeside([&] { return w.write(ini); }, resume, &ended), 0u);
      EXPECT_TRUE(ended) << "the writer waited for a holder that cannot run";
      EXPECT_EQ(Value("Writer"), "1");
      resume();
      EXPECT_EQ(holder.Wait(), 0);
      EXPECT_EQ(Value("Holder"), "1");
      EXPECT_EQ(Value("Writer"), "1");
    }
  }
}

// A program frozen while it adds a name to the session holds up no other: a name new to the
// session is refused (ERROR_TIMEOUT) after about a second, as behind a stopped one; thawed,
// the holder finishes.
TEST_F(Holders, ANameNewToTheSessionIsRefusedBehindAFrozenAdder) {
  std::unique_ptr<FrozenGroup> group;
  std::string why;
  for (bool v2 : {true, false}) {
    group = std::make_unique<FrozenGroup>(v2);
    if (group->usable()) break;
    why += group->why() + "; ";
    group.reset();
  }
  if (!group) GTEST_SKIP() << why;
  static int made = 0;  // names no run of the test registered before
  const std::string fresh = std::to_string(getpid()) + "_" + std::to_string(++made);
  const std::string theirs = "kqHoldersTheirs" + fresh, mine = "kqHoldersMine" + fresh;
  ChildProcess holder = ChildProcess::Start("name_holder", {theirs, L("named"), L("name-go")});
  ASSERT_TRUE(WaitUntil([&] { return Exists(L("named")); }, "the adder holding"));
  ASSERT_TRUE(group->Add(holder.pid()));
  ASSERT_TRUE(group->Freeze(true));
  ASSERT_TRUE(WaitUntil([&] { return group->Frozen(); }, "the adder frozen"));
  auto resume = [&] {
    group->Freeze(false);
    WriteWhole(L("name-go"), "go");
  };
  bool ended = false;
  EXPECT_EQ(WriteBeside([&] { return RegisterWindowMessageA(mine.c_str()) != 0; }, resume, &ended),
            DWORD(ERROR_TIMEOUT));
  EXPECT_TRUE(ended) << "the adder waited for a frozen holder";
  resume();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_NE(RegisterWindowMessageA(mine.c_str()), 0u);
}

// Runs the replacement of args[0] (suite path) in a mount namespace of its own whose /proc is
// mounted with hidepid=2 (the group exempted not its own), without the capability to look at
// processes it cannot trace, so that the process args[1] (not dumpable) has no entry in its /proc.
// Exit: 0 replaced, 10 refused with ERROR_SHARING_VIOLATION, 11 refused otherwise, 77 or 78 when
// this machine allows no such view (78: args[1] is still seen).
PF_CHILD(hidden_view_writer) {
  if (unshare(CLONE_NEWNS) != 0) return 77;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
            ("hidepid=2,gid=" + std::to_string(getgid() + 1)).c_str()) != 0)
    return 77;
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct caps[2] = {};
  if (syscall(SYS_capget, &header, caps) != 0) return 77;
  caps[CAP_SYS_PTRACE / 32].effective &= ~(1u << (CAP_SYS_PTRACE % 32));
  caps[CAP_SYS_PTRACE / 32].permitted &= ~(1u << (CAP_SYS_PTRACE % 32));
  if (syscall(SYS_capset, &header, caps) != 0) return 77;
  if (Exists("/proc/" + args.at(1) + "/stat")) return 78;
  const std::string bytes = "[Held]\r\nWriter=1\r\n";
  if (PfReplaceFileContents(args.at(0).c_str(), bytes.data(), DWORD(bytes.size()), TRUE)) return 0;
  return GetLastError() == ERROR_SHARING_VIOLATION ? 10 : 11;
}

// A holder that /proc does not show (hidepid=2, a process one may not trace: another user's)
// is out of view: the change is refused after about a second instead of waiting for it.
TEST_F(Holders, AWriterIsRefusedBehindAHolderThatProcDoesNotShow) {
  ChildProcess holder = StartHolder("", "hidden");
  kill(holder.pid(), SIGSTOP);
  ASSERT_TRUE(WaitUntil([&] { return holder.Stopped(); }, "the holder stopped"));
  ChildProcess writer =
      ChildProcess::Start("hidden_view_writer", {S("held.ini"), std::to_string(holder.pid())});
  int status = -1;
  const bool ended = WaitUntil(
      [&] {
        int s;
        if (waitpid(writer.pid(), &s, WNOHANG) != writer.pid()) return false;
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return true;
      },
      "the writer with the hidden view", 60000);
  if (!ended) writer.Kill();
  kill(holder.pid(), SIGCONT);
  WriteWhole(L("go"), "go");
  EXPECT_EQ(holder.Wait(), 0);
  if (status == 77 || status == 78) {
    GTEST_SKIP() << (status == 77 ? "no private /proc with hidepid here"
                                  : "hidepid does not hide the holder here");
  }
  EXPECT_TRUE(ended) << "the writer waited for a holder out of view";
  EXPECT_EQ(status, 10);
  EXPECT_EQ(Value("Holder"), "1");
}

// The process that holds a record lock on the file open on `fd`, at or past kShareBase in the
// lock space, other than locks of open file descriptions: the first found, else 0.
pid_t ProcessLocking(int fd, pid_t wanted) {
  std::vector<std::pair<off_t, off_t>> ranges{{0, 0}};  // 0 length: to the end
  for (int found = 0; !ranges.empty() && found < 256; ++found) {
    auto [start, length] = ranges.back();
    ranges.pop_back();
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) continue;
    if (fl.l_pid == wanted) return wanted;
    const off_t end = length == 0 ? 0 : start + length;
    if (fl.l_start > start) ranges.emplace_back(start, fl.l_start - start);
    const off_t after = fl.l_len == 0 ? 0 : fl.l_start + fl.l_len;
    if (after != 0 && (end == 0 || after < end))
      ranges.emplace_back(after, end == 0 ? 0 : end - after);
  }
  return 0;
}

// A holder whose own process opens and closes the file again (another thread reading it)
// keeps its mark: others still see it named and running, and a second writer waits for it
// rather than being refused.
TEST_F(Holders, AHoldersMarkStaysWhenItsProcessOpensAndClosesTheFile) {
  ChildProcess holder = StartHolder(L("held.ini"));
  const int fd = open(L("held.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ProcessLocking(fd, holder.pid()), holder.pid()) << "the holder's mark is gone";
  close(fd);
  std::atomic<bool> done{false};
  DWORD error = 0;
  std::thread writer([&] {
    error = WritePrivateProfileStringA("Held", "Writer", "1", S("held.ini").c_str())
                ? 0
                : GetLastError();
    done = true;
  });
  // The second writer's own mark shows that it is under way, behind the holder.
  WaitUntil(
      [&] {
        const int look = open(L("held.ini").c_str(), O_RDONLY | O_CLOEXEC);
        const bool seen = look >= 0 && ProcessLocking(look, getpid()) == getpid();
        if (look >= 0) close(look);
        return seen || done;
      },
      "the second writer under way");
  EXPECT_FALSE(done.load());
  WriteWhole(L("go"), "go");
  writer.join();
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(Value("Holder"), "1");
  EXPECT_EQ(Value("Writer"), "1");
  EXPECT_EQ(Value("Before"), "1");
}

// A holder that forks a child without exec while it holds the change (a helper it starts)
// leaves nothing behind in that child that holds up others (record locks are not inherited;
// its copy of the change's descriptor locks the file that the rename replaced): once the
// holder is done, the next writer goes ahead while the child lives on.
TEST_F(Holders, AChildForkedByAHolderHoldsNothingOfItsChange) {
  ChildProcess holder = StartHolder("", "fork");
  ASSERT_TRUE(WaitUntil([&] { return Exists(L("ready.forked")); }, "the forked child"));
  const pid_t offspring = static_cast<pid_t>(std::stol(ReadWhole(L("ready.forked"))));
  WriteWhole(L("go"), "go");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(Value("Holder"), "1");
  EXPECT_EQ(kill(offspring, 0), 0) << "the forked child is gone already";
  SetLastError(0);
  EXPECT_TRUE(WritePrivateProfileStringA("Held", "Writer", "1", S("held.ini").c_str()))
      << GetLastError();
  EXPECT_EQ(Value("Writer"), "1");
  WriteWhole(L("go.end"), "end");
  kill(offspring, SIGKILL);
}

}  // namespace holders_test

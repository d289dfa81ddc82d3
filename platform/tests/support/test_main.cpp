// Shared main of the suite's test executables (see child_process.h).
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ftw.h>
#include <pthread.h>
#include <time.h>

#include <cstring>
#include <map>

#include "child_process.h"
#include "platform/layer.h"
#include "windows.h"

extern char** environ;

namespace pftest {
namespace {
std::map<std::string, ChildFunction>& Children() {
  static std::map<std::string, ChildFunction> m;
  return m;
}
std::string g_self;
}  // namespace

bool RegisterChild(const char* name, ChildFunction fn) {
  Children()[name] = fn;
  return true;
}

ChildProcess ChildProcess::Start(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv_s = {g_self, "--pf-child=" + name};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  return ChildProcess(pid);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    Kill();
    Wait();
  }
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void ChildProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

bool ChildProcess::Stopped() const {
  siginfo_t info{};
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

namespace {
bool g_ownsDataFolder = false;
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

bool g_ownsTempFolder = false;

// The machine's temporary folder as the process found it ($TMPDIR, else /tmp).
const std::string& MachineTempFolder() {
  static const std::string folder = [] {
    const char* t = getenv("TMPDIR");
    std::string f = t && *t == '/' ? t : "/tmp";
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
  }();
  return folder;
}
}  // namespace

const std::string& TestTempFolder() {
  static const std::string folder = [] {
    std::string tmpl = MachineTempFolder() + "/suite-tmp-XXXXXX";
    if (!mkdtemp(tmpl.data())) return MachineTempFolder();
    g_ownsTempFolder = true;
    // Others may pass through, as through /tmp (a test's print server runs its filters as
    // another user), but not list it.
    chmod(tmpl.c_str(), 0711);
    setenv("TMPDIR", tmpl.c_str(), 1);
    setenv("TEST_TMPDIR", tmpl.c_str(), 1);
    return tmpl;
  }();
  return folder;
}

const std::string& TestDataFolder() {
  static std::string folder = [] {
    const char* existing = getenv("IMAGESUITE_DATA");
    if (existing && *existing) return std::string(existing);
    std::string tmpl = MachineTempFolder() + "/suite-test-XXXXXX";
    std::string f = mkdtemp(tmpl.data()) ? tmpl : MachineTempFolder();
    g_ownsDataFolder = f != MachineTempFolder();
    setenv("IMAGESUITE_DATA", f.c_str(), 1);
    setenv("IMAGESUITE_SESSION", (f + "/session").c_str(), 1);  // a desktop session of its own
    setenv("CUPS_SERVER", (f + "/no-cups.sock").c_str(), 1);    // never the machine's CUPS
    setenv("SANE_CONFIG_DIR", (f + "/no-sane").c_str(), 1);     // nor its scanners
    PfResetEnvironmentCache();
    return f;
  }();
  return folder;
}

void RemoveTestDataFolder() {
  if (g_ownsDataFolder) nftw(TestDataFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (g_ownsTempFolder) nftw(TestTempFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

namespace {
// Ends the process, naming the case, when one case runs longer than $SUITE_TEST_CASE_TIMEOUT
// seconds (CTest sets it; unset or 0: no limit). Its thread lives from the first case to the
// end of the process, so the cases see the same thread count before and after their work; what
// it reads is plain static data, never freed, since GoogleTest deletes its listeners at exit
// while the thread still waits.
struct WatchdogState {
  int seconds;
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  bool running;
  unsigned long generation;
  char name[512];
  timespec deadline;
} g_watchdog{0, PTHREAD_MUTEX_INITIALIZER, {}, false, 0, "", {}};

void* RunWatchdog(void*) {
  WatchdogState& w = g_watchdog;
  pthread_mutex_lock(&w.mutex);
  for (;;) {
    while (!w.running) pthread_cond_wait(&w.changed, &w.mutex);
    const unsigned long generation = w.generation;
    int rc = 0;
    while (w.running && w.generation == generation && rc != ETIMEDOUT)
      rc = pthread_cond_timedwait(&w.changed, &w.mutex, &w.deadline);
    if (w.running && w.generation == generation) {
      fprintf(stderr, "\n%s did not end within %d s: the test process stops here\n", w.name,
              w.seconds);
      fflush(stderr);
      _exit(124);
    }
  }
  return nullptr;
}

class CaseWatchdog : public testing::EmptyTestEventListener {
 public:
  explicit CaseWatchdog(int seconds) {
    g_watchdog.seconds = seconds;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_watchdog.changed, &attr);
    pthread_condattr_destroy(&attr);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &RunWatchdog, nullptr) == 0) pthread_detach(thread);
  }

  void OnTestStart(const testing::TestInfo& info) override {
    WatchdogState& w = g_watchdog;
    pthread_mutex_lock(&w.mutex);
    snprintf(w.name, sizeof w.name, "%s.%s", info.test_suite_name(), info.name());
    clock_gettime(CLOCK_MONOTONIC, &w.deadline);
    w.deadline.tv_sec += w.seconds;
    w.running = true;
    ++w.generation;
    pthread_cond_signal(&w.changed);
    pthread_mutex_unlock(&w.mutex);
  }

  void OnTestEnd(const testing::TestInfo&) override {
    WatchdogState& w = g_watchdog;
    pthread_mutex_lock(&w.mutex);
    w.running = false;
    pthread_cond_signal(&w.changed);
    pthread_mutex_unlock(&w.mutex);
  }
};
// A quit message left in the main thread's queue (a case whose last frame closed posts one)
// would end the next case's message pumps at once: each case ends with it taken away.
class QuitLeftover : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo&) override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
};
}  // namespace

}  // namespace pftest

int main(int argc, char** argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  pftest::g_self = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
  const char* prefix = "--pf-child=";
  if (argc >= 2 && strncmp(argv[1], prefix, strlen(prefix)) == 0) {
    auto it = pftest::Children().find(argv[1] + strlen(prefix));
    if (it == pftest::Children().end()) return 99;
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second(args);
  }
  // Tests run without a display unless they start one of their own (display/xvfb.h): chosen
  // through the layer's variable, which the programs they start inherit.
  setenv("IMAGESUITE_DISPLAY", "none", 0);
  pftest::TestDataFolder();
  pftest::TestTempFolder();
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new pftest::QuitLeftover);
  const char* limit = getenv("SUITE_TEST_CASE_TIMEOUT");
  if (limit && atoi(limit) > 0)
    testing::UnitTest::GetInstance()->listeners().Append(new pftest::CaseWatchdog(atoi(limit)));
  int rc = RUN_ALL_TESTS();
  pftest::RemoveTestDataFolder();
  return rc;
}

// Processes: CreateProcessA, WinExec, GetExitCodeProcess, TerminateProcess, and the starts the
// shell and help share. Every start is posix_spawn of an argument vector. A started process
// is watched by a thread blocked on its pidfd: when the process ends the thread reaps it
// (waitid on the pidfd), records the exit code and wakes the waiters of its handle.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#ifndef P_PIDFD
#define P_PIDFD static_cast<idtype_t>(3)
#endif

#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/process_internal.h"
#include "kernel/waitable.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/shellapi.h"
#include "platform/sync.h"

extern char** environ;

namespace pf {
namespace {

class ProcessObject : public Waitable {
 public:
  bool IsReady(uint64_t) override { return done; }
  Grant TryAcquire(uint64_t) override { return done ? Grant::kAcquired : Grant::kNone; }

  pid_t pid = 0;
  int pidfd = -1;  // closed by the watcher once the process is reaped
  // Guarded by SyncLock().
  bool done = false;
  bool terminated = false;
  DWORD exitCode = STILL_ACTIVE;
  // The object behind the start's thread handle: signalled with the process.
  std::shared_ptr<ProcessObject> thread;
};

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits for the end of the process, reaps it and signals its handle.
void Watch(std::shared_ptr<ProcessObject> p) {
  pollfd pfd{p->pidfd, POLLIN, 0};
  while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
  }
  siginfo_t info{};
  while (waitid(P_PIDFD, static_cast<id_t>(p->pidfd), &info, WEXITED) < 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> g(SyncLock());
  if (!p->terminated)
    p->exitCode = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                             : 128u + static_cast<DWORD>(info.si_status);
  p->done = true;
  close(p->pidfd);
  p->pidfd = -1;
  p->NotifyWaiters();
  if (auto& t = p->thread) {
    t->done = true;
    t->exitCode = p->exitCode;
    t->NotifyWaiters();
  }
}

std::string LowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool EndsWithExe(const std::string& s) {
  return s.size() > 4 && LowerAscii(s.substr(s.size() - 4)) == ".exe";
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The binaries' folder, for LD_LIBRARY_PATH of programs started from elsewhere.
std::string BinariesFolder() {
  auto folders = ModuleSearchFolders();
  return folders.empty() ? "" : folders.front();
}

// The environment of a child: the given or the caller's, with the binaries' folder first in
// LD_LIBRARY_PATH when the request asks for it and the program lies elsewhere.
std::vector<std::string> ChildEnvironment(const StartRequest& r) {
  std::vector<std::string> env;
  if (r.environment) {
    env = *r.environment;
  } else {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  }
  const std::string bin = BinariesFolder();
  if (!r.suiteLibraries || bin.empty() || IsSuiteProgram(r.program))
    return env;
  for (auto& e : env) {
    if (e.compare(0, 16, "LD_LIBRARY_PATH=") == 0) {
      e = "LD_LIBRARY_PATH=" + bin + (e.size() > 16 ? ":" + e.substr(16) : "");
      return env;
    }
  }
  env.push_back("LD_LIBRARY_PATH=" + bin);
  return env;
}

// posix_spawn(p) of the request with the given output descriptor (-1: inherited).
int Spawn(const StartRequest& r, int outFd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!r.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, r.folder.c_str());
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (auto& a : r.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = ChildEnvironment(r);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  int e = r.program.find('/') == std::string::npos
              ? posix_spawnp(pid, r.program.c_str(), &actions, nullptr, argv.data(), envp.data())
              : posix_spawn(pid, r.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return e;
}

// The program a name gives: a suite program for a bare name, else the resolved path (with
// ".exe" added or left off when only that form exists). Empty with the last error set.
std::string ProgramPath(const std::string& sjisName) {
  if (sjisName.find_first_of("\\/:") == std::string::npos) {
    std::string suite = FindSuiteProgram(sjisName);
    if (!suite.empty()) return suite;
  }
  std::string path;
  if (!ResolvePath(sjisName.c_str(), path)) return "";
  if (IsRegularFile(path)) return path;
  std::string other;
  if (EndsWithExe(sjisName)) {
    std::string bare = sjisName.substr(0, sjisName.size() - 4);
    if (ResolvePath(bare.c_str(), other) && IsRegularFile(other)) return other;
  } else if (ResolvePath((sjisName + ".exe").c_str(), other) && IsRegularFile(other)) {
    return other;
  }
  SetLastError(MissingError(path));
  return "";
}

// The quoted first token of a command line without its quotes, and where the rest starts.
std::string FirstToken(std::string_view line, size_t* rest) {
  size_t i = 0;
  std::string token;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      break;
    } else {
      token += c;
    }
  }
  *rest = i;
  return token;
}

}  // namespace

namespace {

// One argument of `line` from `i` (at its first byte) by the platform's rules; `i` ends after
// it. With `sjis`, the second byte of a double-byte character is taken as it is.
std::string NextArgument(std::string_view line, size_t& i, bool sjis) {
  std::string arg;
  bool quoted = false;
  while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
    size_t backslashes = 0;
    while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
    if (i < line.size() && line[i] == '"') {
      arg.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        arg += '"';
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        arg += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      ++i;
    } else {
      arg.append(backslashes, '\\');
      if (backslashes == 0) {
        const bool lead = sjis && IsSjisLead(static_cast<unsigned char>(line[i]));
        arg += line[i++];
        if (lead && i < line.size()) arg += line[i++];
      }
    }
  }
  return arg;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size()) return out;
  size_t rest;
  out.push_back(FirstToken(line.substr(i), &rest));
  i += rest;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    out.push_back(NextArgument(line, i, false));
  }
  return out;
}

std::string FindSuiteProgram(const std::string& sjisName) {
  std::string utf8;
  if (!SjisToUtf8(sjisName, utf8) || utf8.empty() || utf8.find('/') != std::string::npos) return "";
  std::string name = LowerAscii(utf8);
  if (EndsWithExe(name)) name.resize(name.size() - 4);
  if (name.empty() || name == "." || name == "..") return "";
  for (const auto& folder : ModuleSearchFolders()) {
    std::string path = folder + "/" + name;
    if (IsRegularFile(path) && access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

bool IsSuiteProgram(const std::string& linuxPath) {
  char real[PATH_MAX];
  if (!realpath(Folder(linuxPath).c_str(), real)) return false;
  for (const auto& folder : ModuleSearchFolders()) {
    char f[PATH_MAX];
    if (realpath(folder.c_str(), f) && std::strcmp(f, real) == 0) return true;
  }
  return false;
}

HANDLE StartProcess(const StartRequest& r) {
  pid_t pid;
  if (int e = Spawn(r, -1, &pid); e != 0) {
    SetLastError(e == ENOEXEC ? ERROR_BAD_FORMAT : ErrnoToError(e));
    return nullptr;
  }
  auto p = std::make_shared<ProcessObject>();
  p->pid = pid;
  p->pidfd = PidfdOpen(pid);  // our unreaped child: the pid cannot be reused before this
  if (p->pidfd < 0) {
    int e = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    SetErrorFromErrno(e);
    return nullptr;
  }
  std::thread(Watch, p).detach();
  return NewHandle(p);
}

int StartDetached(const std::string& program, const std::vector<std::string>& argv) {
  HANDLE h = StartProcess({program, argv, "", nullptr});
  if (!h) return ENOENT;
  CloseHandleEntry(h);  // the watcher reaps it
  return 0;
}

int RunCaptured(const std::string& program, const std::vector<std::string>& argv,
                std::string& output) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid;
  int e = Spawn({program, argv, "", nullptr}, fds[1], &pid);
  close(fds[1]);
  if (e != 0) {
    close(fds[0]);
    return -1;
  }
  std::string all;
  ReadAll(fds[0], 64 * 1024, all);
  close(fds[0]);
  output = all;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pf

using namespace pf;

namespace {

// The child's environment from a block of Shift-JIS "NAME=value" strings.
std::vector<std::string> EnvironmentBlock(const char* block) {
  std::vector<std::string> env;
  for (const char* p = block; *p; p += std::strlen(p) + 1) env.push_back(SjisToUtf8Lossy(p));
  return env;
}

}  // namespace

PF_EXTERN_C PF_API BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                       LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                       LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                       LPSTARTUPINFOA,
                                       LPPROCESS_INFORMATION lpProcessInformation) try {
  if (!lpProcessInformation || (!lpApplicationName && !lpCommandLine))
    return Fail(ERROR_INVALID_PARAMETER);
  std::string line;
  if (lpCommandLine && !SjisToUtf8(lpCommandLine, line)) return Fail(ERROR_INVALID_PARAMETER);
  StartRequest r;
  r.suiteLibraries = true;
  r.argv = SplitCommandLine(line);
  std::string programName;
  if (lpApplicationName) {
    programName = lpApplicationName;
  } else {
    if (r.argv.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    programName = Utf8ToSjisLossy(r.argv[0]);
  }
  if (r.argv.empty()) r.argv.push_back(SjisToUtf8Lossy(programName));
  r.program = ProgramPath(programName);
  if (r.program.empty()) return FALSE;
  if (access(r.program.c_str(), X_OK) != 0) return Fail(ERROR_ACCESS_DENIED);
  if (lpCurrentDirectory) {
    struct stat st;
    if (!ResolvePath(lpCurrentDirectory, r.folder)) return FALSE;
    if (stat(r.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  }
  std::vector<std::string> env;
  if (lpEnvironment) {
    env = EnvironmentBlock(static_cast<const char*>(lpEnvironment));
    r.environment = &env;
  }
  HANDLE h = StartProcess(r);
  if (!h) return FALSE;
  auto p = Lookup<ProcessObject>(h);
  auto t = std::make_shared<ProcessObject>();
  t->pid = p->pid;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    t->done = p->done;
    t->exitCode = p->exitCode;
    p->thread = t;
  }
  lpProcessInformation->hProcess = h;
  lpProcessInformation->hThread = NewHandle(t);
  lpProcessInformation->dwProcessId = static_cast<DWORD>(p->pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(p->pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD PfSplitArgumentsA(LPCSTR text, DWORD length, LPSTR buffer, DWORD size,
                                           int* count) try {
  if (count) *count = 0;
  if (!text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string_view line(text, strnlen(text, length));
  std::string joined;
  int n = 0;
  for (size_t i = 0;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    joined += pf::NextArgument(line, i, true);
    joined += '\0';
    ++n;
  }
  joined += '\0';
  if (count) *count = n;
  if (buffer && size >= joined.size()) std::memcpy(buffer, joined.data(), joined.size());
  return static_cast<DWORD>(joined.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT WinExec(LPCSTR lpCmdLine, UINT) try {
  if (!lpCmdLine) return 0;
  static constexpr char kOpenAs[] = "rundll32 shell32.dll,openas_rundll ";
  std::string line = lpCmdLine;
  if (LowerAscii(line.substr(0, sizeof kOpenAs - 1)) == kOpenAs) {
    return PfOpenWithChooser(nullptr, line.substr(sizeof kOpenAs - 1).c_str()) ? 33 : 0;
  }
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &pi)) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_BAD_FORMAT ? e : 0;
  }
  CloseHandleEntry(pi.hThread);
  CloseHandleEntry(pi.hProcess);
  return 33;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) try {
  if (hProcess == GetCurrentProcess()) {
    if (lpExitCode) *lpExitCode = STILL_ACTIVE;
    return lpExitCode ? TRUE : Fail(ERROR_INVALID_PARAMETER);
  }
  auto p = Lookup<ProcessObject>(hProcess);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  if (!lpExitCode) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(SyncLock());
  *lpExitCode = p->exitCode;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) try {
  auto p = Lookup<ProcessObject>(hProcess);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> g(SyncLock());
  if (p->done || p->terminated) return Fail(ERROR_ACCESS_DENIED);
  // Under the lock the watcher has not closed the pidfd; it names our unreaped child.
  if (syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0) != 0) return FailErrno();
  p->terminated = true;
  p->exitCode = uExitCode;
  return TRUE;
}
PF_BOUNDARY(FALSE)

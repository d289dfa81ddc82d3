// Who keeps a file from being deleted or replaced: the processes whose open file descriptions
// hold the file-sharing lock on its deny-delete byte (files.cpp), found through /proc (their
// descriptors on the file, and each one's locks in its fdinfo), and named by their top-level
// window's title or their program name. Another user's processes cannot be looked into.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/files_internal.h"
#include "kernel/holders.h"
#include "kernel/paths_internal.h"
#include "platform/file_holders.h"
#include "platform/window.h"

namespace pf {
namespace {

// The whole of a small /proc file ("" when it cannot be read).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  return ReadProcText(path, text) ? text : std::string();
}

// Whether an fdinfo text lists a lock of its open file description on byte `at` of the file
// `st` names ("lock:\t1: OFDLCK ADVISORY  READ -1 fe:00:10953473 <first> <last or EOF>").
bool LocksByte(const std::string& fdinfo, const struct stat& st, off_t at) {
  return !ForEachLine(fdinfo, [&](const std::string& text) {
    if (text.compare(0, 5, "lock:") != 0) return true;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0, first = 0;
    char last[32] = {};
    const char* p = text.c_str();
    // The file's device and inode follow the lock's kind, mode, type and process fields.
    for (int fields = 0; *p && fields < 6; ++fields) {
      while (*p && *p != ' ' && *p != '\t') ++p;
      while (*p == ' ' || *p == '\t') ++p;
    }
    if (sscanf(p, "%x:%x:%llu %llu %31s", &devMajor, &devMinor, &inode, &first, last) != 5)
      return true;
    if (devMajor != major(st.st_dev) || devMinor != minor(st.st_dev) || inode != st.st_ino)
      return true;
    const bool toEnd = strcmp(last, "EOF") == 0;
    // A lock on the byte ends the look.
    return !(static_cast<unsigned long long>(at) >= first &&
             (toEnd || static_cast<unsigned long long>(at) <= strtoull(last, nullptr, 10)));
  });
}

// Whether process `pid` has the file `st` names open with the deny-delete byte locked.
bool DeniesDeleting(const std::string& pid, const struct stat& st) {
  const std::string fds = "/proc/" + pid + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return false;  // gone, or another user's
  bool denies = false;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    struct stat target;
    if (stat((fds + "/" + e->d_name).c_str(), &target) != 0 || target.st_dev != st.st_dev ||
        target.st_ino != st.st_ino)
      continue;
    if (LocksByte(ReadProcFile("/proc/" + pid + "/fdinfo/" + e->d_name), st,
                  kShareDenyDeleteByte)) {
      denies = true;
      break;
    }
  }
  closedir(dir);
  return denies;
}

// The other processes that deny deleting the file `st` names.
std::vector<pid_t> Holders(const struct stat& st) {
  std::vector<pid_t> holders;
  DIR* proc = opendir("/proc");
  if (!proc) return holders;
  const pid_t self = getpid();
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end || pid == self) continue;
    if (DeniesDeleting(e->d_name, st)) holders.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return holders;
}

struct TitleSearch {
  DWORD pid;
  std::string title;
};

BOOL CALLBACK FindTitle(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<TitleSearch*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
  char title[256] = {};
  if (GetWindowTextA(window, title, sizeof title) <= 0) return TRUE;
  search->title = title;
  return FALSE;
}

// The name a person knows process `pid` by: its first top-level window's title, else its
// program name (Shift-JIS).
std::string ProgramName(pid_t pid) {
  TitleSearch search{static_cast<DWORD>(pid), {}};
  EnumWindows(&FindTitle, reinterpret_cast<LPARAM>(&search));
  if (!search.title.empty()) return search.title;
  std::string comm = ReadProcFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return Utf8ToSjisLossy(comm);
}

// `text` cut to fewer than `size` bytes, never inside a double-byte character.
std::string CutSjis(const std::string& text, size_t size) {
  if (text.size() < size) return text;
  size_t n = 0;
  while (n < text.size()) {
    const auto lead = static_cast<unsigned char>(text[n]);
    const size_t width = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
    if (n + width >= size) break;
    n += width;
  }
  return text.substr(0, n);
}

}  // namespace
}  // namespace pf

PF_EXTERN_C PF_API BOOL PfGetFileHolderName(LPCSTR path, LPSTR name, DWORD size) try {
  std::string linuxPath;
  if (!path || !name || size == 0) return pf::Fail(ERROR_INVALID_PARAMETER);
  name[0] = 0;
  if (!pf::ResolvePath(path, linuxPath)) return FALSE;
  struct stat st;
  if (stat(linuxPath.c_str(), &st) != 0) return pf::FailErrno();
  for (pid_t pid : pf::Holders(st)) {
    const std::string holder = pf::ProgramName(pid);
    if (holder.empty()) continue;
    const std::string cut = pf::CutSjis(holder, size);
    memcpy(name, cut.c_str(), cut.size() + 1);
    return TRUE;
  }
  return pf::Fail(ERROR_NOT_FOUND);
}
PF_BOUNDARY(FALSE)

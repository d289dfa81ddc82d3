// Whole files: reading a regular file without blocking on FIFOs or devices, and replacing a
// file atomically (the ini files, the registry, shell links and the suite's own writers).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel/kernel_internal.h"

namespace pf {
namespace {

// The process's umask, read without changing it (the umask() call would race other threads).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value;
    while (fgets(line, sizeof line, f))
      if (sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    fclose(f);
  }
  return mask;
}

// Temporaries of `name` are ".<name>.<pid>-<n>.tmp~" beside it; the pid of one, or 0.
pid_t TemporaryOwner(std::string_view entry, std::string_view name) {
  static constexpr std::string_view kSuffix = ".tmp~";
  if (entry.size() < name.size() + 2 + kSuffix.size() || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.' ||
      entry.substr(entry.size() - kSuffix.size()) != kSuffix)
    return 0;
  std::string_view middle = entry.substr(name.size() + 2);
  middle.remove_suffix(kSuffix.size());
  size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == middle.size())
    return 0;
  long pid = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    char c = middle[i];
    if (i == dash) continue;
    if (c < '0' || c > '9') return 0;
    if (i < dash) pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// Removes the temporaries of `name` in `folder` left by writers that no longer run.
void RemoveStaleTemporaries(const std::string& folder, std::string_view name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    pid_t pid = TemporaryOwner(e->d_name, name);
    if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// The error of a failed step; a missing folder is ERROR_PATH_NOT_FOUND.
DWORD ErrorOf(int err) {
  return err == ENOENT || err == ENOTDIR ? DWORD(ERROR_PATH_NOT_FOUND) : ErrnoToError(err);
}

}  // namespace

int ReadRegularFile(const std::string& path, size_t cap, std::string& out, struct stat* status) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENXIO || errno == ENOTDIR ? ENOENT : errno;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = ENOENT;
  else if (static_cast<uint64_t>(st.st_size) > cap)
    err = EFBIG;
  else
    err = ReadAll(fd, cap, out);
  close(fd);
  if (status && !err) *status = st;
  return err;
}

DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, FileKind kind) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return ERROR_INVALID_NAME;
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  std::string name = path.substr(slash + 1);
  struct stat st;
  mode_t mode = kind == FileKind::kSuite ? 0600 : 0666 & ~CurrentUmask();
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  RemoveStaleTemporaries(folder, name);

  static std::atomic<unsigned> counter{0};
  std::string tmp = path.substr(0, slash + 1) + "." + name + "." + std::to_string(getpid()) + "-" +
                    std::to_string(++counter) + ".tmp~";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return ErrorOf(errno);
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0 && fchmod(fd, mode) == 0;
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    return ErrorOf(err ? err : EIO);
  }
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return ERROR_SUCCESS;
}

}  // namespace pf

PF_EXTERN_C PF_API BOOL PfReplaceFileContents(LPCSTR path, LPCVOID data, DWORD size,
                                              BOOL userFile) try {
  if (!path || (!data && size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string target;
  if (!pf::ResolvePath(path, target)) return FALSE;
  std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  DWORD error =
      pf::ReplaceFileContents(target, bytes, userFile ? pf::FileKind::kUser : pf::FileKind::kSuite);
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}
PF_BOUNDARY(FALSE)

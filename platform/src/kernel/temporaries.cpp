// Temporary files: the names GetTempFileNameA makes, kept for this process by a lock on each
// (the keep lock, see files_internal.h) until it deletes them or ends, the replacement
// temporaries beside the files they replace, and the sweep that removes those no live
// process keeps (PfRemoveStaleTemporaries).
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/holders.h"
#include "kernel/namechange.h"
#include "kernel/paths_internal.h"

namespace pf {

namespace {
// The end of every replacement temporary's name: ".<name>.<pid>-<number>.tmp~".
constexpr std::string_view kTemporarySuffix = ".tmp~";
}  // namespace

std::string TemporaryName(const std::string& folder, std::string_view name, pid_t pid,
                          unsigned number) {
  std::string path = folder == "/" ? std::string() : folder;
  path += "/.";
  path += name;
  path += "." + std::to_string(pid) + "-" + std::to_string(number);
  path += kTemporarySuffix;
  return path;
}

bool HoldKeepLock(int fd) { return LockRange(fd, kKeepByte, 1, F_RDLCK); }
bool KeptElsewhere(int fd) { return LockedByOthers(fd, kKeepByte, false); }

namespace {

struct KeptFiles {
  std::mutex lock;
  std::map<std::pair<dev_t, ino_t>, int> fds;
  size_t lookAt = 64;  // how many entries make the next look for files deleted by other means
};
KeptFiles& Kept() {
  static KeptFiles* k = new KeptFiles;
  return *k;
}

}  // namespace

void RememberKept(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  auto& k = Kept();
  std::lock_guard<std::mutex> g(k.lock);
  // Files deleted by other means than DeleteFileA need their descriptors no more: looked for
  // each time the list has doubled since the last look, so that a name costs the same however
  // many are kept.
  if (k.fds.size() >= k.lookAt) {
    for (auto it = k.fds.begin(); it != k.fds.end();) {
      struct stat kept;
      if (fstat(it->second, &kept) == 0 && kept.st_nlink > 0) {
        ++it;
      } else {
        close(it->second);
        it = k.fds.erase(it);
      }
    }
    k.lookAt = std::max<size_t>(64, k.fds.size() * 2);
  }
  auto [it, added] = k.fds.emplace(std::make_pair(st.st_dev, st.st_ino), fd);
  if (!added) {
    close(it->second);
    it->second = fd;
  }
}

void ForgetKept(dev_t dev, ino_t ino) {
  auto& k = Kept();
  std::lock_guard<std::mutex> g(k.lock);
  auto it = k.fds.find(std::make_pair(dev, ino));
  if (it == k.fds.end()) return;
  close(it->second);
  k.fds.erase(it);
}

int CreateUnnamedKeptFile(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (HoldKeepLock(fd)) return fd;
  const int err = errno;
  close(fd);
  errno = err;
  return -1;
}

int CreateKeptFile(const std::string& folder, const std::string& path) {
  const int fd = CreateUnnamedKeptFile(folder);
  if (fd < 0) return CreateNamedKeptFile(path);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
  const int err = errno;
  close(fd);
  if (err != EEXIST) return CreateNamedKeptFile(path);  // a name only by creating it here
  errno = err;
  return -1;
}

int CreateNamedKeptFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0) HoldKeepLock(fd);
  return fd;
}

bool RemoveIfAbandoned(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
    return false;
  // A kept file is told by a look without the name change's hold, which would refuse its
  // keeper's own opens that deny deleting for that moment.
  const int look = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (look < 0) return false;
  const bool kept = KeptElsewhere(look);
  close(look);
  if (kept) return false;
  NameChange change;
  if (change.Acquire(path, nullptr) != ERROR_SUCCESS || change.fd() < 0 ||
      KeptElsewhere(change.fd()))
    return false;
  return unlink(path.c_str()) == 0;
}

unsigned RemoveAbandonedTemporariesOf(const std::string& folder, const std::string& name) {
  unsigned removed = 0;
  for (const std::string& entry : TemporaryNamesOf(folder, name))
    if (RemoveIfAbandoned((folder == "/" ? "" : folder) + "/" + entry)) ++removed;
  return removed;
}

void KeepInstead(dev_t dev, ino_t ino, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  auto& k = Kept();
  std::lock_guard<std::mutex> g(k.lock);
  auto it = k.fds.find(std::make_pair(dev, ino));
  if (it == k.fds.end()) return;
  const int again = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the same description, keep lock and all
  close(it->second);
  k.fds.erase(it);
  if (again >= 0) k.fds[std::make_pair(st.st_dev, st.st_ino)] = again;
}

namespace {

// Temporaries of `name` are ".<name>.<pid>-<n>.tmp~" beside it; the pid of one, or 0.
pid_t TemporaryOwner(std::string_view entry, std::string_view name) {
  if (entry.size() < name.size() + 2 + kTemporarySuffix.size() || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.' ||
      entry.substr(entry.size() - kTemporarySuffix.size()) != kTemporarySuffix)
    return 0;
  std::string_view middle = entry.substr(name.size() + 2);
  middle.remove_suffix(kTemporarySuffix.size());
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

}  // namespace

bool IsTemporaryName(std::string_view entry, std::string* target) {
  // The name ends at the last dot before "<pid>-<n>.tmp~".
  if (entry.size() <= kTemporarySuffix.size() ||
      entry.substr(entry.size() - kTemporarySuffix.size()) != kTemporarySuffix)
    return false;
  const size_t dot = entry.substr(0, entry.size() - kTemporarySuffix.size()).rfind('.');
  if (dot == std::string_view::npos || dot < 2) return false;
  const std::string_view name = entry.substr(1, dot - 1);
  if (!TemporaryOwner(entry, name)) return false;
  if (target) *target = std::string(name);
  return true;
}

unsigned RemoveStaleTemporariesOfAnyName(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  unsigned removed = 0;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d))
    if (IsTemporaryName(e->d_name, nullptr)) stale.emplace_back(e->d_name);
  closedir(d);
  for (const std::string& entry : stale)
    if (RemoveIfAbandoned(folder + "/" + entry)) ++removed;
  return removed;
}

}  // namespace pf

using namespace pf;

namespace {

// The part of a prefix that temporary names take: up to 3 bytes, never half a character.
std::string TempNamePrefix(LPCSTR prefix) {
  std::string_view given(prefix ? prefix : "", prefix ? strnlen(prefix, 4) : 0);
  return std::string(given.substr(0, given.size() <= 3 ? 3 : SjisCutLength(given, 3)));
}

// Whether `name` is one GetTempFileNameA gives with `prefix`: the prefix, 1 to 4 hexadecimal
// digits, ".tmp" (letters in either case).
bool IsTempFileName(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size() + 5 || name.size() > prefix.size() + 8 ||
      strncasecmp(name.data(), prefix.data(), prefix.size()) != 0 ||
      strncasecmp(name.data() + name.size() - 4, ".tmp", 4) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size() - 4; ++i)
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

PF_EXTERN_C PF_API UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                         LPSTR lpTempFileName) try {
  if (!lpPathName || !lpTempFileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string base = lpPathName;
  if (!base.empty() && !EndsWithSeparator(lpPathName)) base += '\\';
  const std::string prefix = TempNamePrefix(lpPrefixString);
  auto nameOf = [&](UINT u) {
    char hex[16];
    snprintf(hex, sizeof hex, "%X", u);
    return base + prefix + hex + ".tmp";
  };
  uUnique &= 0xFFFF;
  if (nameOf(uUnique ? uUnique : 0xFFFF).size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW);
  if (uUnique) {
    std::string name = nameOf(uUnique);
    memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return uUnique;
  }
  std::string folder;
  struct stat st;
  if (!ResolvePath(lpPathName, folder) || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(ERROR_DIRECTORY);
  // Start somewhere different in every process and call; O_EXCL settles races.
  static std::atomic<unsigned> counter{0};
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned start = (static_cast<unsigned>(getpid()) * 2654435761u ^
                    static_cast<unsigned>(now.tv_nsec) ^ (counter++ * 40503u)) %
                   0xFFFF;
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    UINT u = (start + i) % 0xFFFF + 1;
    std::string name = nameOf(u), path;
    if (!ResolvePath(name.c_str(), path)) return 0;
    // Kept for its name while this process runs, or until DeleteFileA deletes it.
    int fd = CreateKeptFile(folder, path);
    if (fd >= 0) {
      RememberKept(fd);
      memcpy(lpTempFileName, name.c_str(), name.size() + 1);
      SetLastError(ERROR_SUCCESS);
      return u;
    }
    if (errno != EEXIST) return FailErrno();
  }
  return Fail(ERROR_FILE_EXISTS);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL PfIsTempFileName(LPCSTR lpName, LPCSTR lpPrefix) try {
  return lpName && IsTempFileName(lpName, TempNamePrefix(lpPrefix));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT PfRemoveStaleTemporaries(LPCSTR lpFolder, LPCSTR lpPrefix) try {
  if (!lpFolder || !*lpFolder) return Fail(ERROR_INVALID_PARAMETER);
  std::string folder;
  if (!ResolvePath(lpFolder, folder)) return 0;
  UINT removed = pf::RemoveStaleTemporariesOfAnyName(folder);
  if (lpPrefix) {
    const std::string prefix = TempNamePrefix(lpPrefix);
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (IsTempFileName(e->d_name, prefix)) names.emplace_back(e->d_name);
      closedir(d);
    }
    std::string base = lpFolder;
    if (!EndsWithSeparator(lpFolder)) base += '\\';
    // Deleted as DeleteFileA deletes, and only when no live process keeps it.
    for (const std::string& name : names) {
      std::string path;
      if (ResolvePath((base + name).c_str(), path) && RemoveIfAbandoned(path)) ++removed;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return removed;
}
PF_BOUNDARY(0)

// Whole files: reading a regular file without blocking on FIFOs or devices, and replacing a
// file atomically (the ini files, the registry, shell links and the suite's own writers),
// from bytes in memory or written in pieces through a handle on the temporary (albums).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"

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

namespace {

// One replacement under way: the target, its folder, the temporary beside it, the mode the
// new file gets and the caller's own handle on the target (or null).
struct Replacement {
  std::string target, folder, temporary;
  mode_t mode = 0600;
  HANDLE own = nullptr;
};

// The file a replacement of `path` puts its new file at: the file a final symbolic link names
// (the link stays a link), a dangling link itself, or the path. A link that cannot be
// followed (a loop, a name too long) refuses the replacement.
DWORD ReplacedFile(const std::string& path, std::string* target) {
  *target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return ERROR_SUCCESS;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return errno == ENOENT ? DWORD(ERROR_SUCCESS) : ErrnoToError(errno);
  *target = real;
  free(real);
  return ERROR_SUCCESS;
}

// Whether the file now at the target may be replaced (none there may always be made).
DWORD Refused(const Replacement& r) {
  struct stat st;
  if (lstat(r.target.c_str(), &st) != 0) return ERROR_SUCCESS;
  return ReplaceRefused(r.target, st, r.own);
}

// Names and creates the temporary (read and write, 0600) after removing the stale ones of
// the target's name; the descriptor in *fd. A target the rules of MoveFileExA would not
// replace is refused before anything is written.
DWORD BeginReplacement(const std::string& path, FileKind kind, HANDLE own, Replacement* r,
                       int* fd) {
  std::string target;
  if (DWORD error = ReplacedFile(path, &target)) return error;
  size_t slash = target.rfind('/');
  if (slash == std::string::npos || slash + 1 == target.size()) return ERROR_INVALID_NAME;
  r->target = target;
  r->folder = slash == 0 ? "/" : target.substr(0, slash);
  r->own = own;
  std::string name = target.substr(slash + 1);
  if (DWORD error = Refused(*r)) return error;
  struct stat st;
  r->mode = kind == FileKind::kSuite ? 0600 : 0666 & ~CurrentUmask();
  if (stat(target.c_str(), &st) == 0) r->mode = st.st_mode & 07777;
  RemoveStaleTemporariesOf(r->folder, name);

  static std::atomic<unsigned> counter{0};
  do {  // a writer of another PID namespace may have the same process id
    r->temporary = target.substr(0, slash + 1) + "." + name + "." + std::to_string(getpid()) +
                   "-" + std::to_string(++counter) + ".tmp~";
    *fd = CreateKeptFile(r->folder, r->temporary);
  } while (*fd < 0 && errno == EEXIST);
  return *fd < 0 ? ErrorOf(errno) : DWORD(ERROR_SUCCESS);
}

// The written temporary synced, given its mode and renamed over the target, then the folder
// synced. `closing` is closed before the rename (a failed close fails the replacement; -1
// for none); the temporary stays locked on a copy of it until the rename is done. The
// target is checked again and held (NameChange) from that check through the rename, so that
// an open that denies deleting it either comes first and refuses the replacement, or waits
// for or comes after the rename and opens the new file. A temporary that is no longer at its
// name (someone removed it) fails the replacement and the target stays as it was. On failure
// the temporary is gone.
DWORD FinishReplacement(const Replacement& r, int fd, int closing) {
  bool ok = fsync(fd) == 0 && fchmod(fd, r.mode) == 0;
  int err = ok ? 0 : errno;
  const int keeper = closing >= 0 ? fcntl(closing, F_DUPFD_CLOEXEC, 0) : fd;
  if (keeper < 0 && ok) {
    ok = false;
    err = errno;
  }
  if (closing >= 0 && close(closing) != 0 && ok) {
    ok = false;
    err = errno;
  }
  struct CloseKeeper {
    int fd;
    bool owned;
    ~CloseKeeper() {
      if (owned && fd >= 0) close(fd);
    }
  } closeKeeper{keeper, closing >= 0};
  NameChange change;
  for (int round = 0; ok; ++round) {
    DWORD refused = Refused(r);
    if (refused == ERROR_SUCCESS) refused = change.Acquire(r.target, r.own);
    if (refused != ERROR_SUCCESS) {
      unlink(r.temporary.c_str());
      return refused;
    }
    struct stat written, named;
    if (fstat(keeper, &written) != 0 || lstat(r.temporary.c_str(), &named) != 0 ||
        written.st_dev != named.st_dev || written.st_ino != named.st_ino)
      return ERROR_WRITE_FAULT;  // the name is not this writer's to remove
    err = RenameOver(r.temporary, r.target, change);
    if (err == EEXIST && round < 8) continue;  // a file came to the name: check it
    ok = err == 0;
    break;
  }
  if (!ok) {
    unlink(r.temporary.c_str());
    return ErrorOf(err ? err : EIO);
  }
  // A name this process keeps (GetTempFileNameA) stays kept with its new file.
  if (change.fd() >= 0) KeepInstead(change.dev(), change.ino(), keeper);
  change.Release();
  int dfd = open(r.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, FileKind kind) {
  Replacement r;
  int fd = -1;
  if (DWORD error = BeginReplacement(path, kind, nullptr, &r, &fd)) return error;
  if (!WriteAll(fd, bytes)) {
    const int err = errno;
    close(fd);
    unlink(r.temporary.c_str());
    return ErrorOf(err ? err : EIO);
  }
  return FinishReplacement(r, fd, fd);
}

DWORD ReplaceFileStreaming(const std::string& path, FileKind kind,
                           const std::function<DWORD(HANDLE)>& write, HANDLE own, HANDLE* kept) {
  if (kept) *kept = nullptr;
  Replacement r;
  int fd = -1;
  if (DWORD error = BeginReplacement(path, kind, own, &r, &fd)) return error;
  // The writer's handle owns the descriptor from here on; others may read the temporary.
  HANDLE file = HandleOfDescriptor(fd, r.temporary, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    unlink(r.temporary.c_str());
    return error;
  }
  DWORD error = write(file);
  if (error == ERROR_SUCCESS)
    error = FinishReplacement(r, fd, -1);
  else
    unlink(r.temporary.c_str());
  // A second description of the same file, for reading only (the name may name another file
  // by now), made a handle once the writer's handle has gone.
  int again = -1;
  if (error == ERROR_SUCCESS && kept) {
    again = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (again < 0) error = ErrnoToError(errno);
  }
  CloseHandleEntry(file);
  HANDLE reader = nullptr;
  if (again >= 0) {
    reader = HandleOfDescriptor(again, r.target, GENERIC_READ, FILE_SHARE_READ);
    if (reader == INVALID_HANDLE_VALUE) error = GetLastError();
  }
  if (error != ERROR_SUCCESS) return error;
  if (kept) *kept = reader;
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

PF_EXTERN_C PF_API BOOL PfReplaceFileStream(LPCSTR path, PFREPLACEWRITER writer, LPVOID context,
                                            BOOL userFile, HANDLE own, HANDLE* kept) try {
  if (kept) *kept = nullptr;
  if (!path || !writer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string target;
  if (!pf::ResolvePath(path, target)) return FALSE;
  DWORD error = pf::ReplaceFileStreaming(
      target, userFile ? pf::FileKind::kUser : pf::FileKind::kSuite,
      [&](HANDLE file) -> DWORD {
        SetLastError(ERROR_SUCCESS);
        if (writer(file, context)) return ERROR_SUCCESS;
        const DWORD why = GetLastError();
        return why != ERROR_SUCCESS ? why : DWORD(ERROR_WRITE_FAULT);
      },
      own, kept);
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}
PF_BOUNDARY(FALSE)

// Whole files: reading a regular file without blocking on FIFOs or devices, and replacing a
// file atomically (the ini files, the registry, shell links and the suite's own writers),
// from bytes in memory or written in pieces through a handle on the temporary (albums).
#include "kernel/replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/holders.h"
#include "kernel/namechange.h"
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

std::atomic<void (*)(ReplaceStage)> replaceHook{nullptr};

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

// Whether the file now at `target` may be replaced (none there may always be made).
DWORD Refused(const std::string& target, HANDLE own) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return ERROR_SUCCESS;
  return ReplaceRefused(target, st, own);
}

// The next number of this process's temporaries (1 to kLastTemporaryNumber).
unsigned NextTemporaryNumber() {
  static std::atomic<unsigned> counter{0};
  return counter.fetch_add(1) % kLastTemporaryNumber + 1;
}

// The new file of a replacement: written while it has no name where the file system allows
// (a writer that dies leaves nothing), named beside the target only under the name change's
// hold, just before its rename. It carries the keep lock throughout, so that a sweep never
// takes it while its writer lives.
class NewFile {
 public:
  NewFile(const std::string& folder, std::string_view name) : folder_(folder), name_(name) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    Unname();
    if (fd_ >= 0) close(fd_);
  }

  // Creates the file (read and write, 0600); ERROR_SUCCESS or the error.
  DWORD Create() {
    fd_ = CreateUnnamedKeptFile(folder_);
    if (fd_ >= 0) {
      number_ = NextTemporaryNumber();
      return ERROR_SUCCESS;
    }
    // No unnamed files on this file system: a name from the start.
    making_ = Making::kNamedFromStart;
    for (;;) {
      number_ = NextTemporaryNumber();
      fd_ = CreateNamedKeptFile(Path());
      if (fd_ >= 0) {
        naming_ = Naming::kNamed;
        return ERROR_SUCCESS;
      }
      if (errno != EEXIST) return ErrorOf(errno);
    }
  }
  // Gives the file its name: ERROR_SUCCESS, or ERROR_ALREADY_EXISTS when the name was taken (a
  // writer of another PID namespace: the next call tries another number). A file whose name
  // another writer revoked (this one stood stopped) cannot be named again: its bytes go to a
  // new file, unnamed or named from its creation as the first was.
  DWORD Name() {
    if (naming_ == Naming::kNamed) {
      if (HasItsName()) return ERROR_SUCCESS;
      naming_ = Naming::kRevoked;
    }
    if (naming_ == Naming::kRevoked) {
      if (DWORD error = Renew()) return error;
      if (naming_ == Naming::kNamed) return ERROR_SUCCESS;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Path().c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int err = errno;
      if (err != EEXIST) return ErrorOf(err);
      number_ = NextTemporaryNumber();
      return ERROR_ALREADY_EXISTS;
    }
    naming_ = Naming::kNamed;
    return ERROR_SUCCESS;
  }
  // Takes the name away again (after a failure).
  void Unname() {
    if (naming_ == Naming::kNamed && HasItsName()) unlink(Path().c_str());
    naming_ = Naming::kUnnamed;
  }
  // After a successful rename the file has the target's name only.
  void Renamed() { naming_ = Naming::kUnnamed; }
  int fd() const { return fd_; }
  unsigned number() const { return number_; }
  std::string Path() const { return TemporaryName(folder_, name_, getpid(), number_); }

 private:
  // How the file system lets the file be made.
  enum class Making { kUnnamedFirst, kNamedFromStart };
  // Where the file's name stands.
  enum class Naming {
    kUnnamed,  // no name (not yet, or taken away, or renamed over the target)
    kNamed,    // the temporary's name names it
    kRevoked,  // another writer took the name away: the bytes go to a new file
  };

  // Copies the bytes to a new file with the same mode, which takes the place of this one
  // (named from the start or not, as this one was made).
  DWORD Renew() {
    struct stat st;
    if (fstat(fd_, &st) != 0) return ErrorOf(errno);
    const bool unnamed = making_ == Making::kUnnamedFirst;
    const int fresh = unnamed ? CreateUnnamedKeptFile(folder_) : CreateNamedKeptFile(Path());
    if (fresh < 0) {
      const int err = errno;
      if (unnamed || err != EEXIST) return ErrorOf(err);
      number_ = NextTemporaryNumber();
      return ERROR_ALREADY_EXISTS;
    }
    loff_t from = 0, to = 0;
    while (from < st.st_size) {
      const ssize_t n = copy_file_range(fd_, &from, fresh, &to, size_t(st.st_size - from), 0);
      if (n <= 0) {
        const int err = n < 0 ? errno : EIO;
        Discard(fresh);
        return ErrorOf(err);
      }
    }
    if (fsync(fresh) != 0 || fchmod(fresh, st.st_mode & 07777) != 0) {
      const int err = errno;
      Discard(fresh);
      return ErrorOf(err);
    }
    close(fd_);
    fd_ = fresh;
    naming_ = unnamed ? Naming::kUnnamed : Naming::kNamed;
    return ERROR_SUCCESS;
  }

  // Whether the temporary's name still names this file (another writer may have revoked it).
  bool HasItsName() const {
    struct stat written, named;
    return fstat(fd_, &written) == 0 && lstat(Path().c_str(), &named) == 0 &&
           written.st_dev == named.st_dev && written.st_ino == named.st_ino;
  }

  // A copy that cannot take this file's place goes, with the name it was made with.
  void Discard(int fresh) {
    if (making_ == Making::kNamedFromStart) unlink(Path().c_str());
    close(fresh);
  }

  std::string folder_, name_;
  int fd_ = -1;
  unsigned number_ = 0;
  Making making_ = Making::kUnnamedFirst;
  Naming naming_ = Naming::kUnnamed;
};

// The file a replacement writes and the name it replaces.
struct Target {
  std::string path;    // the file replaced (a final link followed, ReplacedFile)
  std::string folder;  // its folder ("/" for the root)
  std::string name;    // its last component
};

DWORD TargetOf(const std::string& path, Target* target) {
  if (DWORD error = ReplacedFile(path, &target->path)) return error;
  const size_t slash = target->path.rfind('/');
  if (slash == std::string::npos || slash + 1 == target->path.size()) return ERROR_INVALID_NAME;
  target->folder = slash == 0 ? "/" : target->path.substr(0, slash);
  target->name = target->path.substr(slash + 1);
  return ERROR_SUCCESS;
}

// The new file's mode: the one asked for, else the old file's, else its kind's.
mode_t NewMode(const std::string& target, const Replacing& how) {
  if (how.mode) return *how.mode & 07777;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  return how.kind == FileKind::kSuite ? 0600 : 0666 & ~CurrentUmask();
}

// Writes the new file's contents (the bytes, or the caller's writer through a handle of its
// own), then syncs it and gives it its mode.
DWORD WriteNewFile(const NewFile& file, const Replacing& how, mode_t mode) {
  DWORD error = ERROR_SUCCESS;
  if (how.write) {
    // The writer's handle takes a description of its own (its share locks go with it);
    // others may read the file.
    const int wfd =
        open(("/proc/self/fd/" + std::to_string(file.fd())).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    HANDLE h = wfd < 0 ? INVALID_HANDLE_VALUE
                       : HandleOfDescriptor(wfd, file.Path(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ);
    if (h == INVALID_HANDLE_VALUE) return wfd < 0 ? ErrorOf(errno) : GetLastError();
    error = how.write(h);
    CloseHandleEntry(h);
  } else if (!WriteAll(file.fd(), how.bytes)) {
    error = ErrorOf(errno ? errno : EIO);
  }
  if (!error && (fsync(file.fd()) != 0 || fchmod(file.fd(), mode) != 0)) error = ErrorOf(errno);
  return error;
}

// The handle the caller keeps on the new file (Replacing::kept), with its share locks, from
// before the file has the name: no other program can replace the new file between its rename
// and the caller's taking it. It is opened by the temporary's name (so that it follows the
// file to its name), once the file has it; a new file that took the place of a revoked one
// (NewFile::Renew) is kept again.
class KeptHandle {
 public:
  // Whether the handle is on the file open on `fd`.
  bool On(int fd) const {
    struct stat written;
    return handle_ && fstat(fd, &written) == 0 && written.st_dev == dev_ && written.st_ino == ino_;
  }
  // Opens the handle on `file` by its temporary's name, `target` the name it is known by.
  DWORD Keep(const NewFile& file, const std::string& target) {
    handle_.reset();
    const int again = open(file.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (again < 0) return ErrorOf(errno);
    struct stat opened, written;
    if (fstat(again, &opened) != 0 || fstat(file.fd(), &written) != 0 ||
        opened.st_dev != written.st_dev || opened.st_ino != written.st_ino) {
      close(again);
      return ERROR_WRITE_FAULT;  // the name is another's by now
    }
    HANDLE h = HandleOfDescriptor(again, target, GENERIC_READ, FILE_SHARE_READ);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    handle_.reset(h);
    dev_ = opened.st_dev;
    ino_ = opened.st_ino;
    return ERROR_SUCCESS;
  }
  // Gives the handle to the caller.
  HANDLE HandOver() { return handle_.release(); }

 private:
  struct Closer {
    void operator()(HANDLE h) const { CloseHandle(h); }
  };
  std::unique_ptr<void, Closer> handle_;  // closed unless handed over
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// Puts the new file in place: the last check and the rename, under the name change's hold on
// the target. The new file is named once the hold is taken and before the hold looks for
// other holders, so that a writer that another revokes while it stands stopped either has a
// name to lose or, named after that, sees the other's hold. `change` holds the target's old
// file (if any) on success.
DWORD PutInPlace(NewFile& file, const Target& target, const Replacing& how, KeptHandle& kept,
                 NameChange& change) {
  for (int round = 0;; ++round) {
    if (round == 100) return ERROR_WRITE_FAULT;  // revoked over and over
    change.Release();
    DWORD error = change.Acquire(target.path, how.own, file.number(), [&] { return file.Name(); });
    if (!error && change.fd() < 0) error = file.Name();  // no file at the name: nothing named yet
    if (error == ERROR_ALREADY_EXISTS) continue;
    if (error) return error;
    // The hold has checked the opens of the file; the read-only attribute is this check's. (No
    // open and close of the file here: it would drop the hold's mark, see holders.h.)
    if (change.fd() < 0) {
      if ((error = Refused(target.path, how.own))) return error;
    } else if (struct stat held; fstat(change.fd(), &held) == 0 && (held.st_mode & 0222) == 0) {
      return ERROR_ACCESS_DENIED;
    }
    // A save in place: the name must still name the file the caller holds.
    if (how.ownFile && !change.holdsOwn()) return ERROR_FILE_INVALID;
    if (how.check) {
      if (DWORD refused = how.check()) return refused;
    }
    if (how.kept && !kept.On(file.fd())) {
      error = kept.Keep(file, target.path);
      if (error == ERROR_PATH_NOT_FOUND && access(target.folder.c_str(), F_OK) == 0)
        continue;  // revoked
      if (error) return error;
    }
    if (auto hook = replaceHook.load()) hook(ReplaceStage::kBeforeRename);
    const int err = RenameOver(file.Path(), target.path, change);
    if (err == 0) break;
    // A file came to a name that had none, or another writer revoked this one while it stood
    // stopped (its name is gone): all again.
    if (err == EEXIST || (err == ENOENT && access(target.folder.c_str(), F_OK) == 0)) continue;
    return ErrorOf(err);
  }
  file.Renamed();
  if (auto hook = replaceHook.load()) hook(ReplaceStage::kAfterRename);
  return ERROR_SUCCESS;
}

// Syncs the folder's entries (the rename).
void SyncFolder(const std::string& folder) {
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace

void SetReplaceHook(void (*hook)(ReplaceStage)) { replaceHook = hook; }

DWORD Replace(const std::string& path, const Replacing& how) {
  if (how.kept) *how.kept = nullptr;
  Target target;
  if (DWORD error = TargetOf(path, &target)) return error;
  // A target the rules of MoveFileExA would not replace is refused before anything is written.
  if (DWORD error = Refused(target.path, how.own)) return error;
  const mode_t mode = NewMode(target.path, how);
  NewFile file(target.folder, target.name);
  if (DWORD error = file.Create()) return error;
  if (DWORD error = WriteNewFile(file, how, mode)) return error;
  KeptHandle kept;
  NameChange change;
  if (DWORD error = PutInPlace(file, target, how, kept, change)) return error;
  // A name this process keeps (GetTempFileNameA) stays kept with its new file.
  if (change.fd() >= 0) KeepInstead(change.dev(), change.ino(), file.fd());
  change.Release();
  if (how.written && fstat(file.fd(), how.written) != 0)
    memset(how.written, 0, sizeof *how.written);
  // What writers of this file killed before their renames left beside it goes (the name says
  // whose file it is; its keep lock, whether its writer lives).
  RemoveAbandonedTemporariesOf(target.folder, target.name);
  SyncFolder(target.folder);
  if (how.kept) *how.kept = kept.HandOver();
  return ERROR_SUCCESS;
}

DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, FileKind kind) {
  Replacing how;
  how.kind = kind;
  how.bytes = bytes;
  return Replace(path, how);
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
                                            DWORD flags, HANDLE own, HANDLE* kept) try {
  if (kept) *kept = nullptr;
  if (!path || !writer || (flags & ~DWORD(PFREPLACE_USERFILE | PFREPLACE_INPLACE)) ||
      ((flags & PFREPLACE_INPLACE) && !own)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string target;
  if (!pf::ResolvePath(path, target)) return FALSE;
  pf::Replacing how;
  how.kind = flags & PFREPLACE_USERFILE ? pf::FileKind::kUser : pf::FileKind::kSuite;
  how.write = [&](HANDLE file) -> DWORD {
    SetLastError(ERROR_SUCCESS);
    if (writer(file, context)) return ERROR_SUCCESS;
    const DWORD why = GetLastError();
    return why != ERROR_SUCCESS ? why : DWORD(ERROR_WRITE_FAULT);
  };
  how.own = own;
  how.ownFile = (flags & PFREPLACE_INPLACE) != 0;
  how.kept = kept;
  const DWORD error = pf::Replace(target, how);
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}
PF_BOUNDARY(FALSE)

// Files: CreateFileA with dispositions and share modes, reading, writing, seeking, sizes,
// byte-range locks, file times of handles, attributes, folders, copy/move/delete and the name
// changes through NameChange, the temporary folder, full paths, the current, Windows and
// System folders, drives and free space. Temporary names and their sweep: temporaries.cpp;
// the one replacement of a file's contents: replace.cpp; the name changes held with their
// checks (NameChange): namechange.cpp.
//
// Contents, in this order:
//   the file-sharing machinery   this process's opens by file, the share bytes between
//                                processes, handles on descriptors, ReplaceRefused, the opens
//                                the name changes ask about (namechange.cpp holds them)
//   CreateFileA
//   reading and writing          ReadFile, WriteFile, PfCopyFileBytes, pointers, sizes, flushes,
//                                information, LockFile/UnlockFile
//   times of handles
//   attributes
//   folders, delete, copy, move  CreateDirectoryA ... MoveFileExA
//   the temporary folder
//   names and folders            full paths, the current, Windows and System folders, drives
// The 16-bit file functions (_lopen ...): files16.cpp.
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/holders.h"
#include "kernel/namechange.h"
#include "kernel/paths_internal.h"
#include "platform/filecopy.h"

namespace pf {

// ---- the file-sharing machinery -------------------------------------------------------------

namespace {

// Access rights as far as sharing is concerned.
constexpr unsigned kRead = 1, kWrite = 2, kDelete = 4;

// Reduces Win32 access flags to the three rights that sharing is about. GENERIC_ALL gives all
// three, appending counts as writing, and FILE_FLAG_DELETE_ON_CLOSE adds kDelete even when DELETE
// was not asked for. GENERIC_READ | FILE_APPEND_DATA gives kRead | kWrite, 3. A result of 0 is an
// open for attributes alone, which the share checks pass over.
unsigned AccessBits(DWORD access, DWORD flags) {
  unsigned a = 0;
  if (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) a |= kRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) a |= kWrite;
  if ((access & (DELETE | GENERIC_ALL)) || (flags & FILE_FLAG_DELETE_ON_CLOSE)) a |= kDelete;
  return a;
}

// Identity of a file apart from its name: two paths or hard links to one inode give the same key,
// so their opens meet in one FileRecord. The order exists for std::map and means nothing else.
struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
  bool operator==(const FileKey& o) const { return dev == o.dev && ino == o.ino; }
};

struct FileObject;

// One open of a file as the share check sees it. The owner is compared as an address and not
// followed, and OnLastClose takes the entry out before the object is gone.
struct OpenEntry {
  const FileObject* owner;
  unsigned access;
  DWORD share;
};

// One LockFile region, from offset up to but not including offset + length. LockFile refuses sums
// that wrap, so the end can be computed without an overflow check.
struct LockEntry {
  const FileObject* owner;
  uint64_t offset, length;
};

// Everything this process has open on one file (device and inode).
struct FileRecord {
  std::vector<OpenEntry> opens;
  std::vector<LockEntry> locks;
  // Set by an open with FILE_FLAG_DELETE_ON_CLOSE and not cleared afterwards: the file goes when
  // the last open of this process on it closes, whichever handle asked for it.
  bool deleteOnClose = false;
  std::string deletePath;
};

// The mutex guards the map and everything in its records. Where a FileObject's io mutex is held as
// well, io is taken first; taking them the other way round could deadlock with Transfer. The mutex
// is not recursive, so helpers that lock it must not be called with it held.
struct Registry {
  std::mutex lock;
  std::map<FileKey, FileRecord> files;
};

// The registry is allocated once and not destroyed, so a handle closed while the process's static
// objects are being torn down still finds it.
Registry& Files() {
  static Registry* r = new Registry;
  return *r;
}

// The test runs both ways: what the new open wants against what each earlier one shares, and what
// each earlier one uses against what the new one shares. An earlier reader sharing only
// FILE_SHARE_READ refuses a new writer whatever that writer shares. The caller holds the
// registry's lock.
bool Conflicts(unsigned access, DWORD share, const FileRecord& rec) {
  if (!(access & (kRead | kWrite | kDelete))) return false;  // attribute-only opens never clash
  for (auto& e : rec.opens) {
    // Earlier attribute-only opens neither use a right nor deny one, whatever their share mode
    // says.
    if (!e.access) continue;
    if (((access & kRead) && !(e.share & FILE_SHARE_READ)) ||
        ((access & kWrite) && !(e.share & FILE_SHARE_WRITE)) ||
        ((access & kDelete) && !(e.share & FILE_SHARE_DELETE)) ||
        ((e.access & kRead) && !(share & FILE_SHARE_READ)) ||
        ((e.access & kWrite) && !(share & FILE_SHARE_WRITE)) ||
        ((e.access & kDelete) && !(share & FILE_SHARE_DELETE)))
      return true;
  }
  return false;
}

bool DeleteDeniedElsewhere(const std::string& path, const struct stat& st);

}  // namespace

// Looks in this process's registry alone. `except` is the address of a FileObject whose own share
// mode is not to count, or null to count every open. It takes the registry's lock, so the caller
// must not hold it.
bool OpenHereDeniesDelete(dev_t dev, ino_t ino, const void* except) {
  auto& r = Files();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.files.find(FileKey{dev, ino});
  if (it == r.files.end()) return false;
  for (const OpenEntry& e : it->second.opens)
    if (e.owner != except && e.access && !(e.share & FILE_SHARE_DELETE)) return true;
  return false;
}

namespace {

// A delete or rename of the file: refused while a handle of this process has it open without
// FILE_SHARE_DELETE (in this process or, through the share locks, in another).
bool DeleteBlocked(const std::string& path, const struct stat& st) {
  // The registry is asked first because it needs no descriptor. It also knows opens that hold no
  // share locks, such as those of files that are not regular or whose shareFd stayed -1.
  return OpenHereDeniesDelete(st.st_dev, st.st_ino, nullptr) || DeleteDeniedElsewhere(path, st);
}

// Share modes between processes. Every open with data or delete access holds shared
// open-file-description locks on bytes reserved far beyond any data (UseByte, DenyByte in
// files_internal.h): one byte for each right it uses and one for each right it denies. An open
// conflicts with another open file description (of any process) that holds the "deny" byte of
// a right it wants or the "use" byte of a right it denies. Locks are taken first and checked
// after, so two racing opens can both fail but never both succeed.

// Takes the share locks of an open on `fd` (readable); false on a conflict (nothing held).
bool TakeShareLocks(int fd, unsigned access, DWORD share) {
  // Reading with FILE_SHARE_READ alone takes the use byte of right 0 and the deny bytes of rights
  // 1 and 2. The second loop then looks for others on deny byte 0 and on use bytes 1 and 2.
  for (int right = 0; right < 3; ++right) {
    unsigned bit = 1u << right;  // kRead/kWrite/kDelete match FILE_SHARE_READ/WRITE/DELETE
    // The locks are shared ones, so any number of opens can hold the same byte, and a clash shows
    // in the query below rather than here. A byte that cannot be locked ends the work with true,
    // and the open goes on with the check inside the process alone.
    if ((access & bit) && !LockRange(fd, UseByte(right), 1, F_RDLCK)) return true;
    if (!(share & bit) && !LockRange(fd, DenyByte(right), 1, F_RDLCK)) return true;
  }
  for (int right = 0; right < 3; ++right) {
    unsigned bit = 1u << right;
    if (((access & bit) && LockedByOthers(fd, DenyByte(right), false)) ||
        (!(share & bit) && LockedByOthers(fd, UseByte(right), false))) {
      // Drops the whole share range in one call, whichever of the six bytes were taken, so a
      // refused open leaves nothing that would turn others away.
      LockRange(fd, kShareBase, kShareBytes, F_UNLCK);
      return false;
    }
  }
  return true;
}

// Whether an open of another process (or of this one) denies deleting the regular file.
bool DeleteDeniedElsewhere(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  // A description of its own is opened just for the query. To it every holder is another one,
  // including this process's own handles, which is why ReplaceRefused asks through the caller's
  // descriptor when that open is to be left out.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool denied = LockedByOthers(fd, DenyByte(2), false);
  // Closing this descriptor costs no other open its locks, because they belong to their own open
  // file descriptions. With classic per-process fcntl locks, any close of the file would drop them
  // all.
  close(fd);
  return denied;
}

// What a file handle stands for. OnLastClose takes the open out of the registry and gives up its
// locks, while the destructor closes the descriptors. The two are apart because a call still
// running in another thread holds a shared_ptr and may need the descriptor a little longer.
struct FileObject : KernelObject {
  int fd = -1;
  int shareFd = -1;  // the descriptor holding the share locks (fd itself, or a reader of it)
  // Taken from the open descriptor rather than from the name, so it stays right after the file is
  // renamed or its name is given to another file.
  FileKey key{};
  std::string path;  // Linux path as opened (for delete-on-close)
  // The kRead, kWrite and kDelete bits from AccessBits, not the caller's raw flags. Each operation
  // checks these itself, since a descriptor opened for deleting or attributes alone is in fact
  // readable.
  unsigned access = 0;
  bool append = false;
  // Kept apart from `access` because the right to write attributes takes no part in sharing.
  // SetFileTime asks for it.
  bool writeAttributes = false;
  bool isDir = false;
  int seekable = -1;  // whether fd can seek: -1 not yet asked (under io)
  std::mutex io;      // keeps a seek and its read or write together

  ~FileObject() override {
    // The two are often the same descriptor. Closing that number twice could close a file another
    // thread had just been given under it.
    if (shareFd >= 0 && shareFd != fd) close(shareFd);
    if (fd >= 0) close(fd);
  }

  int PosixFd() const override { return fd; }

  // Everything in the registry is done under its lock. The path to unlink is only copied there, so
  // the file system work on the name happens after the lock is released.
  void OnLastClose() override {
    std::string unlinkPath;
    {
      auto& r = Files();
      std::lock_guard<std::mutex> g(r.lock);
      auto it = r.files.find(key);
      if (it == r.files.end()) return;
      FileRecord& rec = it->second;
      rec.opens.erase(std::remove_if(rec.opens.begin(), rec.opens.end(),
                                     [this](const OpenEntry& e) { return e.owner == this; }),
                      rec.opens.end());
      bool hadLocks = false;
      rec.locks.erase(std::remove_if(rec.locks.begin(), rec.locks.end(),
                                     [&](const LockEntry& l) {
                                       if (l.owner != this) return false;
                                       hadLocks = true;
                                       return true;
                                     }),
                      rec.locks.end());
      // Skipped when this open had no regions, which saves a system call on most closes. The
      // regions of other opens are untouched, being locks of other descriptions.
      if (hadLocks) LockRange(fd, 0, kShareBase, F_UNLCK);  // every range below the share bytes
      // Unlocked by hand rather than left to close(): the description lives on while any copy of
      // the descriptor is open, in a child process for example, and would go on denying others.
      if (shareFd >= 0) LockRange(shareFd, kShareBase, kShareBytes, F_UNLCK);
      if (rec.opens.empty()) {
        if (rec.deleteOnClose) unlinkPath = rec.deletePath;
        // With no opens left no region can be left either, since each owner takes its own away
        // above. `rec` must not be used after this.
        r.files.erase(it);
      }
    }
    if (!unlinkPath.empty()) {
      // Only if the name still names this file.
      struct stat st;
      // If the file was renamed and a new one put at the path, the inode differs from the key and
      // the newcomer is kept. lstat looks at the name itself, so a link there is not mistaken for
      // the file it leads to.
      if (lstat(unlinkPath.c_str(), &st) == 0 && FileKey{st.st_dev, st.st_ino} == key)
        unlink(unlinkPath.c_str());
    }
  }
};

// Windows byte-range locks are mandatory, while Linux's do not stop read() or write(), so the
// transfers ask here first. It knows the regions of this process's other handles; a handle is not
// hindered by its own.
bool LockedByOther(const FileObject& f, uint64_t offset, uint64_t length) {
  if (length == 0) return false;
  auto& r = Files();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.files.find(f.key);
  if (it == r.files.end()) return false;
  for (auto& l : it->second.locks) {
    if (l.owner == &f || l.length == 0) continue;
    // Both ranges leave out their end. Against a lock at 100 of 50 bytes, a read of 10 at 149
    // overlaps (149 < 150), and one at 150 does not.
    if (offset < l.offset + l.length && l.offset < offset + length) return true;
  }
  return false;
}

// Whether another open of the file holds any byte-range lock.
bool OthersHoldLocks(const FileObject& f) {
  auto& r = Files();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.files.find(f.key);
  if (it == r.files.end()) return false;
  for (auto& l : it->second.locks)
    if (l.owner != &f && l.length != 0) return true;
  return false;
}

// The shared_ptr keeps the object and its descriptor alive through the caller's work even if
// another thread closes the handle meanwhile. Null comes with the last error already set, so
// callers just return their failure value.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = Lookup<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Needs all three write bits clear: 0444 is read-only, 0464 is not. A folder does not count as
// read-only whatever its mode.
bool IsReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0; }

// Windows convention for returned strings: the length copied, or the size needed (with the
// NUL) when the buffer is too small.
DWORD CopyOut(const std::string& s, LPSTR buffer, DWORD size) {
  // For the four characters of C:\A a size of 4 is too small and returns 5, and a size of 5 copies
  // them with the NUL and returns 4. A caller can tell success by a result equal to the string's
  // length.
  if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

std::string CurrentSuiteFolder() {
  char cwd[4096];
  return ToSuitePath(getcwd(cwd, sizeof cwd) ? cwd : "/");
}

}  // namespace

// A double-byte Shift-JIS character may have 0x5C, the backslash, as its second byte. Pairs are
// therefore copied whole and only single bytes are tested as separators; a plain search for a
// backslash would cut such names in two.
std::vector<std::string> SplitSjisPath(std::string_view s, bool keepEmpty) {
  std::vector<std::string> parts;
  std::string cur;
  // Runs at each separator and once after the last byte. Between the names of a doubled separator
  // it adds an empty part with keepEmpty and nothing without.
  auto flush = [&] {
    if (keepEmpty || !cur.empty()) parts.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte at the very end has no partner and is kept as an ordinary byte, so the index
    // does not run past the string.
    if (IsSjisLead(c) && i + 1 < s.size()) {
      cur += s[i];
      cur += s[++i];
    } else if (c == '\\' || c == '/') {
      flush();
    } else {
      cur += s[i];
    }
  }
  flush();
  return parts;
}

// Windows tells a missing file from a missing folder, while Linux gives ENOENT for both. For
// /a/b/c.txt the answer is ERROR_FILE_NOT_FOUND when /a/b is a folder, else ERROR_PATH_NOT_FOUND.
// It calls stat, so a caller that still needs errno must copy it beforehand.
DWORD MissingError(const std::string& linuxPath) {
  size_t slash = linuxPath.rfind('/');
  std::string parent = slash == std::string::npos || slash == 0 ? "/" : linuxPath.substr(0, slash);
  struct stat st;
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                               : ERROR_PATH_NOT_FOUND;
}

// The scan has to start at the front. Looking at the last byte alone cannot tell a backslash from
// the second half of a double-byte character.
bool EndsWithSeparator(LPCSTR p) {
  if (!p || !*p) return false;
  bool sep = false;
  for (size_t i = 0; p[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (IsSjisLead(c) && p[i + 1]) {
      ++i;
      sep = false;
    } else {
      sep = c == '\\' || c == '/';
    }
  }
  return sep;
}

// Makes a handle of a descriptor that is already open and takes it over: on every refusal the
// descriptor is closed, here or by the FileObject's destructor, so the caller must not close it
// again.
HANDLE HandleOfDescriptor(int fd, const std::string& path, DWORD access, DWORD share) {
  struct stat st;
  const DWORD error = fstat(fd, &st) != 0    ? ErrnoToError(errno)
                      : !S_ISREG(st.st_mode) ? DWORD(ERROR_INVALID_HANDLE)
                                             : DWORD(ERROR_SUCCESS);
  if (error != ERROR_SUCCESS) {
    close(fd);
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  auto obj = std::make_shared<FileObject>();
  obj->fd = fd;
  // The share locks go on the descriptor itself, so it must be open for reading: Linux refuses a
  // shared lock on a write-only one.
  obj->shareFd = fd;
  obj->key = FileKey{st.st_dev, st.st_ino};
  obj->path = path;
  obj->access = AccessBits(access, 0);
  obj->writeAttributes = (access & GENERIC_WRITE) != 0;
  {
    auto& r = Files();
    std::lock_guard<std::mutex> g(r.lock);
    // operator[] makes an empty record for a file not yet open here, so a refusal has to take it
    // out again or it would stay in the map with no open to remove it.
    FileRecord& rec = r.files[obj->key];
    // The check of this process's opens comes first and has no effects. TakeShareLocks runs only
    // after it passes and leaves nothing held when it fails, so neither refusal needs an unlock.
    if (Conflicts(obj->access, share, rec) || !TakeShareLocks(fd, obj->access, share)) {
      if (rec.opens.empty()) r.files.erase(obj->key);
      return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    rec.opens.push_back(OpenEntry{obj.get(), obj->access, share});
  }
  return NewHandle(obj);
}

// Says whether the file may give way to a new one at its name, as a Win32 error or ERROR_SUCCESS.
// An open held by the caller itself can be named in `own`, so that its own share mode does not
// stand in its way.
DWORD ReplaceRefused(const std::string& path, const struct stat& st, HANDLE own) {
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return ERROR_ACCESS_DENIED;
  const FileKey key{st.st_dev, st.st_ino};
  std::shared_ptr<FileObject> mine = own ? Lookup<FileObject>(own) : nullptr;
  // A handle on some other file exempts nothing, and the query below must not go through its
  // descriptor.
  if (mine && !(mine->key == key)) mine.reset();
  if (OpenHereDeniesDelete(key.dev, key.ino, mine.get())) return ERROR_SHARING_VIOLATION;
  if (!S_ISREG(st.st_mode)) return ERROR_SUCCESS;
  // The share locks of every other open file description, of this process or another; the
  // caller's own description holds locks that never conflict with its own query.
  const bool denied = mine && mine->shareFd >= 0 ? LockedByOthers(mine->shareFd, DenyByte(2), false)
                                                 : DeleteDeniedElsewhere(path, st);
  return denied ? DWORD(ERROR_SHARING_VIOLATION) : DWORD(ERROR_SUCCESS);
}

// Gathers what a name change needs to leave the caller's own open out of its checks. A null
// handle, or one that is not a file's, gives an OwnOpen as it was constructed.
OwnOpen OwnOpenOf(HANDLE h) {
  OwnOpen open;
  std::shared_ptr<FileObject> f = h ? Lookup<FileObject>(h) : nullptr;
  if (!f) return open;
  open.owner = f.get();
  open.dev = f->key.dev;
  open.ino = f->key.ino;
  open.shareFd = f->shareFd;
  open.deletes = (f->access & kDelete) != 0;
  // The raw owner pointer and shareFd copied above stay valid for as long as this reference is
  // kept, even if the handle is closed meanwhile.
  open.alive = std::move(f);
  return open;
}

}  // namespace pf

using namespace pf;

// ---- CreateFileA ---------------------------------------------------------------------------

PF_EXTERN_C PF_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                      DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                      HANDLE hTemplateFile) try {
  // The order matters. The file is opened without changing its contents, entered in the registry
  // under its share rules, checked to be still at its name, and only then truncated or made
  // read-only. A refused open thus leaves an existing file as it was.
  const DWORD disp = dwCreationDisposition;
  const unsigned access = AccessBits(dwDesiredAccess, dwFlagsAndAttributes);
  // The five dispositions are consecutive numbers, so two comparisons cover them.
  // TRUNCATE_EXISTING without a write right is refused here, before anything is opened.
  if (disp < CREATE_NEW || disp > TRUNCATE_EXISTING ||
      (disp == TRUNCATE_EXISTING && !(access & kWrite)) ||
      (dwShareMode & ~static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  std::string path;
  if (!ResolvePath(lpFileName, path)) return INVALID_HANDLE_VALUE;
  const bool trailingSep = EndsWithSeparator(lpFileName);
  const bool backup = (dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;

  // Non-blocking while opening, so that a FIFO named by outside data cannot hang the open.
  int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // An open for deleting or attributes alone falls through to O_RDONLY, as Linux has no mode
  // without either. Transfer still refuses to read through it, because it goes by `access`.
  if ((access & kRead) && (access & kWrite))
    oflags |= O_RDWR;
  else if (access & kWrite)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  // Appending holds only when FILE_APPEND_DATA is the sole writing right. Together with
  // GENERIC_WRITE the handle writes at its file pointer like any other.
  const bool appendOnly = (dwDesiredAccess & FILE_APPEND_DATA) &&
                          !(dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
  if (appendOnly) oflags |= O_APPEND;

  int renamedUnder = 0;  // times the name came to name another file while this one was locked
// Everything found out about the file below belongs to one try and is found anew after a jump back
// here.
again:
  int fd = -1;
  bool existed = false;
  bool isDir = false;
  // stat and open are two steps, and the name can change between them: a file that vanishes gives
  // ENOENT, one that appears gives EEXIST. Either leaves fd at -1 and starts another try, and the
  // eighth failure in a row gives up.
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == 8) {
      return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    struct stat st;
    // The value from the last try stands afterwards and decides on truncation, the read-only
    // attribute and ERROR_ALREADY_EXISTS, so it has to describe the open that worked.
    existed = stat(path.c_str(), &st) == 0;
    if (existed) {
      isDir = S_ISDIR(st.st_mode);
      if (isDir) {
        if (disp == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS, without a write right, and
        // by a disposition that neither creates anew nor truncates: OPEN_EXISTING or OPEN_ALWAYS.
        if (!backup || disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING || (access & kWrite))
          return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else {
        if (trailingSep) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
        if (disp == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        // Read-only is the absence of write bits; enforced here also for root.
        if (IsReadOnly(st) &&
            ((access & kWrite) || (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ||
             disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING))
          return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        fd = open(path.c_str(), oflags);
      }
      // ENOENT is let through: the file was there for stat and gone for open, and the next try
      // treats the name as missing.
      if (fd < 0 && errno != ENOENT) return FailErrno(INVALID_HANDLE_VALUE);
    } else {
      // errno is still the one from stat here. Anything but a plain missing name is an error, and
      // so is a missing name when the disposition does not create or the path asks for a folder.
      if (errno != ENOENT || trailingSep || disp == OPEN_EXISTING || disp == TRUNCATE_EXISTING) {
        int e = errno;
        return Fail(e == ENOENT ? (trailingSep ? ERROR_PATH_NOT_FOUND : MissingError(path))
                                : ErrnoToError(e),
                    INVALID_HANDLE_VALUE);
      }
      // O_EXCL makes sure the file is this call's own creation, so `existed` being false is true.
      // Without it a file that came in between would be opened without the read-only check above.
      fd = open(path.c_str(), oflags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno != EEXIST)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno),
                    INVALID_HANDLE_VALUE);
    }
  }

  struct stat st;
  // The status comes from the descriptor, since the name may lead elsewhere by now. O_NONBLOCK
  // served the open only; left on, reads of an empty pipe would fail with EAGAIN instead of
  // waiting.
  if (fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    int e = errno;
    close(fd);
    return Fail(ErrnoToError(e), INVALID_HANDLE_VALUE);
  }
  auto obj = std::make_shared<FileObject>();
  // From here the object owns the descriptor, and each return without a handle closes it through
  // the destructor.
  obj->fd = fd;
  obj->key = FileKey{st.st_dev, st.st_ino};
  obj->path = path;
  obj->access = access;
  obj->append = appendOnly;
  obj->isDir = isDir;
  obj->writeAttributes =
      (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES)) != 0;
  bool renamed = false;
  {
    auto& r = Files();
    // Held from the conflict check to the entry in `opens`. Released between them, two threads
    // could both find no conflict and both get in.
    std::lock_guard<std::mutex> g(r.lock);
    FileRecord& rec = r.files[obj->key];
    if (Conflicts(access, dwShareMode, rec)) {
      if (rec.opens.empty()) r.files.erase(obj->key);
      // obj's destructor closes the descriptor
      return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    // Folders and attribute-only opens take no share locks. A write-only descriptor cannot hold a
    // shared lock, so a second one is opened through /proc/self/fd, which leads to the same file
    // even if its name has changed.
    if (!isDir && (access & (kRead | kWrite | kDelete))) {
      // The share locks, on a descriptor that can read (reopened when this one cannot).
      int sfd = (oflags & O_ACCMODE) != O_WRONLY
                    ? fd
                    : open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      // When no readable descriptor can be had, shareFd stays -1 and the open is known to this
      // process's registry alone.
      if (sfd >= 0) {
        // Stored before the locks are tried, so that a refusal closes the second descriptor too.
        obj->shareFd = sfd;
        if (!TakeShareLocks(sfd, access, dwShareMode)) {
          if (rec.opens.empty()) r.files.erase(obj->key);
          return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
        }
        // An open that denies deleting holds a file still at its name: a rename over it or a
        // delete that checked before these locks were taken has happened by now (it holds its
        // own lock until done, see NameChange), and then the name is opened again.
        struct stat named;
        // Opens that share deleting skip this, since they allow the file to leave its name at any
        // time. A missing name counts as changed just like one that leads to another inode.
        if (!(dwShareMode & FILE_SHARE_DELETE) &&
            (stat(path.c_str(), &named) != 0 ||
             !(FileKey{named.st_dev, named.st_ino} == obj->key))) {
          LockRange(sfd, kShareBase, kShareBytes, F_UNLCK);
          if (rec.opens.empty()) r.files.erase(obj->key);
          renamed = true;
        }
      }
    }
    // After a change of name `rec` may already have been erased, so it must not be touched on that
    // path.
    if (!renamed) rec.opens.push_back(OpenEntry{obj.get(), access, dwShareMode});
    if (!renamed && (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE)) {
      rec.deleteOnClose = true;
      rec.deletePath = path;
    }
  }
  if (renamed) {
    // The count is kept before the label and so survives the jump. The eighth change of the name
    // ends in a sharing violation instead of retrying for good.
    if (++renamedUnder == 8) return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    goto again;  // obj's destructor closes the descriptors
  }
  // Truncation waits until here, with no O_TRUNC at the open, so a call refused by another's share
  // mode has not emptied the file first.
  if (existed && !isDir && (disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING) &&
      ftruncate(fd, 0) != 0) {
    int e = errno;
    // The object has no handle yet, so closing one cannot clean up. This call takes its entry out
    // of the registry and drops its share locks; otherwise the entry would keep the address of an
    // object about to be destroyed.
    obj->OnLastClose();
    return Fail(ErrnoToError(e), INVALID_HANDLE_VALUE);
  }
  // Linux checks permission when a file is opened, so this handle can still write to the file it
  // has just made read-only. The mask clears the write bits: 0644 becomes 0444.
  if (!isDir && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) &&
      (!existed || disp == CREATE_ALWAYS))
    fchmod(fd, st.st_mode & 07555);
  HANDLE h = NewHandle(obj);
  // Set on success as well, because with CREATE_ALWAYS and OPEN_ALWAYS the last error is how a
  // caller learns that the file was there before. It comes last so that nothing in between can
  // change it.
  SetLastError(existed && (disp == CREATE_ALWAYS || disp == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                         : ERROR_SUCCESS);
  return h;
}
PF_BOUNDARY(INVALID_HANDLE_VALUE)

// ---- reading and writing -------------------------------------------------------------------

namespace {

// Does the work of ReadFile and WriteFile in one of three ways: straight through for pipes and
// devices, at the descriptor's own offset, or at the position given in `ov`. Regions locked by
// this process's other handles are checked before a byte is moved.
BOOL Transfer(HANDLE hFile, void* buffer, DWORD n, LPDWORD done, LPOVERLAPPED ov, bool write) {
  // Cleared first, so that each refusal below reports 0 bytes.
  if (done) *done = 0;
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (f->isDir) return Fail(ERROR_INVALID_FUNCTION);
  if (!(f->access & (write ? kWrite : kRead))) return Fail(ERROR_ACCESS_DENIED);
  if (n && !buffer) return Fail(ERROR_INVALID_PARAMETER);
  // Held to the end, so that another thread on the same handle cannot move the pointer between the
  // lock check and the transfer.
  std::lock_guard<std::mutex> g(f->io);
  // Asked once for each open and remembered, which saves a system call on every later transfer.
  if (f->seekable < 0) f->seekable = !(lseek(f->fd, 0, SEEK_CUR) < 0 && errno == ESPIPE);
  if (!ov && !f->seekable) {
    // A pipe or device: one read of what is there, or a write of everything.
    size_t total = 0;
    while (total < n) {
      ssize_t k = write ? ::write(f->fd, static_cast<const char*>(buffer) + total, n - total)
                        : ::read(f->fd, static_cast<char*>(buffer) + total, n - total);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return FailErrno();
      total += static_cast<size_t>(k);
      // A read returns after its first result, since waiting for the full count could block on a
      // pipe whose writer has no more to send for now.
      if (!write || k == 0) break;
    }
    if (done) *done = static_cast<DWORD>(total);
    return TRUE;
  }
  // At the file pointer the descriptor's own offset is the pointer (shared with every copy of
  // the descriptor), so a plain read or write moves it; the position is asked for only when
  // another open holds locks to check against.
  const bool atOffset = !ov || (f->append && write);
  // Stays -1 when the position is not needed, and then the lock check below is skipped.
  off_t pos = -1;
  if (ov) {
    // Joins the halves into one position: OffsetHigh 1 and Offset 0x10 give 0x100000010.
    pos = static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
    if (pos < 0) return FailErrno();
  } else if (f->append && write) {
    // O_APPEND puts the bytes at the end whatever the pointer says, so the end is the position to
    // check against the locks.
    if ((pos = lseek(f->fd, 0, SEEK_END)) < 0) return FailErrno();
  } else if (n && OthersHoldLocks(*f)) {
    if ((pos = lseek(f->fd, 0, SEEK_CUR)) < 0) return FailErrno();
  }
  // Covers the full range asked for, even the part past the end of the file, so a transfer is
  // refused whole and not stopped halfway.
  if (pos >= 0 && LockedByOther(*f, static_cast<uint64_t>(pos), n))
    return Fail(ERROR_LOCK_VIOLATION);
  size_t total = 0;
  // The kernel may move fewer bytes than asked, so this goes on until all are moved, the file ends
  // or an error comes.
  while (total < n) {
    char* at = static_cast<char*>(buffer) + total;
    const size_t left = n - total;
    ssize_t k;
    if (atOffset)
      k = write ? ::write(f->fd, at, left) : ::read(f->fd, at, left);
    else
      k = write ? pwrite(f->fd, at, left, pos + static_cast<off_t>(total))
                : pread(f->fd, at, left, pos + static_cast<off_t>(total));
    if (k < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      // Bytes moved before the error are still reported, with errno copied first because the lseek
      // below may change it.
      if (done) *done = static_cast<DWORD>(total);
      if (ov) lseek(f->fd, pos + static_cast<off_t>(total), SEEK_SET);
      return Fail(ErrnoToError(e));
    }
    if (k == 0) break;  // end of file
    total += static_cast<size_t>(k);
  }
  // pread and pwrite leave the descriptor's offset alone, but on a synchronous Windows handle a
  // transfer at a given position also moves the file pointer, so it is set behind the last byte.
  if (ov && !(f->append && write)) lseek(f->fd, pos + static_cast<off_t>(total), SEEK_SET);
  if (done) *done = static_cast<DWORD>(total);
  if (ov) {
    ov->Internal = 0;
    ov->InternalHigh = total;
    // With an OVERLAPPED, reading at the end of the file is a failure with ERROR_HANDLE_EOF.
    // Without one the same read succeeds with 0 bytes.
    if (!write && total == 0 && n > 0) {
      ov->Internal = ERROR_HANDLE_EOF;
      return Fail(ERROR_HANDLE_EOF);
    }
  }
  return TRUE;
}

}  // namespace

PF_EXTERN_C PF_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                 LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) try {
  return Transfer(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, false);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                  LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) try {
  return Transfer(hFile, const_cast<void*>(lpBuffer), nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                  lpOverlapped, true);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfCopyFileBytes(HANDLE from, ULONGLONG offset, DWORD size, HANDLE to,
                                        LPDWORD copied) try {
  if (copied) *copied = 0;
  // Both may be the same handle or two handles on one file; the locking below allows for it.
  auto in = FileOf(from), out = FileOf(to);
  if (!in || !out) return FALSE;
  if (in->isDir || out->isDir) return Fail(ERROR_INVALID_FUNCTION);
  if (!(in->access & kRead) || !(out->access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  // Keeps offset + size within the signed file offsets used below. Written as a subtraction, it
  // cannot overflow itself.
  if (offset > static_cast<ULONGLONG>(INT64_MAX) - size) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  // Every way out from here goes through this, so the caller learns how much was copied even on an
  // error.
  auto report = [&](BOOL result) {
    if (copied) *copied = done;
    return result;
  };
  // The kernel copies while there are no other opens' locks to check and no appending; the
  // source is read at its offset, the target written at (and moved past) its pointer.
  if (size != 0 && !out->append && !OthersHoldLocks(*in) && !OthersHoldLocks(*out)) {
    // std::lock takes the two without deadlock when another thread copies the opposite way at the
    // same time. With one object on both sides its mutex is locked once, as locking it twice is
    // undefined.
    std::unique_lock<std::mutex> a(in->io, std::defer_lock), b(out->io, std::defer_lock);
    if (in == out)
      a.lock();
    else
      std::lock(a, b);
    loff_t pos = static_cast<loff_t>(offset);
    bool ended = false;  // `from` ended first
    while (done < size && !ended) {
      const ssize_t k = copy_file_range(in->fd, &pos, out->fd, nullptr, size - done, 0);
      if (k < 0 && errno == EINTR) continue;
      // These errors may come after part of the copy is done. `done` and the target's pointer
      // already count that part, so the buffered loop carries on from there.
      if (k < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == ETXTBSY))
        break;  // refused by the file systems: the rest through a buffer
      if (k < 0) {
        const int e = errno;
        return report(Fail(ErrnoToError(e)));
      }
      ended = k == 0;
      done += static_cast<DWORD>(k);
    }
    // The copied pages start for the disk now rather than all at the caller's flush, so a
    // large copy is written while the caller goes on (nothing waits here).
    if (done != 0) sync_file_range(out->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Falls through only after a refusal. Both io mutexes are released at the end of this block,
    // which has to happen before WriteFile below locks the target's own.
    if (done == size || ended) return report(TRUE);
  }
  // At most 1 MiB, and no more than is left. A size of 0 gives an empty buffer and a loop that
  // does not run.
  const DWORD chunk = std::min<DWORD>(size - done, 1u << 20);
  std::unique_ptr<char[]> buffer(new char[chunk]);  // not cleared: only read bytes are written
  while (done < size) {
    const DWORD want = std::min<DWORD>(chunk, size - done);
    ssize_t k;
    {
      // Held for the read alone: the write below locks the target's io, and with the same handle
      // on both sides holding this one would deadlock.
      std::lock_guard<std::mutex> g(in->io);
      if (LockedByOther(*in, offset + done, want)) return report(Fail(ERROR_LOCK_VIOLATION));
      do {
        k = pread(in->fd, buffer.get(), want, static_cast<off_t>(offset + done));
      } while (k < 0 && errno == EINTR);
    }
    if (k < 0) {
      const int e = errno;
      return report(Fail(ErrnoToError(e)));
    }
    // The source ended early. That is a success, and `copied` below `size` is how the caller sees
    // it.
    if (k == 0) break;
    DWORD written = 0;
    const BOOL ok = WriteFile(to, buffer.get(), static_cast<DWORD>(k), &written, nullptr);
    // Added before the result is tested, so a write that failed halfway still counts the bytes it
    // stored.
    done += written;
    if (!ok) return report(FALSE);
  }
  return report(TRUE);
}
PF_BOUNDARY(FALSE)

namespace {
// Moves the file pointer for both SetFilePointer calls. `limit` is the highest position the caller
// can report, and `result` is set on success only.
bool Seek(HANDLE hFile, int64_t distance, DWORD method, int64_t limit, int64_t& result) {
  auto f = FileOf(hFile);
  if (!f) return false;
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER, false);
  std::lock_guard<std::mutex> g(f->io);
  int64_t base = 0;
  // FILE_BEGIN keeps the base of 0. A failed lseek or fstat gives -1, which the test below turns
  // into an error.
  if (method == FILE_CURRENT) {
    base = lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) return FailErrno(false);
  // The base is not negative here, so a sum can overflow upwards only, and this catches it before
  // it is formed. A negative distance passes and may give a negative target, which is tested next.
  if (distance > INT64_MAX - base) return Fail(ERROR_INVALID_PARAMETER, false);
  int64_t target = base + distance;
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK, false);
  if (target > limit) return Fail(ERROR_INVALID_PARAMETER, false);
  // A query of the current position moves nothing: one system call.
  if (!(method == FILE_CURRENT && distance == 0) && lseek(f->fd, target, SEEK_SET) < 0)
    return FailErrno(false);
  result = target;
  return true;
}
}  // namespace

PF_EXTERN_C PF_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                        PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) try {
  // With a high part the two halves form one signed 64-bit distance: high -1 and low 0xFFFFFFF0
  // are -16. Without it the low part is itself signed, so -16 alone means the same.
  int64_t distance =
      lpDistanceToMoveHigh
          ? static_cast<int64_t>(
                (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                static_cast<uint32_t>(lDistanceToMove))
          : lDistanceToMove;
  // A caller without the high part gets 32 bits back, of which 0xFFFFFFFF means failure, so
  // 0xFFFFFFFE is the last position it can be told. Seek refuses to go beyond before the pointer
  // moves.
  int64_t limit = lpDistanceToMoveHigh ? INT64_MAX : 0xFFFFFFFELL;
  int64_t result;
  if (!Seek(hFile, distance, dwMoveMethod, limit, result)) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(result >> 32);
  SetLastError(NO_ERROR);  // so that a low part of 0xFFFFFFFF can be told from failure
  return static_cast<DWORD>(result);
}
PF_BOUNDARY(INVALID_SET_FILE_POINTER)

PF_EXTERN_C PF_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                         PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) try {
  int64_t result;
  if (!Seek(hFile, liDistanceToMove.QuadPart, dwMoveMethod, INT64_MAX, result)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = result;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!lpFileSize) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailErrno();
  // Linux reports the space a folder's own entries take; to Windows callers a folder has size 0.
  lpFileSize->QuadPart = f->isDir ? 0 : st.st_size;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) try {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  // A file of 0xFFFFFFFF bytes has the failure value as its low part. The cleared last error tells
  // a caller that it is a size.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size.QuadPart);
}
PF_BOUNDARY(INVALID_FILE_SIZE)

PF_EXTERN_C PF_API BOOL SetEndOfFile(HANDLE hFile) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!(f->access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> g(f->io);
  // Under the io mutex, so the pointer read here is still the pointer when the file is cut. If it
  // lies past the end, the file grows with zero bytes up to it.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return FailErrno();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL FlushFileBuffers(HANDLE hFile) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  // fsync itself would accept a read-only descriptor; the write right is asked for as Windows
  // does.
  if (!(f->access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(f->fd) != 0) return FailErrno();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetFileType(HANDLE hFile) try {
  auto f = FileOf(hFile);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
  // Sockets are reported as pipes, the kind Windows uses for both. Anything that is neither these
  // nor a character device, folders included, is a disk file.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  SetLastError(NO_ERROR);
  return FILE_TYPE_DISK;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL
GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!lpFileInformation) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailErrno();
  auto* d = lpFileInformation;
  memset(d, 0, sizeof *d);
  // Uses the path as it was when the file was opened, so a later rename does not show in
  // attributes that depend on the name.
  d->dwFileAttributes = AttributesOf(BaseName(f->path), st);
  StatTimes(f->fd, "", st, &d->ftCreationTime, &d->ftLastAccessTime, &d->ftLastWriteTime);
  // The device number takes the place of the volume's serial number. Together with the inode below
  // it lets a caller see whether two handles are open on the same file.
  d->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  d->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  // The inode number split in two: 0x100000002 gives 1 here and 2 in the low part.
  d->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
  d->nFileIndexLow = static_cast<DWORD>(st.st_ino);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfGetFileStamp(HANDLE hFile, PFFILESTAMP* stamp) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!stamp) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailErrno();
  // Folders, pipes and devices are refused, as their size and times do not describe contents.
  if (!S_ISREG(st.st_mode)) return Fail(ERROR_INVALID_FUNCTION);
  // Whole nanoseconds since 1970: 5 s and 7 ns give 5000000007. Unlike FILETIME's 100 ns steps,
  // this loses nothing of what the file system keeps.
  auto ns = [](const timespec& t) {
    return ULONGLONG(t.tv_sec) * 1000000000u + ULONGLONG(t.tv_nsec);
  };
  stamp->device = st.st_dev;
  stamp->index = st.st_ino;
  stamp->size = ULONGLONG(st.st_size);
  stamp->written = ns(st.st_mtim);
  // The inode's change time, which the kernel moves on writes and on changes of mode or times. A
  // program that puts the modification time back after a write still leaves a trace here.
  stamp->changed = ns(st.st_ctim);
  return TRUE;
}
PF_BOUNDARY(FALSE)

namespace {
uint64_t Join(DWORD low, DWORD high) { return (static_cast<uint64_t>(high) << 32) | low; }

// The part of a locked region below the share bytes is also locked for other processes.
void OfdLock(const FileObject& f, uint64_t offset, uint64_t length, short type, bool& ok) {
  // The bytes from kShareBase up belong to the share locks. A region reaching into them is cut off
  // there, and one lying wholly above is kept in this process's list alone and counts as a
  // success.
  const uint64_t limit = static_cast<uint64_t>(kShareBase);
  ok = true;
  if (offset >= limit) return;
  // Compares before adding, so a huge length cannot wrap. A region of 100 bytes starting 10 below
  // the limit locks just those 10. The length must not be 0, which fcntl takes to mean up to the
  // end of the file; both callers test for that.
  uint64_t end = length > limit - offset ? limit : offset + length;
  ok = LockRange(f.fd, static_cast<off_t>(offset), static_cast<off_t>(end - offset), type);
}
}  // namespace

PF_EXTERN_C PF_API BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                                 DWORD nNumberOfBytesToLockLow,
                                 DWORD nNumberOfBytesToLockHigh) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  uint64_t offset = Join(dwFileOffsetLow, dwFileOffsetHigh);
  uint64_t length = Join(nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh);
  // Keeps offset + length from wrapping, on which the overlap tests here and in LockedByOther
  // rely.
  if (length > UINT64_MAX - offset) return Fail(ERROR_INVALID_PARAMETER);
  auto& r = Files();
  std::lock_guard<std::mutex> g(r.lock);
  FileRecord& rec = r.files[f->key];
  // An empty region conflicts with nothing and takes no kernel lock, but it is entered in the list
  // so that the matching UnlockFile finds it.
  if (length) {
    // The handle's own regions count too. The kernel would not refuse them, as locks of one
    // description merge without complaint, so this list has to.
    for (auto& l : rec.locks)
      if (l.length && offset < l.offset + l.length && l.offset < offset + length)
        return Fail(ERROR_LOCK_VIOLATION);
    bool ok;
    // An exclusive lock needs a descriptor open for writing. A read-only handle takes a shared
    // one, which still keeps other processes' exclusive locks away.
    OfdLock(*f, offset, length, (f->access & kWrite) ? F_WRLCK : F_RDLCK, ok);
    if (!ok) return Fail(ERROR_LOCK_VIOLATION);  // another process holds it
  }
  rec.locks.push_back(LockEntry{f.get(), offset, length});
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                                   DWORD nNumberOfBytesToUnlockLow,
                                   DWORD nNumberOfBytesToUnlockHigh) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  uint64_t offset = Join(dwFileOffsetLow, dwFileOffsetHigh);
  uint64_t length = Join(nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh);
  auto& r = Files();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.files.find(f->key);
  if (it != r.files.end()) {
    auto& locks = it->second.locks;
    for (auto l = locks.begin(); l != locks.end(); ++l) {
      // Offset and length must both match a lock of this handle: part of a region cannot be
      // unlocked, nor two neighbours in one call.
      if (l->owner == f.get() && l->offset == offset && l->length == length) {
        locks.erase(l);
        bool ok;
        // As LockFile lets no two non-empty regions overlap, this cannot release bytes that
        // another of the handle's locks still covers.
        if (length) OfdLock(*f, offset, length, F_UNLCK, ok);
        return TRUE;
      }
    }
  }
  return Fail(ERROR_NOT_LOCKED);
}
PF_BOUNDARY(FALSE)

// ---- times of handles ------------------------------------------------------------------

PF_EXTERN_C PF_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime,
                                    LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailErrno();
  StatTimes(f->fd, "", st, lpCreationTime, lpLastAccessTime, lpLastWriteTime);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                                    const FILETIME* lpLastAccessTime,
                                    const FILETIME* lpLastWriteTime) try {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!f->writeAttributes) return Fail(ERROR_ACCESS_DENIED);
  // A null pointer, a time of 0 and one with all bits set each mean that the time stays as it is.
  auto keep = [](const FILETIME* ft) { return !ft || Ticks(*ft) == 0 || Ticks(*ft) == UINT64_MAX; };
  struct timespec ts[2];
  // Both times start out as left alone and are filled in below where the caller gave one. The
  // creation time takes no part, as futimens sets only access and modification.
  ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
  ts[0].tv_sec = ts[1].tv_sec = 0;
  if (!keep(lpLastAccessTime)) ts[0] = FileTimeToTimespec(*lpLastAccessTime);
  if (!keep(lpLastWriteTime)) ts[1] = FileTimeToTimespec(*lpLastWriteTime);
  if (futimens(f->fd, ts) != 0) return FailErrno();
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- attributes ----------------------------------------------------------------------------

namespace {
// Resolves a suite path and stats it: with `follow`, what a link names (a dangling link is
// itself), else the link.
bool StatPath(LPCSTR name, std::string& path, struct stat& st, bool follow = true) {
  // The resolved path is handed back as well, so callers act on the very name that was checked.
  if (!ResolvePath(name, path)) return false;
  if ((follow && stat(path.c_str(), &st) == 0) || lstat(path.c_str(), &st) == 0) return true;
  // errno comes from the lstat, the last call made. It is read before MissingError, whose own stat
  // may change it.
  return Fail(errno == ENOENT ? MissingError(path) : ErrnoToError(errno), false);
}
}  // namespace

PF_EXTERN_C PF_API DWORD GetFileAttributesA(LPCSTR lpFileName) try {
  std::string path;
  struct stat st;
  if (!StatPath(lpFileName, path, st)) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(BaseName(path), st);
}
PF_BOUNDARY(INVALID_FILE_ATTRIBUTES)

PF_EXTERN_C PF_API BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) try {
  std::string path;
  struct stat st;
  if (!StatPath(lpFileName, path, st)) return FALSE;
  // Folders accept any attributes and keep their mode. Taking away a folder's write bits would
  // stop files being created or deleted in it, which the Windows attribute does not do.
  if (S_ISDIR(st.st_mode)) return TRUE;
  // Read-only clears all write bits, so 0644 becomes 0444. Taking it off gives the write bit back
  // to the owner alone, 0444 to 0644, and a mode with any write bit left is not touched.
  mode_t mode = st.st_mode & 07777;
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(0222);
  else if ((mode & 0222) == 0)
    mode |= S_IWUSR;
  // Skipping a change that changes nothing lets the call succeed on another user's file, where
  // chmod would be refused.
  if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return FailErrno();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                             LPVOID lpFileInformation) try {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string path;
  struct stat st;
  if (!StatPath(lpFileName, path, st)) return FALSE;
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  d->dwFileAttributes = AttributesOf(BaseName(path), st);
  StatTimes(AT_FDCWD, path.c_str(), st, &d->ftCreationTime, &d->ftLastAccessTime,
            &d->ftLastWriteTime);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- folders, delete, copy, move -----------------------------------------------------------

PF_EXTERN_C PF_API BOOL CreateDirectoryA(LPCSTR lpPathName,
                                         LPSECURITY_ATTRIBUTES lpSecurityAttributes) try {
  std::string path;
  if (!ResolvePath(lpPathName, path)) return FALSE;
  // mkdir gives ENOENT when a folder above is missing, so it becomes a path error and not a
  // missing file. The mode 0777 is reduced by the process's umask.
  if (mkdir(path.c_str(), 0777) != 0)
    return Fail(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                  : ErrnoToError(errno));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL CreateDirectoryExA(LPCSTR lpTemplateDirectory, LPCSTR lpNewDirectory,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes) try {
  if (!lpTemplateDirectory) return CreateDirectoryA(lpNewDirectory, lpSecurityAttributes);
  std::string templ;
  struct stat st;
  if (!StatPath(lpTemplateDirectory, templ, st)) return FALSE;
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (!CreateDirectoryA(lpNewDirectory, lpSecurityAttributes)) return FALSE;
  std::string path;
  // The template gives the new folder its permissions and nothing else. mkdir's mode went through
  // the umask, which chmod does not apply, so this is a step of its own.
  if (ResolvePath(lpNewDirectory, path)) chmod(path.c_str(), st.st_mode & 07777);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL RemoveDirectoryA(LPCSTR lpPathName) try {
  std::string path;
  struct stat st;
  // Looks at the link and not at what it leads to, so a link to a folder is refused with
  // ERROR_DIRECTORY.
  if (!StatPath(lpPathName, path, st, false)) return FALSE;
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (path == "/") return Fail(ERROR_ACCESS_DENIED);
  // POSIX lets rmdir report a folder that is not empty with either of the two codes, so both are
  // taken.
  if (rmdir(path.c_str()) != 0)
    return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrnoToError(errno));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DeleteFileA(LPCSTR lpFileName) try {
  std::string path;
  struct stat st;
  // A symbolic link is deleted itself, and its target stays.
  if (!StatPath(lpFileName, path, st, false)) return FALSE;
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  NameChange change;
  // The object must outlive the unlink below: what it holds keeps the name from changing between
  // the check and the delete.
  if (DWORD refused = change.Acquire(path, nullptr)) return Fail(refused);
  // With no descriptor held the locks have not been looked at through it, so the share modes are
  // asked for separately.
  if (change.fd() < 0 && DeleteBlocked(path, st)) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(path.c_str()) != 0) return FailErrno();
  // Comes after the unlink has worked, so a failed delete leaves the file on the kept list.
  if (change.fd() >= 0) ForgetKept(change.dev(), change.ino());
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfDeleteHeldFile(LPCSTR lpFileName, HANDLE hHeld) try {
  // Deletes by name, but only while that name still leads to the file the caller has open, so a
  // file put there in the meantime is not lost.
  auto held = FileOf(hHeld);
  if (!held) return FALSE;
  std::string path;
  struct stat st;
  if (!StatPath(lpFileName, path, st, false)) return FALSE;
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  NameChange change;
  if (DWORD refused = change.Acquire(path, hHeld)) return Fail(refused);
  // Compared after Acquire, when the name is held. Checked earlier, it could change again before
  // the unlink.
  if (change.fd() < 0 || !(FileKey{change.dev(), change.ino()} == held->key))
    return Fail(ERROR_FILE_NOT_FOUND);  // the name names another file (or none) by now
  if (unlink(path.c_str()) != 0) return FailErrno();
  ForgetKept(change.dev(), change.ino());
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                                  BOOL bFailIfExists) try {
  // Writers are kept out while the copy runs. This also guards a file copied onto itself: the
  // second open wants to write, which this one does not share, so it fails before CREATE_ALWAYS
  // could empty the file.
  HANDLE src = CreateFileA(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (src == INVALID_HANDLE_VALUE) return FALSE;
  auto s = Lookup<FileObject>(src);
  struct stat st;
  if (fstat(s->fd, &st) != 0) {
    int e = errno;
    CloseHandle(src);
    return Fail(ErrnoToError(e));
  }
  HANDLE dst = CreateFileA(lpNewFileName, GENERIC_WRITE, 0, nullptr,
                           bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (dst == INVALID_HANDLE_VALUE) {
    // Saved across CloseHandle, which may set a last error of its own.
    DWORD e = GetLastError();
    CloseHandle(src);
    return Fail(e);
  }
  auto d = Lookup<FileObject>(dst);
  constexpr DWORD kChunk = 1 << 16;
  std::unique_ptr<char[]> buf(new char[kChunk]);  // not cleared: only read bytes are written
  bool ok = true;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(src, buf.get(), kChunk, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // A write that stores fewer bytes than it was given counts as failed. If no error came with
    // it, a full disk is reported.
    if (!WriteFile(dst, buf.get(), got, &put, nullptr) || put != got) {
      if (put != got && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
      ok = false;
      break;
    }
  }
  // Taken before the handles are closed, as the reason to hand back if the copy failed.
  DWORD error = GetLastError();
  if (ok) {
    // Comes after the last write, which would itself move the modification time. The access time
    // is left alone.
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = st.st_mtim;
    futimens(d->fd, ts);
    // The copy takes on the source's permissions, so a read-only file gives a read-only copy. It
    // is done through the open descriptor, which keeps its right to write.
    fchmod(d->fd, st.st_mode & 07777);
  }
  std::string dstPath = d->path;
  CloseHandle(dst);
  CloseHandle(src);
  if (!ok) {
    unlink(dstPath.c_str());  // no partial copy is left behind
    return Fail(error);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                                    DWORD dwFlags) try {
  if (!lpNewFileName || (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT))
    return Fail(ERROR_INVALID_PARAMETER);
  // `to` is the path as it is found on disk and `lexical` the name as the caller spelled it. The
  // two part when a file is there under different letter case.
  std::string from, to, lexical;
  struct stat sst;
  if (!StatPath(lpExistingFileName, from, sst, false)) return FALSE;
  if (!ResolvePath(lpNewFileName, to) || !ToLinuxPath(lpNewFileName, lexical)) return FALSE;
  // Each round looks at the target afresh, with two new NameChange objects, so nothing learned
  // about a name in an earlier round is relied on.
  for (int round = 0;; ++round) {
    NameChange replaced, moved;
    bool caseChange = false;
    struct stat dst;
    if (lstat(to.c_str(), &dst) == 0) {
      if (dst.st_dev == sst.st_dev && dst.st_ino == sst.st_ino) {
        // The same file under another spelling: a change of case.
        size_t slash = to.rfind('/');
        to = to.substr(0, slash) + "/" + BaseName(lexical);
        if (to == from) return TRUE;
        caseChange = true;
      } else if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
        return Fail(ERROR_ALREADY_EXISTS);
      } else if (S_ISDIR(dst.st_mode) || S_ISDIR(sst.st_mode) || IsReadOnly(dst)) {
        return Fail(ERROR_ACCESS_DENIED);
      } else if (DWORD refused = replaced.Acquire(to, nullptr)) {
        return Fail(refused);
      } else if (replaced.fd() < 0 && DeleteBlocked(to, dst)) {
        return Fail(ERROR_SHARING_VIOLATION);
      }
    } else if (DWORD refused = replaced.Acquire(to, nullptr)) {  // none there: stays so
      return Fail(refused);
    }
    // The file moved and the one it replaces stay locked through the rename (see NameChange).
    if (DWORD refused = moved.Acquire(from, nullptr)) return Fail(refused);
    if (moved.fd() < 0 && DeleteBlocked(from, sst)) return Fail(ERROR_SHARING_VIOLATION);
    // A change of case is a plain rename, because the file found at the target is the one being
    // moved. Other moves go through RenameOver, which is told what is held at the target.
    const int err = caseChange ? (rename(from.c_str(), to.c_str()) == 0 ? 0 : errno)
                               : RenameOver(from, to, replaced);
    if (err == 0) {
      // A file kept for its name (GetTempFileNameA) that leaves it is kept no more, nor is one
      // that was replaced.
      if (moved.fd() >= 0 && !caseChange) ForgetKept(moved.dev(), moved.ino());
      if (replaced.fd() >= 0) ForgetKept(replaced.dev(), replaced.ino());
      return TRUE;
    }
    // Up to eight further rounds. After them EEXIST is returned like any other error, so two
    // programs competing for a name cannot keep this going for good.
    if (err == EEXIST && round < 8) continue;  // a file came to the name: look again
    // Only EXDEV goes on from here: the two names are on different file systems, where rename
    // cannot work.
    if (err != EXDEV) return Fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(err));
    if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(sst.st_mode))
      return Fail(ERROR_NOT_SAME_DEVICE);
    // Both are given up before the copy, since CopyFileA opens the two names through CreateFileA,
    // whose share checks would meet the locks held here.
    replaced.Release();
    moved.Release();
    if (!CopyFileA(lpExistingFileName, lpNewFileName, FALSE)) return FALSE;
    // The original goes only after a complete copy. If it cannot be removed, the call fails and
    // both files exist.
    if (unlink(from.c_str()) != 0) return FailErrno();
    return TRUE;
  }
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) try {
  // Without MOVEFILE_REPLACE_EXISTING, so an existing target is an error, while a move to another
  // file system is done by copying.
  return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}
PF_BOUNDARY(FALSE)

// ---- the temporary folder (names and the sweep: temporaries.cpp) -------------------------

PF_EXTERN_C PF_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) try {
  // The closing backslash is part of the result and of the length returned, so callers can append
  // a file name directly.
  return CopyOut(ToSuitePath(DataSubfolder("Temp")) + "\\", lpBuffer, nBufferLength);
}
PF_BOUNDARY(0)

// ---- names and folders ---------------------------------------------------------------------

PF_EXTERN_C PF_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                          LPSTR* lpFilePart) try {
  // Works on the text alone: the named file need not exist. The input is split into a fixed root
  // and a rest, and the rest is then cleaned of "." and "..".
  if (!lpFileName || !*lpFileName) return Fail(ERROR_INVALID_NAME);
  std::string in = lpFileName;
  std::string root, rest;
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  std::string cwd = CurrentSuiteFolder();  // "X:\..."
  if (in.size() >= 2 && isLetter(in[0]) && in[1] == ':') {
    root = in.substr(0, 2) + "\\";
    if (in.size() >= 3 && isSep(in[2])) {
      rest = in.substr(3);
    } else if ((in[0] & ~0x20) == (cwd[0] & ~0x20)) {
      rest = cwd.substr(3) + "\\" + in.substr(2);  // "C:name": relative to the current folder
    } else {
      // Another drive's current folder is not tracked, so with C: current, D:name becomes D:\name.
      rest = in.substr(2);
    }
  } else if (in.size() >= 2 && isSep(in[0]) && isSep(in[1])) {
    // A UNC name keeps its server and share.
    auto parts = SplitSjisPath(in.substr(2));
    // Server and share go into the root, out of reach of "..". For \\srv\share\a\..\b, 11
    // characters are skipped, the rest is \a\..\b, and the result is \\srv\share\b.
    root = "\\\\" + parts[0] + (parts.size() > 1 ? "\\" + parts[1] : "") + "\\";
    size_t skip = 2 + parts[0].size() + (parts.size() > 1 ? 1 + parts[1].size() : 0);
    rest = skip < in.size() ? in.substr(skip) : "";
  } else if (isSep(in[0])) {
    root = cwd.substr(0, 3);
    // The leading separator makes no part of its own, because empty parts are dropped below.
    rest = in;
  } else {
    root = cwd.substr(0, 3);
    rest = cwd.substr(3) + "\\" + in;
  }
  std::vector<std::string> out;
  // In C:\A\B the name ..\x.txt gives the rest A\B\..\x.txt, from which B is taken off again,
  // leaving C:\A\x.txt. A ".." with nothing left to take off is ignored, so the result stays at
  // the root.
  for (auto& part : SplitSjisPath(rest)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string full = root;
  for (size_t i = 0; i < out.size(); ++i) full += (i ? "\\" : "") + out[i];
  // The root already ends in a separator, so none is added when no parts are left.
  bool trailing = EndsWithSeparator(lpFileName) && !out.empty();
  if (trailing) full += "\\";
  DWORD r = CopyOut(full, lpBuffer, nBufferLength);
  // Equal lengths mean that the text was copied; otherwise the result is the size needed and the
  // buffer was not written. In C:\A\x.txt, 10 characters less the 5 of the last name point at the
  // x. A path ending in a separator has no file part.
  if (lpFilePart && r == full.size()) {
    *lpFilePart = (trailing || out.empty()) ? nullptr : lpBuffer + full.size() - out.back().size();
  }
  SetLastError(ERROR_SUCCESS);
  return r;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) try {
  return CopyOut(CurrentSuiteFolder(), lpBuffer, nBufferLength);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL SetCurrentDirectoryA(LPCSTR lpPathName) try {
  std::string path;
  struct stat st;
  if (!StatPath(lpPathName, path, st)) return FALSE;
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  // The current folder belongs to the whole process, so this changes relative paths for all
  // threads. No copy is kept: CurrentSuiteFolder asks the system each time.
  if (chdir(path.c_str()) != 0) return FailErrno();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) try {
  return CopyOut(ToSuitePath(DataSubfolder("Windows")), lpBuffer, uSize);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) try {
  return CopyOut(ToSuitePath(DataSubfolder("Windows/System")), lpBuffer, uSize);
}
PF_BOUNDARY(0)

namespace {
// Fills in the figures of the file system that holds the folder, or the current folder for a null
// name. On failure the last error is set and `vfs` must not be used.
bool FolderStats(LPCSTR folder, struct statvfs& vfs) {
  std::string path;
  if (folder) {
    if (!ResolvePath(folder, path)) return false;
  } else {
    char cwd[4096];
    path = getcwd(cwd, sizeof cwd) ? cwd : "/";
  }
  if (statvfs(path.c_str(), &vfs) != 0) {
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno), false);
  }
  return true;
}
}  // namespace

PF_EXTERN_C PF_API BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                          LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                          LPDWORD lpTotalNumberOfClusters) try {
  struct statvfs vfs;
  if (!FolderStats(lpRootPathName, vfs)) return FALSE;
  // The block counts are in units of f_frsize, which can be smaller than f_bsize. The latter
  // stands in when a file system leaves the first at 0.
  uint64_t block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // Sectors are given as 512 bytes, so a block of 4096 is a cluster of 8. A block under 512 still
  // counts as one sector, as a cluster of 0 would divide by zero below.
  uint64_t sectors = std::max<uint64_t>(1, block / 512);
  uint64_t cluster = sectors * 512;
  auto clusters = [&](uint64_t blocks) {
    // Counts blocks over into clusters and stops at 0xFFFFFFFF, so a huge disk shows as very large
    // instead of wrapping to a small number.
    return static_cast<DWORD>(std::min<uint64_t>(blocks * block / cluster, 0xFFFFFFFFu));
  };
  if (lpSectorsPerCluster) *lpSectorsPerCluster = static_cast<DWORD>(sectors);
  if (lpBytesPerSector) *lpBytesPerSector = 512;
  // f_bavail leaves out the blocks reserved for root, which an ordinary program could not fill.
  if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = clusters(vfs.f_bavail);
  if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = clusters(vfs.f_blocks);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName,
                                            PULARGE_INTEGER lpFreeBytesAvailable,
                                            PULARGE_INTEGER lpTotalNumberOfBytes,
                                            PULARGE_INTEGER lpTotalNumberOfFreeBytes) try {
  struct statvfs vfs;
  if (!FolderStats(lpDirectoryName, vfs)) return FALSE;
  uint64_t block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (lpFreeBytesAvailable) lpFreeBytesAvailable->QuadPart = vfs.f_bavail * block;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = vfs.f_blocks * block;
  // Includes the blocks reserved for root, so it can be larger than the free bytes available to
  // the caller above.
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = vfs.f_bfree * block;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetDriveTypeA(LPCSTR lpRootPathName) try {
  std::string root = lpRootPathName ? lpRootPathName : CurrentSuiteFolder().substr(0, 3);
  if (root.size() == 2 && root[1] == ':') root += '\\';
  DWORD saved = GetLastError();
  if (root.size() == 3 && root[1] == ':' && (root[2] == '\\' || root[2] == '/')) {
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(root[0])));
    // The removable drives are asked first, then the drive table, and only a letter unknown to
    // both is judged by whether its root is a folder on disk.
    for (const MediumDrive& d : RemovableDrives())
      if (d.letter == letter) return d.medium.cdrom ? DRIVE_CDROM : DRIVE_REMOVABLE;
    if (UINT type = DriveTableType(letter)) return type;
  }
  std::string path;
  struct stat st;
  bool ok = ToLinuxPath(root.c_str(), path) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // The outcome is told by the return value, so an error set while the path was being resolved is
  // put back to what the caller had.
  SetLastError(saved);
  return ok ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD GetLogicalDrives(void) try {
  DWORD saved = GetLastError();
  DWORD mask = 0;
  // Bit 0 is A and bit 2 is C, so C alone gives 4. A removable drive is listed by its letter,
  // without a look for a medium in it.
  for (const MediumDrive& d : RemovableDrives()) mask |= 1u << (d.letter - 'A');
  for (int i = 0; i < 26; ++i) {
    char root[4] = {static_cast<char>('A' + i), ':', '\\', 0};
    std::string path;
    // Letters already in the mask are not resolved again; of the others, each one that leads to a
    // Linux path is added.
    if (!(mask & (1u << i)) && ToLinuxPath(root, path)) mask |= 1u << i;
  }
  SetLastError(saved);
  return mask;
}
PF_BOUNDARY(0)

namespace {
// Short and long names are the same here, so the input is handed back as it was given once the
// file is known to exist. 0 means failure, and a buffer that is too small gives the size needed.
DWORD SamePathIfExists(LPCSTR in, LPSTR out, DWORD size) {
  std::string path;
  struct stat st;
  if (!in) return Fail(ERROR_INVALID_PARAMETER);
  if (!StatPath(in, path, st)) return 0;
  return CopyOut(in, out, size);
}
}  // namespace

PF_EXTERN_C PF_API DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath,
                                           DWORD cchBuffer) try {
  return SamePathIfExists(lpszLongPath, lpszShortPath, cchBuffer);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath,
                                          DWORD cchBuffer) try {
  return SamePathIfExists(lpszShortPath, lpszLongPath, cchBuffer);
}
PF_BOUNDARY(0)

// The name changes held with their checks (namechange.h): the hold on a file from its last
// check through a rename or a delete, its holders told by proof (holders.h), the revocation
// of a stopped replacement, and the renames that go with a hold.
#include "kernel/namechange.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pf {

// A change of a file's name (a replacement's rename over it, a rename away, a delete) holds,
// on the regular file at the name, from its last check through the change:
//   - the change byte (a lock of its open file description): others changing the same file
//     see it held;
//   - the delete-use byte, as an open with delete access does, so that an open that denies
//     deleting either comes first and refuses the change, or is refused, or comes after the
//     change and opens the file then at the name (see CreateFileA);
//   - its mark: a record lock of its process on a byte of the token range, whose offset tells
//     which file it is changing and, for a replacement, the name of its temporary, and which
//     the kernel ties to the holding process (holders.h: taken by the process's keeper of
//     marks, so that no close of the file by another thread lets it go).
// Each takes its locks first and checks for the others' after, so of two changes one always
// sees the other. A change that finds the change byte held by another waits while that
// holder runs, however long its rename takes (a slow disk), and goes on only on proof:
//   - a holder that ended lets go with its locks;
//   - a replacement whose process is stopped is revoked: its temporary is deleted by name, so
//     that its rename, when it is continued, fails and it checks again from the start (it
//     names the temporary only once it holds the change and looks for other holders only
//     after that, so one that was stopped before naming it sees the later changes at once);
//   - a frozen process (the freezer of its control group) counts as stopped;
//   - a stopped delete or rename cannot be revoked, nor can a holder that this process cannot
//     see (another PID namespace's, or one that /proc does not show: hidepid): the change is
//     refused with ERROR_SHARING_VIOLATION once such a holder has kept it about a second (the
//     wait and its pauses: HolderWait, holders.h).
// With its locks held and no other change in the way, a change is refused while an open denies
// deleting the file: one of this process (OpenHereDeniesDelete, files.cpp) or, through the
// share bytes, of any process. The threads of one process take turns on a file before any
// lock (record locks of one process do not see each other).
namespace {

// The token range (from kTokenBase, files_internal.h): a mark's offset is
// kTokenBase + (name hash << 40 | pid << 18 | number).
constexpr int kTokenBits = 56;
constexpr unsigned kPidBits = 22, kNumberBits = kTemporaryNumberBits;

// A short hash of a file's name: a holder's mark tells which name its temporary belongs to.
uint64_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return (h ^ (h >> 16)) & 0xFFFF;
}

off_t TokenOf(std::string_view name, pid_t pid, unsigned number) {
  return kTokenBase +
         static_cast<off_t>(NameHash(name) << 40 |
                            (static_cast<uint64_t>(pid) & ((1u << kPidBits) - 1)) << kNumberBits |
                            (number & ((1u << kNumberBits) - 1)));
}

struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// Files some thread of this process is changing.
struct Turns {
  std::mutex lock;
  std::set<FileKey> busy;
};
Turns& ChangeTurns() {
  static Turns* t = new Turns;
  return *t;
}

// A holder of the change byte other than the asker, as far as proof goes.
enum class Others { kNone, kRunning, kRevoked, kUnrevocable };

constexpr size_t kMostMarks = 1024;

// Looks at the other processes' marks on the file open on `fd`, changed under the name
// `folder`/`name`: a running holder, or else every stopped replacement of this name revoked
// (kRevoked), or a holder that cannot be revoked (stopped but no replacement of this name, or
// out of view, or holding the change byte with no mark to be seen).
Others LookAtOthers(int fd, const std::string& folder, std::string_view name, off_t mine) {
  std::vector<std::pair<off_t, pid_t>> found;
  // Record locks are reported one at a time: the range is split around each found.
  std::vector<std::pair<off_t, off_t>> ranges{{kTokenBase, static_cast<off_t>(1) << kTokenBits}};
  while (!ranges.empty()) {
    // More marks than holders a file has in earnest: no proof of what the others do.
    if (found.size() == kMostMarks) return Others::kUnrevocable;
    auto [start, length] = ranges.back();
    ranges.pop_back();
    struct flock fl = LockRequest(F_WRLCK, start, length);
    if (fcntl(fd, F_GETLK, &fl) != 0) return Others::kUnrevocable;
    if (fl.l_type == F_UNLCK) continue;
    const off_t at = fl.l_start;
    if (at != mine) found.emplace_back(at, fl.l_pid);
    if (at > start) ranges.emplace_back(start, at - start);
    if (at + 1 < start + length) ranges.emplace_back(at + 1, start + length - at - 1);
  }
  if (found.empty()) return Others::kUnrevocable;  // a holder whose mark cannot be seen
  bool unrevocable = false;
  for (auto [at, pid] : found) {
    if (pid <= 0) {
      unrevocable = true;
      continue;
    }
    const HolderState state = ProcessState(pid);
    if (state == HolderState::kUnknown) {  // hidden from this process's /proc
      unrevocable = true;
      continue;
    }
    // Gone just now: looked at again.
    if (state != HolderState::kStopped) return Others::kRunning;
    const uint64_t token = static_cast<uint64_t>(at - kTokenBase);
    const unsigned number = token & ((1u << kNumberBits) - 1);
    const pid_t ownPid = static_cast<pid_t>((token >> kNumberBits) & ((1u << kPidBits) - 1));
    if (number == 0 || (token >> 40) != NameHash(name)) {
      unrevocable = true;
      continue;
    }
    // Gone already (revoked by another, renamed, or not yet named: a holder names its
    // temporary before it looks for others, and then sees this change's mark).
    unlink(TemporaryName(folder, name, ownPid, number).c_str());
  }
  return unrevocable ? Others::kUnrevocable : Others::kRevoked;
}

}  // namespace

bool NameChange::TakeTurn(dev_t dev, ino_t ino) {
  auto& turns = ChangeTurns();
  std::lock_guard<std::mutex> g(turns.lock);
  if (!turns.busy.insert(FileKey{dev, ino}).second) return false;  // another thread changes it
  turnDev_ = dev;
  turnIno_ = ino;
  inTurn_ = true;
  return true;
}

NameChange::Step NameChange::OpenHeld(const std::string& path, dev_t dev, ino_t ino,
                                      const OwnOpen& mine) {
  holdsOwn_ = mine.owner && mine.dev == dev && mine.ino == ino;
  const bool useMine = holdsOwn_ && mine.shareFd >= 0;
  int fd = useMine ? mine.shareFd
                   : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    const int err = errno;
    Release();
    if (err == ENOENT || err == ELOOP) return {Step::kAgain};  // the name changed meanwhile
    return {Step::kEnd};  // unreadable here: no open of this user can deny anything either
  }
  fd_ = fd;
  ownFd_ = !useMine;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || opened.st_dev != dev || opened.st_ino != ino) {
    Release();
    return {Step::kAgain};
  }
  tookDelete_ = !(useMine && mine.deletes);
  dev_ = dev;
  ino_ = ino;
  return {Step::kGoOn};
}

DWORD NameChange::Mark(std::string_view name, unsigned temporary) {
  // The mark first: whoever sees the change byte held finds it.
  mark_ = TokenOf(name, getpid(), temporary);
  if (!MarkHolder(fd_, mark_) || !LockRange(fd_, kChangeByte, 1, F_RDLCK) ||
      (tookDelete_ && !LockRange(fd_, UseByte(2), 1, F_RDLCK))) {
    const int err = errno;
    Release();
    return ErrnoToError(err);
  }
  return ERROR_SUCCESS;
}

NameChange::Step NameChange::WaitForOthers(const std::string& folder, std::string_view name,
                                           HolderWait& wait) {
  if (!LockedByOthers(fd_, kChangeByte, false)) return {Step::kGoOn};
  const Others others = LookAtOthers(fd_, folder, name, mark_);
  if (others == Others::kRevoked) return {Step::kGoOn};
  Release();
  if (!wait.Saw(others == Others::kRunning)) return {Step::kEnd, ERROR_SHARING_VIOLATION};
  wait.Pause();
  return {Step::kAgain};
}

DWORD NameChange::Acquire(const std::string& path, HANDLE own, unsigned temporary,
                          const std::function<DWORD()>& named) {
  Release();
  absent_ = false;
  holdsOwn_ = false;
  const OwnOpen mine = OwnOpenOf(own);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string_view name = std::string_view(path).substr(slash + 1);
  HolderWait wait;
  for (;;) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      absent_ = errno == ENOENT;
      return ERROR_SUCCESS;
    }
    if (!S_ISREG(st.st_mode)) return ERROR_SUCCESS;
    if (!TakeTurn(st.st_dev, st.st_ino)) {
      wait.Pause();
      continue;
    }
    Step step = OpenHeld(path, st.st_dev, st.st_ino, mine);
    if (step.kind == Step::kAgain) continue;
    if (step.kind == Step::kEnd) return step.error;
    if (DWORD error = Mark(name, temporary)) return error;
    if (named) {
      if (DWORD error = named()) {
        Release();
        return error;
      }
    }
    step = WaitForOthers(folder, name, wait);
    if (step.kind == Step::kAgain) continue;
    if (step.kind == Step::kEnd) return step.error;
    // The opens: this process's own, and the others' through their share locks.
    if (OpenHereDeniesDelete(st.st_dev, st.st_ino, mine.owner) ||
        LockedByOthers(fd_, DenyByte(2), false)) {
      Release();
      return ERROR_SHARING_VIOLATION;
    }
    struct stat now;
    if (lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      return ERROR_SUCCESS;
    Release();  // another change came first: look again
  }
}

void NameChange::Release() {
  if (fd_ >= 0) {
    UnmarkHolder(fd_, mark_);
    if (ownFd_) {
      close(fd_);  // the description's locks go with it
    } else {
      LockRange(fd_, kChangeByte, 1, F_UNLCK);
      if (tookDelete_) LockRange(fd_, UseByte(2), 1, F_UNLCK);
    }
  }
  if (inTurn_) {
    auto& turns = ChangeTurns();
    std::lock_guard<std::mutex> g(turns.lock);
    turns.busy.erase(FileKey{turnDev_, turnIno_});
    inTurn_ = false;
  }
  fd_ = -1;
  dev_ = 0;
  ino_ = 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the name is checked free just before.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameOver(const std::string& from, const std::string& to, const NameChange& change) {
  if (change.absent()) return RenameNoReplace(from, to);
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace pf

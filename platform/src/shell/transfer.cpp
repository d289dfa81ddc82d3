// SHFileOperationA's FO_COPY, FO_MOVE and FO_RENAME. Everything works on Linux paths and never
// follows a link: a link is copied as a link, folders are walked by name with lstat.
//
// Copies keep the mode and the access and write times (a folder's after its contents). A new
// file is made exclusively under its name; a file that replaces another goes through the
// layer's one replacement (pf::Replace: written beside it, renamed over it under the name
// change's hold, with the rules of MoveFileExA: a file that an open holds without sharing
// delete is refused with ERROR_SHARING_VIOLATION, a read-only one with ERROR_ACCESS_DENIED),
// so a failure leaves the old file. Data moves with copy_file_range (read/write where the
// file systems refuse it).
//
// A move renames with RENAME_NOREPLACE. A move that replaces a file (after the question or
// with FOF_NOCONFIRMATION) is that replacement by the source's bytes, flushed and compared
// with the source, and then the source's deletion; another item replaced is deleted first.
// Across file systems an item is copied the same way before the source is deleted; any
// failure removes the copy and keeps the source.
//
// Collisions: with FOF_RENAMEONCOLLISION the item takes the first free name of
// "name (2).ext", "name (3).ext" ...; else a folder meets a folder by merging their contents;
// else the item replaces the old one with FOF_NOCONFIRMATION or after "Yes" to the question
// (MessageBoxA: "No" skips the item, "Cancel" ends the operation). A missing destination
// folder is made (asked first unless FOF_NOCONFIRMMKDIR or FOF_NOCONFIRMATION).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/aliases.h"
#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/namechange.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"
#include "shell/shell_internal.h"
#include "windows.h"

namespace {

using namespace pf::shell;

constexpr const char* kCopyCaption = "ファイルのコピー";
constexpr const char* kMoveCaption = "ファイルの移動";
constexpr const char* kRenameCaption = "ファイル名の変更";
constexpr const char* kCopyProgress = "コピーしています...";
constexpr const char* kMoveProgress = "移動しています...";
constexpr const char* kReplaceText = "'%s' は既に存在します。置き換えますか?";
constexpr const char* kMakeFolderText = "フォルダ '%s' はありません。作成しますか?";
constexpr const char* kCopyError = "'%s' をコピーできません。";
constexpr const char* kMoveError = "'%s' を移動できません。";
constexpr const char* kRenameError = "'%s' の名前を変更できません。";

// Bytes moved between two looks at the progress window's Cancel.
constexpr size_t kChunk = 8u << 20;
// The most "name (n)" forms tried for a free name.
constexpr int kMaxCollisionNames = 10000;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool Exists(const std::string& path, struct stat* st = nullptr) {
  struct stat s;
  return lstat(path.c_str(), st ? st : &s) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "name (n).ext" for the path's last component (a folder's or a dot file's whole name is the
// stem).
std::string NumberedName(const std::string& path, int n, bool folder) {
  std::string folderPath = pf::shell::Parent(path), name = pf::BaseName(path);
  size_t dot = folder ? std::string::npos : name.rfind('.');
  if (dot == 0) dot = std::string::npos;
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return Join(folderPath, stem + " (" + std::to_string(n) + ")" + ext);
}

class Operation {
 public:
  explicit Operation(SHFILEOPSTRUCTA* op) : op_(op), flags_(op->fFlags) {}
  int Run();

 private:
  enum class Outcome { kDone, kSkipped, kAborted, kFailed };
  enum class Collision { kNone, kMerge, kReplace, kSkip, kAbort };

  int Rename();
  int CopyOrMove();
  Collision Resolve(const std::string& from, std::string& to);
  Outcome Item(const std::string& from, std::string to, const std::string& display);
  Outcome CopyTree(const std::string& from, const std::string& to, bool replace, bool verify,
                   const std::string& display);
  Outcome CopyFile(const std::string& from, const struct stat& st, const std::string& to,
                   bool replace, bool verify, const std::string& display);
  Outcome MoveItem(const std::string& from, const std::string& to, bool replace,
                   const std::string& display);
  bool MakeFolder(const std::string& folder, const std::string& display);
  Outcome Failed(const std::string& display, int err);
  Outcome FailedWith(const std::string& display, DWORD error);
  int Fail(const std::string& display, DWORD error);

  SHFILEOPSTRUCTA* op_;
  const FILEOP_FLAGS flags_;
  bool move_ = false;
  DWORD error_ = 0;
  Progress* progress_ = nullptr;
  uint64_t items_ = 0, bytes_ = 0;
};

int Operation::Fail(const std::string& display, DWORD error) {
  if (!(flags_ & FOF_NOERRORUI)) {
    const char* text = op_->wFunc == FO_RENAME ? kRenameError : move_ ? kMoveError : kCopyError;
    const char* caption = op_->wFunc == FO_RENAME ? kRenameCaption
                          : move_                 ? kMoveCaption
                                                  : kCopyCaption;
    MessageBoxA(op_->hwnd, Format(text, display).c_str(), caption, MB_OK | MB_ICONERROR);
  }
  return static_cast<int>(error);
}

Operation::Outcome Operation::Failed(const std::string& display, int err) {
  return FailedWith(display, pf::ErrnoToError(err));
}

Operation::Outcome Operation::FailedWith(const std::string& display, DWORD error) {
  error_ = error;
  Fail(display, error_);
  return Outcome::kFailed;
}

// Decides what happens where `to` is taken; may change `to` to a free name.
Operation::Collision Operation::Resolve(const std::string& from, std::string& to) {
  struct stat target;
  if (!Exists(to, &target)) return Collision::kNone;
  const bool fromFolder = IsFolder(from);
  if (flags_ & FOF_RENAMEONCOLLISION) {
    for (int n = 2; n <= kMaxCollisionNames; ++n) {
      std::string candidate = NumberedName(to, n, fromFolder);
      if (!Exists(candidate)) {
        to = candidate;
        return Collision::kNone;
      }
    }
    return Collision::kSkip;
  }
  if (fromFolder && S_ISDIR(target.st_mode)) return Collision::kMerge;
  if (flags_ & FOF_NOCONFIRMATION) return Collision::kReplace;
  const std::string display = pf::SjisName(pf::shell::Parent(to), pf::BaseName(to));
  const char* caption = move_ ? kMoveCaption : kCopyCaption;
  switch (MessageBoxA(op_->hwnd, Format(kReplaceText, display).c_str(), caption,
                      MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      return Collision::kReplace;
    case IDNO:
      return Collision::kSkip;
    default:
      return Collision::kAbort;
  }
}

bool Operation::MakeFolder(const std::string& folder, const std::string& display) {
  if (IsFolder(folder)) return true;
  if (!(flags_ & (FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION)) &&
      MessageBoxA(op_->hwnd, Format(kMakeFolderText, display).c_str(),
                  move_ ? kMoveCaption : kCopyCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  std::string cur;
  for (const auto& part : pf::SplitSjisPath(folder.substr(1), false)) {
    cur += "/" + part;
    if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return IsFolder(folder);
}

// Copies a regular file: new files exclusively, a replaced one through the layer's one
// replacement. `verify` (a move) flushes the copy and compares it with the source.
Operation::Outcome Operation::CopyFile(const std::string& from, const struct stat& st,
                                       const std::string& to, bool replace, bool verify,
                                       const std::string& display) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return Failed(display, errno);
  // The source's bytes, mode and times into `out`: 0 or the errno (ECANCELED: Cancel).
  auto copyInto = [&](int out) {
    int err = 0;
    bool plain = false;  // copy_file_range refused: read and write
    off_t done = 0;
    std::vector<char> buf;
    while (done < st.st_size && err == 0) {
      size_t want = static_cast<size_t>(std::min<off_t>(st.st_size - done, kChunk));
      ssize_t n = -1;
      if (!plain) {
        n = copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
          plain = true;
      }
      if (plain) {
        buf.resize(1 << 20);
        n = read(in, buf.data(), std::min(want, buf.size()));
        if (n > 0 && !pf::WriteAll(out, {buf.data(), static_cast<size_t>(n)})) n = -1;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n == 0) break;  // the source shrank
      if (n > 0) {
        done += n;
        if (!progress_->Step(display, 0, static_cast<uint64_t>(n))) err = ECANCELED;
      }
    }
    if (err == 0 && fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (err == 0) {
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (futimens(out, times) != 0) err = errno;
    }
    if (err == 0 && verify && fsync(out) != 0) err = errno;
    // Compare what the disk now holds with the source.
    std::vector<char> a(verify && err == 0 ? 1 << 20 : 0), b(a.size());
    for (off_t at = 0; verify && err == 0;) {
      ssize_t na = pread(in, a.data(), a.size(), at), nb = pread(out, b.data(), b.size(), at);
      if (na < 0 || nb < 0) err = errno;
      if (err == 0 && (na != nb || std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0))
        err = EIO;
      if (na <= 0) break;
      at += na;
    }
    return err;
  };
  if (replace) {
    bool cancelled = false;
    const mode_t mode = st.st_mode & 07777;
    pf::Replacing how;
    how.kind = pf::FileKind::kUser;
    how.mode = &mode;
    how.write = [&](HANDLE file) -> DWORD {
      const auto object = pf::LookupHandle(file);
      const int err = object ? copyInto(object->PosixFd()) : EBADF;
      cancelled = err == ECANCELED;
      return err == 0 ? DWORD(ERROR_SUCCESS) : pf::ErrnoToError(err);
    };
    const DWORD error = pf::Replace(to, how);
    close(in);
    if (cancelled) return Outcome::kAborted;
    return error == ERROR_SUCCESS ? Outcome::kDone : FailedWith(display, error);
  }
  int out = open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    int e = errno;
    close(in);
    return Failed(display, e);
  }
  int err = copyInto(out);
  close(in);
  if (close(out) != 0 && err == 0) err = errno;
  if (err != 0) {
    unlink(to.c_str());
    if (err == ECANCELED) return Outcome::kAborted;
    return Failed(display, err);
  }
  return Outcome::kDone;
}

// Copies an item of any kind to `to` (which is free, or taken and to be replaced or merged).
Operation::Outcome Operation::CopyTree(const std::string& from, const std::string& to, bool replace,
                                       bool verify, const std::string& display) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return Failed(display, errno);
  if (!progress_->Step(display, 1, 0)) return Outcome::kAborted;
  if (S_ISREG(st.st_mode)) {
    // Only a regular file is replaced; another item at the name (a folder, a link, which is
    // never followed) goes first.
    struct stat old;
    const bool file = replace && Exists(to, &old) && S_ISREG(old.st_mode);
    if (replace && !file && Exists(to)) {
      if (int e = DeleteForGood(to); e != 0) return Failed(display, e);
    }
    return CopyFile(from, st, to, file, verify, display);
  }
  if (replace && !(S_ISDIR(st.st_mode) && IsFolder(to))) {
    if (int e = DeleteForGood(to); e != 0) return Failed(display, e);
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return Failed(display, errno);
    target.resize(static_cast<size_t>(n));
    if (symlink(target.c_str(), to.c_str()) != 0) return Failed(display, errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return Outcome::kDone;
  }
  if (!S_ISDIR(st.st_mode)) return Failed(display, EPERM);  // devices, pipes, sockets
  if (!IsFolder(to) && mkdir(to.c_str(), 0700) != 0) return Failed(display, errno);
  std::vector<std::string> names;
  if (!ListFolder(from, names)) return Failed(display, errno);
  for (const auto& name : names) {
    std::string childTo = Join(to, name);
    const std::string childFrom = Join(from, name);
    Collision c = Resolve(childFrom, childTo);
    if (c == Collision::kAbort) return Outcome::kAborted;
    if (c == Collision::kSkip) continue;
    Outcome o =
        CopyTree(childFrom, childTo, c != Collision::kNone, verify, pf::SjisName(from, name));
    if (o == Outcome::kAborted || o == Outcome::kFailed) return o;
  }
  if (chmod(to.c_str(), st.st_mode & 07777) != 0) return Failed(display, errno);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, 0);
  return Outcome::kDone;
}

Operation::Outcome Operation::MoveItem(const std::string& from, const std::string& to, bool replace,
                                       const std::string& display) {
  if (!progress_->Step(display, 1, 0)) return Outcome::kAborted;
  const bool merge = replace && IsFolder(from) && IsFolder(to);
  struct stat source, old;
  // A file over a file: the replacement by its bytes, then the source's deletion.
  const bool overFile = replace && lstat(from.c_str(), &source) == 0 && S_ISREG(source.st_mode) &&
                        Exists(to, &old) && S_ISREG(old.st_mode);
  if (overFile) {
    Outcome o = CopyFile(from, source, to, true, true, display);
    if (o != Outcome::kDone) return o;
    if (int e = DeleteForGood(from); e != 0) return Failed(display, e);
    return Outcome::kDone;
  }
  if (!merge) {
    // Another item over one that is no folder: renamed over it under the name change's hold
    // (an open that denies deleting a file there refuses it, as for MoveFileExA).
    int r = 0;
    if (replace && !IsFolder(to)) {
      pf::NameChange change;
      if (DWORD refused = change.Acquire(to, nullptr)) return FailedWith(display, refused);
      r = pf::RenameOver(from, to, change);
    } else {
      r = pf::RenameNoReplace(from, to);
    }
    if (r == 0) return Outcome::kDone;
    if (r != EXDEV) return Failed(display, r);
    // Another file system: a verified copy, then the source goes.
    Outcome o = CopyTree(from, to, replace, true, display);
    if (o != Outcome::kDone) {
      if (!replace || !Exists(to)) DeleteForGood(to);
      return o;
    }
    if (int e = DeleteForGood(from); e != 0) return Failed(display, e);
    return Outcome::kDone;
  }
  std::vector<std::string> names;
  if (!ListFolder(from, names)) return Failed(display, errno);
  for (const auto& name : names) {
    std::string childTo = Join(to, name);
    const std::string childFrom = Join(from, name);
    Collision c = Resolve(childFrom, childTo);
    if (c == Collision::kAbort) return Outcome::kAborted;
    if (c == Collision::kSkip) continue;
    Outcome o = MoveItem(childFrom, childTo, c != Collision::kNone, pf::SjisName(from, name));
    if (o == Outcome::kAborted || o == Outcome::kFailed) return o;
  }
  rmdir(from.c_str());  // stays when something in it was skipped
  return Outcome::kDone;
}

Operation::Outcome Operation::Item(const std::string& from, std::string to,
                                   const std::string& display) {
  if (from == to && !move_) {
    if (!(flags_ & FOF_RENAMEONCOLLISION)) return Failed(display, EEXIST);
  } else if (from == to) {
    return Outcome::kDone;
  }
  if (to.size() > from.size() && to[from.size()] == '/' && to.compare(0, from.size(), from) == 0 &&
      IsFolder(from))
    return Failed(display, EINVAL);  // into itself
  Collision c = Resolve(from, to);
  if (c == Collision::kAbort) return Outcome::kAborted;
  if (c == Collision::kSkip) return Outcome::kSkipped;
  const bool replace = c != Collision::kNone;
  return move_ ? MoveItem(from, to, replace, display) : CopyTree(from, to, replace, false, display);
}

std::vector<std::string> Names(LPCSTR list) {
  std::vector<std::string> out;
  if (list)
    for (LPCSTR p = list; *p != '\0'; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

int Operation::CopyOrMove() {
  move_ = op_->wFunc == FO_MOVE;
  const std::vector<std::string> sources = Names(op_->pFrom);
  std::vector<std::string> dests = Names(op_->pTo);
  const bool multi = (flags_ & FOF_MULTIDESTFILES) != 0 && dests.size() > 1;
  if (multi && dests.size() != sources.size()) return ERROR_INVALID_PARAMETER;
  if (dests.empty()) dests.push_back(".");

  // Each source name's items and where each goes.
  struct Job {
    pf::shell::Item item;
    std::string to;
  };
  std::vector<Job> jobs;
  std::vector<std::string> makeFolders;
  for (size_t i = 0; i < sources.size(); ++i) {
    std::vector<pf::shell::Item> items;
    if (DWORD e = Expand(sources[i], (flags_ & FOF_FILESONLY) != 0, items); e != 0)
      return Fail(SuiteLastComponent(sources[i]), e);
    const std::string& destName = multi ? dests[i] : dests[0];
    std::string dest;
    if (!pf::ResolvePath(destName.c_str(), dest)) return Fail(destName, GetLastError());
    struct stat st;
    const bool destFolder = stat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const bool wildcard = SuiteLastComponent(sources[i]).find_first_of("*?") != std::string::npos;
    // One named item to a name that is no folder: the name is its new name.
    const bool asName = !destFolder && !wildcard && (multi || sources.size() == 1);
    if (!destFolder) makeFolders.push_back(asName ? pf::shell::Parent(dest) : dest);
    for (auto& it : items) jobs.push_back({it, asName ? dest : Join(dest, pf::BaseName(it.path))});
  }
  std::set<std::string> madeSeen;
  for (const auto& folder : makeFolders)
    if (madeSeen.insert(folder).second && !MakeFolder(folder, pf::ToSuitePath(folder))) {
      if (IsFolder(folder) || Exists(folder))
        return Fail(pf::ToSuitePath(folder), ERROR_ACCESS_DENIED);
      op_->fAnyOperationsAborted = TRUE;
      return 0;
    }

  if (!(flags_ & FOF_SILENT))
    for (const auto& j : jobs) CountTree(j.item.path, items_, bytes_);
  Progress progress(op_->hwnd, flags_, op_->lpszProgressTitle,
                    move_ ? kMoveProgress : kCopyProgress, items_, bytes_);
  progress_ = &progress;
  for (const auto& j : jobs) {
    Outcome o = Item(j.item.path, j.to, j.item.display);
    if (o == Outcome::kAborted) {
      op_->fAnyOperationsAborted = TRUE;
      return 0;
    }
    if (o == Outcome::kSkipped) op_->fAnyOperationsAborted = TRUE;
    if (o == Outcome::kFailed) return static_cast<int>(error_);
  }
  return 0;
}

// One item gets a new name; a name without a folder stays in the item's folder.
int Operation::Rename() {
  move_ = true;
  const std::vector<std::string> sources = Names(op_->pFrom), dests = Names(op_->pTo);
  if (sources.empty() || dests.empty()) return ERROR_INVALID_PARAMETER;
  std::string from, to;
  const std::string display = SuiteLastComponent(sources[0]);
  if (!pf::ResolvePath(sources[0].c_str(), from)) return Fail(display, GetLastError());
  if (!Exists(from)) return Fail(display, pf::MissingError(from));
  // The new name keeps its spelling (a case-only change names the item itself).
  const std::string& name = dests[0];
  std::string last, folder = pf::shell::Parent(from);
  if (!pf::SjisToUtf8(SuiteLastComponent(name), last) || last.empty() || last == "." ||
      last == "..")
    return Fail(display, ERROR_INVALID_NAME);
  if (SuiteLastComponent(name) != name) {
    std::string resolved;
    if (!pf::ResolvePath(name.c_str(), resolved)) return Fail(display, GetLastError());
    folder = pf::shell::Parent(resolved);
  }
  to = Join(folder, last);
  Progress progress(op_->hwnd, flags_ | FOF_SILENT, nullptr, "", 0, 0);
  progress_ = &progress;
  // A name that differs only in case names the item itself: no collision.
  struct stat a, b;
  const bool same = lstat(from.c_str(), &a) == 0 && lstat(to.c_str(), &b) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (same)
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : Fail(display, pf::ErrnoToError(errno));
  Collision c = Resolve(from, to);
  if (c == Collision::kAbort || c == Collision::kSkip) {
    op_->fAnyOperationsAborted = TRUE;
    return 0;
  }
  if (c == Collision::kMerge) return Fail(display, ERROR_ALREADY_EXISTS);
  Outcome o = MoveItem(from, to, c == Collision::kReplace, display);
  if (o == Outcome::kAborted) op_->fAnyOperationsAborted = TRUE;
  return o == Outcome::kFailed ? static_cast<int>(error_) : 0;
}

int Operation::Run() { return op_->wFunc == FO_RENAME ? Rename() : CopyOrMove(); }

}  // namespace

namespace pf::shell {

int Transfer(SHFILEOPSTRUCTA* op) { return Operation(op).Run(); }

}  // namespace pf::shell

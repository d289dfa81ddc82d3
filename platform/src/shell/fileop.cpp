// SHFileOperationA: the operation's dispatch and its delete (FO_COPY, FO_MOVE and FO_RENAME
// are in transfer.cpp, the progress window in progress.cpp). Names are expanded (wildcards in
// the last component) and checked first, the user confirms once, then each item goes to the
// Trash (FOF_ALLOWUNDO) or is deleted for good. Everything below works on Linux paths and never
// follows a link: a link is moved or unlinked itself, a folder is walked through descriptors
// opened with O_NOFOLLOW.
//
// The recycle bin is the freedesktop.org Trash ("Desktop Trash Can" 1.0): the home trash
// $XDG_DATA_HOME/Trash for items on its device, $topdir/.Trash/$uid (an administrator's
// sticky .Trash) or $topdir/.Trash-$uid for items on other devices. Each trashed item gets
// info/<name>.trashinfo (created first, exclusively) and then is renamed to files/<name>;
// a name too long for the info file's name is shortened there, Path= keeps it whole.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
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

// The texts of the operation's message boxes ("%s": the item's name or the number of items).
constexpr const char* kConfirmCaption = "ファイルの削除の確認";
constexpr const char* kConfirmOneTrash = "'%s' をごみ箱に移しますか?";
constexpr const char* kConfirmOneDelete = "'%s' を削除しますか?";
constexpr const char* kConfirmManyTrash = "これらの %s 個の項目をごみ箱に移しますか?";
constexpr const char* kConfirmManyDelete = "これらの %s 個の項目を削除しますか?";
constexpr const char* kConfirmNoTrash = "'%s' はごみ箱に移せません。完全に削除しますか?";
constexpr const char* kErrorCaption = "ファイルの削除エラー";
constexpr const char* kErrorText = "'%s' を削除できません。";
constexpr const char* kDeleteProgress = "削除しています...";

// Attempts at a free name in a trash before it is taken as unable to hold the item.
constexpr int kMaxTrashNames = 10000;
// The longest name of a path component, and what an info file's name adds to an item's.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kInfoSuffixBytes = sizeof(".trashinfo") - 1;
// The longest extension (with its dot) a shortened trash name keeps.
constexpr size_t kMaxKeptExtension = 32;

}  // namespace

namespace pf::shell {

std::string Format(const char* pattern, const std::string& arg) {
  std::string out(pattern);
  size_t at = out.find("%s");  // '%' is never a trail byte of Shift-JIS
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The last component of a suite name (Shift-JIS, '\' or '/'; a trail byte is never one).
std::string SuiteLastComponent(const std::string& name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (pf::IsSjisLead(c) && i + 1 < name.size())
      ++i;
    else if (c == '\\' || c == '/' || (c == ':' && i == 1))
      start = i + 1;
  }
  return name.substr(start);
}

namespace {

bool IsDriveRoot(const std::string& linuxPath) {
  return linuxPath == "/" || pf::ToSuitePath(linuxPath).size() == 3;  // "X:\"
}

}  // namespace

DWORD Expand(const std::string& name, bool filesOnly, std::vector<Item>& items) {
  std::string path;
  if (!pf::ResolvePath(name.c_str(), path)) {
    DWORD e = GetLastError();
    return e != 0 ? e : ERROR_INVALID_NAME;
  }
  const std::string folder = Parent(path);
  const std::string last = pf::BaseName(path);
  if (last.find_first_of("*?") == std::string::npos) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      return errno == ENOENT ? pf::MissingError(path) : pf::ErrnoToError(errno);
    if (IsDriveRoot(path)) return ERROR_ACCESS_DENIED;
    items.push_back({path, pf::SjisName(folder, last)});
    return 0;
  }
  DIR* d = opendir(folder.c_str());
  if (!d)
    return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : pf::ErrnoToError(errno);
  const std::string pattern = pf::Utf8ToSjisLossy(last);
  const std::string base = folder == "/" ? "" : folder;
  bool matched = false;
  std::vector<Item> found;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    std::string sjis = pf::SjisName(folder, entry);
    if (!pf::MatchPattern(pattern, sjis)) continue;
    matched = true;
    std::string full = base + "/" + entry;
    struct stat st;
    // Files only: whatever lists as a folder (a link to a folder too) is left alone.
    if (filesOnly && stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    found.push_back({full, sjis});
  }
  closedir(d);
  if (!matched) return ERROR_FILE_NOT_FOUND;
  items.insert(items.end(), found.begin(), found.end());
  return 0;
}

// ---- deleting for good --------------------------------------------------------------------

namespace {

// Removes `name` in the folder `dirfd`: a folder with its contents, anything else (a link
// included) by unlinking it. 0 or errno; stops at the first failure.
int RemoveAt(int dirfd, const char* name) {
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dirfd, name, 0) == 0 ? 0 : errno;
  int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = fdopendir(fd);
  if (!d) {
    int e = errno;
    close(fd);
    return e;
  }
  int result = 0;
  // Entries are collected first: removing while reading may skip names.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  }
  for (const auto& n : names) {
    result = RemoveAt(fd, n.c_str());
    if (result == ENOENT) result = 0;  // gone meanwhile
    if (result != 0) break;
  }
  closedir(d);
  if (result != 0) return result;
  return unlinkat(dirfd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

int DeleteForGood(const std::string& path) {
  int dirfd = open(Parent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return errno;
  int e = RemoveAt(dirfd, pf::BaseName(path).c_str());
  close(dirfd);
  return e;
}

}  // namespace pf::shell

namespace {

using namespace pf::shell;

// ---- the Trash --------------------------------------------------------------------------

// Path= value: bytes outside the unreserved set of URIs (and '/') as %XX.
std::string UrlEscape(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::strchr("-_.!~*'()/", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TrimSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// $XDG_DATA_HOME/Trash (an unset or relative $XDG_DATA_HOME means ~/.local/share), read at
// each call. Empty when there is no home folder.
std::string HomeTrash() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return TrimSlashes(xdg) + "/Trash";
  std::string home;
  if (const char* h = getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else {
    struct passwd pw, *res = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir &&
        res->pw_dir[0] == '/')
      home = res->pw_dir;
  }
  if (home.empty()) return "";
  return TrimSlashes(home) + "/.local/share/Trash";
}

// The device of a path that may not exist yet: that of its nearest existing ancestor.
bool DeviceOf(std::string path, dev_t& dev) {
  struct stat st;
  for (;;) {
    if (stat(path.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    if (path == "/") return false;
    path = Parent(path);
  }
}

// The top folder of the mount that holds `path` (the item itself is on device `dev`).
std::string TopDir(const std::string& path, dev_t dev) {
  std::string cur = Parent(path);
  struct stat st;
  if (stat(cur.c_str(), &st) != 0 || st.st_dev != dev) return "";
  while (cur != "/") {
    std::string up = Parent(cur);
    if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    cur = up;
  }
  return cur;
}

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// A folder we may use: a folder owned by us; a link to one only where `follow` allows it
// (the home trash may be a link, a trash under a top folder may not).
bool OwnFolder(const std::string& path, bool follow = false) {
  struct stat st;
  int r = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Makes `path` and its missing parents (the home trash may sit under folders not made yet).
bool MakeFolders(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path == "/") return false;
  return MakeFolders(Parent(path)) && MakeFolder(path);
}

// A trash that may take items of one device: its folder and how Path= is written.
struct Trash {
  std::string folder;
  std::string relativeTo;  // empty: absolute paths; else the top folder Path= is relative to
};

// Makes files/ and info/ in a trash folder.
bool Prepare(const std::string& folder, bool home) {
  return OwnFolder(folder, home) && MakeFolder(folder + "/files") && MakeFolder(folder + "/info") &&
         OwnFolder(folder + "/files") && OwnFolder(folder + "/info");
}

// The trashes that may take the item at `path`, best first.
std::vector<Trash> TrashesFor(const std::string& path) {
  std::vector<Trash> out;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return out;
  const dev_t dev = st.st_dev;
  const std::string home = HomeTrash();
  dev_t homeDev;
  if (!home.empty() && DeviceOf(home, homeDev) && homeDev == dev) {
    if (MakeFolders(home) && Prepare(home, true)) out.push_back({home, ""});
    return out;
  }
  const std::string top = TopDir(path, dev);
  if (top.empty()) return out;
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(getuid());
  // An administrator's shared .Trash: a real folder with the sticky bit.
  struct stat shared;
  if (lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX)) {
    std::string mine = base + "/.Trash/" + uid;
    if (MakeFolder(mine) && Prepare(mine, false)) out.push_back({mine, top});
  }
  std::string own = base + "/.Trash-" + uid;
  if (MakeFolder(own) && Prepare(own, false)) out.push_back({own, top});
  return out;
}

std::string PathKey(const std::string& path, const std::string& relativeTo) {
  if (relativeTo.empty()) return UrlEscape(path);
  if (relativeTo == "/") return UrlEscape(path.substr(1));
  return UrlEscape(path.substr(relativeTo.size() + 1));
}

std::string DeletionDate() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// The name that attempt `i` (from 1) gives an item called `name` in a trash: the name, then
// name.2, name.3 ... A name whose info file's name would be too long becomes as much of its
// start as fits (never cut inside a UTF-8 character), "~<i>" and its extension.
std::string TrashName(const std::string& name, int i) {
  std::string plain = i == 1 ? name : name + "." + std::to_string(i);
  if (plain.size() + kInfoSuffixBytes <= kMaxNameBytes) return plain;
  const size_t dot = name.rfind('.');
  const bool keepExtension =
      dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension;
  const std::string tail = "~" + std::to_string(i) + (keepExtension ? name.substr(dot) : "");
  size_t keep = kMaxNameBytes - kInfoSuffixBytes - tail.size();  // less than the stem's size
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + tail;
}

enum class TrashResult { kMoved, kCannotTake, kItemError };

// Moves the item into one trash. kItemError leaves the item's errno in *error.
TrashResult MoveToTrash(const Trash& trash, const std::string& path, int* error) {
  const std::string name = pf::BaseName(path);
  const std::string info = "[Trash Info]\nPath=" + PathKey(path, trash.relativeTo) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  for (int i = 1; i <= kMaxTrashNames; ++i) {
    const std::string trashName = TrashName(name, i);
    const std::string infoPath = trash.folder + "/info/" + trashName + ".trashinfo";
    const std::string filesPath = trash.folder + "/files/" + trashName;
    int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return TrashResult::kCannotTake;
    }
    struct stat st;
    if (lstat(filesPath.c_str(), &st) == 0) {  // a stray item without its info file
      close(fd);
      unlink(infoPath.c_str());
      continue;
    }
    bool written = pf::WriteAll(fd, info);
    if (close(fd) != 0) written = false;
    if (!written) {
      unlink(infoPath.c_str());
      return TrashResult::kCannotTake;
    }
    const int e = pf::RenameNoReplace(path, filesPath);
    if (e == 0) return TrashResult::kMoved;
    unlink(infoPath.c_str());
    if (e == EEXIST || e == ENOTEMPTY) continue;
    if (e == EXDEV || e == EINVAL || e == ENAMETOOLONG || e == ENOSPC || e == EMLINK)
      return TrashResult::kCannotTake;
    *error = e;
    return TrashResult::kItemError;
  }
  return TrashResult::kCannotTake;
}

// ---- the operation -------------------------------------------------------------------------

bool Ask(HWND owner, const std::string& text) {
  return MessageBoxA(owner, text.c_str(), kConfirmCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

int Fail(HWND owner, FILEOP_FLAGS flags, const std::string& display, DWORD error) {
  if (!(flags & FOF_NOERRORUI))
    MessageBoxA(owner, Format(kErrorText, display).c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
  return static_cast<int>(error);
}

int Delete(SHFILEOPSTRUCTA* op) {
  const FILEOP_FLAGS flags = op->fFlags;
  const bool toTrash = (flags & FOF_ALLOWUNDO) != 0;
  const bool confirm = (flags & FOF_NOCONFIRMATION) == 0;

  std::vector<Item> items;
  for (LPCSTR p = op->pFrom; *p != '\0'; p += std::strlen(p) + 1) {
    std::string name = p;
    DWORD e = Expand(name, (flags & FOF_FILESONLY) != 0, items);
    if (e != 0) return Fail(op->hwnd, flags, SuiteLastComponent(name), e);
  }
  // The same item named twice is deleted once.
  std::set<std::string> seen;
  std::vector<Item> unique;
  for (auto& it : items)
    if (seen.insert(it.path).second) unique.push_back(std::move(it));
  if (unique.empty()) return 0;

  if (confirm) {
    std::string text = unique.size() == 1 ? Format(toTrash ? kConfirmOneTrash : kConfirmOneDelete,
                                                   unique[0].display)
                                          : Format(toTrash ? kConfirmManyTrash : kConfirmManyDelete,
                                                   std::to_string(unique.size()));
    if (!Ask(op->hwnd, text)) {
      op->fAnyOperationsAborted = TRUE;
      return 0;
    }
  }

  uint64_t total = 0, bytes = 0;
  if (!(flags & FOF_SILENT))
    for (const Item& item : unique) CountTree(item.path, total, bytes);
  Progress progress(op->hwnd, flags, op->lpszProgressTitle, kDeleteProgress, total, 0);
  for (const Item& item : unique) {
    uint64_t items = 0, ignored = 0;
    if (!(flags & FOF_SILENT)) CountTree(item.path, items, ignored);
    if (!progress.Step(item.display, items, 0)) {
      op->fAnyOperationsAborted = TRUE;
      return 0;
    }
    struct stat st;
    if (lstat(item.path.c_str(), &st) != 0 && errno == ENOENT) continue;  // went with a folder
    if (toTrash) {
      bool done = false;
      int error = 0;
      for (const Trash& trash : TrashesFor(item.path)) {
        TrashResult r = MoveToTrash(trash, item.path, &error);
        if (r == TrashResult::kMoved) {
          done = true;
          break;
        }
        if (r == TrashResult::kItemError) break;
      }
      if (done) continue;
      if (error != 0) return Fail(op->hwnd, flags, item.display, pf::ErrnoToError(error));
      if (confirm && !Ask(op->hwnd, Format(kConfirmNoTrash, item.display))) {
        op->fAnyOperationsAborted = TRUE;
        return 0;
      }
    }
    if (int e = DeleteForGood(item.path); e != 0)
      return Fail(op->hwnd, flags, item.display, pf::ErrnoToError(e));
  }
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API int SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp) try {
  if (!lpFileOp) return ERROR_INVALID_PARAMETER;
  lpFileOp->fAnyOperationsAborted = FALSE;
  lpFileOp->hNameMappings = nullptr;
  switch (lpFileOp->wFunc) {
    case FO_DELETE:
      break;
    case FO_MOVE:
    case FO_COPY:
    case FO_RENAME:
      if (!lpFileOp->pFrom || lpFileOp->pFrom[0] == '\0') return ERROR_INVALID_PARAMETER;
      return pf::shell::Transfer(lpFileOp);
    default:
      return ERROR_INVALID_PARAMETER;
  }
  if (!lpFileOp->pFrom || lpFileOp->pFrom[0] == '\0') return ERROR_INVALID_PARAMETER;
  return Delete(lpFileOp);
}
PF_BOUNDARY(0)

// Path mapping between the suite's paths (drive letters, backslashes, Shift-JIS, names that
// compare case-insensitively) and Linux paths (UTF-8), and the layer's data folder.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/aliases.h"
#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/process_internal.h"
#include "platform/files.h"
#include "platform/layer.h"

namespace pf {
namespace {

struct Folders {
  std::mutex lock;
  bool loaded = false;
  std::string data;
  std::map<char, std::string> drives;  // upper-case letter -> Linux folder (no trailing '/')
  std::map<char, UINT> types;          // the drive types the table gives (else fixed)
  std::vector<MediumDrive> removable;  // as last read from the mount table
};

Folders& State() {
  static Folders* f = new Folders;
  return *f;
}

std::string TrimSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

UINT DriveTypeNamed(const std::string& name) {
  if (name == "removable") return DRIVE_REMOVABLE;
  if (name == "cdrom") return DRIVE_CDROM;
  if (name == "ramdisk") return DRIVE_RAMDISK;
  return DRIVE_UNKNOWN;
}

void LoadLocked(Folders& f) {
  if (f.loaded) return;
  f.loaded = true;
  if (const char* d = getenv("IMAGESUITE_DATA"); d && *d) {
    f.data = TrimSlash(d);
  } else if (const char* x = getenv("XDG_DATA_HOME"); x && *x) {
    f.data = TrimSlash(x) + "/imagesuite";
  } else {
    const char* home = getenv("HOME");
    f.data = std::string(home && *home ? home : "/tmp") + "/.local/share/imagesuite";
  }
  f.drives.clear();
  f.types.clear();
  if (const char* t = getenv("IMAGESUITE_DRIVES"); t && *t) {
    std::string table = t;
    size_t pos = 0;
    while (pos <= table.size()) {
      size_t end = table.find(';', pos);
      if (end == std::string::npos) end = table.size();
      std::string item = table.substr(pos, end - pos);
      // "D=/folder", or with a drive type "D:cdrom=/folder" (removable, cdrom, ramdisk).
      size_t equals = item.find('=');
      if (equals != std::string::npos && equals + 1 < item.size() &&
          isalpha(static_cast<unsigned char>(item[0]))) {
        char letter = static_cast<char>(toupper(item[0]));
        UINT type = equals == 1 ? DRIVE_FIXED : DriveTypeNamed(item.substr(2, equals - 2));
        if ((equals == 1 || item[1] == ':') && type != DRIVE_UNKNOWN) {
          f.drives[letter] = TrimSlash(item.substr(equals + 1));
          if (type != DRIVE_FIXED) f.types[letter] = type;
        }
      }
      pos = end + 1;
    }
  }
}

bool MakeFolders(const std::string& path) {
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    size_t next = path.find('/', pos + 1);
    cur = path.substr(0, next);
    if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = next;
  }
  return true;
}

// Gives the media letters; the caller holds f.lock.
void AssignLetters(Folders& f, std::vector<Medium> media) {
  f.removable.clear();
  char next = f.drives.empty() ? 'C' : std::max('C', f.drives.rbegin()->first);
  for (Medium& m : media) {
    do ++next;
    while (next <= 'Z' && f.drives.count(next));
    if (next > 'Z') break;
    f.removable.push_back(MediumDrive{next, std::move(m)});
  }
}

std::string DriveRoot(char letter, bool& known) {
  letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  known = true;
  {
    auto& f = State();
    std::lock_guard<std::mutex> g(f.lock);
    LoadLocked(f);
    auto it = f.drives.find(letter);
    if (it != f.drives.end()) return it->second == "/" ? "" : it->second;
    if (letter == 'C') return "";
  }
  for (const MediumDrive& d : RemovableDrives())
    if (d.letter == letter) return d.medium.folder;
  known = false;
  return "";
}

// Lexical normalisation of '/'-separated components ("." and ".." folded, never above root).
std::string Normalise(const std::string& root, const std::string& rest) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(pos, end - pos);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out = root;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool EqualFold(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) {
      if (tolower(x) != tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

bool EndsWithFold(const std::string& name, const char* suffix) {
  size_t n = strlen(suffix);
  return name.size() > n && EqualFold(name.substr(name.size() - n), suffix);
}

// Copies `from` to `to` unless `to` exists (another process may seed at the same time: the
// copy is linked into place, never over a file).
void SeedFile(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return;
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  std::string bytes;
  int failed = ReadAll(in, 64u << 20, bytes);
  close(in);
  if (failed) return;
  std::string temp = to + ".seed" + std::to_string(getpid());
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  bool ok = WriteAll(out, bytes) && fsync(out) == 0;
  close(out);
  if (ok) link(temp.c_str(), to.c_str());
  unlink(temp.c_str());
}

// The user's SYS gets the shipped ini files it lacks, once per process, install folder and
// data folder.
void SeedUserData(const std::string& install, const std::string& data) {
  static std::mutex lock;
  static std::vector<std::pair<std::string, std::string>> seeded;
  std::lock_guard<std::mutex> g(lock);
  for (const auto& [i, d] : seeded)
    if (i == install && d == data) return;
  seeded.emplace_back(install, data);
  const std::string shipped = install + "/SYS", user = data + "/SYS";
  DIR* dir = opendir(shipped.c_str());
  if (!dir) return;
  MakeFolders(user);
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    struct stat st;
    if (EndsWithFold(name, ".ini") && stat((shipped + "/" + name).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      SeedFile(shipped + "/" + name, user + "/" + name);
  }
  closedir(dir);
}

// The layer's own file name ("libplatform.so"), as LayerFolder's file; empty when unknown.
const std::string& LayerFileName() {
  static const std::string name = [] {
    Dl_info info;
    char real[PATH_MAX];
    if (!dladdr(reinterpret_cast<void*>(&PfGetDataFolder), &info) || !info.dli_fname ||
        !realpath(info.dli_fname, real))
      return std::string();
    const char* slash = strrchr(real, '/');
    return std::string(slash ? slash + 1 : real);
  }();
  return name;
}

// Whether `folder` (a Linux path, no trailing '/') is an install folder of the suite: the
// layer's own folder, or one that holds a copy of the layer. Folders found to be one are kept
// (a folder that is none is asked again: an installation may come later).
bool IsInstallFolder(const std::string& folder) {
  if (folder.empty() || folder == "/") return false;
  if (folder == LayerFolder()) return true;
  if (LayerFileName().empty()) return false;
  static std::mutex lock;
  static std::vector<std::string> known;
  {
    std::lock_guard<std::mutex> g(lock);
    for (const std::string& k : known)
      if (k == folder) return true;
  }
  struct stat st;
  if (stat((folder + "/" + LayerFileName()).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  std::lock_guard<std::mutex> g(lock);
  known.push_back(folder);
  return true;
}

// The install folder `linuxPath` (absolute, normalised) lies in as one of its writable parts:
// the length of that folder's path, or 0. The parts are the folders ALBUM, IMAGE, ITEMIMAGE and
// DESIGN and the ini files of the install folder itself and of its SYS (names compared without
// case), so only the folders before such components are asked.
size_t InstallPrefix(const std::string& linuxPath) {
  std::vector<size_t> slashes;  // the position of each component's '/'
  for (size_t i = 0; i < linuxPath.size(); ++i)
    if (linuxPath[i] == '/') slashes.push_back(i);
  const size_t n = slashes.size();
  auto component = [&](size_t k) {
    const size_t from = slashes[k] + 1, to = k + 1 < n ? slashes[k + 1] : linuxPath.size();
    return linuxPath.substr(from, to - from);
  };
  auto asks = [&](size_t k) {  // whether the folder before component k is an install folder
    return k > 0 && IsInstallFolder(linuxPath.substr(0, slashes[k]));
  };
  for (size_t k = 1; k < n; ++k) {
    const std::string part = component(k);
    for (const char* name : {"ALBUM", "IMAGE", "ITEMIMAGE", "DESIGN"})
      if (EqualFold(part, name) && asks(k)) return slashes[k];
  }
  if (n >= 2 && EndsWithFold(component(n - 1), ".ini")) {
    if (asks(n - 1)) return slashes[n - 1];
    if (n >= 3 && EqualFold(component(n - 2), "SYS") && asks(n - 2)) return slashes[n - 2];
  }
  return 0;
}

// The names of folders, for the look-up of a name without case (EqualFold: ASCII letters in
// either case) and for the temporaries a replacement left beside a file (TemporaryNamesOf), so
// that resolving a name that does not exist yet costs the same however many files share its
// folder. A folder of more than kListedAlways names is listed once and then followed through
// inotify: the watch is set before the listing, and every creation, deletion and move of a
// name in it, by any process, comes as an event that this process reads before its next look
// (an overflow of the event queue drops every listing). A listing serves only while the path
// still names the same folder (device and inode) and its change time is the one last seen or
// an event of it came since: a change that no event tells (a file system that sends none, a
// change on another machine) has it listed again. Smaller folders, and any folder when inotify
// is not to be had (no instance left to this user), are listed on every look, as before. At
// most kMaxListings folders are followed (the one looked at longest ago goes).
class FolderNames {
 public:
  static FolderNames& Get() {
    static FolderNames* f = new FolderNames;
    return *f;
  }

  // The name in `folder` equal to `part` without case (the first the folder lists), or "".
  std::string Find(const std::string& folder, const std::string& part) {
    std::string found;
    Look(folder, [&](const Listing& l) {
      auto hit = l.names.find(Fold(part));
      if (hit != l.names.end() && !hit->second.empty()) found = hit->second.front();
    });
    return found;
  }

  // The names ".<name>.<pid>-<n>.tmp~" in `folder`.
  std::vector<std::string> Temporaries(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    Look(folder, [&](const Listing& l) {
      auto hit = l.temporaries.find(name);
      if (hit != l.temporaries.end()) found = hit->second;
    });
    return found;
  }

 private:
  static constexpr size_t kListedAlways = 256;
  static constexpr size_t kMaxListings = 32;
  static constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

  struct Listing {
    std::string folder;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec ctime {};
    bool touched = false;  // an event of the folder came since the last look
    uint64_t used = 0;
    std::unordered_map<std::string, std::vector<std::string>> names;        // folded -> as named
    std::unordered_map<std::string, std::vector<std::string>> temporaries;  // of a name

    // A name of the folder that came or went.
    void Change(const std::string& name, bool added) {
      Update(names[Fold(name)], name, added);
      std::string target;
      if (IsTemporaryName(name, &target)) Update(temporaries[target], name, added);
    }
    static void Update(std::vector<std::string>& same, const std::string& name, bool added) {
      auto found = std::find(same.begin(), same.end(), name);
      if (added && found == same.end()) same.push_back(name);
      if (!added && found != same.end()) same.erase(found);
    }
  };

  static std::string Fold(std::string_view name) {
    std::string out(name);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  static bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }

  // Calls `answer` with the folder's names: its listing, else a listing made now (kept when
  // the folder is large).
  template <class Answer>
  void Look(const std::string& folder, Answer answer) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::unique_lock<std::mutex> g(lock_);
    if (process_ != getpid()) Restart();
    Drain();
    auto at = watchOf_.find(folder);
    if (at != watchOf_.end()) {
      auto it = listings_.find(at->second);
      if (it != listings_.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
          (it->second.touched || SameTime(it->second.ctime, st.st_ctim))) {
        Listing& l = it->second;
        l.touched = false;
        l.ctime = st.st_ctim;
        l.used = ++clock_;
        answer(l);
        return;
      }
    }
    // Listed anew: watched first, so that no change after the listing goes unseen.
    const int wd = inotify_ >= 0 ? inotify_add_watch(inotify_, folder.c_str(), kEvents) : -1;
    g.unlock();
    Listing fresh;
    size_t count = 0;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        ++count;
        fresh.Change(e->d_name, true);
      }
      closedir(d);
    }
    answer(fresh);
    g.lock();
    if (wd < 0) return;
    if (count <= kListedAlways) {
      Forget(wd);
      return;
    }
    // Events that came during the listing are read on the next look (a name added twice is
    // kept once).
    for (auto it = watchOf_.begin(); it != watchOf_.end(); ++it)
      if (it->second == wd && it->first != folder) {
        watchOf_.erase(it);  // another path to the same folder: the last one looked at
        break;
      }
    watchOf_[folder] = wd;
    fresh.folder = folder;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.ctime = st.st_ctim;
    fresh.used = ++clock_;
    listings_[wd] = std::move(fresh);
    while (listings_.size() > kMaxListings) {
      auto oldest = listings_.begin();
      for (auto it = listings_.begin(); it != listings_.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      Forget(oldest->first);
    }
  }

  // A new instance for this process (a forked child leaves its parent's events to it).
  void Restart() {
    listings_.clear();
    watchOf_.clear();
    if (inotify_ >= 0) close(inotify_);
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    process_ = getpid();
  }

  void Forget(int wd) {
    auto it = listings_.find(wd);
    if (it != listings_.end()) {
      auto at = watchOf_.find(it->second.folder);
      if (at != watchOf_.end() && at->second == wd) watchOf_.erase(at);
      listings_.erase(it);
    }
    inotify_rm_watch(inotify_, wd);
  }

  // Reads the events that came since the last look.
  void Drain() {
    if (inotify_ < 0) return;
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = read(inotify_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof *e + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          std::vector<int> all;
          for (auto& entry : listings_) all.push_back(entry.first);
          for (int wd : all) Forget(wd);
          continue;
        }
        auto it = listings_.find(e->wd);
        if (it == listings_.end()) continue;
        Listing& l = it->second;
        if (e->mask & IN_IGNORED) {  // the watch is gone (the folder too)
          watchOf_.erase(l.folder);
          listings_.erase(it);
          continue;
        }
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          Forget(e->wd);
          continue;
        }
        l.touched = true;
        if (e->len) l.Change(e->name, (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0);
      }
    }
  }

  std::mutex lock_;
  pid_t process_ = 0;
  int inotify_ = -1;
  uint64_t clock_ = 0;
  std::unordered_map<int, Listing> listings_;
  std::unordered_map<std::string, int> watchOf_;
};

std::string NameWithoutCase(const std::string& folder, const std::string& part) {
  return FolderNames::Get().Find(folder, part);
}

}  // namespace

std::vector<std::string> TemporaryNamesOf(const std::string& folder, const std::string& name) {
  return FolderNames::Get().Temporaries(folder, name);
}

UINT DriveTableType(char letter) {
  auto& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  LoadLocked(f);
  auto it = f.types.find(static_cast<char>(toupper(static_cast<unsigned char>(letter))));
  return it == f.types.end() ? 0 : it->second;
}

std::string DataFolder() {
  std::string data;
  {
    auto& f = State();
    std::lock_guard<std::mutex> g(f.lock);
    LoadLocked(f);
    data = f.data;
  }
  MakeFolders(data);
  return data;
}

int ReadAll(int fd, size_t cap, std::string& out) {
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (out.size() + static_cast<size_t>(n) > cap) return EFBIG;
    out.append(chunk, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string DataSubfolder(std::string_view name) {
  std::string path = DataFolder() + "/" + std::string(name);
  MakeFolders(path);
  return path;
}

void ResetFolderCache() {
  auto& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  f.loaded = false;
}

// The writable parts of an install folder (the binaries' folder, or any other folder that holds
// a copy of the layer: another build or an installation whose App Paths entries the programs
// follow) live per user in the data folder, under the same relative names.
std::string UserDataPath(std::string linuxPath) {
  const size_t prefix = InstallPrefix(linuxPath);
  if (prefix == 0) return linuxPath;
  const std::string install = linuxPath.substr(0, prefix);
  std::string relative = linuxPath.substr(prefix + 1);
  std::string data = DataFolder();
  if (data == install) return linuxPath;
  SeedUserData(install, data);
  return data + "/" + relative;
}

bool ToLinuxPath(LPCSTR path, std::string& out) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string utf8;
  if (!SjisToUtf8(path, utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // Separators: after the conversion a '\' can only be a real separator (a trail byte 0x5C
  // of a double-byte character is gone).
  for (auto& c : utf8)
    if (c == '\\') c = '/';
  if (utf8.size() >= 2 && utf8[0] == '/' && utf8[1] == '/') {
    SetLastError(ERROR_BAD_PATHNAME);  // UNC names have no meaning here
    return false;
  }
  std::string root;
  std::string rest;
  if (utf8.size() >= 2 && utf8[1] == ':' && isalpha(static_cast<unsigned char>(utf8[0]))) {
    bool known;
    root = DriveRoot(utf8[0], known);
    if (!known) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    rest = utf8.substr(2);
    if (rest.empty() || rest[0] != '/') {
      // "C:name": relative to the current folder when it is on that drive, else the root.
      char cwd[4096];
      std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
      std::string cur = ToSuitePath(base);
      if (cur.size() >= 2 && toupper(static_cast<unsigned char>(cur[0])) ==
                                 toupper(static_cast<unsigned char>(utf8[0])))
        return ToLinuxPath((cur + "\\" + std::string(path + 2)).c_str(), out);
      rest = "/" + rest;
    }
  } else if (utf8[0] == '/') {
    rest = utf8;
  } else {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
      SetErrorFromErrno(errno);
      return false;
    }
    rest = std::string(cwd) + "/" + utf8;
  }
  out = UserDataPath(Normalise(root, rest));
  return true;
}

bool ResolvePath(LPCSTR path, std::string& out) {
  std::string lexical;
  if (!ToLinuxPath(path, lexical)) return false;
  struct stat st;
  if (lstat(lexical.c_str(), &st) == 0) {
    out = lexical;
    return true;
  }
  // Walk the components; where one is missing, look for a case-insensitive match.
  std::string cur;
  size_t pos = 1;
  while (pos <= lexical.size()) {
    size_t end = lexical.find('/', pos);
    if (end == std::string::npos) end = lexical.size();
    std::string part = lexical.substr(pos, end - pos);
    std::string candidate = cur + "/" + part;
    if (lstat(candidate.c_str(), &st) != 0) {
      std::string found = NameWithoutCase(cur.empty() ? "/" : cur, part);
      if (found.empty()) found = NameOfAlias(cur.empty() ? "/" : cur, part);
      if (!found.empty()) candidate = cur + "/" + found;
    }
    cur = candidate;
    pos = end + 1;
  }
  out = cur.empty() ? "/" : cur;
  return true;
}

std::string ToSuitePath(std::string_view linuxPath) {
  std::string p(linuxPath);
  char letter = 'C';
  std::string rest = p;
  {
    auto& f = State();
    std::lock_guard<std::mutex> g(f.lock);
    LoadLocked(f);
    size_t best = 0;
    std::vector<std::pair<char, std::string>> roots(f.drives.begin(), f.drives.end());
    for (const MediumDrive& d : f.removable) roots.emplace_back(d.letter, d.medium.folder);
    for (auto& [l, folder] : roots) {
      if (folder == "/") continue;
      if (p.compare(0, folder.size(), folder) == 0 &&
          (p.size() == folder.size() || p[folder.size()] == '/') && folder.size() > best) {
        best = folder.size();
        letter = l;
        rest = p.substr(folder.size());
      }
    }
  }
  if (rest.empty()) rest = "/";
  std::string sjis = rest == "/" ? rest : SjisPath(p, p.size() - rest.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    if (IsSjisLead(c) && i + 1 < sjis.size()) {
      ++i;
      continue;
    }
    if (c == '/') sjis[i] = '\\';
  }
  return std::string(1, letter) + ":" + sjis;
}

std::vector<MediumDrive> RemovableDrives() {
  std::vector<Medium> media = MountedMedia();
  auto& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  LoadLocked(f);
  AssignLetters(f, std::move(media));
  return f.removable;
}

}  // namespace pf

using namespace pf;

static DWORD CopyOut(const std::string& s, char* buffer, DWORD size) {
  if (!buffer || size <= s.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

PF_EXTERN_C PF_API BOOL PfSetDrive(char letter, const char* linuxFolder) try {
  if (!isalpha(static_cast<unsigned char>(letter))) return FALSE;
  auto& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  LoadLocked(f);
  char l = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  if (linuxFolder)
    f.drives[l] = TrimSlash(linuxFolder);
  else
    f.drives.erase(l);
  f.types.erase(l);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfSetDriveType(char letter, UINT type) try {
  if (!isalpha(static_cast<unsigned char>(letter))) return FALSE;
  if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE && type != DRIVE_CDROM &&
      type != DRIVE_RAMDISK)
    return FALSE;
  auto& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  LoadLocked(f);
  char l = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  if (!f.drives.count(l) && l != 'C') return FALSE;
  if (type == DRIVE_FIXED)
    f.types.erase(l);
  else
    f.types[l] = type;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD PfGetDataFolder(char* buffer, DWORD size) try {
  return CopyOut(DataFolder(), buffer, size);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD PfToLinuxPath(LPCSTR suitePath, char* buffer, DWORD size) try {
  std::string out;
  if (!ResolvePath(suitePath, out)) return 0;
  return CopyOut(out, buffer, size);
}
PF_BOUNDARY(0)

// Whether every name of the Linux path has a form in the suite: its Shift-JIS conversion, or
// the alias of a name the folder has. A name the folder does not have yet and that has no
// Shift-JIS form has none (no alias stands for it).
static bool HasSuiteForm(const std::string& p) {
  if (HasSjisForm(p)) return true;
  for (size_t pos = 1; pos <= p.size();) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    struct stat st;
    if (slash > pos && !HasSjisForm(std::string_view(p).substr(pos, slash - pos)) &&
        lstat(p.substr(0, slash).c_str(), &st) != 0)
      return false;
    pos = slash + 1;
  }
  return true;
}

PF_EXTERN_C PF_API DWORD PfFromLinuxPath(const char* linuxPath, LPSTR buffer, DWORD size) try {
  if (!linuxPath) return 0;
  std::string p = linuxPath;
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    p = std::string(cwd) + "/" + p;
  }
  if (!HasSuiteForm(p)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  return CopyOut(ToSuitePath(p), buffer, size);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API void PfResetEnvironmentCache(void) { ResetFolderCache(); }

// Paths, files and file search over the platform's ANSI file functions. Every scan for a
// separator steps by characters, so a trail byte equal to 0x5C is never a backslash. Paths
// are built in dynamic strings, so long paths are not cut.
#include "basekit.h"
#include "paths_internal.h"
#include "text_internal.h"

#include <uikit.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace basekit {

// Wraps the platform's file functions for path handling, file tests, copying, deletion, time
// stamps and recursive search. ForEachEntry walks the matches of one pattern and hands full paths
// to a function; Search and kqRemoveFile use it again for each folder they enter. IdentifyEntry
// reads device and inode without following links, which keeps deletion from reaching through a
// link and a search from entering one or going round in circles. A search keeps its open folders
// in a SearchContext, and kqCreateFileNameBuff is a search whose callback gathers names.
EntryIdentity IdentifyEntry(LPCSTR suitePath) {
  EntryIdentity id;
  std::vector<char> linux(8192);
  DWORD n = PfToLinuxPath(suitePath, linux.data(), static_cast<DWORD>(linux.size()));
  // A path that cannot be translated or does not fit is reported as not existing, as `id` still
  // holds its defaults.
  if (n == 0 || n >= linux.size()) return id;
  struct stat st;
  // lstat describes a link itself and not its target, so a link to a folder has `link` set and
  // `folder` clear.
  if (lstat(linux.data(), &st) != 0) return id;
  id.exists = true;
  id.link = S_ISLNK(st.st_mode);
  id.folder = S_ISDIR(st.st_mode);
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  return id;
}

// Gives the absolute path and the index where its last component starts. The buffer grows on
// demand; the number of attempts is limited because the needed size may change between calls, for
// example with the current folder.
bool FullPath(LPCSTR path, std::string& full, size_t& namePos) {
  std::vector<char> buf(1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    LPSTR part = nullptr;
    DWORD r = GetFullPathNameA(path, static_cast<DWORD>(buf.size()), buf.data(), &part);
    if (r == 0) return false;
    // On success the call returns the length without the NUL, otherwise the size it needs, so a
    // value equal to the buffer size still means too small.
    if (r < buf.size()) {
      full.assign(buf.data(), r);
      namePos = LastComponent(full);
      return true;
    }
    buf.assign(static_cast<size_t>(r) + 1, '\0');
  }
  return false;
}

// Returns the index just past the last separator: 7 for "C:\dir\a.txt", 0 without a separator, and
// the full length when the path ends in one.
size_t LastComponent(const std::string& path) {
  size_t pos = 0;
  for (size_t i = 0; i < path.size(); i += CharLen(path.c_str(), i, path.size())) {
    if (path[i] == '\\' || path[i] == '/') pos = i + 1;
  }
  return pos;
}

}  // namespace basekit

using basekit::CharLen;

namespace {

// Lets callers return 0 and set the last error in one step; the error code tells a bad argument
// from other zero results.
int BadArgument() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Position just past the last occurrence of ch (stepping by characters), or npos.
size_t After(LPCSTR path, char ch) {
  // For "C:\a\b" and a backslash, the matches at 2 and 4 leave the result at 5.
  size_t pos = std::string::npos;
  for (LPCSTR p = kqStrChr(path, ch); p != nullptr; p = kqStrChr(CharNextA(p), ch))
    pos = static_cast<size_t>(p - path) + 1;
  return pos;
}

bool EndsWithBackslash(const char* path) {
  const char* last = nullptr;
  // Walks from the front, because a last byte of 0x5C cannot be told from a trail byte by looking
  // backwards. An empty string gives false.
  for (const char* p = path; *p != '\0'; p = CharNextA(p)) last = p;
  return last != nullptr && *last == '\\';
}

bool IsDots(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

using Identity = std::pair<unsigned long long, unsigned long long>;

// One search uses either `proc` or `procEx`; Search prefers `procEx` when it is set. `open` works
// as a stack, pushed before a folder is entered and popped after it.
struct SearchContext {
  SearchFileProc proc = nullptr;
  SearchFileExProc procEx = nullptr;
  LPARAM user = 0;
  std::vector<Identity> open;  // the folders being searched, outermost first
};

// Calls fn(path, fd) for each entry the pattern finds, "." and ".." left out, while fn gives
// 1. 0 for a pattern that cannot be made full, -1 when nothing is found, else 1 or the result
// that stopped the walk.
template <typename Fn>
int ForEachEntry(LPCSTR pattern, Fn fn) {
  std::string full;
  size_t namePos = 0;
  if (!basekit::FullPath(pattern, full, namePos)) return 0;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA(full.c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return -1;
  // Find data holds bare names, so the folder part, with its separator, is put in front of each
  // one.
  const std::string folder = full.substr(0, namePos);
  int result = 1;
  do {
    // `continue` goes to the loop condition, which fetches the next entry. A folder holding
    // nothing but these two entries therefore gives 1, not -1.
    if (IsDots(fd.cFileName)) continue;
    result = fn(folder + fd.cFileName, fd);
  } while (result == 1 && FindNextFileA(find, &fd));
  FindClose(find);
  return result;
}

// `depth` counts the folder levels still to be entered: 0 lists the matches only, 1 also lists the
// contents of matched folders, and a negative value sets no practical limit. The pattern applies
// to the top level alone; below it everything is listed. A folder is reported before its contents.
int Search(SearchContext& ctx, LPCSTR pattern, int depth, int level) {
  return ForEachEntry(pattern, [&](const std::string& path, WIN32_FIND_DATAA& fd) {
    int stop = ctx.procEx ? ctx.procEx(path.c_str(), &fd, level, ctx.user)
                          : ctx.proc(path.c_str(), &fd, ctx.user);
    // Any nonzero answer from the callback becomes 2, which ends the walk on this level and on
    // those above it.
    if (stop != 0) return 2;
    // Tests the same data the callback was given, so a callback that changes the attributes also
    // affects whether the folder is entered.
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || depth == 0) return 1;
    // Links to folders are listed but never entered, and a folder already being searched
    // (reached again through a mount) is not entered twice.
    basekit::EntryIdentity id = basekit::IdentifyEntry(path.c_str());
    if (!id.exists || id.link || !id.folder) return 1;
    Identity key{id.device, id.inode};
    bool seen = false;
    for (const Identity& k : ctx.open) seen = seen || k == key;
    if (seen) return 1;
    ctx.open.push_back(key);
    int sub = Search(ctx, (path + "\\*.*").c_str(), depth - 1, level + 1);
    // Popped again so that only ancestors count as open; the same folder met later on another
    // branch can still be searched.
    ctx.open.pop_back();
    return sub;
  });
}

int StartSearch(SearchContext& ctx, LPCSTR pattern, int depth, int level) {
  std::string full;
  size_t namePos = 0;
  if (!basekit::FullPath(pattern, full, namePos)) return 0;
  // The folder the search starts in counts as open, so a link back to it is not followed.
  std::string start = full.substr(0, namePos);
  // Drops the trailing separator but keeps a drive's root: "C:\dir\" becomes "C:\dir", while "C:\"
  // has 3 characters and stays.
  if (start.size() > 3 && (start.back() == '\\' || start.back() == '/')) start.pop_back();
  basekit::EntryIdentity id = basekit::IdentifyEntry(start.c_str());
  if (id.exists) ctx.open.push_back({id.device, id.inode});
  return Search(ctx, pattern, depth, level);
}

}  // namespace

// Has two uses. With length 0 it only points `namePart` at the name, inside the caller's own
// string, and returns 0 even on success. Otherwise it joins path and name and writes the full path
// to `buffer`; the return value is that of GetFullPathNameA, so a value of at least `length` means
// the buffer was too small.
PF_EXTERN_C PF_API DWORD kqGetFullPathName(LPCSTR path, LPCSTR name, int length, LPSTR buffer,
                                           LPSTR* namePart) try {
  if (path == nullptr || length < 0 || (length > 0 && buffer == nullptr)) return BadArgument();
  if (length == 0) {
    if (namePart == nullptr) return BadArgument();
    *namePart = nullptr;
    if (name != nullptr) {
      *namePart = const_cast<LPSTR>(name);
      return 0;
    }
    // Separators are tried in order of rank: a backslash anywhere wins over '/', and ':' counts
    // only when neither is present, as in "C:a". Without any, the whole string is the name.
    size_t pos = After(path, '\\');
    if (pos == std::string::npos) pos = After(path, '/');
    if (pos == std::string::npos) pos = After(path, ':');
    if (pos == std::string::npos) pos = 0;
    *namePart = const_cast<LPSTR>(path) + pos;
    return 0;
  }
  std::string joined = path;
  if (name != nullptr) {
    if (!EndsWithBackslash(joined.c_str())) joined += '\\';
    joined += name;
  }
  // Leaves an empty string, not old contents, if the call below fails without writing.
  buffer[0] = '\0';
  LPSTR part = nullptr;
  DWORD r = GetFullPathNameA(joined.c_str(), static_cast<DWORD>(length), buffer, &part);
  if (namePart != nullptr) *namePart = part;
  return r;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD kqGetShortPathName(LPCSTR longPath, LPSTR buffer, DWORD size) try {
  if (longPath == nullptr || buffer == nullptr || size == 0) return BadArgument();
  // Working in a separate block lets `longPath` and `buffer` be the same memory. All `size` bytes
  // are copied back, so the buffer must really be that large.
  std::vector<char> temp(size, '\0');
  DWORD r = GetShortPathNameA(longPath, temp.data(), size);
  std::memcpy(buffer, temp.data(), size);
  return r;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD kqGetLongPathName(LPCSTR path, LPSTR buffer, DWORD size) try {
  if (path == nullptr || buffer == nullptr) return BadArgument();
  // Network paths and paths from the current drive's root are not handled, as both start with a
  // backslash.
  if (path[0] == '\\' || path[0] == '\0') return 0;
  std::string out;
  if (path[1] == ':') {
    out.push_back(path[0]);
    out.push_back(':');
    if (path[2] == '\\') out.push_back('\\');
  }
  // Marks the end of the drive part, after which the first name needs no extra separator.
  const size_t prefixLen = out.size();
  std::string lookup;
  const char* start = path;
  for (;;) {
    const char* sep = kqStrChr(start, '\\');
    std::string component =
        sep ? std::string(start, static_cast<size_t>(sep - start)) : std::string(start);
    if (!lookup.empty()) lookup += '\\';
    // `lookup` grows by one component per round, and the find data for it supplies the long form
    // of that component. For "C:\DOCUME~1\A.TXT" the lookups are "C:\DOCUME~1" and then the whole
    // path.
    lookup += component;
    if (sep == nullptr) lookup = path;
    bool drive = !component.empty() && component.back() == ':';
    if (!drive) {
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA(lookup.c_str(), &fd);
      // Each component must exist; a single missing one fails the call and leaves `buffer`
      // unwritten.
      if (h == INVALID_HANDLE_VALUE) return 0;
      FindClose(h);
      if (out.size() > prefixLen) out += '\\';
      out += fd.cFileName;
    }
    if (sep == nullptr) break;
    start = sep + 1;
  }
  // A buffer that is too small gives 0, not the needed size.
  if (out.size() + 1 > size) return 0;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<DWORD>(out.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqModifyFolder(LPSTR path, int mode) try {
  if (path == nullptr || mode < 0 || mode > 2) return BadArgument();
  // Mode 1 adds a trailing backslash, mode 2 removes one, and mode 0 brings a folder into standard
  // form. The result is 1 if the string was changed and 0 if not. For an added backslash the
  // caller must provide one byte beyond the current NUL.
  size_t len = std::strlen(path);
  if (mode == 0) {
    // "C:" alone means the current folder on that drive, so mode 0 turns it into the root "C:\".
    if (len == 2 && path[1] == ':') {
      path[2] = '\\';
      path[3] = '\0';
      return 1;
    }
    // The root keeps its backslash in mode 0; mode 2 called directly would cut it to "C:".
    if (len == 3 && path[1] == ':' && path[2] == '\\') return 0;
    mode = 2;
  }
  bool last = EndsWithBackslash(path);
  if (mode == 1) {
    if (len == 0 || last) return 0;
    path[len] = '\\';
    path[len + 1] = '\0';
    return 1;
  }
  if (!last) return 0;
  path[len - 1] = '\0';
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqFileExist(LPSTR path) try {
  if (path == nullptr) return BadArgument();
  // Works on a copy (with room for the backslash a bare drive gets), so the caller's string is
  // never written, not even for the duration of the call.
  std::string copy = path;
  copy.append(2, '\0');
  kqModifyFolder(copy.data(), 0);
  const char* probe = copy.c_str();
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(probe, &fd);
  if (h != INVALID_HANDLE_VALUE) {
    FindClose(h);
    // 2 stands for a folder, 1 for a file and 0 for nothing found. A path with wildcards is
    // answered for its first match.
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
  }
  // A drive's root has no entry that a search could find, so "C:\" is recognised by its
  // attributes.
  DWORD attr = GetFileAttributesA(probe);
  return (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) ? 2 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqRemoveFile(LPCSTR pattern, int recurse) try {
  if (pattern == nullptr) return BadArgument();
  return ForEachEntry(pattern, [&](const std::string& path, const WIN32_FIND_DATAA& fd) {
    // 1 lets the walk go on and -1 ends it, so the first entry that cannot be deleted stops the
    // whole removal.
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return DeleteFileA(path.c_str()) ? 1 : -1;
    // Without `recurse`, folders are passed over and do not count as a failure.
    if (!recurse) return 1;
    // A link to a folder: the link itself goes, never what it points to.
    if (basekit::IdentifyEntry(path.c_str()).link) return DeleteFileA(path.c_str()) ? 1 : -1;
    // The contents must go first, as RemoveDirectoryA takes only an empty folder. A folder that is
    // already empty still gives 1 here, because its "." and ".." entries are found and skipped.
    int sub = kqRemoveFile((path + "\\*.*").c_str(), 1);
    if (sub != 1) return sub;
    return RemoveDirectoryA(path.c_str()) ? 1 : -1;
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqCreateDirectory(LPCSTR templateFolder, LPCSTR path,
                                         LPSECURITY_ATTRIBUTES attributes) try {
  if (path == nullptr) return BadArgument();
  std::string copy = path;
  copy.resize(copy.size() + 2, '\0');
  kqModifyFolder(copy.data(), 0);
  // Cuts the spare NULs off again, so the size matches the text kqModifyFolder left.
  copy.resize(std::strlen(copy.c_str()));
  std::string full;
  size_t namePos = 0;
  if (!basekit::FullPath(copy.c_str(), full, namePos)) return 0;
  // An existing folder counts as success, and no parent needs to be created.
  if (kqFileExist(full.data()) == 2) return 1;
  auto create = [&](const std::string& folder) {
    return templateFolder ? CreateDirectoryExA(templateFolder, folder.c_str(), attributes)
                          : CreateDirectoryA(folder.c_str(), attributes);
  };
  std::vector<size_t> separators;
  // Positions are collected by characters, so no parent path is cut in the middle of a two-byte
  // character.
  for (size_t i = 0; i < full.size(); i += CharLen(full.c_str(), i, full.size()))
    if (full[i] == '\\') separators.push_back(i);
  bool first = true;
  // Creates the parents from the outside in. For "C:\a\b\c" the separators are at 2, 4 and 6: the
  // first is skipped as the drive, then "C:\a" and "C:\a\b" are created, and the full path follows
  // after the loop.
  for (size_t k = 0; k < separators.size(); ++k) {
    if (k + 1 < separators.size() && separators[k + 1] == separators[k] + 1) {
      ++k;  // the two backslashes that start a network path
      continue;
    }
    if (separators[k] == 0) continue;
    if (first) {
      first = false;  // the drive, or the network server
      continue;
    }
    create(full.substr(0, separators[k]));  // mostly fails because it exists: ignored
  }
  // Only the last folder decides the result; a parent that could not be made shows up here as a
  // failure.
  return create(full) ? 1 : -1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqCopyFile(LPCSTR existing, LPSTR newFile) try {
  if (existing == nullptr || newFile == nullptr) return BadArgument();
  if (kqFileExist(newFile) == 1) {
    DWORD attr = GetFileAttributesA(newFile);
    if (attr == INVALID_FILE_ATTRIBUTES) return 0;
    // CopyFileA does not overwrite a read-only file, so the attribute is cleared on an existing
    // target first.
    SetFileAttributesA(newFile, attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  return CopyFileA(existing, newFile, FALSE) ? 1 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetFileTime(LPCSTR path, LPFILETIME creation, LPFILETIME lastAccess,
                                     LPFILETIME lastWrite) try {
  if (path == nullptr) return BadArgument();
  // Sharing for reading and writing lets the times be read while another program has the file
  // open.
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BOOL ok = GetFileTime(h, creation, lastAccess, lastWrite);
  CloseHandle(h);
  return ok ? 1 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqSetFileTime(LPCSTR path, const FILETIME* creation,
                                     const FILETIME* lastAccess, const FILETIME* lastWrite) try {
  if (path == nullptr) return BadArgument();
  DWORD attr = GetFileAttributesA(path);
  if (attr == INVALID_FILE_ATTRIBUTES) return 0;
  // A read-only file cannot be opened for writing, which SetFileTime needs, so the attribute is
  // lifted for the duration of the call.
  SetFileAttributesA(path, attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BOOL ok = FALSE;
  if (h != INVALID_HANDLE_VALUE) {
    ok = SetFileTime(h, creation, lastAccess, lastWrite);
    CloseHandle(h);
  }
  // Restoring the attributes may overwrite the last error, so the one that belongs to the open or
  // to SetFileTime is kept and set again.
  DWORD saved = GetLastError();
  SetFileAttributesA(path, attr);  // put back, also when the open failed
  SetLastError(saved);
  return ok ? 1 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqSearchFile(LPCSTR pattern, int depth, SearchFileProc proc,
                                    LPARAM user) try {
  if (pattern == nullptr || proc == nullptr) return BadArgument();
  SearchContext ctx;
  ctx.proc = proc;
  ctx.user = user;
  // The result is 0 for a bad pattern, -1 when nothing matches, 1 after a complete walk and 2 when
  // the callback stopped it.
  return StartSearch(ctx, pattern, depth, 0);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqSearchFileEx(LPCSTR pattern, int depth, int level, SearchFileExProc proc,
                                      LPARAM user) try {
  if (pattern == nullptr || proc == nullptr) return BadArgument();
  SearchContext ctx;
  ctx.procEx = proc;
  ctx.user = user;
  // `level` is the number reported for the top entries; it grows by one with each folder entered
  // and does not limit the search.
  return StartSearch(ctx, pattern, depth, level);
}
PF_BOUNDARY(0)

namespace {

// Carries the arguments through the search's LPARAM. It lives on the stack of
// kqCreateFileNameBuff, which is enough because the search ends before that function returns.
struct Collector {
  int maximum;
  FileNameBuff* record;
};

int Collect(LPCSTR path, WIN32_FIND_DATAA* fd, LPARAM user) {
  auto* c = reinterpret_cast<Collector*>(user);
  FileNameBuff* r = c->record;
  // Checked before anything is added, so the search ends at the first entry after the limit is
  // reached. A maximum of 0 or less means no limit.
  if (c->maximum > 0 && r->count >= c->maximum) return 1;
  // Folders are not recorded, but returning 0 lets the search go on into them.
  if (fd->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  if (!basekit::RoomForOne(&r->names, r->count, sizeof(char*))) return 1;
  int len = static_cast<int>(std::strlen(path));
  char* name = nullptr;
  if (!kqAlloc(nullptr, len + 1, &name)) return 1;
  std::memcpy(name, path, static_cast<size_t>(len) + 1);
  // Stored and counted last, so a failed allocation leaves a record that kqFreeFileNameBuff can
  // release.
  r->names[r->count++] = name;
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API int kqCreateFileNameBuff(LPCSTR pattern, int maximum, FileNameBuff* record) try {
  // Names are added behind those already in the record, so a new record must start with a count of
  // 0 and null names. They stay with the caller even when the search stops early.
  if (pattern == nullptr || record == nullptr) return BadArgument();
  Collector c{maximum, record};
  return kqSearchFile(pattern, -1, Collect, reinterpret_cast<LPARAM>(&c));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqFreeFileNameBuff(FileNameBuff* record) try {
  if (record == nullptr) return BadArgument();
  if (record->names != nullptr) {
    for (int i = 0; i < record->count; ++i) kqFree(record->names[i]);
    kqFree(record->names);
  }
  // Leaves the record empty and ready to be filled again.
  record->count = 0;
  record->names = nullptr;
  return 1;
}
PF_BOUNDARY(0)

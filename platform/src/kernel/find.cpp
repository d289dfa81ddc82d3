// FindFirstFileA / FindNextFileA / FindClose: wildcard searches of one folder, with the
// platform's matching rules on Shift-JIS names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "kernel/aliases.h"
#include "kernel/codepage_internal.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"

namespace pf {
namespace {

// A snapshot of a search: FindFirstFileA fills entries completely and FindNextFileA only moves
// next along them, so later changes to the folder do not show up in a running search.
struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

// One character of a Shift-JIS string: one or two bytes.
std::vector<std::string_view> Chars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    // A lead byte at the very end has no partner and counts as a character of its own. The views
    // point into s, which must outlive them.
    size_t n = (IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool SameChar(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Double-byte characters must be equal byte for byte: a trail byte can have the value of an
  // ASCII letter, and folding it would make different characters match. Single bytes ignore case
  // for A to Z only.
  if (a.size() == 2) return a == b;
  unsigned char x = static_cast<unsigned char>(a[0]), y = static_cast<unsigned char>(b[0]);
  if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
  if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
  return x == y;
}

// '*' matches any run of characters, '?' exactly one (a double-byte character is one).
bool Glob(const std::vector<std::string_view>& p, const std::vector<std::string_view>& n) {
  // Remembers only the latest '*' (starP) and where its run ends (starN). On a mismatch that star
  // takes one more character and matching resumes after it. "a*b" on "abcb" first pairs b with the
  // second character, fails at c, and then succeeds with the star covering "bc".
  size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == "*") {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == "?" || SameChar(p[pi], n[ni]))) {
      ++pi;
      ++ni;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  // The name is used up, so any pattern left over, other than stars, means no match.
  return pi == p.size();
}

}  // namespace

// The platform's rules on top of '*' and '?': "*.*" is everything, a trailing ".*" may also
// match a name without an extension, and a trailing "." asks for names without one.
bool MatchPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  auto n = Chars(name);
  // "read.*" matches "read.txt" on the first try and plain "read" on the second, with the ".*" cut
  // off.
  if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*") {
    if (Glob(Chars(pattern), n)) return true;
    return Glob(Chars(pattern.substr(0, pattern.size() - 2)), n);
  }
  if (pattern.size() > 1 && pattern.back() == '.' && pattern != "..") {
    std::string_view stem = pattern;
    while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
    // "read." matches "read" but not "read.txt". The folder entries "." and ".." are let through
    // although they contain dots.
    if (name.find('.') != std::string_view::npos && name != "." && name != "..") return false;
    return Glob(Chars(stem), n);
  }
  return Glob(Chars(pattern), n);
}

}  // namespace pf

using namespace pf;

namespace {

// The sort key of a name as an NTFS folder orders it: UTF-16 code units, upper-cased.
std::u16string SortKey(const std::string& utf8) {
  // Upper-casing rather than lower-casing matters for characters between the two ranges: 'B'
  // (0x42) sorts before '_' (0x5F), while 'b' would sort after it. Only a to z are folded.
  std::u16string w;
  Utf8Decode(utf8, w, false);
  for (auto& c : w)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return w;
}

void Fill(WIN32_FIND_DATAA& d, const std::string& sjisName, const std::string& alias,
          const std::string& utf8Name, const std::string& fullPath) {
  // The zero fill also supplies the terminators, as both name copies below stop one byte short of
  // their arrays.
  memset(&d, 0, sizeof d);
  struct stat st;
  // A link is reported as its target; a dangling one falls back to the link's own status. If both
  // calls fail, the entry is still built from a zeroed status.
  if (stat(fullPath.c_str(), &st) != 0 && lstat(fullPath.c_str(), &st) != 0)
    memset(&st, 0, sizeof st);
  d.dwFileAttributes = AttributesOf(utf8Name, st);
  StatTimes(AT_FDCWD, fullPath.c_str(), st, &d.ftCreationTime, &d.ftLastAccessTime,
            &d.ftLastWriteTime);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  // A 5 GiB file gives high 1 and low 1073741824.
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  memcpy(d.cFileName, sjisName.c_str(), std::min<size_t>(sjisName.size(), MAX_PATH - 1));
  memcpy(d.cAlternateFileName, alias.c_str(),
         std::min(alias.size(), sizeof d.cAlternateFileName - 1));
}

}  // namespace

PF_EXTERN_C PF_API HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) try {
  if (!lpFileName || !*lpFileName || !lpFindFileData)
    return Fail(!lpFindFileData ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND,
                INVALID_HANDLE_VALUE);
  // Refused before the split, so a pattern taken after a separator cannot be empty.
  if (EndsWithSeparator(lpFileName)) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // Split at the last separator that is not a trail byte.
  std::string in = lpFileName;
  size_t cut = std::string::npos;
  // Scans from the front, because only the bytes before it tell whether a byte is a trail byte:
  // the second byte of 0x95 0x5C has the value of '\'.
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (IsSjisLead(c) && i + 1 < in.size())
      ++i;
    else if (c == '\\' || c == '/')
      cut = i;
  }
  std::string folder, pattern;
  if (cut != std::string::npos) {
    // Keeps the separator, so "C:\*" looks in "C:\" and not in "C:".
    folder = in.substr(0, cut + 1);
    pattern = in.substr(cut + 1);
  } else if (in.size() >= 2 && in[1] == ':' &&
             ((in[0] >= 'A' && in[0] <= 'Z') || (in[0] >= 'a' && in[0] <= 'z'))) {
    // "C:*.txt" has a drive but no separator. "C:" alone leaves an empty pattern, which matches no
    // entry.
    folder = in.substr(0, 2);
    pattern = in.substr(2);
  } else {
    folder = ".";
    pattern = in;
  }
  std::string dir;
  struct stat st;
  // Returns without Fail, so the last error stays as ResolvePath left it.
  if (!ResolvePath(folder.c_str(), dir)) return INVALID_HANDLE_VALUE;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  const bool driveRoot = ToSuitePath(dir).size() == 3;  // "X:\"

  struct Found {
    std::u16string key;
    std::string sjis, utf8;
    bool alias;
  };
  std::map<std::string, std::string> aliases;
  // The alias table is read at most once, and only when a name turns up that has no Shift-JIS
  // form.
  bool aliasesRead = false;
  std::vector<Found> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return FailErrno(INVALID_HANDLE_VALUE);
  while (dirent* e = readdir(d)) {
    std::string utf8 = e->d_name;
    bool dots = utf8 == "." || utf8 == "..";
    if (dots && driveRoot) continue;
    std::string sjis;
    const bool alias = !Utf8ToSjis(utf8, sjis);
    if (alias) {
      if (!aliasesRead) aliases = FolderAliases(dir), aliasesRead = true;
      sjis = aliases[utf8];
    }
    // cFileName holds MAX_PATH - 1 bytes and a terminator; a longer name is left out rather than
    // listed cut short.
    if (sjis.size() >= MAX_PATH) continue;
    if (!MatchPattern(pattern, sjis)) continue;
    // The keys \x01 and \x02 put "." and then ".." ahead of ordinary names.
    found.push_back(
        Found{dots ? std::u16string(utf8.size() == 1 ? u"\x01" : u"\x02") : SortKey(utf8), sjis,
              utf8, alias});
  }
  closedir(d);
  if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // Names differing only in ASCII case share a key, and a Linux folder can hold both; comparing
  // utf8 then keeps their order independent of readdir.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.key != b.key ? a.key < b.key : a.utf8 < b.utf8;
  });
  auto obj = std::make_shared<FindObject>();
  obj->entries.resize(found.size());
  // Avoids "//name" for entries of the root.
  std::string base = dir == "/" ? "" : dir;
  for (size_t i = 0; i < found.size(); ++i)
    Fill(obj->entries[i], found[i].sjis, found[i].alias ? found[i].sjis : std::string(),
         found[i].utf8, base + "/" + found[i].utf8);
  *lpFindFileData = obj->entries[0];
  // Entry 0 has already gone to the caller.
  obj->next = 1;
  HANDLE h = NewHandle(obj);
  SetLastError(ERROR_SUCCESS);
  return h;
}
PF_BOUNDARY(INVALID_HANDLE_VALUE)

PF_EXTERN_C PF_API BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) try {
  auto f = Lookup<FindObject>(hFindFile);
  // The handle is judged first, so a bad handle with a null buffer gives ERROR_INVALID_HANDLE.
  if (!f || !lpFindFileData) return Fail(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  // next stays at the end, so further calls keep failing this way and leave the caller's buffer
  // untouched.
  if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *lpFindFileData = f->entries[f->next++];
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL FindClose(HANDLE hFindFile) try {
  // Checked here because CloseHandleEntry closes a handle on any kind of object.
  if (!Lookup<FindObject>(hFindFile)) return Fail(ERROR_INVALID_HANDLE);
  return CloseHandleEntry(hFindFile) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

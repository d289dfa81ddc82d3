// Ini files: the private-profile family and the win.ini forms.
//
// A file is read whole, parsed into its lines (ini_parser.h), and for a write edited and put
// in place through the layer's one replacement (file_io.h), so a reader in any process sees
// either the old or the new file. The parsed files read last are kept and serve while their
// files have not changed. A write puts its file in place only if the file is still the one it
// read, checked under the replacement's hold on the file just before the rename, else it
// reads and edits again: no writer loses another's keys, whatever its data folder, and none
// waits long for a stopped program (see NameChange). Readers never wait. Files are Shift-JIS
// bytes and stay as they are; a file that starts with a UTF-8 or UTF-16LE byte-order mark is
// read into Shift-JIS and written back in its own encoding.
#include "platform/profile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/ini_parser.h"
#include "kernel/paths_internal.h"
#include "kernel/profile_internal.h"

namespace pf::ini {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Position of `c` (an ASCII byte that may also be a trail byte) outside double-byte
// characters, or npos.
size_t FindSjis(std::string_view s, char c, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (IsSjisLead(b) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}

bool HasLineBreak(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

// End (exclusive) of the body of the section whose header is at `header`.
size_t SectionEnd(const Document& doc, size_t header) {
  size_t i = header + 1;
  while (i < doc.lines.size() && doc.lines[i].kind != LineKind::Section) ++i;
  return i;
}

}  // namespace

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;  // blanks are never trail bytes
  return s.substr(b, e - b);
}

std::string StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

std::string Fold(std::string_view name) { return SjisFoldCase(Trim(name)); }

Line MakeLine(std::string text) {
  Line line;
  line.text = std::move(text);
  // Only the bytes before a NUL have a meaning; the rest is kept but not interpreted.
  std::string_view s(line.text);
  if (size_t nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
  s = Trim(s);
  if (s.empty()) {
    line.kind = LineKind::Blank;
  } else if (s[0] == ';') {
    line.kind = LineKind::Comment;
  } else if (s[0] == '[') {
    line.kind = LineKind::Section;
    std::string_view rest = s.substr(1);
    size_t close = FindSjis(rest, ']');
    line.name = std::string(Trim(rest.substr(0, close)));
  } else {
    line.kind = LineKind::Entry;
    size_t eq = s.find('=');  // '=' is never a trail byte
    if (eq == std::string_view::npos) {
      line.name = std::string(s);
    } else {
      line.name = std::string(Trim(s.substr(0, eq)));
      line.value = std::string(Trim(s.substr(eq + 1)));
    }
  }
  if (line.kind == LineKind::Section || line.kind == LineKind::Entry)
    line.folded = SjisFoldCase(line.name);
  return line;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// The text of a file body (after its mark) in the code page; what has no Shift-JIS form
// becomes '?'. A UTF-16 body's odd last byte is dropped.
std::string ToCodePage(std::string_view body, Encoding encoding) {
  std::u16string wide;
  if (encoding == Encoding::kUtf8) {
    Utf8Decode(body, wide, false);
  } else {
    for (size_t i = 0; i + 1 < body.size(); i += 2)
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                           static_cast<unsigned char>(body[i + 1]) << 8));
  }
  std::string text;
  SjisEncode(wide, text, false, '?');
  return text;
}

// The inverse: code-page text as the file's encoding, its mark first.
std::string FromCodePage(std::string_view text, Encoding encoding) {
  std::u16string wide;
  SjisDecode(text, wide, false);
  std::string out;
  if (encoding == Encoding::kUtf8) {
    Utf8Encode(wide, out, false);
    return std::string(kUtf8Mark) + out;
  }
  out = kUtf16Mark;
  out.reserve(out.size() + wide.size() * 2);
  for (char16_t c : wide) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

}  // namespace

Document Parse(std::string_view bytes) {
  Document doc;
  std::string text;
  if (bytes.starts_with(kUtf8Mark) || bytes.starts_with(kUtf16Mark)) {
    doc.encoding = bytes.starts_with(kUtf8Mark) ? Encoding::kUtf8 : Encoding::kUtf16Le;
    bytes.remove_prefix(doc.encoding == Encoding::kUtf8 ? kUtf8Mark.size() : kUtf16Mark.size());
    text = ToCodePage(bytes, doc.encoding);
    bytes = text;
  }
  size_t first = bytes.find('\n');
  if (first != std::string_view::npos)
    doc.eol = (first > 0 && bytes[first - 1] == '\r') ? "\r\n" : "\n";
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    size_t stop = end;
    while (stop > pos && bytes[stop - 1] == '\r') --stop;  // a stray CR before the end goes too
    doc.lines.push_back(MakeLine(std::string(bytes.substr(pos, stop - pos))));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string out;
  size_t total = 0;
  for (auto& l : doc.lines) total += l.text.size() + doc.eol.size();
  out.reserve(total);
  for (auto& l : doc.lines) {
    out += l.text;
    out += doc.eol;
  }
  return doc.encoding == Encoding::kAnsi ? out : FromCodePage(out, doc.encoding);
}

std::vector<std::string> SectionNames(const Document& doc) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  for (auto& l : doc.lines) {
    if (l.kind == LineKind::Section && seen.insert(l.folded).second) names.push_back(l.name);
  }
  return names;
}

bool FindSection(const Document& doc, std::string_view section, size_t& header) {
  std::string want = Fold(section);
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].kind == LineKind::Section && doc.lines[i].folded == want) {
      header = i;
      return true;
    }
  }
  return false;
}

bool KeyNames(const Document& doc, std::string_view section, std::vector<std::string>& out) {
  out.clear();
  size_t h;
  if (!FindSection(doc, section, h)) return false;
  std::unordered_set<std::string_view> seen;
  for (size_t i = h + 1, end = SectionEnd(doc, h); i < end; ++i) {
    auto& l = doc.lines[i];
    if (l.kind == LineKind::Entry && seen.insert(l.folded).second) out.push_back(l.name);
  }
  return true;
}

bool FindValue(const Document& doc, std::string_view section, std::string_view key,
               std::string& value) {
  size_t h;
  if (!FindSection(doc, section, h)) return false;
  std::string want = Fold(key);
  for (size_t i = h + 1, end = SectionEnd(doc, h); i < end; ++i) {
    auto& l = doc.lines[i];
    if (l.kind == LineKind::Entry && l.folded == want) {
      value = l.value;
      return true;
    }
  }
  return false;
}

bool SectionEntries(const Document& doc, std::string_view section, std::vector<std::string>& out) {
  out.clear();
  size_t h;
  if (!FindSection(doc, section, h)) return false;
  for (size_t i = h + 1, end = SectionEnd(doc, h); i < end; ++i) {
    auto& l = doc.lines[i];
    if (l.kind != LineKind::Entry) continue;
    std::string_view s(l.text);
    if (size_t nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
    if (s.find('=') == std::string_view::npos)
      out.push_back(l.name);
    else
      out.push_back(l.name + "=" + l.value);
  }
  return true;
}

bool ValidSectionName(std::string_view section) {
  if (HasLineBreak(section) || FindSjis(section, ']') != std::string_view::npos) return false;
  // A lead byte without its trail would take the closing ']' as its trail byte.
  for (size_t i = 0; i < section.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(section[i]))) {
      if (i + 1 == section.size()) return false;
      ++i;
    }
  }
  return true;
}

bool ValidKeyName(std::string_view key) {
  if (HasLineBreak(key) || key.find('=') != std::string_view::npos) return false;
  std::string_view t = Trim(key);
  return t.empty() || (t[0] != ';' && t[0] != '[');
}

bool ValidText(std::string_view text) { return !HasLineBreak(text); }

bool SetValue(Document& doc, std::string_view section, std::string_view key,
              std::string_view value) {
  size_t h;
  if (!FindSection(doc, section, h)) {
    if (!doc.lines.empty() && doc.lines.back().kind != LineKind::Blank)
      doc.lines.push_back(MakeLine(""));
    doc.lines.push_back(MakeLine("[" + std::string(section) + "]"));
    doc.lines.push_back(MakeLine(std::string(key) + "=" + std::string(value)));
    return true;
  }
  std::string want = Fold(key);
  size_t end = SectionEnd(doc, h);
  size_t lastEntry = h;
  for (size_t i = h + 1; i < end; ++i) {
    auto& l = doc.lines[i];
    if (l.kind != LineKind::Entry) continue;
    lastEntry = i;
    if (l.folded == want) {
      // The key keeps the spelling it has in the file.
      Line updated = MakeLine(l.name + "=" + std::string(value));
      if (updated.text == l.text) return false;
      l = std::move(updated);
      return true;
    }
  }
  doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1),
                   MakeLine(std::string(key) + "=" + std::string(value)));
  return true;
}

bool DeleteKey(Document& doc, std::string_view section, std::string_view key) {
  size_t h;
  if (!FindSection(doc, section, h)) return false;
  std::string want = Fold(key);
  bool changed = false;
  size_t end = SectionEnd(doc, h);
  for (size_t i = h + 1; i < end;) {
    if (doc.lines[i].kind == LineKind::Entry && doc.lines[i].folded == want) {
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
      changed = true;
    } else {
      ++i;
    }
  }
  return changed;
}

bool DeleteSection(Document& doc, std::string_view section) {
  bool changed = false;
  size_t h;
  while (FindSection(doc, section, h)) {
    size_t end = SectionEnd(doc, h);
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(h),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
    changed = true;
  }
  return changed;
}

bool ReplaceSection(Document& doc, std::string_view section,
                    const std::vector<std::string>& entries) {
  size_t h;
  if (!FindSection(doc, section, h)) {
    if (!doc.lines.empty() && doc.lines.back().kind != LineKind::Blank)
      doc.lines.push_back(MakeLine(""));
    doc.lines.push_back(MakeLine("[" + std::string(section) + "]"));
    for (auto& e : entries) doc.lines.push_back(MakeLine(e));
    return true;
  }
  // The body goes, except the blank lines that separate it from what follows.
  size_t end = SectionEnd(doc, h);
  size_t bodyEnd = end;
  while (bodyEnd > h + 1 && doc.lines[bodyEnd - 1].kind == LineKind::Blank) --bodyEnd;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(h + 1),
                  doc.lines.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
  std::vector<Line> added;
  for (auto& e : entries) added.push_back(MakeLine(e));
  doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(h + 1), added.begin(),
                   added.end());
  return true;
}

}  // namespace pf::ini

// ---- files ---------------------------------------------------------------------------------
namespace {

using pf::ini::Document;

// The parsed copies are kept under a process-wide mutex that readers and writers take only for
// their work on them, never while waiting for another process.
std::recursive_mutex& ProfileMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// Where a profile file lives: a name without a folder is in the Windows folder; null is
// win.ini.
bool ProfilePath(LPCSTR file, std::string& out) {
  if (!file) file = "win.ini";
  if (!*file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  bool hasFolder = false;
  for (const char* p = file; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (pf::IsSjisLead(c) && p[1]) {
      ++p;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      hasFolder = true;
      break;
    }
  }
  if (hasFolder) return pf::ResolvePath(file, out);
  std::string suite = pf::ToSuitePath(pf::DataSubfolder("Windows")) + "\\" + file;
  return pf::ResolvePath(suite.c_str(), out);
}

// ---- parsed copies ----
// The files read last stay parsed, so that a file is read and parsed once while it does not
// change instead of at every call. A copy serves while its file is the same one (device,
// inode) with the same size and modification and change times. Times only tell apart changes
// further apart than the file system's timestamp steps (a clock tick; 2 s on FAT), so a copy
// whose file changed less than settleNs before it was last checked serves only after a read
// finds the same bytes (no parsing). The copies are kept under ProfileMutex.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime = {}, ctime = {};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime = st.st_mtim;
  stamp.ctime = st.st_ctim;
  return stamp;
}

int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

timespec Now() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

int64_t settleNs = 2000000000;  // under ProfileMutex
constexpr size_t kParsedFiles = 8;
constexpr size_t kParsedBytes = 64u << 20;  // the copies' file bytes together, beyond the newest

struct ParsedFile {
  std::string path;
  FileStamp stamp;
  timespec checked = {};  // when the file was last found to hold `bytes` (taken before looking)
  std::string bytes;
  Document doc;
};

// Most recently used first.
std::list<ParsedFile>& ParsedFiles() {
  static auto* files = new std::list<ParsedFile>;
  return *files;
}

std::list<ParsedFile>::iterator FindParsed(const std::string& path) {
  auto& files = ParsedFiles();
  for (auto it = files.begin(); it != files.end(); ++it)
    if (it->path == path) return it;
  return files.end();
}

void ForgetParsed(const std::string& path) {
  auto it = FindParsed(path);
  if (it != ParsedFiles().end()) ParsedFiles().erase(it);
}

// Makes `it` the most recently used copy and drops the oldest beyond the limits.
ParsedFile& UseParsed(std::list<ParsedFile>::iterator it) {
  auto& files = ParsedFiles();
  files.splice(files.begin(), files, it);
  size_t bytes = 0, count = 0;
  for (auto i = files.begin(); i != files.end();) {
    bytes += i->bytes.size();
    if (++count > 1 && (count > kParsedFiles || bytes > kParsedBytes))
      i = files.erase(i);
    else
      ++i;
  }
  return files.front();
}

bool Settled(const ParsedFile& f) {
  const int64_t before = Ns(f.checked) - settleNs;
  return Ns(f.stamp.ctime) < before && Ns(f.stamp.mtime) < before;
}

}  // namespace

int64_t pf::ini::SetSettleTime(int64_t ns) {
  std::lock_guard<std::recursive_mutex> g(ProfileMutex());
  std::swap(settleNs, ns);
  return ns;
}

namespace {

// The file parsed (the caller holds ProfileMutex): `out` is its copy, null for a missing file
// (not an error); a folder, FIFO or device reads as a missing file, never blocking. False
// with the last error set when it cannot be read.
bool LoadFile(const std::string& path, ParsedFile*& out) {
  out = nullptr;
  auto& files = ParsedFiles();
  auto it = FindParsed(path);
  const timespec now = Now();
  struct stat st;
  if (it != files.end() && Settled(*it) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      StampOf(st) == it->stamp) {
    out = &UseParsed(it);
    return true;
  }
  std::string bytes;
  int err = pf::ReadRegularFile(path, pf::ini::kMaxFileSize, bytes, &st);
  if (err) {
    if (it != files.end()) files.erase(it);
    if (err == ENOENT) return true;
    SetLastError(err == EFBIG ? ERROR_NOT_ENOUGH_MEMORY : pf::ErrnoToError(err));
    return false;
  }
  if (it == files.end() || it->bytes != bytes) {
    if (it != files.end()) files.erase(it);
    ParsedFile parsed;
    parsed.path = path;
    parsed.doc = pf::ini::Parse(bytes);
    parsed.bytes = std::move(bytes);
    files.push_front(std::move(parsed));
    it = files.begin();
  }
  it->stamp = StampOf(st);
  it->checked = now;
  out = &UseParsed(it);
  return true;
}

// Keeps what a write put in the file as its parsed copy: `stamp` is the status of the file it
// put in place, `written` the time taken before the write.
void RememberWritten(const std::string& path, Document&& doc, std::string&& bytes,
                     const FileStamp& stamp, const timespec& written) {
  auto it = FindParsed(path);
  if (it == ParsedFiles().end()) {
    ParsedFiles().emplace_front();
    it = ParsedFiles().begin();
    it->path = path;
  }
  it->doc = std::move(doc);
  it->bytes = std::move(bytes);
  it->stamp = stamp;
  it->checked = written;
  UseParsed(it);
}

// The file a write reads and edits: its bytes (exists: a regular file was read), the status of
// what is at its name (present: something is), and a descriptor kept open on it so that no
// other file gets its inode number while the write runs.
struct Basis {
  int fd = -1;
  bool exists = false, present = false;
  struct stat st = {};
  std::string bytes;
  Basis() = default;
  Basis(const Basis&) = delete;
  Basis& operator=(const Basis&) = delete;
  ~Basis() {
    if (fd >= 0) close(fd);
  }
};

// Reads the file at `path` into `b` (a folder, FIFO or device reads as a missing file, never
// blocking); ERROR_SUCCESS or the error.
DWORD ReadBasis(const std::string& path, Basis& b, size_t maxSize = pf::ini::kMaxFileSize) {
  for (;;) {
    b.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (b.fd >= 0) break;
    const int err = errno;
    if (err != ENOENT && err != ENXIO && err != ENOTDIR && err != EISDIR)
      return pf::ErrnoToError(err);
    b.present = stat(path.c_str(), &b.st) == 0;
    // A file that came to the name after the open missed it is read, never taken for one that
    // cannot be (a write based on nothing would replace it).
    if (b.present && S_ISREG(b.st.st_mode)) continue;
    return ERROR_SUCCESS;
  }
  if (fstat(b.fd, &b.st) != 0) return pf::ErrnoToError(errno);
  b.present = true;
  if (!S_ISREG(b.st.st_mode)) return ERROR_SUCCESS;
  if (static_cast<uint64_t>(b.st.st_size) > maxSize) return ERROR_NOT_ENOUGH_MEMORY;
  const int err = pf::ReadAll(b.fd, maxSize, b.bytes);
  if (err) return err == EFBIG ? DWORD(ERROR_NOT_ENOUGH_MEMORY) : pf::ErrnoToError(err);
  b.exists = true;
  return ERROR_SUCCESS;
}

// Whether `target` is still what the write read: the same file, unchanged, or still nothing.
bool StillBasis(const std::string& target, const Basis& b) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return !b.present && errno == ENOENT;
  return b.present && StampOf(st) == StampOf(b.st);
}

// Puts `bytes` at `path` in place of the file `b` read, through the layer's replacement
// (atomically; a final symbolic link stays and the file it names is replaced; the rules of
// MoveFileExA), only if the file is still what `b` read: ERROR_RETRY, with nothing written,
// when it is not (the caller reads and edits again). On success *stamp (and *written, when
// given) is the new file's status.
DWORD Commit(const std::string& path, const Basis& b, std::string_view bytes, FileStamp* stamp,
             struct stat* written = nullptr) {
  pf::Replacing how;
  // The suite's own inis (its data folder's) are the user's alone; others (a design file
  // shared with other users) are made as a user's files are.
  const std::string data = pf::DataFolder() + "/";
  how.kind = path.compare(0, data.size(), data) == 0 ? pf::FileKind::kSuite : pf::FileKind::kUser;
  how.bytes = bytes;
  struct stat status;
  how.written = &status;
  how.check = [&]() -> DWORD {
    // The name (or the file a link names) holds what was read, or still nothing.
    return StillBasis(path, b) ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_RETRY);
  };
  const DWORD error = pf::Replace(path, how);
  if (error) return error;
  *stamp = StampOf(status);
  if (written) *written = status;
  return ERROR_SUCCESS;
}

// How many times a write reads and edits again while other writers keep changing the file
// before it gives up with ERROR_TIMEOUT (each time another write has been put in place).
constexpr int kEditRounds = 1000;

// The parsed file (the caller holds ProfileMutex, and keeps it while using the result): an
// unreadable or missing file reads as an empty one with `exists` false.
const Document& Read(LPCSTR file, bool& exists) {
  static const Document* empty = new Document;
  exists = false;
  std::string path;
  ParsedFile* parsed = nullptr;
  if (!ProfilePath(file, path) || !LoadFile(path, parsed) || !parsed) return *empty;
  exists = true;
  return parsed->doc;
}

}  // namespace

DWORD pf::ini::EditFile(
    const std::string& path,
    const std::function<DWORD(std::string_view bytes, bool exists, const std::string** out)>& edit,
    struct stat* written, size_t maxSize) {
  for (int round = 1;; ++round) {
    Basis b;
    if (DWORD error = ReadBasis(path, b, maxSize)) return error;
    const std::string* result = nullptr;
    if (DWORD error = edit(b.bytes, b.exists, &result)) return error;
    if (!result) return ERROR_SUCCESS;
    FileStamp stamp;
    const DWORD error = Commit(path, b, *result, &stamp, written);
    if (error == ERROR_RETRY) {
      if (round < kEditRounds) continue;
      return ERROR_TIMEOUT;
    }
    return error;
  }
}

bool pf::ini::TakeSectionLines(const char* list, std::vector<std::string>& entries) {
  for (const char* p = list; *p; p += strlen(p) + 1) {
    const std::string_view trimmed = Trim(p);
    if (!ValidText(p) || (!trimmed.empty() && trimmed[0] == '[')) return false;
    entries.emplace_back(p);
  }
  return true;
}

namespace {

// Read-modify-write of a profile file through pf::ini::EditFile, the parsed copy kept: `edit`
// returns whether it changed the document. A missing file is only created when `create` is set.
template <class Edit>
BOOL Modify(LPCSTR file, bool create, Edit edit) {
  std::string path;
  if (!ProfilePath(file, path)) return FALSE;
  Document doc;
  std::string bytes;
  timespec before{};
  bool writes = false;  // the last round's edit gave the file new bytes
  struct stat written;
  const DWORD error = pf::ini::EditFile(
      path,
      [&](std::string_view data, bool exists, const std::string** out) -> DWORD {
        writes = false;
        if (!exists && !create) return ERROR_SUCCESS;
        doc = Document();
        if (exists) {
          std::lock_guard<std::recursive_mutex> g(ProfileMutex());
          auto it = FindParsed(path);
          if (it != ParsedFiles().end() && it->bytes == data)
            doc = it->doc;
          else
            doc = pf::ini::Parse(data);
        }
        if (!edit(doc) && exists) return ERROR_SUCCESS;
        bytes = pf::ini::Serialize(doc);
        before = Now();
        writes = true;
        *out = &bytes;
        return ERROR_SUCCESS;
      },
      &written);
  std::lock_guard<std::recursive_mutex> g(ProfileMutex());
  if (error) {
    ForgetParsed(path);
    SetLastError(error);
    return FALSE;
  }
  if (!writes) return TRUE;
  RememberWritten(path, std::move(doc), std::move(bytes), StampOf(written), before);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The whole file edited by other means (PfEditProfileFile), in the same way.
BOOL EditWhole(LPCSTR file, PFPROFILEEDITOR editor, LPVOID context) {
  std::string path;
  if (!ProfilePath(file, path)) return FALSE;
  std::string bytes;
  const DWORD error = pf::ini::EditFile(
      path, [&](std::string_view data, bool exists, const std::string** out) -> DWORD {
        LPCVOID result = nullptr;
        DWORD size = 0;
        SetLastError(ERROR_SUCCESS);
        if (!editor(data.data(), DWORD(data.size()), exists, &result, &size, context)) {
          const DWORD reason = GetLastError();
          return reason == ERROR_SUCCESS ? DWORD(ERROR_WRITE_FAULT) : reason;
        }
        if (!result && size) return ERROR_INVALID_PARAMETER;
        bytes.assign(static_cast<const char*>(result), result ? size : 0);
        *out = &bytes;
        return ERROR_SUCCESS;
      });
  {
    std::lock_guard<std::recursive_mutex> g(ProfileMutex());
    ForgetParsed(path);
  }
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

// Copies a string; truncated strings end with a NUL and give size - 1.
DWORD CopyString(const std::string& s, LPSTR buf, DWORD size, bool& truncated) {
  truncated = false;
  if (size == 0) return 0;
  if (s.size() < size) {
    memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    return static_cast<DWORD>(s.size());
  }
  truncated = true;
  memcpy(buf, s.data(), size - 1);
  buf[size - 1] = '\0';
  return size - 1;
}

// Copies a list of strings, each followed by a NUL, the whole followed by one more NUL; a
// truncated list ends with two NULs and gives size - 2.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buf, DWORD size, bool& truncated) {
  truncated = false;
  if (size == 0) return 0;
  std::string flat;
  for (auto& s : items) {
    flat.append(s.data(), strnlen(s.data(), s.size()));
    flat.push_back('\0');
  }
  if (flat.size() + 1 <= size) {
    memcpy(buf, flat.data(), flat.size());
    buf[flat.size()] = '\0';
    if (flat.empty() && size > 1) buf[1] = '\0';
    return static_cast<DWORD>(flat.size());
  }
  truncated = true;
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  memcpy(buf, flat.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

// Parses the integer form of a value: optional sign, decimal digits or 0x and hex digits,
// up to the first other character.
UINT ParseProfileInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  uint64_t v = 0;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    for (i += 2; i < s.size(); ++i) {
      int d = pf::HexDigit(s[i]);
      if (d < 0) break;
      v = (v << 4 | static_cast<uint64_t>(d)) & 0xFFFFFFFFu;
    }
  } else {
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      v = (v * 10 + static_cast<uint64_t>(s[i] - '0')) & 0xFFFFFFFFu;
  }
  uint32_t r = static_cast<uint32_t>(v);
  return neg ? static_cast<UINT>(0u - r) : static_cast<UINT>(r);
}

std::string WinIni() { return "win.ini"; }

}  // namespace

// ---- exported functions ----------------------------------------------------------------------

PF_EXTERN_C PF_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                  LPCSTR lpDefault, LPSTR lpReturnedString,
                                                  DWORD nSize, LPCSTR lpFileName) try {
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> g(ProfileMutex());
  bool exists = false;
  const Document& doc = Read(lpFileName, exists);  // an unreadable file reads as a missing one
  bool truncated = false;
  DWORD n;
  bool found = true;
  if (!lpAppName) {
    n = CopyList(pf::ini::SectionNames(doc), lpReturnedString, nSize, truncated);
  } else if (!lpKeyName) {
    std::vector<std::string> keys;
    found = pf::ini::KeyNames(doc, lpAppName, keys);
    n = CopyList(keys, lpReturnedString, nSize, truncated);
  } else {
    std::string value;
    if (pf::ini::FindValue(doc, lpAppName, lpKeyName, value)) {
      value = pf::ini::StripQuotes(value);
    } else {
      found = false;
      value = lpDefault ? lpDefault : "";
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    n = CopyString(value, lpReturnedString, nSize, truncated);
  }
  SetLastError(truncated         ? ERROR_MORE_DATA
               : found && exists ? ERROR_SUCCESS
                                 : ERROR_FILE_NOT_FOUND);
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                              LPCSTR lpFileName) try {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  std::string value;
  {
    std::lock_guard<std::recursive_mutex> g(ProfileMutex());
    bool exists = false;
    const Document& doc = Read(lpFileName, exists);
    if (!pf::ini::FindValue(doc, lpAppName, lpKeyName, value)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return static_cast<UINT>(nDefault);
    }
  }
  value = pf::ini::StripQuotes(value);
  SetLastError(ERROR_SUCCESS);
  if (value.empty()) return static_cast<UINT>(nDefault);
  return ParseProfileInt(value);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                   LPCSTR lpString, LPCSTR lpFileName) try {
  if (!lpAppName) {
    // All three null flushes the cache: the parsed copies are checked at every call.
    if (!lpKeyName && !lpString) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!pf::ini::ValidSectionName(lpAppName) || (lpKeyName && !pf::ini::ValidKeyName(lpKeyName)) ||
      (lpString && !pf::ini::ValidText(lpString))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string section = lpAppName;
  if (!lpKeyName)
    return Modify(lpFileName, false,
                  [&](Document& d) { return pf::ini::DeleteSection(d, section); });
  std::string key = lpKeyName;
  if (!lpString)
    return Modify(lpFileName, false,
                  [&](Document& d) { return pf::ini::DeleteKey(d, section, key); });
  std::string value = lpString;
  return Modify(lpFileName, true,
                [&](Document& d) { return pf::ini::SetValue(d, section, key, value); });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString,
                                                   DWORD nSize, LPCSTR lpFileName) try {
  if (!lpReturnedString || nSize == 0 || !lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (lpReturnedString && nSize) lpReturnedString[0] = '\0';
    return 0;
  }
  std::lock_guard<std::recursive_mutex> g(ProfileMutex());
  bool exists = false;
  const Document& doc = Read(lpFileName, exists);
  std::vector<std::string> entries;
  bool found = pf::ini::SectionEntries(doc, lpAppName, entries);
  bool truncated;
  DWORD n = CopyList(entries, lpReturnedString, nSize, truncated);
  SetLastError(truncated ? ERROR_MORE_DATA : found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString,
                                                    LPCSTR lpFileName) try {
  if (!lpAppName || !pf::ini::ValidSectionName(lpAppName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string section = lpAppName;
  if (!lpString)
    return Modify(lpFileName, false,
                  [&](Document& d) { return pf::ini::DeleteSection(d, section); });
  std::vector<std::string> entries;
  if (!pf::ini::TakeSectionLines(lpString, entries)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Modify(lpFileName, true,
                [&](Document& d) { return pf::ini::ReplaceSection(d, section, entries); });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfEditProfileFile(LPCSTR lpFileName, PFPROFILEEDITOR editor,
                                          LPVOID context) try {
  if (!editor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return EditWhole(lpFileName, editor, context);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                                        LPCSTR lpFileName) try {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetPrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey,
                                                 LPVOID lpStruct, UINT uSizeStruct,
                                                 LPCSTR szFile) try {
  if (!lpszSection || !lpszKey || (!lpStruct && uSizeStruct)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string value;
  {
    std::lock_guard<std::recursive_mutex> g(ProfileMutex());
    bool exists = false;
    const Document& doc = Read(szFile, exists);
    if (!pf::ini::FindValue(doc, lpszSection, lpszKey, value)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  value = pf::ini::StripQuotes(value);
  if (value.size() != (static_cast<size_t>(uSizeStruct) + 1) * 2) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::string bytes(uSizeStruct + 1u, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      int d = pf::HexDigit(value[2 * i + static_cast<size_t>(k)]);
      if (d < 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      v = v * 16 + d;
    }
    bytes[i] = static_cast<char>(v);
  }
  unsigned sum = 0;
  for (UINT i = 0; i < uSizeStruct; ++i) sum += static_cast<unsigned char>(bytes[i]);
  if ((sum & 0xFF) != static_cast<unsigned char>(bytes[uSizeStruct])) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (uSizeStruct) memcpy(lpStruct, bytes.data(), uSizeStruct);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL WritePrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey,
                                                   LPVOID lpStruct, UINT uSizeStruct,
                                                   LPCSTR szFile) try {
  if (!lpszSection || !lpszKey) {
    // A null key deletes the section, as for the string form.
    return WritePrivateProfileStringA(lpszSection, lpszKey, nullptr, szFile);
  }
  if (!lpStruct) return WritePrivateProfileStringA(lpszSection, lpszKey, nullptr, szFile);
  static const char kHex[] = "0123456789ABCDEF";
  const auto* p = static_cast<const unsigned char*>(lpStruct);
  std::string text;
  text.reserve((static_cast<size_t>(uSizeStruct) + 1) * 2);
  unsigned sum = 0;
  for (UINT i = 0; i < uSizeStruct; ++i) {
    text.push_back(kHex[p[i] >> 4]);
    text.push_back(kHex[p[i] & 15]);
    sum += p[i];
  }
  text.push_back(kHex[(sum >> 4) & 15]);
  text.push_back(kHex[sum & 15]);
  return WritePrivateProfileStringA(lpszSection, lpszKey, text.c_str(), szFile);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                           LPSTR lpReturnedString, DWORD nSize) try {
  return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                  WinIni().c_str());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) try {
  return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, WinIni().c_str());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                            LPCSTR lpString) try {
  return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, WinIni().c_str());
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString,
                                            DWORD nSize) try {
  return GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, WinIni().c_str());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL WriteProfileSectionA(LPCSTR lpAppName, LPCSTR lpString) try {
  return WritePrivateProfileSectionA(lpAppName, lpString, WinIni().c_str());
}
PF_BOUNDARY(FALSE)

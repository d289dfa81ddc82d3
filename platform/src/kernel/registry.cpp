// The registry over one per-user text file (format in registry_store.h).
//
// The process keeps the parsed tree and the identity of the file it came from; every call
// re-reads the file when its identity changed (another process replaced it). A change reads
// the file, edits, and replaces it atomically if no other process replaced it meanwhile, else
// does it all again (pf::ini::EditFile). Handles name their key by root and path.
#include "platform/registry.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/profile_internal.h"
#include "kernel/registry_store.h"

namespace pf::reg {

// Serves the Reg* calls from a tree of keys and values parsed from a line-based text file. Calls
// that query or enumerate go through Enter, which resolves the handle, syncs the tree and finds
// the key. Calls that change something hand Change a lambda that looks the key up by path, because
// Change first rebuilds the tree from the file's current bytes. One mutex guards the tree, the
// file's identity and the handle table, and KeyCall holds it until the call ends. Key and Value
// pointers must not be kept across a Load, which replaces the children and values of the roots.
const char* const kRootNames[kRootCount] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                            "HKEY_USERS"};

// The folded form serves for lookup only: it keys the children maps and is compared for value
// names. The spelling first given stays in the key's or value's own name, which is what
// enumeration returns and the file stores.
std::string FoldName(std::string_view name) { return SjisFoldCase(name); }

namespace {

// ParseStore compares the whole first line with this, so a change to the text, even to its number,
// makes existing files foreign: they read as empty and changes to them fail with ERROR_BADDB.
const char kHeader[] = "IMAGESUITE-REGISTRY 1";

// Keeps names and data on one line of printable ASCII. The quote is escaped so that Tokenize can
// end a field at the next quote, the backslash so that it can separate key names in a path, and
// '%' so that Unescape is unambiguous. A backslash, 0x5C, becomes "%5C": 0x5C >> 4 is 5 and 0x5C &
// 15 is 12, the digit C. A space stays as it is, since these fields are quoted.
void Escape(std::string_view in, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : in) {
    if (c < 0x20 || c >= 0x7F || c == '%' || c == '"' || c == '\\') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// The inverse of Escape. On false, `out` may hold the part decoded so far, so callers must drop
// it.
bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Both digits must be there: "%4" has size 2 and is refused at i = 0 (0 + 2 >= 2), while "%41"
    // has size 3 and passes.
    if (i + 2 >= in.size()) return false;
    int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Splits a line into fields: a quoted field (content still escaped) or a run of non-blanks.
bool Tokenize(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      // The next quote is the closing one because Escape writes a quote in the content as "%22".
      // An empty field, as for the default value's name, still gives a field, so the field counts
      // checked in ParseStore hold.
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      fields.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      size_t end = line.find(' ', i);
      if (end == std::string_view::npos) end = line.size();
      fields.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// Reads digits for both bases with HexDigit; the test against `base` is what refuses 'A' (10) in a
// decimal number. An empty field is no number.
bool ParseNumber(std::string_view s, int base, uint64_t& v) {
  if (s.empty() || s.size() > 20) return false;
  v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return true;
}

// The child `name` of `key`, made (with no write time) when missing; *made tells which.
Key* ChildOf(Key* key, const std::string& name, bool* made = nullptr) {
  // operator[] puts an empty slot in the map when the name is new, and the null pointer in it is
  // how a missing child is told from an existing one. An existing child keeps its earlier
  // spelling.
  auto& slot = key->children[FoldName(name)];
  if (made) *made = !slot;
  if (!slot) {
    slot = std::make_unique<Key>();
    slot->name = name;
  }
  return slot.get();
}

// Writes the key's line, then its values, then its sub-keys. The values must come before the
// sub-keys because ParseStore gives a V line to the last K line it accepted. `path` is one buffer
// shared by the whole recursion and already escaped.
void SerializeKey(const Key& key, std::string& path, std::string& out) {
  char stamp[24];
  out += "K \"";
  out += path;
  snprintf(stamp, sizeof stamp, "\" %016llX\n", static_cast<unsigned long long>(key.lastWrite));
  out += stamp;
  for (auto& v : key.values) {
    out += "V \"";
    Escape(v.name, out);
    out += "\" ";
    out += std::to_string(v.type);
    out += " \"";
    Escape(v.data, out);
    out += "\"\n";
  }
  for (auto& [folded, child] : key.children) {
    // The child's name is added to the shared path for the recursion and cut off again afterwards,
    // so the next sibling starts from this key's path.
    size_t mark = path.size();
    path.push_back('\\');
    Escape(child->name, path);
    SerializeKey(*child, path, out);
    path.resize(mark);
  }
}

}  // namespace

std::string SerializeStore(const Store& store) {
  std::string out = std::string(kHeader) + "\n";
  for (int r = 0; r < kRootCount; ++r) {
    // Root names go in unescaped, as ParseStore compares them with kRootNames after unescaping. A
    // root gets its K line even when it is empty, which keeps its write time.
    std::string path = kRootNames[r];
    SerializeKey(store.roots[r], path, out);
  }
  return out;
}

// Returns false only when the first line is not the header; the roots are then empty. Bytes with
// no line at all give true and an empty store. Later lines that cannot be understood are skipped,
// so one damaged line does not cost the rest of the file.
bool ParseStore(std::string_view bytes, Store& store) {
  for (auto& root : store.roots) {
    root.children.clear();
    root.values.clear();
    root.lastWrite = 0;
  }
  for (int r = 0; r < kRootCount; ++r) store.roots[r].name = kRootNames[r];
  size_t pos = 0;
  bool first = true;
  Key* current = nullptr;
  // Where each key's values stand, by folded name: a later line for a name replaces it.
  std::unordered_map<const Key*, std::unordered_map<std::string, size_t>> valueAt;
  std::vector<std::string_view> fields;
  std::string text;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(pos, end - pos);
    pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
    // Lets a file saved with CRLF line ends parse the same; without this the header would not
    // match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      if (line != kHeader) return false;
      continue;
    }
    if (line.empty() || !Tokenize(line, fields) || fields.empty()) continue;
    if (fields[0] == "K" && fields.size() == 3) {
      // Cleared before the line is checked: if its stamp or path is refused, the V lines that
      // follow are dropped instead of landing in the key before it.
      current = nullptr;
      uint64_t stamp;
      if (!ParseNumber(fields[2], 16, stamp)) continue;
      // The path: a root name, then escaped key names separated by '\'.
      std::string_view path = fields[1];
      std::vector<std::string> parts;
      bool ok = true;
      size_t p = 0;
      while (ok) {
        size_t sep = path.find('\\', p);
        // With no separator left, `sep` is npos, and substr then takes the rest of the path.
        // Splitting comes before unescaping, so a "%5C" within a name does not split it. An empty
        // part, as between two adjacent separators, refuses the path.
        std::string_view part = path.substr(p, sep == std::string_view::npos ? sep : sep - p);
        if (!Unescape(part, text) || text.empty() || text.size() > kMaxKeyName)
          ok = false;
        else
          parts.push_back(text);
        if (sep == std::string_view::npos) break;
        p = sep + 1;
      }
      // The root name is one of the parts, hence the + 1: kMaxDepth counts the key names below the
      // root, as in OpenOrCreate.
      if (!ok || parts.size() > kMaxDepth + 1) continue;
      int root = -1;
      for (int r = 0; r < kRootCount; ++r)
        if (parts[0] == kRootNames[r]) root = r;
      if (root < 0) continue;
      Key* key = &store.roots[root];
      // Parents that have no K line yet are made on the way with write time 0, so a sub-key's line
      // may come before its parent's.
      for (size_t i = 1; i < parts.size(); ++i) key = ChildOf(key, parts[i]);
      key->lastWrite = stamp;
      current = key;
    } else if (fields[0] == "V" && fields.size() == 4 && current) {
      Value v;
      uint64_t type;
      if (!Unescape(fields[1], v.name) || v.name.size() > kMaxValueName) continue;
      if (!ParseNumber(fields[2], 10, type) || type > 0xFFFFFFFFu) continue;
      if (!Unescape(fields[3], v.data) || v.data.size() > kMaxValueData) continue;
      v.type = static_cast<DWORD>(type);
      // The index offered is where the value would go if its name is new. With two values present
      // a new name gets index 2 and is appended; a repeated name keeps its old index, and the
      // value there is replaced in its place in the order. Key addresses can serve as map keys
      // because children are held by unique_ptr and do not move.
      auto [at, fresh] = valueAt[current].emplace(FoldName(v.name), current->values.size());
      if (fresh)
        current->values.push_back(std::move(v));
      else
        current->values[at->second] = std::move(v);
    }
  }
  return true;
}

}  // namespace pf::reg

// ---- the process's view of the file and its handles ------------------------------------------
namespace {

using pf::reg::Key;
using pf::reg::Value;

// What tells one state of the file from another without reading it. The default, with `exists`
// false, stands for a missing file, so a missing file also compares equal and is not loaded again
// on each call.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {}, ctime = {};
  bool operator==(const FileId& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileId IdOf(const struct stat& st) {
  FileId id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  id.ctime = st.st_ctim;
  return id;
}

// Names a key by path, not by pointer, so a handle outlives reloads of the tree. If its key is
// deleted the handle stays in the table, and lookups through it give ERROR_KEY_DELETED until the
// key exists again. The default access is what predefined handles get.
struct OpenKey {
  int root = 0;
  std::vector<std::string> path;  // key names below the root
  REGSAM access = KEY_ALL_ACCESS;
};

// `lock` guards all the other members. `id` and `store` mean something only while `loaded` is set;
// Change clears it to force the next Sync to read.
struct Registry {
  std::mutex lock;
  bool loaded = false;
  bool foreign = false;  // the file is not a registry file: it is read as empty, never written
  std::string file;      // the file the tree came from
  FileId id;
  pf::reg::Store store;
  std::unordered_map<uintptr_t, OpenKey> handles;
  uintptr_t next = 0x20000000;
};

// Never deleted, so a call made while static objects are being destroyed still finds its lock and
// tree.
Registry& Reg() {
  static Registry* r = new Registry;  // lives for the whole process
  return *r;
}

uint64_t NowFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return pf::Ticks(pf::TimespecToFileTime(ts));
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Callers always see strings end with a NUL, which the stored data may lack.
bool LacksNul(const Value& v) {
  // Empty data counts as lacking one too: an empty REG_SZ is seen as a single NUL, and "abc"
  // stored as 3 bytes is seen as 4. The stored data itself is not changed.
  return IsStringType(v.type) && (v.data.empty() || v.data.back() != '\0');
}

// The data as callers see it.
std::string Visible(const Value& v) { return LacksNul(v) ? v.data + std::string(1, '\0') : v.data; }

// The classes root is a view of HKEY_LOCAL_MACHINE\Software\Classes, which always exists.
void EnsureClasses(pf::reg::Store& s) {
  Key* key = &s.roots[pf::reg::kLocalMachine];
  for (const char* name : {"Software", "Classes"}) {
    bool made;
    key = pf::reg::ChildOf(key, name, &made);
    // Only a key made here is stamped. One made during a load exists just in memory until some
    // change writes the file.
    if (made) key->lastWrite = NowFileTime();
  }
}

std::string RegistryFile() { return pf::DataFolder() + "/registry.txt"; }

// Makes the tree the one of `bytes`, the contents of `file` (none when it is missing), whose
// status is `id` (caller holds the process's lock).
void Load(Registry& r, const std::string& file, std::string_view bytes, bool exists,
          const FileId& id) {
  // Parsed into a separate store, then moved root by root, so the root Key objects keep their
  // addresses while everything below them is replaced.
  pf::reg::Store fresh;
  // A file that is not a registry file gives an empty tree with `foreign` set. Reads then find
  // nothing, and Change refuses to overwrite it.
  r.foreign = exists && !pf::reg::ParseStore(std::string(bytes), fresh);
  EnsureClasses(fresh);
  for (int i = 0; i < pf::reg::kRootCount; ++i) {
    r.store.roots[i].children = std::move(fresh.roots[i].children);
    r.store.roots[i].values = std::move(fresh.roots[i].values);
    r.store.roots[i].lastWrite = fresh.roots[i].lastWrite;
    // Set here as well because ParseStore, which names the roots, is not run for a missing file.
    r.store.roots[i].name = pf::reg::kRootNames[i];
  }
  r.file = file;
  r.id = id;
  r.loaded = true;
}

// Brings the tree up to date with the file (caller holds the process's lock). A folder, FIFO
// or device in the file's place reads as no file.
LONG Sync(Registry& r) {
  std::string file = RegistryFile();
  struct stat st;
  FileId now;
  // A missing file is a normal state and leaves `now` at its default; any other stat failure ends
  // the call instead of passing for an empty registry.
  if (stat(file.c_str(), &st) == 0) {
    now = IdOf(st);
  } else if (errno != ENOENT) {
    return ERROR_CANTREAD;
  }
  // The name is compared too, so the tree is read anew if RegistryFile gives another path than the
  // one it was loaded from.
  if (r.loaded && file == r.file && now == r.id) return ERROR_SUCCESS;
  std::string bytes;
  // The file may vanish between stat and the read; ENOENT here is handled like a file missing from
  // the start. `st` is handed to the read, and the identity is taken from it afterwards.
  int err = now.exists ? pf::ReadRegularFile(file, pf::reg::kMaxFileSize, bytes, &st) : ENOENT;
  if (err != 0 && err != ENOENT) return ERROR_CANTREAD;
  Load(r, file, bytes, err == 0, err == 0 ? IdOf(st) : FileId());
  return ERROR_SUCCESS;
}

bool IsPredefined(HKEY h, OpenKey& out) {
  auto v = reinterpret_cast<uintptr_t>(h);
  // Resets `out` even when the answer is false. A predefined key thus has an empty path, except
  // the classes root, and carries KEY_ALL_ACCESS.
  out = OpenKey();
  if (v == reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT)) {
    out.root = pf::reg::kLocalMachine;
    out.path = {"Software", "Classes"};
  } else if (v == reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER)) {
    out.root = pf::reg::kCurrentUser;
  } else if (v == reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE)) {
    out.root = pf::reg::kLocalMachine;
  } else if (v == reinterpret_cast<uintptr_t>(HKEY_USERS)) {
    out.root = pf::reg::kUsers;
  } else {
    return false;
  }
  return true;
}

// Gives a copy of the entry, which callers extend with sub-key names without changing what the
// handle stands for.
LONG ResolveHandle(Registry& r, HKEY h, OpenKey& out) {
  if (IsPredefined(h, out)) return ERROR_SUCCESS;
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

// Walks at most `depth` names of the path: EraseSubKey passes size - 1 to reach the parent. An
// empty path gives the root itself. Null means some key on the way is missing.
Key* FindKey(Registry& r, int root, const std::vector<std::string>& path, size_t depth = SIZE_MAX) {
  Key* key = &r.store.roots[root];
  size_t n = depth < path.size() ? depth : path.size();
  for (size_t i = 0; i < n; ++i) {
    auto it = key->children.find(pf::reg::FoldName(path[i]));
    if (it == key->children.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

// A need of 0 is met by any access. The generic rights are tested by taking the rights they cover
// out of `need` and seeing whether anything is left: GENERIC_READ meets KEY_QUERY_VALUE, but
// KEY_SET_VALUE remains over and falls through to the later tests.
bool HasAccess(REGSAM sam, REGSAM need) {
  if (sam & (MAXIMUM_ALLOWED | 0x10000000 /* GENERIC_ALL */)) return true;
  if ((sam & 0x80000000u /* GENERIC_READ */) &&
      (need & ~static_cast<REGSAM>(KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)) == 0)
    return true;
  if ((sam & 0x40000000 /* GENERIC_WRITE */) &&
      (need & ~static_cast<REGSAM>(KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) == 0)
    return true;
  return (sam & need) == need;
}

// A sub-key path: names separated by '\' (never a trail byte of a double-byte character).
LONG SplitSubKey(LPCSTR sub, std::vector<std::string>& parts) {
  // A null or empty path gives no parts and success, meaning the key itself; callers decide
  // whether that is allowed. Empty names are dropped, so "A\\B\" gives A and B, but a leading
  // backslash is an error.
  parts.clear();
  if (!sub || !*sub) return ERROR_SUCCESS;
  if (*sub == '\\') return ERROR_BAD_PATHNAME;
  std::string cur;
  for (const char* p = sub; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Both bytes of a double-byte character are taken together because the second may be 0x5C, as
    // in 0x83 0x5C, and must not split the name. The test of p[1] keeps a lead byte at the very
    // end from carrying the loop past the NUL.
    if (pf::IsSjisLead(c) && p[1]) {
      cur.push_back(*p++);
      cur.push_back(*p);
      continue;
    }
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is cleared before the next name is
      // gathered.
      cur.clear();
      continue;
    }
    cur.push_back(*p);
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  for (auto& part : parts)
    if (part.size() > pf::reg::kMaxKeyName) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// A null name means the default value, stored under the empty name. The pointer goes into the
// key's vector and is good only until values are added or removed or the tree is loaded again.
Value* FindValue(Key* key, LPCSTR name) {
  std::string folded = pf::reg::FoldName(name ? name : "");
  for (auto& v : key->values)
    if (pf::reg::FoldName(v.name) == folded) return &v;
  return nullptr;
}

HKEY NewKeyHandle(Registry& r, OpenKey key) {
  // Numbers go up with each handle and are not handed back on close, so a closed handle does not
  // come to name a key opened soon after.
  uintptr_t v = r.next;
  r.next += 4;
  r.handles.emplace(v, std::move(key));
  return reinterpret_cast<HKEY>(v);
}

// What a call on a key holds: the process's lock, the key the handle names and, when asked
// for, the key itself in an up-to-date tree.
struct KeyCall {
  // Declared before `hold`, which locks through it: members are initialized in this order. The
  // mutex is not recursive, so a function must not call another exported one while it has a
  // KeyCall.
  Registry& r = Reg();
  std::lock_guard<std::mutex> hold{r.lock};
  OpenKey ok;
  Key* key = nullptr;
};

enum class Find { kNo, kYes };

// The prologue of a call on hKey: resolves the handle into c.ok; with Find::kYes brings the tree
// up to date and finds c.key (ERROR_KEY_DELETED when it is gone); then checks that the handle
// grants `need`.
LONG Enter(KeyCall& c, HKEY hKey, REGSAM need, Find find) {
  LONG e = ResolveHandle(c.r, hKey, c.ok);
  if (e != ERROR_SUCCESS) return e;
  if (find == Find::kYes) {
    // The order decides the error: an unreadable file is reported before a deleted key, and a
    // deleted key before missing rights.
    if ((e = Sync(c.r)) != ERROR_SUCCESS) return e;
    if (!(c.key = FindKey(c.r, c.ok.root, c.ok.path))) return ERROR_KEY_DELETED;
  }
  return HasAccess(c.ok.access, need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Records a change to the key: written now, and the tree to be saved by Change.
void Touch(Key* key, bool& changed) {
  key->lastWrite = NowFileTime();
  changed = true;
}

// Runs a change on the tree of the file as it is and replaces the file when `changed` is set,
// only if no other process replaced it meanwhile, else all again on the newer file (the
// profile writers' whole-file edit, which waits for no stopped program). A failure forgets
// the tree so that the next call reads the file again.
template <class Edit>
LONG Change(Registry& r, Edit edit) {
  const std::string file = RegistryFile();
  LONG e = ERROR_SUCCESS;
  // `edited` tells that the edit ran at all, `wrote` that its last run produced new contents. The
  // edit can run several times, so it must redo its work on the tree it finds and must not use up
  // what it captured.
  bool edited = false, wrote = false;
  std::string bytes;
  struct stat written;
  const DWORD error = pf::ini::EditFile(
      file,
      [&](std::string_view data, bool exists, const std::string** out) -> DWORD {
        edited = true;
        wrote = false;
        // The identity is left empty, since the file that will match this tree does not exist
        // until the replacement succeeds.
        Load(r, file, data, exists, FileId());
        if (r.foreign) return ERROR_BADDB;
        bool changed = false;
        // The edit's own result is kept apart from the file's: ERROR_FILE_NOT_FOUND with nothing
        // changed leaves the file alone, counts as success for EditFile, and is returned at the
        // end.
        e = edit(changed);
        if (!changed) return ERROR_SUCCESS;
        // Again after the edit, which may have deleted Software or Classes; the file is to hold
        // them too.
        EnsureClasses(r.store);
        bytes = pf::reg::SerializeStore(r.store);
        // Sync reads with the same limit, so a larger file could be written but not read back.
        if (bytes.size() > pf::reg::kMaxFileSize) return ERROR_CANTWRITE;
        *out = &bytes;
        wrote = true;
        return ERROR_SUCCESS;
      },
      &written, pf::reg::kMaxFileSize);
  // The tree stands for the file only when this change wrote it; else the next call reads the
  // file again.
  r.loaded = error == ERROR_SUCCESS && wrote;
  if (r.loaded) r.id = IdOf(written);
  if (error == ERROR_SUCCESS) return e;
  // The edit was not reached, so the trouble lay in getting the file's bytes and not in writing
  // them.
  if (!edited) return ERROR_CANTREAD;
  return error == ERROR_BADDB ? LONG(ERROR_BADDB) : LONG(ERROR_CANTWRITE);
}

// Opens a key or, with `create`, makes the missing part of its path. The file is changed only if
// something is missing, so creating an existing key costs no write. The result is null on failures
// after the first check.
LONG OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM sam, bool create, PHKEY phkResult,
                  LPDWORD disposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyCall c;
  LONG e = Enter(c, hKey, 0, Find::kNo);
  if (e != ERROR_SUCCESS) return e;
  auto& r = c.r;
  const OpenKey& base = c.ok;
  std::vector<std::string> parts;
  if ((e = SplitSubKey(lpSubKey, parts)) != ERROR_SUCCESS) return e;
  OpenKey target = base;
  target.path.insert(target.path.end(), parts.begin(), parts.end());
  // The new handle has the rights asked for here; later calls are checked against these and not
  // against those of the handle it was opened through.
  target.access = sam;
  if (target.path.size() > pf::reg::kMaxDepth) return ERROR_INVALID_PARAMETER;
  if ((e = Sync(r)) != ERROR_SUCCESS) return e;
  // Separates a base key that is gone (ERROR_KEY_DELETED) from a sub-key that was never there
  // (ERROR_FILE_NOT_FOUND).
  if (!FindKey(r, base.root, base.path)) return ERROR_KEY_DELETED;
  if (FindKey(r, target.root, target.path)) {
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
  } else if (!create) {
    return ERROR_FILE_NOT_FOUND;
  } else {
    if (!HasAccess(base.access, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    e = Change(r, [&](bool& changed) -> LONG {
      // Looked up again because Change has reloaded the tree, perhaps from a newer file in which
      // the base key was deleted.
      Key* key = FindKey(r, base.root, base.path);
      if (!key) return ERROR_KEY_DELETED;
      uint64_t now = NowFileTime();
      bool created = false;
      // Starts below the base, which was just found. With base {"A"} and target {"A","B","C"}, i
      // runs over 1 and 2. A new child stamps its parent as well, since the parent's list of
      // sub-keys changed.
      for (size_t i = base.path.size(); i < target.path.size(); ++i) {
        bool made;
        Key* child = pf::reg::ChildOf(key, target.path[i], &made);
        if (made) {
          child->lastWrite = key->lastWrite = now;
          created = true;
        }
        key = child;
      }
      // Nothing made means that another process created the key in the meantime; the file is then
      // left alone and the key is reported as opened.
      changed = created;
      if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    });
    if (e != ERROR_SUCCESS) return e;
  }
  *phkResult = NewKeyHandle(r, std::move(target));
  return ERROR_SUCCESS;
}

// Copies a value's data as callers see it into buf (null: only the size is asked for);
// ERROR_MORE_DATA with the size needed when it does not fit.
LONG CopyData(const Value& v, LPBYTE buf, DWORD& cb) {
  // `cb` is the buffer's size on entry and the data's size on return, with the NUL that Visible
  // adds. Stored "abc" of type REG_SZ needs 4: a buffer of 3 is left untouched, and the caller
  // learns the 4.
  std::string data = Visible(v);
  DWORD need = static_cast<DWORD>(data.size());
  if (buf && cb < need) {
    cb = need;
    return ERROR_MORE_DATA;
  }
  if (buf && need) memcpy(buf, data.data(), need);
  cb = need;
  return ERROR_SUCCESS;
}

LONG CopyName(const std::string& name, LPSTR buf, DWORD capacity) {
  // `capacity` counts the NUL: a name of 5 bytes needs 6. On failure neither the buffer nor the
  // caller's count is changed.
  if (!buf || capacity <= name.size()) return ERROR_MORE_DATA;
  memcpy(buf, name.data(), name.size());
  buf[name.size()] = '\0';
  return ERROR_SUCCESS;
}

// Removes the key named by the last element of ok.path from its parent;
// leafOnly refuses a key that still has subkeys.
LONG EraseSubKey(Registry& r, const OpenKey& ok, bool leafOnly, bool& changed) {
  // `ok.path` must not be empty, or size() - 1 would wrap; both callers make sure that a sub-key
  // was named.
  Key* parent = FindKey(r, ok.root, ok.path, ok.path.size() - 1);
  if (!parent) return ERROR_FILE_NOT_FOUND;
  auto it = parent->children.find(pf::reg::FoldName(ok.path.back()));
  if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
  if (leafOnly && !it->second->children.empty()) return ERROR_ACCESS_DENIED;
  // The map owns the child through a unique_ptr, so the whole subtree goes with it.
  parent->children.erase(it);
  Touch(parent, changed);
  return ERROR_SUCCESS;
}

}  // namespace

// ---- exported functions ----------------------------------------------------------------------

PF_EXTERN_C PF_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions,
                                      REGSAM samDesired, PHKEY phkResult) try {
  return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) try {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    KeyCall c;
    LONG e = Enter(c, hKey, 0, Find::kNo);
    if (e != ERROR_SUCCESS) return e;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return OpenOrCreate(hKey, lpSubKey, KEY_ALL_ACCESS, false, phkResult, nullptr);
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                        DWORD dwOptions, REGSAM samDesired,
                                        const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                        PHKEY phkResult, LPDWORD lpdwDisposition) try {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) try {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // With no sub-key there is nothing to create, and the caller's own handle is returned as
  // RegOpenKeyA does.
  if (!lpSubKey || !*lpSubKey) return RegOpenKeyA(hKey, nullptr, phkResult);
  return OpenOrCreate(hKey, lpSubKey, KEY_ALL_ACCESS, true, phkResult, nullptr);
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegCloseKey(HKEY hKey) try {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  OpenKey ok;
  // Predefined keys are not in the handle table; closing one succeeds and has no effect.
  if (IsPredefined(hKey, ok)) return ERROR_SUCCESS;
  return r.handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                         LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) try {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  KeyCall c;
  LONG e = Enter(c, hKey, KEY_QUERY_VALUE, Find::kYes);
  if (e != ERROR_SUCCESS) return e;
  Value* v = FindValue(c.key, lpValueName);
  if (!v) return ERROR_FILE_NOT_FOUND;
  // Set before the data is copied, so the caller has the type even with ERROR_MORE_DATA. With no
  // lpcbData the call only tests that the value exists.
  if (lpType) *lpType = v->type;
  return lpcbData ? CopyData(*v, lpData, *lpcbData) : ERROR_SUCCESS;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE* lpData, DWORD cbData) try {
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (cbData > pf::reg::kMaxValueData) return ERROR_INVALID_PARAMETER;
  if (lpValueName && strlen(lpValueName) > pf::reg::kMaxValueName) return ERROR_INVALID_PARAMETER;
  KeyCall c;
  LONG e = Enter(c, hKey, KEY_SET_VALUE, Find::kNo);
  if (e != ERROR_SUCCESS) return e;
  // Copied before Change. The lambda copies from it again instead of moving, because it may run
  // more than once.
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return Change(c.r, [&](bool& changed) -> LONG {
    Key* key = FindKey(c.r, c.ok.root, c.ok.path);
    if (!key) return ERROR_KEY_DELETED;
    Value* v = FindValue(key, lpValueName);
    if (!v) {
      // A new value goes to the end, with the name as the caller spelled it. An existing one keeps
      // its place and its old spelling, so enumeration order does not change.
      key->values.push_back(Value{lpValueName ? lpValueName : "", dwType, data});
    } else {
      v->type = dwType;
      v->data = data;
    }
    Touch(key, changed);
    return ERROR_SUCCESS;
  });
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData,
                                       PLONG lpcbData) try {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  KeyCall c;
  LONG e = Enter(c, hKey, 0, Find::kYes);
  if (e != ERROR_SUCCESS) return e;
  std::vector<std::string> parts;
  if ((e = SplitSubKey(lpSubKey, parts)) != ERROR_SUCCESS) return e;
  c.ok.path.insert(c.ok.path.end(), parts.begin(), parts.end());
  Key* key = FindKey(c.r, c.ok.root, c.ok.path);
  if (!key) return ERROR_FILE_NOT_FOUND;
  Value* v = FindValue(key, nullptr);
  // A key without a default value reads as an empty string, one NUL with size 1, and not as an
  // error as in RegQueryValueExA.
  std::string data = v ? Visible(*v) : std::string(1, '\0');
  if (!lpcbData) return ERROR_SUCCESS;
  LONG need = static_cast<LONG>(data.size());
  if (lpData && *lpcbData < need) {
    *lpcbData = need;
    return ERROR_MORE_DATA;
  }
  if (lpData) memcpy(lpData, data.data(), data.size());
  *lpcbData = need;
  return ERROR_SUCCESS;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData,
                                     DWORD cbData) try {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY target = hKey;
  bool opened = false;
  if (lpSubKey && *lpSubKey) {
    // No KeyCall is held here, since the functions called take the lock themselves. Creating the
    // key and setting the value are two separate changes of the file: if the second fails, the new
    // key remains.
    LONG e =
        RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &target, nullptr);
    if (e != ERROR_SUCCESS) return e;
    opened = true;
  }
  // The length comes from the text and not from cbData: "abc" is stored as 4 bytes with its NUL.
  LONG e = RegSetValueExA(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                          static_cast<DWORD>(strlen(lpData) + 1));
  if (opened) RegCloseKey(target);
  return e;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                      LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                      PFILETIME lpftLastWriteTime) try {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  KeyCall c;
  LONG e = Enter(c, hKey, KEY_ENUMERATE_SUB_KEYS, Find::kYes);
  if (e != ERROR_SUCCESS) return e;
  // The index counts through the children as they stand now. After a key is deleted the later ones
  // move down by one, so a caller deleting as it enumerates should ask for index 0 again or go
  // from the end.
  if (dwIndex >= c.key->children.size()) return ERROR_NO_MORE_ITEMS;
  auto it = c.key->children.begin();
  std::advance(it, dwIndex);
  const Key& child = *it->second;
  if ((e = CopyName(child.name, lpName, *lpcchName)) != ERROR_SUCCESS) return e;
  *lpcchName = static_cast<DWORD>(child.name.size());
  // Keys have no stored class, so it is reported as empty.
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = '\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = pf::ToFileTime(child.lastWrite);
  return ERROR_SUCCESS;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) try {
  // A local copy, because RegEnumKeyExA writes the name's length back through the pointer while
  // this caller passed its size by value.
  DWORD cch = cchName;
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                      LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) try {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  KeyCall c;
  LONG e = Enter(c, hKey, KEY_QUERY_VALUE, Find::kYes);
  if (e != ERROR_SUCCESS) return e;
  if (dwIndex >= c.key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = c.key->values[dwIndex];
  if ((e = CopyName(v.name, lpValueName, *lpcchValueName)) != ERROR_SUCCESS) return e;
  *lpcchValueName = static_cast<DWORD>(v.name.size());
  if (lpType) *lpType = v.type;
  // Name and type are already filled in when this gives ERROR_MORE_DATA, so the caller can get the
  // data again with a larger buffer.
  return lpcbData ? CopyData(v, lpData, *lpcbData) : ERROR_SUCCESS;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) try {
  KeyCall c;
  LONG e = Enter(c, hKey, 0, Find::kNo);
  if (e != ERROR_SUCCESS) return e;
  std::vector<std::string> parts;
  if ((e = SplitSubKey(lpSubKey, parts)) != ERROR_SUCCESS) return e;
  // The key behind the handle itself cannot be deleted this way, and EraseSubKey needs a last name
  // to remove.
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  c.ok.path.insert(c.ok.path.end(), parts.begin(), parts.end());
  return Change(c.r, [&](bool& changed) { return EraseSubKey(c.r, c.ok, true, changed); });
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) try {
  KeyCall c;
  LONG e = Enter(c, hKey, 0, Find::kNo);
  if (e != ERROR_SUCCESS) return e;
  std::vector<std::string> parts;
  if ((e = SplitSubKey(lpSubKey, parts)) != ERROR_SUCCESS) return e;
  // Without a sub-key the key is emptied but stays, so its handles still work; with one, the named
  // key goes together with its contents.
  bool self = parts.empty();
  c.ok.path.insert(c.ok.path.end(), parts.begin(), parts.end());
  return Change(c.r, [&](bool& changed) -> LONG {
    if (self) {
      Key* key = FindKey(c.r, c.ok.root, c.ok.path);
      if (!key) return ERROR_KEY_DELETED;
      key->children.clear();
      key->values.clear();
      Touch(key, changed);
      return ERROR_SUCCESS;
    }
    return EraseSubKey(c.r, c.ok, false, changed);
  });
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) try {
  KeyCall c;
  LONG e = Enter(c, hKey, KEY_SET_VALUE, Find::kNo);
  if (e != ERROR_SUCCESS) return e;
  return Change(c.r, [&](bool& changed) -> LONG {
    Key* key = FindKey(c.r, c.ok.root, c.ok.path);
    if (!key) return ERROR_KEY_DELETED;
    Value* v = FindValue(key, lpValueName);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // FindValue gives a pointer, while erase needs an iterator; the distance from the start of the
    // vector converts one into the other.
    key->values.erase(key->values.begin() + (v - key->values.data()));
    Touch(key, changed);
    return ERROR_SUCCESS;
  });
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass,
                                         LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                         LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                         PFILETIME lpftLastWriteTime) try {
  KeyCall c;
  LONG e = Enter(c, hKey, KEY_QUERY_VALUE, Find::kYes);
  if (e != ERROR_SUCCESS) return e;
  const Key* key = c.key;
  if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = '\0';
  if (lpcchClass) *lpcchClass = 0;
  size_t maxKey = 0, maxName = 0, maxData = 0;
  // The longest names are counted without a NUL, so a caller adds 1 for the buffer that CopyName
  // needs. All the maxima stay 0 for a key with nothing in it.
  for (auto& [folded, child] : key->children) maxKey = std::max(maxKey, child->name.size());
  for (auto& v : key->values) {
    maxName = std::max(maxName, v.name.size());
    // The size Visible would give, without building the copy: a buffer of the reported length
    // holds any value of the key as CopyData returns it.
    maxData = std::max(maxData, v.data.size() + (LacksNul(v) ? 1 : 0));
  }
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->children.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxKey);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = pf::ToFileTime(key->lastWrite);
  return ERROR_SUCCESS;
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

PF_EXTERN_C PF_API LONG RegFlushKey(HKEY hKey) try {
  KeyCall c;
  // Nothing is left to flush, as Change replaces the file before a changing call returns; only the
  // handle is checked.
  return Enter(c, hKey, 0, Find::kNo);
}
PF_BOUNDARY_STATUS(ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNAL_ERROR)

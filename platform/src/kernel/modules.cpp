// Modules over dlopen and the modules' own symbol tables: the suite's name forms, the search
// folders, reference counts, opaque module handles, exports and file names.
//
// Locking: the table's lock is never held while calling into the dynamic loader (dlopen,
// dlclose, dladdr, dlinfo), because a library's constructor, which runs inside the loader's
// own lock, calls back into this table (PF_DLLMAIN, PfModuleFromAddress).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/modules_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/peimage.h"
#include "kernel/process_internal.h"
#include "platform/modules.h"

namespace pf {
namespace {

constexpr uintptr_t kMainHandle = 0x00400000;
constexpr uintptr_t kFirstLibraryHandle = 0x10000000;
constexpr uintptr_t kHandleStep = 0x10000;

struct Module {
  const void* key = nullptr;  // the link map
  std::string path;           // Linux path of the file
  void* dl = nullptr;         // the dlopen handle while count > 0
  int count = 0;              // LoadLibrary references
  bool attachFailed = false;
};

struct Table {
  std::mutex lock;
  std::map<uintptr_t, Module> modules;  // handle -> library
  uintptr_t next = kFirstLibraryHandle;
  std::vector<std::string> added;  // PfAddModuleSearchFolder
};

Table& State() {
  static Table* t = new Table;  // lives for the whole process
  return *t;
}

struct MainProgram {
  void* dl = nullptr;
  const void* key = nullptr;
  std::string path;
};

const MainProgram& Main() {
  static MainProgram* m = [] {
    auto* p = new MainProgram;
    p->dl = dlopen(nullptr, RTLD_LAZY);
    link_map* lm = nullptr;
    if (p->dl && dlinfo(p->dl, RTLD_DI_LINKMAP, &lm) == 0) p->key = lm;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) p->path.assign(buf, static_cast<size_t>(n));
    return p;
  }();
  return *m;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The layer's own file.
const std::string& LayerPath() {
  static const std::string path = [] {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) && info.dli_fname)
      return RealPath(info.dli_fname);
    return std::string();
  }();
  return path;
}

const std::string& BinFolder() {
  static const std::string folder = LayerPath().empty() ? std::string() : FolderOf(LayerPath());
  return folder;
}

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool EndsWithFold(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && Lower(s.substr(s.size() - n)) == suffix;
}

// The library's key: the lower-cased base name without a ".dll" extension.
std::string KeyOf(const std::string& fileName) {
  std::string key = Lower(fileName);
  if (EndsWithFold(key, ".dll")) key.resize(key.size() - 4);
  return key;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsElf(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  bool elf = read(fd, magic, 4) == 4 && memcmp(magic,
                                               "\x7F"
                                               "ELF",
                                               4) == 0;
  close(fd);
  return elf;
}

void AddFolder(std::vector<std::string>& list, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder[0] != '/') return;  // never relative to the current folder
  for (auto& f : list)
    if (f == folder) return;
  list.push_back(folder);
}

// The binaries' folder, then $IMAGESUITE_MODULE_PATH, then the added folders.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> list;
  if (!BinFolder().empty()) list.push_back(BinFolder());
  std::string env;
  if (EnvGet("IMAGESUITE_MODULE_PATH", env)) {
    size_t pos = 0;
    while (pos <= env.size()) {
      size_t end = env.find(':', pos);
      if (end == std::string::npos) end = env.size();
      AddFolder(list, env.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& f : t.added) AddFolder(list, f);
  return list;
}

bool IsTrustedFolder(const std::string& folder) {
  std::string real = RealPath(folder);
  for (auto& f : SearchFolders())
    if (RealPath(f) == real) return true;
  return false;
}

struct Resolved {
  std::vector<std::string> candidates;  // files to try, in order
  bool pathForm = false;
  std::string file;  // the Linux path a path form names
};

// Turns a name of the suite into candidate files. False (with the error set) for names
// that can never be loaded.
bool Resolve(LPCSTR name, Resolved& r) {
  if (!name || !*name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  std::string utf8;
  if (!SjisToUtf8(name, utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  r.pathForm = utf8.find_first_of("\\/:") != std::string::npos;
  if (r.pathForm) {
    bool absolute = utf8[0] == '\\' || utf8[0] == '/' ||
                    (utf8.size() >= 3 && isalpha(static_cast<unsigned char>(utf8[0])) &&
                     utf8[1] == ':' && (utf8[2] == '\\' || utf8[2] == '/'));
    if (!absolute) {  // relative to the current folder: refused
      SetLastError(ERROR_MOD_NOT_FOUND);
      return false;
    }
    std::string& path = r.file;
    if (!ResolvePath(name, path)) return false;
    if (IsRegularFile(path) && IsElf(path)) r.candidates.push_back(path);
    std::string folder = FolderOf(path), lib = "lib" + KeyOf(BaseOf(path)) + ".so";
    if (IsRegularFile(folder + "/" + lib)) {
      r.candidates.push_back(folder + "/" + lib);
    } else if (DIR* d = opendir(folder.c_str())) {  // names compare without regard to case
      while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, lib.c_str()) == 0 && IsRegularFile(folder + "/" + e->d_name)) {
          r.candidates.push_back(folder + "/" + e->d_name);
          break;
        }
      }
      closedir(d);
    }
    return true;
  }
  // The common controls are the layer's own: their library is the layer itself.
  if (KeyOf(utf8) == "comctl32") {
    if (!LayerPath().empty()) r.candidates.push_back(LayerPath());
    return true;
  }
  std::string file = "lib" + KeyOf(utf8) + ".so";
  // A library of that name that is loaded already (from any folder) is the one meant.
  {
    auto& t = State();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [h, m] : t.modules)
      if (BaseOf(m.path) == file) r.candidates.push_back(m.path);
  }
  for (auto& folder : SearchFolders()) {
    std::string p = folder + "/" + file;
    if (IsRegularFile(p)) r.candidates.push_back(p);
  }
  return true;
}

// An exported symbol of one loaded object, read from its own dynamic symbol table. dlsym is
// not used: called from this library it marks the module as never to be unloaded (the
// loader records a lasting dependency of this library on it), so FreeLibrary could not
// unload a library whose exports had been looked up.
uint32_t GnuHash(const char* s) {
  uint32_t h = 5381;
  for (; *s; ++s) h = h * 33 + static_cast<unsigned char>(*s);
  return h;
}

uint32_t SysvHash(const char* s) {
  uint32_t h = 0;
  for (; *s; ++s) {
    h = (h << 4) + static_cast<unsigned char>(*s);
    uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

void* FindExport(const link_map* lm, const char* name) {
  if (!lm || !lm->l_ld) return nullptr;
  const ElfW(Sym)* symtab = nullptr;
  const char* strtab = nullptr;
  const uint32_t* gnuHash = nullptr;
  const uint32_t* sysvHash = nullptr;
  auto addr = [lm](ElfW(Addr) p) {  // the loader relocates these entries on most machines
    return p < lm->l_addr ? p + lm->l_addr : p;
  };
  for (const ElfW(Dyn)* d = lm->l_ld; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB:
        symtab = reinterpret_cast<const ElfW(Sym)*>(addr(d->d_un.d_ptr));
        break;
      case DT_STRTAB:
        strtab = reinterpret_cast<const char*>(addr(d->d_un.d_ptr));
        break;
      case DT_GNU_HASH:
        gnuHash = reinterpret_cast<const uint32_t*>(addr(d->d_un.d_ptr));
        break;
      case DT_HASH:
        sysvHash = reinterpret_cast<const uint32_t*>(addr(d->d_un.d_ptr));
        break;
      default:
        break;
    }
  }
  if (!symtab || !strtab) return nullptr;
  auto usable = [&](uint32_t i) -> void* {
    const ElfW(Sym)& sym = symtab[i];
    unsigned type = ELF64_ST_TYPE(sym.st_info), bind = ELF64_ST_BIND(sym.st_info);
    if (sym.st_shndx == SHN_UNDEF || strcmp(strtab + sym.st_name, name) != 0) return nullptr;
    // Indirect functions (STT_GNU_IFUNC) are not resolved here; the suite exports none.
    if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) return nullptr;
    if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) return nullptr;
    if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT &&
        ELF64_ST_VISIBILITY(sym.st_other) != STV_PROTECTED)
      return nullptr;
    return reinterpret_cast<void*>(lm->l_addr + sym.st_value);
  };
  if (gnuHash) {
    uint32_t nbuckets = gnuHash[0], symoffset = gnuHash[1], bloomSize = gnuHash[2];
    if (nbuckets == 0) return nullptr;
    const uint32_t* buckets = gnuHash + 4 + bloomSize * (sizeof(ElfW(Addr)) / 4);
    const uint32_t* chain = buckets + nbuckets;
    uint32_t h = GnuHash(name);
    uint32_t i = buckets[h % nbuckets];
    if (i < symoffset) return nullptr;
    for (;; ++i) {
      uint32_t h2 = chain[i - symoffset];
      if ((h | 1) == (h2 | 1))
        if (void* p = usable(i)) return p;
      if (h2 & 1) break;
    }
    return nullptr;
  }
  if (sysvHash) {
    uint32_t nbucket = sysvHash[0];
    if (nbucket == 0) return nullptr;
    const uint32_t* bucket = sysvHash + 2;
    const uint32_t* chain = bucket + nbucket;
    for (uint32_t i = bucket[SysvHash(name) % nbucket]; i != STN_UNDEF; i = chain[i])
      if (void* p = usable(i)) return p;
  }
  return nullptr;
}

// Finds or creates the entry of a loaded library (lock held).
uintptr_t EntryFor(Table& t, const void* key, const std::string& path) {
  for (auto& [h, m] : t.modules)
    if (m.key == key) return h;
  uintptr_t h = t.next;
  t.next += kHandleStep;
  Module m;
  m.key = key;
  m.path = RealPath(path);
  t.modules.emplace(h, std::move(m));
  return h;
}

const void* KeyOfDl(void* dl) {
  link_map* lm = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

// Whether the library at `path` is still loaded as the object `key` (no lock held).
bool StillLoaded(const std::string& path, const void* key) {
  void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!dl) return false;
  bool same = KeyOfDl(dl) == key;
  dlclose(dl);
  return same;
}

// A snapshot of an entry, validated: entries without references of our own (found through
// GetModuleHandleA or an address) are dropped once their library is gone.
bool Snapshot(HMODULE h, Module& out, bool& isMain) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  isMain = !h || v == kMainHandle;
  if (isMain) return true;
  auto& t = State();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.modules.find(v);
    if (it == t.modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    out = it->second;
    if (out.count > 0) return true;
  }
  if (StillLoaded(out.path, out.key)) return true;
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.modules.find(v);
  if (it != t.modules.end() && it->second.count == 0) t.modules.erase(it);
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

// A file that starts as the platform's programs do ("MZ"); PE files among them are read as
// data modules, the others (16-bit NE files, DOS programs) are refused.
bool IsMz(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[2] = {};
  bool mz = read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  close(fd);
  return mz;
}

HMODULE Load(LPCSTR name, DWORD flags) {
  bool dataFile = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                            LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
  // Read as data, never run: a program file may also be named relative to the current folder.
  std::string file;
  if (dataFile && name && *name && ResolvePath(name, file) && IsRegularFile(file) && IsMz(file))
    return LoadDataModule(file);
  Resolved r;
  if (!Resolve(name, r)) return nullptr;
  if (dataFile && r.pathForm && IsRegularFile(r.file)) {
    if (r.candidates.empty()) {  // neither a program nor a library
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
  }
  if (r.candidates.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The first candidate that the loader accepts (a library remembered as loaded may have
  // gone since).
  std::string path;
  void* dl = nullptr;
  for (auto& candidate : r.candidates) {
    path = candidate;
    if (dataFile && r.pathForm && !IsTrustedFolder(FolderOf(path))) {
      void* loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      if (!loaded) {  // a file of a user's folder: never run its code to read it
        SetLastError(ERROR_BAD_EXE_FORMAT);
        continue;
      }
      dlclose(loaded);
    }
    dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (dl) break;
    SetLastError(IsElf(path) ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
  }
  if (!dl) return nullptr;
  const void* key = KeyOfDl(dl);
  if (key == Main().key) {  // the main program named by its file
    dlclose(dl);
    return reinterpret_cast<HMODULE>(kMainHandle);
  }
  auto& t = State();
  uintptr_t h;
  bool failed;
  {
    std::lock_guard<std::mutex> g(t.lock);
    h = EntryFor(t, key, path);
    Module& m = t.modules[h];
    failed = m.attachFailed;
    if (!failed) {
      ++m.count;
      m.dl = dl;
    }
  }
  if (failed) {
    dlclose(dl);
    bool still = StillLoaded(path, key);
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.modules.find(h);
    if (it != t.modules.end()) {
      if (!still && it->second.count == 0)
        t.modules.erase(it);
      else
        it->second.attachFailed = false;
    }
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(h);
}

}  // namespace

std::vector<std::string> ModuleSearchFolders() { return SearchFolders(); }

const std::string& LayerFolder() { return BinFolder(); }

const void* ModuleKey(HMODULE hModule) {
  Module m;
  bool isMain;
  if (!Snapshot(hModule, m, isMain)) return nullptr;
  return isMain ? Main().key : m.key;
}

const void* ModuleKeyOfAddress(const void* address) {
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm)
    return nullptr;
  return lm;
}

}  // namespace pf

using namespace pf;

PF_EXTERN_C PF_API HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return Load(lpLibFileName, 0); }

PF_EXTERN_C PF_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) try {
  if (hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(lpLibFileName, dwFlags);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL FreeLibrary(HMODULE hLibModule) try {
  uintptr_t v = reinterpret_cast<uintptr_t>(hLibModule);
  if (v == kMainHandle) return TRUE;
  if (IsDataModule(hLibModule)) return FreeDataModule(hLibModule);
  auto& t = State();
  void* dl;
  Module copy;
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.modules.find(v);
    if (it == t.modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    Module& m = it->second;
    if (m.count == 0) return TRUE;  // not ours to unload
    dl = m.dl;                      // each LoadLibraryA holds one reference of the loader
    if (--m.count > 0) {
      copy.key = nullptr;
    } else {
      m.dl = nullptr;
      copy = m;
    }
  }
  dlclose(dl);  // the library's detach runs here when nothing else holds it
  if (!copy.key) return TRUE;
  bool still = StillLoaded(copy.path, copy.key);
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.modules.find(v);
  if (it != t.modules.end() && it->second.count == 0 && !still) t.modules.erase(it);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) try {
  if (IS_INTRESOURCE(lpProcName)) {  // export ordinals do not exist here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Module m;
  bool isMain;
  if (!Snapshot(hModule, m, isMain)) return nullptr;
  const void* key = isMain ? Main().key : m.key;
  // A module without a reference of ours is held for the time of the look-up.
  void* hold = !isMain && !m.dl ? dlopen(m.path.c_str(), RTLD_LAZY | RTLD_NOLOAD) : nullptr;
  void* sym =
      isMain || m.dl || hold ? FindExport(static_cast<const link_map*>(key), lpProcName) : nullptr;
  if (hold) dlclose(hold);
  // Only the module's own exports count (not those of its dependencies), as on the platform.
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HMODULE GetModuleHandleA(LPCSTR lpModuleName) try {
  if (!lpModuleName) return reinterpret_cast<HMODULE>(kMainHandle);
  Resolved r;
  if (!Resolve(lpModuleName, r)) return nullptr;
  for (auto& path : r.candidates) {
    void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!dl) continue;
    const void* key = KeyOfDl(dl);
    dlclose(dl);
    if (key == Main().key) return reinterpret_cast<HMODULE>(kMainHandle);
    auto& t = State();
    std::lock_guard<std::mutex> g(t.lock);
    return reinterpret_cast<HMODULE>(EntryFor(t, key, path));
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) try {
  Module m;
  bool isMain;
  if (!Snapshot(hModule, m, isMain)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string suite = ToSuitePath(isMain ? Main().path : m.path);
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (suite.size() < nSize) {
    memcpy(lpFilename, suite.c_str(), suite.size() + 1);
    return static_cast<DWORD>(suite.size());
  }
  // Truncated, never inside a double-byte character, always terminated.
  size_t n = SjisCutLength(suite, nSize - 1);
  memcpy(lpFilename, suite.data(), n);
  lpFilename[n] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule) try {
  Module m;
  bool isMain;
  return Snapshot(hLibModule, m, isMain) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfAddModuleSearchFolder(const char* linuxFolder) try {
  if (!linuxFolder || linuxFolder[0] != '/') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  AddFolder(t.added, linuxFolder);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HMODULE PfModuleFromAddress(const void* address) try {
  const void* key = ModuleKeyOfAddress(address);
  if (!key) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (key == Main().key) return reinterpret_cast<HMODULE>(kMainHandle);
  Dl_info info;
  std::string path;
  if (dladdr(address, &info) && info.dli_fname) path = info.dli_fname;
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  return reinterpret_cast<HMODULE>(EntryFor(t, key, path));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API void PfRunDllMain(const void* anchor, PF_DLLMAIN_PROC proc, DWORD reason) try {
  HMODULE h = PfModuleFromAddress(anchor);
  if (!proc) return;
  BOOL ok = proc(h, reason, nullptr);
  if (reason == DLL_PROCESS_ATTACH && !ok && h) {
    auto& t = State();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.modules.find(reinterpret_cast<uintptr_t>(h));
    if (it != t.modules.end()) it->second.attachFailed = true;
  }
}
PF_BOUNDARY_VOID

// Data modules: PE files mapped read-only by LoadLibraryExA(LOAD_LIBRARY_AS_DATAFILE), never
// executed, and the resource functions on them. The resource tree is read once, when the
// file is mapped; enumerations and look-ups then work on that list.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/handles_internal.h"
#include "kernel/peimage.h"
#include "platform/environment.h"

namespace pf {
namespace {

// Maps a PE file read-only and answers resource queries on it by handle. LoadDataModule parses the
// file, stores its resource list in a table under a new serial and packs that serial into the
// module handle. The find, load, size and enumeration functions unpack the serial and take a
// shared reference through Get, so a module in use stays mapped even if FreeDataModule drops it
// meanwhile. A mutex guards the table alone; a module's list is filled before it enters the table
// and is only read afterwards.
struct DataModule {
  const char* bytes = nullptr;
  size_t size = 0;
  std::vector<PeResource> resources;
  ~DataModule() {
    if (bytes) munmap(const_cast<char*>(bytes), size);
  }
};

struct DataTable {
  std::mutex lock;
  std::map<uint64_t, std::shared_ptr<DataModule>> modules;  // serial -> module
  // Serials start at 1 and are not reused, so a handle to a freed module fails the look-up instead
  // of reaching a later one. The first module gets handle 0x11, the second 0x21.
  uint64_t next = 1;
};

DataTable& State() {
  static DataTable* t = new DataTable;  // lives for the whole process
  return *t;
}

// Handles: module (serial << 4) | 1; resource (serial << 32) | (index + 1).
uint64_t SerialOf(HMODULE h) { return reinterpret_cast<uintptr_t>(h) >> 4; }

std::shared_ptr<DataModule> Get(uint64_t serial) {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.modules.find(serial);
  if (it == t.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// The caller receives the module reference through m because the returned pointer points into that
// module's list and is valid only while the reference is held.
const PeResource* ResourceOf(HRSRC r, std::shared_ptr<DataModule>& m) {
  uintptr_t v = reinterpret_cast<uintptr_t>(r);
  m = Get(v >> 32);
  // A low half of 0 wraps to the largest size_t here, so the range check below rejects it together
  // with indexes that are too large.
  size_t index = (v & 0xFFFFFFFFu) - 1;
  if (!m) return nullptr;
  if (index >= m->resources.size()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &m->resources[index];
}

// How well a resource's language answers the request (0 best, 7 not at all): the language
// itself; for a neutral request then the user's language (Japanese), any Japanese, the
// neutral ones, US English, any English and the first there is.
int LanguageRank(WORD requested, WORD lang) {
  constexpr WORD kJapanese = 0x11, kEnglish = 0x09;
  if (lang == requested) return 0;
  if (PRIMARYLANGID(requested) != 0) return 7;
  if (lang == MAKELANGID(kJapanese, 1)) return 1;
  if (PRIMARYLANGID(lang) == kJapanese) return 2;
  if (PRIMARYLANGID(lang) == 0) return 3;
  if (lang == MAKELANGID(kEnglish, 1)) return 4;
  if (PRIMARYLANGID(lang) == kEnglish) return 5;
  return 6;
}

bool Stop() {
  SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
  return false;
}

}  // namespace

HMODULE LoadDataModule(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file check
  // below then turns such a path away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st;
  auto m = std::make_shared<DataModule>();
  // An empty file is excluded because mmap rejects a zero length. Whatever fails here leaves bytes
  // null and ends as ERROR_BAD_EXE_FORMAT.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      m->bytes = static_cast<const char*>(p);
      m->size = static_cast<size_t>(st.st_size);
    }
  }
  // The mapping outlives the descriptor, so it can be closed on both paths.
  close(fd);
  PeImage image;
  if (!m->bytes || !ParsePeImage({m->bytes, m->size}, image)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  m->resources = ReadPeResources({m->bytes, m->size}, image);
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  uint64_t serial = t.next++;
  t.modules.emplace(serial, std::move(m));
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(serial << 4 | 1));
}

BOOL FreeDataModule(HMODULE h) {
  auto& t = State();
  // Declared before the guard, so it is destroyed after the guard has released the lock. If a
  // look-up still holds the module, the unmapping waits for that last reference.
  std::shared_ptr<DataModule> gone;  // unmapped outside the lock
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.modules.find(SerialOf(h));
  if (it == t.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  gone = std::move(it->second);
  t.modules.erase(it);
  return TRUE;
}

HRSRC FindDataResource(HMODULE h, LPCSTR type, LPCSTR name, WORD language) {
  auto m = Get(SerialOf(h));
  if (!m) return nullptr;
  PeName t = PeNameFromA(type), n = PeNameFromA(name);
  bool typeSeen = false, nameSeen = false;
  size_t best = SIZE_MAX;
  // Starting at 7 with a strict comparison means that a rank of 7 is never chosen and that the
  // first of equally ranked entries wins.
  int bestRank = 7;
  for (size_t i = 0; i < m->resources.size(); ++i) {
    const PeResource& r = m->resources[i];
    if (!SamePeName(r.type, t)) continue;
    typeSeen = true;
    if (!SamePeName(r.name, n)) continue;
    nameSeen = true;
    int rank = LanguageRank(language, r.language);
    if (rank < bestRank) {
      best = i;
      bestRank = rank;
    }
  }
  if (best == SIZE_MAX) {
    SetLastError(nameSeen   ? ERROR_RESOURCE_LANG_NOT_FOUND
                 : typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                            : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // Serial 2 with index 0 gives 0x200000001.
  return reinterpret_cast<HRSRC>(static_cast<uintptr_t>(SerialOf(h) << 32 | (best + 1)));
}

HGLOBAL LoadDataResource(HRSRC r) {
  std::shared_ptr<DataModule> m;
  const PeResource* res = ResourceOf(r, m);
  // Points straight into the mapping, without a copy. The local reference ends here, so the
  // pointer is good only until the module is freed.
  return res ? const_cast<char*>(m->bytes + res->offset) : nullptr;
}

DWORD SizeofDataResource(HRSRC r) {
  std::shared_ptr<DataModule> m;
  const PeResource* res = ResourceOf(r, m);
  return res ? res->size : 0;
}

BOOL EnumDataResourceTypes(HMODULE h, ENUMRESTYPEPROCA proc, LONG_PTR lParam) {
  auto m = Get(SerialOf(h));
  if (!m) return FALSE;
  if (m->resources.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  const PeName* last = nullptr;
  for (auto& r : m->resources) {
    // Only neighbours are compared, so each type is reported once as long as the list keeps its
    // entries together.
    if (last && SamePeName(*last, r.type)) continue;
    last = &r.type;
    std::string text = PeNameToA(r.type);
    LPSTR type = r.type.isInt ? MAKEINTRESOURCEA(r.type.id) : text.data();
    // The callback runs without the table lock and may call these functions again, even to free
    // this module. A string name lives in text, so it is valid only during the call.
    if (!proc(h, type, lParam)) return Stop();
  }
  return TRUE;
}

BOOL EnumDataResourceNames(HMODULE h, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR lParam) {
  auto m = Get(SerialOf(h));
  if (!m) return FALSE;
  PeName t = PeNameFromA(type);
  const PeName* last = nullptr;
  for (auto& r : m->resources) {
    if (!SamePeName(r.type, t) || (last && SamePeName(*last, r.name))) continue;
    last = &r.name;
    std::string text = PeNameToA(r.name);
    LPSTR name = r.name.isInt ? MAKEINTRESOURCEA(r.name.id) : text.data();
    if (!proc(h, type, name, lParam)) return Stop();
  }
  // last is still null only if no entry had the requested type.
  if (!last) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return last != nullptr;
}

BOOL EnumDataResourceLanguages(HMODULE h, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA proc,
                               LONG_PTR lParam) {
  auto m = Get(SerialOf(h));
  if (!m) return FALSE;
  PeName t = PeNameFromA(type), n = PeNameFromA(name);
  bool typeSeen = false, nameSeen = false;
  for (auto& r : m->resources) {
    if (!SamePeName(r.type, t)) continue;
    typeSeen = true;
    if (!SamePeName(r.name, n)) continue;
    nameSeen = true;
    // Every matching entry is reported, without merging equal languages, and the callback gets the
    // caller's own type and name pointers.
    if (!proc(h, type, name, r.language, lParam)) return Stop();
  }
  if (!nameSeen)
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nameSeen;
}

}  // namespace pf

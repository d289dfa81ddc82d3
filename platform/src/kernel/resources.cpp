// The resource registry: tables of strings and binary resources, registered per module by
// the modules themselves, and the platform's functions that find and read them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/modules_internal.h"
#include "kernel/peimage.h"
#include "platform/resources.h"

namespace pf {
namespace {

// Answers the Windows resource calls from tables that modules register at run time, with no copy
// of their contents. Registration stores a table's address under the key of the module that
// contains it; a lookup turns the HMODULE into the same key and scans the tables in registration
// order. Find hands out numeric handles, which LoadResource and SizeofResource turn back into
// entries. Resource calls on data modules, and handles that came from them, go to the functions
// for PE images instead. One lock guards the tables and both handle maps, and unregistering a
// table also drops its handles.
struct Registered {
  const void* module;  // the module's identity
  const PF_STRING_ENTRY* strings = nullptr;
  const PF_RESOURCE_ENTRY* resources = nullptr;
  UINT count = 0;
};

// The two maps mirror each other: a pair is added to both in HandleFor and removed from both in
// PfUnregisterTable, always under the lock.
struct Registry {
  std::mutex lock;
  std::vector<Registered> tables;
  std::unordered_map<uintptr_t, const PF_RESOURCE_ENTRY*> handles;  // HRSRC -> entry
  std::unordered_map<const PF_RESOURCE_ENTRY*, uintptr_t> handleOf;
  // Only moves forward, so the handle of an unregistered entry is not given to another entry
  // later.
  uintptr_t next = 0x20000010;
};

// Built on the first call, so a module may register from its own static initialisers, whatever
// order those run in.
Registry& State() {
  static Registry* r = new Registry;  // lives for the whole process
  return *r;
}

// Gives an entry with null data a non-null address, so that a null from LoadResource means
// failure.
const unsigned char kEmpty[1] = {0};

// A type or name as the suite passes it: an integer (MAKEINTRESOURCE or "#123") or a string.
struct Id {
  bool isInt = true;
  unsigned value = 0;
  std::string text;  // folded
};

// Gives both spellings of an integer the same Id: "#123" and MAKEINTRESOURCE(123) both become the
// value 123. "#70000" is over 0xFFFF and "#12a" has a letter left over, so both stay texts.
Id MakeId(LPCSTR s) {
  Id id;
  // Must come before s is read: for an integer the pointer's value is the number itself and points
  // at nothing.
  if (IS_INTRESOURCE(s)) {
    id.value = static_cast<WORD>(reinterpret_cast<uintptr_t>(s));
    return id;
  }
  if (s[0] == '#' && s[1]) {
    char* end = nullptr;
    unsigned long v = strtoul(s + 1, &end, 10);
    if (*end == '\0' && v <= 0xFFFF) {
      id.value = static_cast<unsigned>(v);
      return id;
    }
  }
  id.isInt = false;
  id.text = SjisFoldCase(s);
  return id;
}

// An integer never equals a text. Texts compare folded, so "Logo" matches "LOGO".
bool Matches(const Id& id, LPCSTR s) {
  Id other = MakeId(s);
  return id.isInt == other.isInt && (id.isInt ? id.value == other.value : id.text == other.text);
}

// The caller holds the lock. An entry found again gets the handle it already has, so repeated
// lookups do not grow the maps.
HRSRC HandleFor(Registry& r, const PF_RESOURCE_ENTRY* e) {
  auto it = r.handleOf.find(e);
  if (it != r.handleOf.end()) return reinterpret_cast<HRSRC>(it->second);
  uintptr_t h = r.next;
  r.next += 16;
  r.handles.emplace(h, e);
  r.handleOf.emplace(e, h);
  return reinterpret_cast<HRSRC>(h);
}

// The caller holds the lock. Null for a handle that was never given out or whose table has been
// unregistered.
const PF_RESOURCE_ENTRY* EntryOf(Registry& r, HRSRC h) {
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(h));
  return it == r.handles.end() ? nullptr : it->second;
}

// The first match in registration order wins, so a later duplicate stays hidden. Takes the type
// before the name, as FindResourceExA does.
HRSRC Find(HMODULE hModule, LPCSTR type, LPCSTR name) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const void* module = ModuleKey(hModule);
  if (!module) return nullptr;
  Id typeId = MakeId(type), nameId = MakeId(name);
  auto& r = State();
  std::lock_guard<std::mutex> g(r.lock);
  // Kept across all the module's tables, so the error can tell an unknown type from a known type
  // without that name.
  bool typeSeen = false;
  for (auto& t : r.tables) {
    if (t.module != module || !t.resources) continue;
    for (UINT i = 0; i < t.count; ++i) {
      const PF_RESOURCE_ENTRY& e = t.resources[i];
      if (!Matches(typeId, e.type)) continue;
      typeSeen = true;
      // The handle stands for the entry's address inside the registered table, so the table must
      // stay where it is while registered.
      if (Matches(nameId, e.name)) return HandleFor(r, &e);
    }
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// Types or names as the enumerations give them: texts first (in ASCII case-insensitive order,
// as registered), then integers rising, each once.
struct Listing {
  std::vector<std::pair<std::string, LPCSTR>> named;  // folded, as registered
  std::vector<unsigned> ids;

  // Keeps the folded text for ordering and the registered pointer for the callback. A name
  // registered as "#5" is listed as the integer 5.
  void Add(LPCSTR s) {
    Id id = MakeId(s);
    if (id.isInt)
      ids.push_back(id.value);
    else
      named.emplace_back(id.text, s);
  }
  bool Empty() const { return named.empty() && ids.empty(); }
  // Calls f for each; false (ERROR_RESOURCE_ENUM_USER_STOP) when f stops.
  template <class F>
  bool Each(F f) {
    // The sort is stable, so among names that fold alike the first registered survives the unique
    // step: "Logo" then "LOGO" reports just "Logo".
    std::stable_sort(named.begin(), named.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    named.erase(std::unique(named.begin(), named.end(),
                            [](auto& a, auto& b) { return a.first == b.first; }),
                named.end());
    // Equal values must be neighbours before unique can drop them: 7, 3, 7 becomes 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (auto& n : named)
      if (!f(const_cast<LPSTR>(n.second))) return Stop();
    for (unsigned id : ids)
      if (!f(MAKEINTRESOURCEA(id))) return Stop();
    return true;
  }
  static bool Stop() {
    SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
    return false;
  }
};

// The registered resources of the module whose type matches (all of them for a null type).
template <class F>
void ForEachResource(const void* module, const Id* type, F f) {
  // f runs with the lock held and must not call back into the registry, since the mutex is not
  // recursive. The enumerations therefore just collect here and call the user's function
  // afterwards.
  auto& r = State();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto& t : r.tables) {
    if (t.module != module || !t.resources) continue;
    for (UINT i = 0; i < t.count; ++i)
      if (!type || Matches(*type, t.resources[i].type)) f(t.resources[i]);
  }
}

// The module is found from the table's own address, so a module needs no handle to itself. Callers
// set one of strings and resources and leave the other null, which is how the lookups tell the two
// kinds apart.
bool Register(const void* table, const PF_STRING_ENTRY* strings, const PF_RESOURCE_ENTRY* resources,
              UINT count) {
  const void* module = ModuleKeyOfAddress(table);  // outside the registry's lock
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  auto& r = State();
  std::lock_guard<std::mutex> g(r.lock);
  // Stores pointers, not contents: the table must outlive its registration.
  r.tables.push_back(Registered{module, strings, resources, count});
  return true;
}

}  // namespace
}  // namespace pf

using namespace pf;

PF_EXTERN_C PF_API BOOL PfRegisterStringTable(const PF_STRING_ENTRY* table, UINT count) try {
  return table && Register(table, table, nullptr, count) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfRegisterResourceTable(const PF_RESOURCE_ENTRY* table, UINT count) try {
  return table && Register(table, nullptr, table, count) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void PfUnregisterTable(const void* table) try {
  // Removes each registration of this address, whichever kind of table it is; an unknown address
  // changes nothing.
  auto& r = State();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.tables.begin(); it != r.tables.end();) {
    if (it->strings == table || it->resources == table) {
      // Forgets the handles first, so an old HRSRC gets ERROR_INVALID_HANDLE instead of leading
      // into a table that is gone. A string table has null resources and skips the loop.
      for (UINT i = 0; it->resources && i < it->count; ++i) {
        auto h = r.handleOf.find(&it->resources[i]);
        if (h != r.handleOf.end()) {
          // Uses h before the next line erases it, which makes the iterator invalid.
          r.handles.erase(h->second);
          r.handleOf.erase(h);
        }
      }
      it = r.tables.erase(it);
    } else {
      ++it;
    }
  }
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) try {
  // The order changes here: FindResourceA takes name then type, FindResourceExA type then name.
  return FindResourceExA(hModule, lpType, lpName, 0);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                         WORD wLanguage) try {
  // A null type or name falls through to Find, which sets the error. The language counts for data
  // modules alone; registered entries have none.
  if (IsDataModule(hModule) && lpType && lpName)
    return FindDataResource(hModule, lpType, lpName, wLanguage);
  return Find(hModule, lpType, lpName);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) try {
  if (IsDataResource(hResInfo)) return LoadDataResource(hResInfo);
  auto& r = State();
  std::lock_guard<std::mutex> g(r.lock);
  const PF_RESOURCE_ENTRY* e = EntryOf(r, hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The caller gets the entry's own memory, which is why LockResource can return it unchanged and
  // FreeResource has nothing to free.
  return const_cast<void*>(e->data ? e->data : kEmpty);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPVOID LockResource(HGLOBAL hResData) { return hResData; }

PF_EXTERN_C PF_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) try {
  if (IsDataResource(hResInfo)) return SizeofDataResource(hResInfo);
  auto& r = State();
  std::lock_guard<std::mutex> g(r.lock);
  const PF_RESOURCE_ENTRY* e = EntryOf(r, hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL FreeResource(HGLOBAL hResData) { return FALSE; }

PF_EXTERN_C PF_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer,
                                   int cchBufferMax) try {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const void* module = ModuleKey(hInstance);
  LPCSTR text = nullptr;
  if (module) {
    // Only the low 16 bits count, so 0x10005 finds string 5.
    UINT id = uID & 0xFFFF;
    auto& r = State();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& t : r.tables) {
      if (t.module != module || !t.strings) continue;
      for (UINT i = 0; i < t.count && !text; ++i)
        if ((t.strings[i].id & 0xFFFF) == id) text = t.strings[i].text;
      if (text) break;
    }
  }
  // An empty text is treated like a missing one. For an unknown module no error is set here.
  if (!text || !*text) {
    if (cchBufferMax > 0) lpBuffer[0] = '\0';
    if (module) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  size_t len = strlen(text);
  if (cchBufferMax == 0) {  // a read-only pointer to the text itself
    // The buffer receives a pointer here, not characters, so it must have room for one.
    memcpy(lpBuffer, &text, sizeof text);
    return static_cast<int>(len);
  }
  // One byte is kept for the terminator, and a double-byte character is never split: two such
  // characters (4 bytes) in a buffer of 4 give limit 3, so 2 bytes are copied and 2 is returned.
  size_t limit = static_cast<size_t>(cchBufferMax) - 1;
  size_t n = len <= limit ? len : SjisCutLength({text, len}, limit);
  memcpy(lpBuffer, text, n);
  lpBuffer[n] = '\0';
  return static_cast<int>(n);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType,
                                           ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam) try {
  if (!lpType || !lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsDataModule(hModule)) return EnumDataResourceNames(hModule, lpType, lpEnumFunc, lParam);
  const void* module = ModuleKey(hModule);
  if (!module) return FALSE;
  Id type = MakeId(lpType);
  Listing names;
  ForEachResource(module, &type, [&](const PF_RESOURCE_ENTRY& e) { names.Add(e.name); });
  if (names.Empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  // Runs after the lock is released, so the callback may itself find and load resources.
  return names.Each([&](LPSTR name) { return lpEnumFunc(hModule, lpType, name, lParam); });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EnumResourceTypesA(HMODULE hModule, ENUMRESTYPEPROCA lpEnumFunc,
                                           LONG_PTR lParam) try {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsDataModule(hModule)) return EnumDataResourceTypes(hModule, lpEnumFunc, lParam);
  const void* module = ModuleKey(hModule);
  if (!module) return FALSE;
  Listing types;
  ForEachResource(module, nullptr, [&](const PF_RESOURCE_ENTRY& e) { types.Add(e.type); });
  if (types.Empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  return types.Each([&](LPSTR type) { return lpEnumFunc(hModule, type, lParam); });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EnumResourceLanguagesA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                               ENUMRESLANGPROCA lpEnumFunc, LONG_PTR lParam) try {
  if (!lpType || !lpName || !lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsDataModule(hModule))
    return EnumDataResourceLanguages(hModule, lpType, lpName, lpEnumFunc, lParam);
  // Find has already set the error when it fails. A registered resource is reported once, with
  // language 0.
  if (!Find(hModule, lpType, lpName)) return FALSE;
  if (lpEnumFunc(hModule, lpType, lpName, 0, lParam)) return TRUE;
  return Listing::Stop();
}
PF_BOUNDARY(FALSE)

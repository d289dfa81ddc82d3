// The process state of the application core.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "appcore.h"
#include "appcore_internal.h"
#include "platform/commctrl.h"
#include "basekit.h"
#include "palettekit.h"
#include "uikit.h"

namespace {

// The process-wide record. One lock guards every field; the process critical section is the
// callers' own lock and is only created and deleted here.
struct ProcessState {
  // Not recursive: a function that holds it must not call another one here that takes it.
  std::mutex lock;
  HINSTANCE instance = nullptr;
  // Empty until IPI_GetMutexName builds it. The longest name is 7 characters, 8 hex digits and the
  // terminator, 16 bytes in total.
  char mutexName[40] = {};
  char helpTopic[IPI_MAX_TEXT + 1] = {};
  char iniFile[IPI_MAX_TEXT + 1] = {};
  HWND mainWindow = nullptr;
  int paletteRefs = 0;
  HPALETTE palette = nullptr;
  DWORD flags = 0;
  // Calls of IPI_Initialize not yet matched by IPI_Exit; it doesn't fall below 0.
  int count = 0;
  bool sectionReady = false;
  std::vector<HWND> dialogs;  // the modeless dialogs, in the order they were listed
  CRITICAL_SECTION section;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

const char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The common controls, started once per process through the layer's COMCTL32 module.
void StartCommonControls() {
  HMODULE comctl = LoadLibraryA("COMCTL32.DLL");
  if (comctl == nullptr) return;
  using InitEx = BOOL (*)(const INITCOMMONCONTROLSEX*);
  using Init = void (*)(void);
  // The newer entry point is looked up at run time, and the older one without arguments is the
  // fallback when it isn't exported.
  if (auto ex = reinterpret_cast<InitEx>(GetProcAddress(comctl, "InitCommonControlsEx"))) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    ex(&icc);
  } else if (auto init = reinterpret_cast<Init>(GetProcAddress(comctl, "InitCommonControls"))) {
    init();
  }
}

bool Load(const char* name) { return LoadLibraryA(name) != nullptr; }

// `stored` must be one of the record's text fields, which hold IPI_MAX_TEXT characters and a
// terminator. A null or longer text returns 0 and leaves the old one in place; an empty text
// clears the field, and GetText then reports null.
int SetText(char* stored, LPCSTR text) {
  if (text == nullptr || std::strlen(text) > IPI_MAX_TEXT) return 0;
  std::lock_guard<std::mutex> guard(State().lock);
  std::strcpy(stored, text);
  return 1;
}

// The pointer leads into the record itself, so a later SetText changes the text behind it.
LPCSTR GetText(const char* stored) {
  std::lock_guard<std::mutex> guard(State().lock);
  return stored[0] != 0 ? stored : nullptr;
}

// `folder` with a trailing backslash, into out when it fits with its terminator.
bool PutFolder(std::string folder, int size, LPSTR out) {
  folder.push_back('\0');  // room for the backslash
  kqModifyFolder(folder.data(), 1);
  size_t length = std::strlen(folder.c_str());
  // The size must cover the added backslash and the terminator: "C:\APP" becomes "C:\APP\" and
  // needs 8 bytes.
  if (length == 0 || length + 1 > size_t(size)) return false;
  std::memcpy(out, folder.c_str(), length + 1);
  return true;
}

// The App Paths "Path" of the executable, or empty.
std::string RegisteredFolder(LPCSTR exeName) {
  HKEY key = nullptr;
  std::string path = std::string(kAppPaths) + exeName;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  std::string value;
  DWORD type = 0, bytes = 0;
  // The first query gets the size in bytes, the second the data. The size can include the stored
  // terminator, so the string is cut back to its text length afterwards.
  if (RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0) {
    value.resize(bytes);
    if (RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &bytes) != ERROR_SUCCESS)
      value.clear();
    value.resize(std::strlen(value.c_str()));
  }
  RegCloseKey(key);
  return value;
}

std::string CurrentFolder() {
  DWORD need = GetCurrentDirectoryA(0, nullptr);
  std::string folder(need + 1, '\0');
  // The first call returns the size with the terminator, this one the length without it: 7, then
  // 6, for "C:\APP". A result above `need` means the folder changed to a longer one in between and
  // the buffer wasn't filled, so the text is dropped.
  DWORD got = need ? GetCurrentDirectoryA(need + 1, folder.data()) : 0;
  folder.resize(got <= need ? got : 0);
  return folder;
}

}  // namespace

namespace appcore {

// The load is tried once per process. A failure is remembered too, so later calls return null
// without another try.
HMODULE LoadThumbgrid() {
  static std::once_flag once;
  static HMODULE module = nullptr;
  std::call_once(once, [] { module = LoadLibraryA("thumbgrid"); });
  return module;
}

}  // namespace appcore

// Each call raises the count, even when a library fails to load and the result is 0, so it still
// has to be paired with IPI_Exit.
PF_EXTERN_C PF_API int IPI_Initialize(DWORD flags) try {
  ProcessState& s = State();
  // All bits set makes both library groups below load.
  if (flags == IPI_INIT_ALL) flags = 0xFFFFFFFF;
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.flags |= flags;
    ++s.count;
    if (!s.sectionReady) {
      InitializeCriticalSection(&s.section);
      s.sectionReady = first = true;
    }
  }
  // Libraries are loaded after the lock is released, so one that calls back into these functions
  // while starting can't block on it.
  if (first) StartCommonControls();
  Load("controlkit");
  bool loaded = Load("pixops");
  // The single & evaluates both sides, so the remaining libraries are still tried after one has
  // failed; && would skip them.
  if (flags & IPI_INIT_OVERVIEW) loaded = Load("thumbgrid") & Load("piccontrols") & loaded;
  if (flags & IPI_INIT_WINDOWS)
    loaded = Load("albumwindow") & Load("splashkit") & Load("picwindow") & loaded;
  return loaded ? 1 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API void IPI_Exit(void) try {
  ProcessState& s = State();
  bool last;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.count > 0) --s.count;
    if (s.sectionReady && s.count <= 0) {
      DeleteCriticalSection(&s.section);
      s.sectionReady = false;
    }
    last = s.count == 0;
  }
  if (last) {
    DIB_ExitLibrary(IMGTYPE_AVI);
    DIB_ExitLibrary(IMGTYPE_QUICKTIME);
  }
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API LPCSTR IPI_GetMutexName(int zero) {
  if (zero != 0) return nullptr;
  ProcessState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // The name is built on first use from the process id in hex, so id 4660 gives "IMG_IPD1234", and
  // is kept from then on.
  if (s.mutexName[0] == 0)
    std::snprintf(s.mutexName, sizeof s.mutexName, "IMG_IPD%lx",
                  static_cast<unsigned long>(GetCurrentProcessId()));
  return s.mutexName;
}

PF_EXTERN_C PF_API HANDLE IPI_CreateMutex(int zero) {
  LPCSTR name = IPI_GetMutexName(zero);
  return name ? CreateMutexA(nullptr, FALSE, name) : nullptr;
}

// Doesn't build the name: it returns null until IPI_GetMutexName or IPI_CreateMutex has run in
// this process.
PF_EXTERN_C PF_API HANDLE IPI_OpenMutex(int zero) {
  if (zero != 0) return nullptr;
  ProcessState& s = State();
  char name[sizeof s.mutexName];
  {
    std::lock_guard<std::mutex> guard(s.lock);
    std::memcpy(name, s.mutexName, sizeof name);
  }
  return name[0] ? OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name) : nullptr;
}

PF_EXTERN_C PF_API DWORD IPI_WaitForSingleObject(HANDLE handle) {
  return handle ? WaitForSingleObject(handle, IPI_MUTEX_TIMEOUT) : 0;
}

PF_EXTERN_C PF_API void IPI_EnterCriticalSection(void) {
  ProcessState& s = State();
  bool ready;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ready = s.sectionReady;
  }
  // The wait for the section happens outside the state lock. IPI_LeaveCriticalSection needs that
  // lock too, so a thread waiting here with it held would keep the owner from leaving. Before
  // IPI_Initialize the call does nothing.
  if (ready) EnterCriticalSection(&s.section);
}

PF_EXTERN_C PF_API void IPI_LeaveCriticalSection(void) {
  ProcessState& s = State();
  bool ready;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ready = s.sectionReady;
  }
  if (ready) LeaveCriticalSection(&s.section);
}

PF_EXTERN_C PF_API HINSTANCE IPI_SetAppInstance(HINSTANCE instance) {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().instance = instance;
}

PF_EXTERN_C PF_API HINSTANCE IPI_GetAppInstance(void) {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().instance;
}

PF_EXTERN_C PF_API HWND IPI_SetMainWindow(HWND window) {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().mainWindow = window;
}

PF_EXTERN_C PF_API HWND IPI_GetMainWindow(void) {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().mainWindow;
}

PF_EXTERN_C PF_API int IPI_SetIniFile(LPCSTR path) { return SetText(State().iniFile, path); }
PF_EXTERN_C PF_API LPCSTR IPI_GetIniFile(void) { return GetText(State().iniFile); }
PF_EXTERN_C PF_API int IPI_SetHelpTopic(LPCSTR text) { return SetText(State().helpTopic, text); }
PF_EXTERN_C PF_API LPCSTR IPI_GetHelpTopic(void) { return GetText(State().helpTopic); }

// Tries the registered folder first and falls back to the current one when it is missing or
// doesn't fit. Returns the text length; 0 with an empty string means that neither could be
// delivered.
PF_EXTERN_C PF_API int IPI_GetInstallPath(LPCSTR exeName, int size, LPSTR out) try {
  if (exeName == nullptr || size <= 0 || out == nullptr) return 0;
  out[0] = 0;
  std::string folder = RegisteredFolder(exeName);
  if (folder.empty() || !PutFolder(folder, size, out)) {
    out[0] = 0;
    if (!PutFolder(CurrentFolder(), size, out)) out[0] = 0;
  }
  return int(std::strlen(out));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LONG IPI_RegInstallPath(LPCSTR exeName, LPCSTR path) try {
  if (exeName == nullptr || path == nullptr) return ERROR_INVALID_PARAMETER;
  std::string folder(path);
  folder.append(2, '\0');  // room for "X:" to become "X:\"
  kqModifyFolder(folder.data(), 0);
  // Drops the spare terminators, so that size() + 1 below counts the text and one terminator.
  folder.resize(std::strlen(folder.c_str()));
  HKEY key = nullptr;
  std::string keyPath = std::string(kAppPaths) + exeName;
  LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, const_cast<LPSTR>(""),
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return r;
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 DWORD(folder.size() + 1));
  std::string full = folder;
  full.push_back('\0');
  kqModifyFolder(full.data(), 1);
  full.resize(std::strlen(full.c_str()));
  // The key's default value is the full path of the program: folder "C:\APP" and name "VIEW.EXE"
  // give "C:\APP\VIEW.EXE".
  full += exeName;
  r = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(full.c_str()),
                     DWORD(full.size() + 1));
  RegCloseKey(key);
  return r;
}
PF_BOUNDARY(ERROR_NOT_ENOUGH_MEMORY)

PF_EXTERN_C PF_API int IPI_AddModelessDialog(HWND window) {
  ProcessState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  try {
    if (window != nullptr) s.dialogs.push_back(window);
  } catch (const std::bad_alloc&) {  // the list and its count stay as they were
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return int(s.dialogs.size());
}

PF_EXTERN_C PF_API int IPI_DeleteModelessDialog(HWND window) {
  ProcessState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.dialogs.begin(); it != s.dialogs.end(); ++it)
    if (*it == window) {
      s.dialogs.erase(it);
      // erase invalidates the iterator, so the loop has to end here; one entry is removed per
      // call.
      break;
    }
  if (s.dialogs.empty()) s.dialogs.shrink_to_fit();
  return int(s.dialogs.size());
}

PF_EXTERN_C PF_API BOOL IPI_IsDialogMessage(MSG* msg) try {
  if (msg == nullptr) return FALSE;
  std::vector<HWND> dialogs;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    // Works on a copy because IsDialogMessageA can run dialog procedures, and these may add or
    // delete dialogs, which takes the same lock and changes the list.
    dialogs = State().dialogs;
  }
  for (HWND d : dialogs)
    if (BOOL r = IsDialogMessageA(d, msg)) return r;
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HPALETTE IPI_GetPalette(void) {
  ProcessState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.palette == nullptr) {
    BYTE entries[216][3];
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) {
          // A 6 x 6 x 6 colour cube in steps of 51, from 0 to 255, stored backwards: white (5, 5,
          // 5) lands at 0, full red (5, 0, 0) at 215 - 180 = 35, and black at 215.
          BYTE* e = entries[215 - (36 * i + 6 * j + k)];
          e[0] = BYTE(51 * k);  // blue
          e[1] = BYTE(51 * j);  // green
          e[2] = BYTE(51 * i);  // red
        }
    s.palette = GDI_CreatePalette(8, 216, 3, entries);
  }
  if (s.palette != nullptr) ++s.paletteRefs;
  return s.palette;
}

// Deletes the palette when the last holder lets go and returns the number of holders left. The
// next IPI_GetPalette then builds a new one.
PF_EXTERN_C PF_API int IPI_ReleasePalette(void) {
  ProcessState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.palette != nullptr) {
    if (--s.paletteRefs < 1) s.paletteRefs = 0;
    if (s.paletteRefs == 0) {
      DeleteObject(s.palette);
      s.palette = nullptr;
    }
  }
  return s.paletteRefs;
}

// hidestarter: waits for the starters' mutex, binds the suite's libraries by name and either
// hands its command line to a running watermark viewer (named mapping + command message) or
// runs a watermark viewer of its own until its last frame closes.
#include "starter.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "picdialogs.h"   // FileNameList
#include "viewrecords.h"  // ViewImageInfo

// The program's own texts: the file name of the desktop wallpaper that the thumbnails'
// wallpaper command (in its picture dialogs) writes into the Windows folder (2).
const PF_STRING_ENTRY kProgramStrings[] = {{2, "PictavoHide.BMP"}};
PF_STRING_TABLE(kProgramStrings);

namespace {

using starter::kTimings;

constexpr char kMutexName[] = "hidestarter1256";
constexpr char kMappingName[] = "kqImageViewInitFile";
constexpr char kFrameClass[] = "kqImageWaterMarkViewSDI";
constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hidestarter.EXE";

// The watermark viewer's messages and parameters (picwindow.h).
constexpr WPARAM kIdmNewWindow = 59;
constexpr UINT kIvmOpenImage = 0x7103;
constexpr UINT kIvmGetNewViewer = 0x7148;
constexpr UINT kIvmGetImageSize = 0x7105, kIvmGetViewWnd = 0x7141;
constexpr int kViewParamInstallPath = 1, kViewParamPluginPath = 2, kViewParamSplashFile = 5,
              kViewParamRunning = 6, kViewParamSplashEnabled = 7;
constexpr DWORD kIpiInitAll = 0;
constexpr int kPathBuffer = 261;

// The functions of the suite the starter calls, bound by name.
struct Api {
  decltype(&kqImage_GetFileName) getFileName;
  decltype(&kqImage_FreeFileName) freeFileName;
  int (*initialize)(DWORD);
  void (*exit)();
  int (*setIniFile)(LPCSTR);
  LPCSTR (*getIniFile)();
  int (*setHelpTopic)(LPCSTR);
  HINSTANCE (*setAppInstance)(HINSTANCE);
  BOOL (*isDialogMessage)(MSG*);
  int (*alloc)(HWND, int, LPVOID);
  int (*free)(LPVOID);
  int (*splashFile)(HWND, LPCSTR, int, int);
  int (*setParameters)(int, int, LPCSTR);
  int (*getParameters)(int, int, LPSTR);
};

// Ends with a code other than 0: one line naming the cause on stderr.
int Fail(int code, const char* cause, const char* detail = "") {
  fprintf(stderr, "hidestarter: %s%s\n", cause, detail);
  return code;
}

// Loads the libraries and looks up their functions in a fixed order (a null slot:
// looked up for presence only). kExitDone, or kExitMissingLibrary after naming what is missing.
int Bind(Api* api) {
  const struct {
    const char* library;
    const char* function;
    void* slot;
  } table[] = {
      {"picdialogs", "kqImage_GetFileName", &api->getFileName},
      {"picdialogs", "kqImage_FreeFileName", &api->freeFileName},
      {"appcore", "IPI_Initialize", &api->initialize},
      {"appcore", "IPI_Exit", &api->exit},
      {"appcore", "IPI_SetIniFile", &api->setIniFile},
      {"appcore", "IPI_GetIniFile", &api->getIniFile},
      {"appcore", "IPI_SetHelpTopic", &api->setHelpTopic},
      {"appcore", "IPI_SetAppInstance", &api->setAppInstance},
      {"appcore", "IPI_IsDialogMessage", &api->isDialogMessage},
      {"uikit", "kqAlloc", &api->alloc},
      {"uikit", "kqRealloc", nullptr},
      {"uikit", "kqFree", &api->free},
      {"basekit", "kqReadFile", nullptr},
      {"formatrouter", "DIB_GetImageType", nullptr},
      {"formatrouter", "DIB_ReadFile", nullptr},
      {"splashkit", "kqImageSplashFile", &api->splashFile},
      {"picwindow", "kqImageView_SetSystemParameters", &api->setParameters},
      {"picwindow", "kqImageView_GetSystemParameters", &api->getParameters},
  };
  const char* loaded = nullptr;
  HMODULE module = nullptr;
  for (const auto& entry : table) {
    if (loaded == nullptr || strcmp(loaded, entry.library) != 0) {
      loaded = entry.library;
      module = LoadLibraryA(entry.library);  // stays loaded for the life of the process
      if (module == nullptr)
        return Fail(starter::kExitMissingLibrary, "cannot load the library ", entry.library);
    }
    FARPROC proc = GetProcAddress(module, entry.function);
    if (proc == nullptr)
      return Fail(starter::kExitMissingLibrary, "missing function ", entry.function);
    if (entry.slot != nullptr) memcpy(entry.slot, &proc, sizeof proc);
  }
  return starter::kExitDone;
}

bool Send(HWND window, UINT message, WPARAM wParam, DWORD_PTR* result) {
  return SendMessageTimeoutA(window, message, wParam, 0, SMTO_NORMAL, kTimings.handOverTimeoutMs,
                             result) != 0;
}

// Writes the command-line text into the named mapping for the viewer's IVCMD_NEWWINDOW.
int SendThroughMapping(HWND viewer, const char* text) {
  const DWORD size = static_cast<DWORD>(strlen(text) + 1);
  HANDLE mapping = nullptr;
  for (int attempt = 1;; ++attempt) {
    mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, kMappingName);
    if (mapping == nullptr)
      return Fail(starter::kExitNotDelivered, "cannot create the mapping ", kMappingName);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    CloseHandle(mapping);  // another hand-over still holds it
    if (attempt == kTimings.mappingAttempts)
      return Fail(starter::kExitNotDelivered, "another hand-over still holds ", kMappingName);
    Sleep(kTimings.retrySleepMs);
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (view == nullptr) {
    CloseHandle(mapping);
    return Fail(starter::kExitNotDelivered, "cannot map ", kMappingName);
  }
  memcpy(view, text, size);
  FlushViewOfFile(view, size - 1);
  UnmapViewOfFile(view);
  DWORD_PTR ignored = 0;
  const bool sent = Send(viewer, WM_COMMAND, kIdmNewWindow, &ignored);
  CloseHandle(mapping);
  return sent ? starter::kExitDone
              : Fail(starter::kExitNotDelivered, "the running viewer does not answer");
}

// Hands the command line to the running viewer's frame and brings its new frame to the front.
int HandOver(HWND viewer, const char* text, const FileNameList& list) {
  DWORD_PTR ignored = 0;
  if (list.count == 0) {
    if (!Send(viewer, WM_COMMAND, kIdmNewWindow, &ignored))
      return Fail(starter::kExitNotDelivered, "the running viewer does not answer");
  } else if (int code = SendThroughMapping(viewer, text); code != starter::kExitDone) {
    return code;
  }
  DWORD_PTR frame = 0;
  if (!Send(viewer, kIvmGetNewViewer, 0, &frame))
    return Fail(starter::kExitNotDelivered, "the running viewer does not answer");
  if (frame != 0) {
    // A box the viewer shows over its new frame (a read error) stays in front of it.
    HWND front = reinterpret_cast<HWND>(frame);
    if (HWND popup = GetWindow(front, GW_ENABLEDPOPUP)) front = popup;
    SetForegroundWindow(front);
  }
  return starter::kExitDone;
}

bool Fits(const std::string& path) { return path.size() < MAX_PATH; }

// The install folder from App Paths into `path` (261 zero bytes) with its final '\'; false
// when the key or a non-empty value is missing or the folder does not fit MAX_PATH.
bool ReadInstallFolder(char* path, std::string* install) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = kPathBuffer - 1;
  RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  *install = path;
  if (install->empty()) return false;  // as missing: never the drive's root
  if (*CharPrevA(path, path + install->size()) != '\\') *install += '\\';
  return Fits(*install);
}

// The install folder made ready for the own viewer before its frame opens: its folders, ini
// and help files, the viewer's paths and splash.
void PrepareInstallFolder(const Api& api, char* path) {
  std::string install;
  if (!ReadInstallFolder(path, &install)) return;
  for (const char* folder : {"Image", "Plug", "Sys", "Help"})
    if (Fits(install + folder)) CreateDirectoryA((install + folder).c_str(), nullptr);
  if (Fits(install + "hidestarter.INI")) api.setIniFile((install + "hidestarter.INI").c_str());
  if (Fits(install + "HELP\\albumwindow.HLP"))
    api.setHelpTopic((install + "HELP\\albumwindow.HLP").c_str());
  api.setParameters(kViewParamInstallPath, 0, install.c_str());
  if (Fits(install + "Plug"))
    api.setParameters(kViewParamPluginPath, 0, (install + "Plug").c_str());
  const std::string splashDefault =
      Fits(install + "Sys\\hidesplash") ? install + "Sys\\hidesplash" : std::string();
  LPCSTR ini = api.getIniFile();
  int enabled = 1;
  char splash[kPathBuffer] = {};
  if (ini != nullptr) {
    enabled = static_cast<int>(GetPrivateProfileIntA("IVCTLENV", "EnableSplash", 1, ini));
    GetPrivateProfileStringA("IVCTLENV", "SplashFile", splashDefault.c_str(), splash, sizeof splash,
                             ini);
  } else {
    strcpy(splash, splashDefault.c_str());
  }
  api.setParameters(kViewParamSplashFile, 0, splash);
  api.setParameters(kViewParamSplashEnabled, enabled, nullptr);
}

// The frame's place: 60 % of the maximised size at CW_USEDEFAULT, or the ini's kept within
// the maximised area.
RECT Placement(const Api& api) {
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  const int defW = static_cast<int>(0.6 * maxW), defH = static_cast<int>(0.6 * maxH);
  LPCSTR ini = api.getIniFile();
  if (ini == nullptr) return {CW_USEDEFAULT, CW_USEDEFAULT, defW, defH};
  const char* section = "OVCTLVIEWERPOS";
  int x = static_cast<int>(GetPrivateProfileIntA(section, "ViewerPos.x", CW_USEDEFAULT, ini));
  int y = static_cast<int>(GetPrivateProfileIntA(section, "ViewerPos.y", CW_USEDEFAULT, ini));
  int w = static_cast<int>(GetPrivateProfileIntA(section, "ViewerPos.cx", defW, ini));
  int h = static_cast<int>(GetPrivateProfileIntA(section, "ViewerPos.cy", defH, ini));
  if (w < 0) w = defW;
  if (h < 0) h = defH;
  if (w > maxW) w = maxW;
  if (h > maxH) h = maxH;
  auto keepInside = [](int* pos, int size, int max) {
    if (*pos == CW_USEDEFAULT) return;
    if (static_cast<long long>(*pos) + size > max) *pos = max - size;
    if (*pos < 0) *pos = 0;
  };
  keepInside(&x, w, maxW);
  keepInside(&y, h, maxH);
  return {x, y, w, h};  // left, top, width, height
}

// The own viewer: a watermark viewer frame with the first name, then the message loop.
int RunViewer(const Api& api, HINSTANCE instance, int showCommand, HANDLE mutex,
              FileNameList* list) {
  api.initialize(kIpiInitAll);
  char* path = nullptr;
  if (!api.alloc(nullptr, kPathBuffer, &path)) {
    api.freeFileName(list);
    return Fail(starter::kExitNoViewer, "no memory for the install folder");
  }
  PrepareInstallFolder(api, path);
  const RECT place = Placement(api);
  HWND frame = CreateWindowExA(WS_EX_ACCEPTFILES, kFrameClass, " - ｶｸﾚﾝﾎﾞ",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, place.left, place.top,
                               place.right, place.bottom, nullptr, nullptr, instance, nullptr);
  if (frame == nullptr) {
    api.freeFileName(list);
    api.free(path);
    return Fail(starter::kExitNoViewer, "cannot create the viewer frame");
  }
  api.setAppInstance(instance);
  char splash[kPathBuffer] = {};
  if (api.getParameters(kViewParamSplashEnabled, 0, nullptr) != 0 &&
      api.getParameters(kViewParamSplashFile, sizeof splash, splash) > 1)
    api.splashFile(frame, splash, 2000, 1000);
  ShowWindow(frame, showCommand);
  UpdateWindow(frame);
  if (list->count > 0) {
    ViewImageInfo info{};
    info.size = VIEWIMAGEINFO_SIZE;
    info.fileName = list->names[0];  // further names are not opened
    SendMessageA(frame, kIvmOpenImage, 0, reinterpret_cast<LPARAM>(&info));
    // A picture that cannot be read (the viewer has shown why) leaves no empty window.
    HWND view = reinterpret_cast<HWND>(SendMessageA(frame, kIvmGetViewWnd, 0, 0));
    SIZE size{};
    if (view) SendMessageA(view, kIvmGetImageSize, reinterpret_cast<WPARAM>(&size), 0);
    if (view && (size.cx <= 0 || size.cy <= 0)) {
      const std::string name = list->names[0];
      DestroyWindow(frame);
      ReleaseMutex(mutex);
      CloseHandle(mutex);
      api.freeFileName(list);
      api.free(path);
      api.exit();
      return Fail(starter::kExitNoViewer, "cannot read ", name.c_str());
    }
    UpdateWindow(frame);
  }
  ReleaseMutex(mutex);  // a waiting starter now hands over to this frame
  api.freeFileName(list);
  api.free(path);
  api.setParameters(kViewParamRunning, 1, nullptr);
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (api.isDialogMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  api.exit();
  CloseHandle(mutex);
  return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) try {
  if (commandLine && (strcmp(commandLine, "--help") == 0 || strcmp(commandLine, "-h") == 0)) {
    printf(
        "Usage: hidestarter [PICTURE]\n"
        "Opens the picture in the watermark viewer. When a watermark viewer already runs, the\n"
        "picture opens in a new window of that viewer and hidestarter returns at once.\n");
    return starter::kExitDone;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kMutexName);
  WaitForSingleObject(mutex, kTimings.mutexWaitMs);  // after the wait it goes on regardless
  Api api{};
  if (int code = Bind(&api); code != starter::kExitDone) return code;  // the mutex ends with us
  HWND viewer = FindWindowA(kFrameClass, nullptr);
  const char* text = commandLine != nullptr ? commandLine : "";
  FileNameList list{};
  if (text[0] != '\0') api.getFileName(GETFILENAME_COMMANDLINE, nullptr, text, &list);
  if (viewer == nullptr) return RunViewer(api, instance, showCommand, mutex, &list);
  const int code = HandOver(viewer, text, list);
  api.freeFileName(&list);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return code;
} catch (...) {
  return Fail(starter::kExitNoViewer, "out of memory");
}

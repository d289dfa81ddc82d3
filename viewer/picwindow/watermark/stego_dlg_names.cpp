// The watermark container's name dialogs: the image save and open dialogs of `picdialogs`
// (bound by name) over the carrier types, with the folders and choices they remember.
#include <string.h>
#include <strings.h>

#include <mutex>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "dialogrecords.h"
#include "picsource.h"
#include "picwindow_stego.h"
#include "picwindow_watermark.h"
#include "stego_internal.h"
#include "uikit.h"

namespace {

using FileDialogProc = int (*)(ImageFileRequest*);

// Goes into the save request's flag field; the open dialog passes kOpenFlags in the same place.
constexpr DWORD kSaveFlags = 0x8480E;
constexpr DWORD kOpenFlags = 0x8580C;

// What the dialogs keep between calls.
struct DialogState {
  // Last name chosen in the save dialog, folder included if the dialog gave one. It is offered
  // again when a caller passes no name.
  char saveName[261] = {};
  INT saveFilter = 1;
  // One remembered filter for each type list: slot 0 for every readable type, slot 1 for the
  // writable ones. They are kept apart because the same index can mean different types in the two
  // lists.
  INT openFilter[2] = {0, 0};
  // Handed to the open dialog as its own flags and read back after it closes.
  DWORD openOptions = 3;
};
// Guards `state`. It is held for the copy in and again after the dialog has closed, not while the
// dialog is on screen, so one open dialog does not block another thread's. With two at once, the
// last to finish sets what is remembered.
std::mutex stateLock;
DialogState state;

bool IsWebAddress(const char* name) {
  for (const char* p = name; *p; p = CharNextA(p))
    for (const char* scheme : {"http:", "https:", "ftp:", "://"})
      if (strncasecmp(p, scheme, strlen(scheme)) == 0) return true;
  return false;
}

// Works on its own copy, in place. Returning through c_str() cuts the string at the first NUL, so
// the padding added here does not stay in the result.
std::string Normalised(std::string folder) {
  folder.resize(folder.size() + 2);  // room for a drive root's backslash
  kqModifyFolder(folder.data(), 0);
  return folder.c_str();
}

// The first non-empty folder of the keys, normalised.
std::string IniFolder(std::initializer_list<std::pair<const char*, const char*>> keys) {
  // The order of the keys is their priority: a later key is read only if the earlier ones are
  // missing or empty.
  for (const auto& [section, key] : keys) {
    const std::string folder = stegodlg::IniText(section, key);
    if (!folder.empty()) return Normalised(folder);
  }
  // Callers turn an empty result into a null folder in the request.
  return {};
}

// Gives the caller its own kqAlloc block holding the name and its terminator. Returns 1, or -1 if
// the allocation fails.
int HandOut(const char* chosen, LPSTR* nameOut) {
  const int length = lstrlenA(chosen) + 1;
  if (!kqAlloc(nullptr, length, nameOut)) return -1;
  memcpy(*nameOut, chosen, (size_t)length);
  return 1;
}

}  // namespace

namespace stegodlg {

// Gives an empty string when there is no ini file or the key is missing; values are cut to 260
// bytes.
std::string IniText(const char* section, const char* key) {
  LPCSTR ini = IPI_GetIniFile();
  char text[261] = {};
  if (ini && *ini) GetPrivateProfileStringA(section, key, "", text, sizeof text, ini);
  return text;
}

// Stores the folder part of `path`, so "C:\pics\a.png" is written as "C:\pics\". Having no ini
// file counts as success, as there is nowhere to remember it.
bool RememberFolder(const char* key, const char* path) {
  LPCSTR ini = IPI_GetIniFile();
  if (!ini || !*ini) return true;
  char full[MAX_PATH] = {};
  LPSTR filePart = nullptr;
  const DWORD n = kqGetFullPathName(path, nullptr, sizeof full, full, &filePart);
  // Zero is a failure, and a length of the buffer size or more means the path did not fit; a cut
  // path must not be stored.
  if (n == 0 || n >= sizeof full) return false;
  if (filePart) *filePart = '\0';
  return WritePrivateProfileStringA("IVCTLENV", key, full, ini) != FALSE;
}

}  // namespace stegodlg

// Returns 1 with a name the caller must free, 2 if the dialog gave no choice, and -1 on failure.
// `typeOut` may be null, `nameOut` may not.
PF_EXTERN_C PF_API int kqStego_GetSaveFileNameUI(HWND owner, LPCSTR fileName, int imageType,
                                                 int bitCount, int kind, LPSTR* nameOut,
                                                 int* typeOut) try {
  if (typeOut) *typeOut = 0;
  if (!nameOut) return -1;
  *nameOut = nullptr;
  if (fileName && !*fileName) fileName = nullptr;  // an empty name is no name
  if (fileName && IsWebAddress(fileName)) {
    // Of a web address just the last part is suggested, otherwise its slashes would be read as a
    // folder further down.
    LPSTR part = nullptr;
    kqGetFullPathName(fileName, nullptr, 0, nullptr, &part);
    if (part) fileName = part;
  }
  // Type 0 asks for the type to be found from the name; an unrecognised one ends the call before
  // any dialog appears.
  if (imageType == 0 && fileName) {
    imageType = kqImage_GetFileType(fileName, nullptr, 2, nullptr);
    if (imageType <= 0) return -1;
  }
  int types[30];
  const int count = kqStego_GetSaveImageTypeList(0, nullptr, bitCount, (DWORD)kind, 30, types);
  // Filters count from 1. The first type is the fallback, PNG replaces it if listed, and the
  // requested type replaces both: with PNG third the filter is 3, but a requested type found at
  // index 0 sets it back to 1.
  INT filter = 1;
  for (int i = 0; i < count; ++i)
    if (types[i] == IMGTYPE_PNG) filter = i + 1;
  bool offered = false;
  for (int i = 0; i < count; ++i)
    if (types[i] == imageType) filter = i + 1, offered = true;

  auto save = (FileDialogProc)PfFindSiblingProc("picdialogs", "kqImage_GetSaveFileName");
  if (!save) return -1;
  // The dialog edits this copy, so a cancelled dialog leaves the remembered name as it was.
  DialogState s;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    s = state;
  }
  if (fileName) lstrcpynA(s.saveName, fileName, sizeof s.saveName);
  std::string folder;
  // A folder in front of the name wins over the ini folders.
  const char* namePart = stego::FileNamePart(s.saveName);
  if (namePart != s.saveName)
    folder = Normalised(std::string(s.saveName, (size_t)(namePart - s.saveName)));
  else if (kind != 0)
    folder = IniFolder({{"IVCTLENV", "SaveWaterMarkPath"},
                        {"IVCTLENV", "SavePath"},
                        {"OVCTLENV", "SaveItemPath"}});
  else
    folder = IniFolder({{"IVCTLENV", "SavePath"}, {"OVCTLENV", "SaveItemPath"}});
  // If the wanted type is not in the list, its extension would not fit the filter shown, so folder
  // and extension are dropped: "C:\pics\a.gif" becomes "a". The detour through `bare` is needed
  // because namePart points into the very buffer being overwritten.
  if (s.saveName[0] && !offered) {
    std::string bare = namePart;
    if (const char* dot = stego::LastDot(bare.c_str())) bare.resize((size_t)(dot - bare.c_str()));
    lstrcpynA(s.saveName, bare.c_str(), sizeof s.saveName);
  }
  char title[256] = {};
  ImageFileRequest request{60,
                           owner,
                           count,
                           types,
                           filter,
                           s.saveName,
                           sizeof s.saveName,
                           title,
                           sizeof title,
                           folder.empty() ? nullptr : folder.c_str(),
                           nullptr,
                           kSaveFlags};
  const int chosen = save(&request);
  std::lock_guard<std::mutex> lock(stateLock);
  if (!chosen) return 2;
  memcpy(state.saveName, s.saveName, sizeof s.saveName);
  state.saveFilter = request.filterIndex;
  // Maps the 1-based filter back to a type, so filter 3 gives types[2]; an index outside the list
  // gives 0.
  if (typeOut)
    *typeOut = request.filterIndex >= 1 && request.filterIndex <= count
                   ? types[request.filterIndex - 1]
                   : 0;
  if (HandOut(s.saveName, nameOut) != 1) return -1;
  // The result is ignored: failing to remember the folder does not fail the save.
  stegodlg::RememberFolder(kind != 0 ? "SaveWaterMarkPath" : "SavePath", s.saveName);
  return 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_GetOpenFileNameUI(HWND owner, LPCSTR initialFolder, int writableOnly,
                                                 LPSTR* nameOut, int* typeOut) try {
  if (typeOut) *typeOut = 0;
  if (!nameOut) return -1;
  *nameOut = nullptr;
  // A folder given by the caller is used as it stands; just the ini folders pass through
  // Normalised.
  std::string folder = initialFolder ? initialFolder : "";
  if (folder.empty())
    folder = IniFolder({{"IVCTLENV", "SavePath"},
                        {"IVCTLENV", "SaveWaterMarkPath"},
                        {"OVCTLENV", "SaveItemPath"}});
  int types[30];
  const int count = writableOnly ? kqImage_GetSaveImageTypeList(0, nullptr, 0, 24, 30, types)
                                 : kqImage_GetImageTypeList(30, types);
  auto open = (FileDialogProc)PfFindSiblingProc("picdialogs", "kqImage_GetOpenFileName");
  if (!open) return -1;
  const int slot = writableOnly ? 1 : 0;
  DialogState s;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    s = state;
  }
  char file[261] = {};
  char title[256] = {};
  // A negative count from the type list is passed on as an empty list.
  ImageFileRequest request{60,
                           owner,
                           count < 0 ? 0 : count,
                           types,
                           s.openFilter[slot],
                           file,
                           sizeof file,
                           title,
                           sizeof title,
                           folder.empty() ? nullptr : folder.c_str(),
                           nullptr,
                           kOpenFlags,
                           0,
                           0,
                           nullptr,
                           s.openOptions};
  const int chosen = open(&request);
  std::lock_guard<std::mutex> lock(stateLock);
  // Stored before the cancel check, so options changed in a cancelled dialog are kept, while the
  // filter is not.
  state.openOptions = request.ownFlags;
  if (!chosen) return 2;
  state.openFilter[slot] = request.filterIndex;
  if (HandOut(file, nameOut) != 1) return -1;
  // Taken from the chosen file, not from the filter as in the save dialog.
  if (typeOut) *typeOut = kqImage_GetFileType(file, nullptr, 2, nullptr);
  // Shares its key with plain saving, so the next save dialog without a folder of its own starts
  // here.
  stegodlg::RememberFolder("SavePath", file);
  return 1;
}
PF_BOUNDARY(-1)

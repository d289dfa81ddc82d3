// Adding files: OVM_ADDFILES (files, folders, wild cards and the album shelf's command
// strings), OVM_ADDFILESEX (a copy of each file is added) and OVM_ADDFILESNOW (a converted
// copy is added), their threaded forms, and the insert position.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "dispatch.h"
#include "folder.h"
#include "iconcodec.h"
#include "paint_internal.h"
#include "picsource.h"
#include "pixgeometry.h"
#include "uikit.h"

namespace {

constexpr UINT kNewFrameWindow = 0x6FD2;  // SDM_NEWWINDOW of the album frames

using ovpaint::Send;

std::string LoadText(int id) {
  char text[512] = "";
  LoadStringA(ThumbgridModule(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

// One add: the request, where items go and what was met on the way.
struct AddContext {
  HWND window;
  UINT message;
  int position = 0;  // the next item's slot
  int handled = 0;
  int total = 0;       // the files to add when the list names only files, else 0 (not known)
  int duplicates = 0;  // DUPCHECK_NONE, _NAME or _PATH
  bool ask = false;
  bool openAlbums = false;
  bool stopped = false;  // a cancel answer or an abort
  bool dated = false;
  int copyMode = 0;
  int saveType = 0;
  int bitCount = 0;
  int resizeMode = 0;
  int resize[2] = {0, 0};
  std::string destination;  // folder with a separator, then the name part
  std::vector<std::string> albums;
  DWORD refused = ERROR_SUCCESS;  // why a file was left out, for the last error
};

OverviewControl* Record(const AddContext& a) { return LiveControl(a.window); }

bool Quiet(const AddContext& a) {
  const OverviewControl* c = Record(a);
  return !c || c->errorMode;
}

// Progress of the add to the control itself.
void Progress(const AddContext& a, int state) {
  ReportProgress(a.window, PROGRESS_OP_ADDTHUMBS, state, a.handled, a.total);
}

// The Esc test between files and images: true stops.
bool Cancelled(AddContext& a) {
  const LRESULT answer = Send(a.window, OVM_GETCANCEL);
  if (answer == 2 ||
      (answer == 1 &&
       kqMessageBox(CommandAlbumWindow(a.window), LoadText(10019).c_str(), LoadText(10107).c_str(),
                    MB_YESNO | MB_ICONEXCLAMATION, nullptr, nullptr) == IDYES))
    a.stopped = true;
  return a.stopped;
}

// The read or write error box: IDRETRY, IDIGNORE or IDABORT.
int ErrorBox(const AddContext& a, DWORD code, int caption, const std::string& path) {
  const std::string title = LoadText(caption) + path;
  return kqErrorMessageBox(CommandAlbumWindow(a.window), code, title.c_str(),
                           MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2, nullptr);
}

// Inserts one image of a file at the add's position and sets its path; false stops the add.
bool AddImage(AddContext& a, const std::string& path, int fileType, int number, int itemType,
              int paramCount, const int* params, const BY_HANDLE_FILE_INFORMATION& fileInfo) {
  Progress(a, PROGRESS_STEP);
  if (Cancelled(a)) return false;
  OverviewControl* c = Record(a);
  if (!c) return false;
  // An item holds its file's whole full path: a file whose full path is longer is left out,
  // never added under a cut or empty name.
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    a.refused = ERROR_FILENAME_EXCED_RANGE;
    return true;
  }
  const int before = c->itemCount;
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_RESET | ITEMMASK_IMAGEREF;
  info.imageType = fileType;
  info.imageIndex = number;
  Send(a.window, OVM_INSERTITEM, static_cast<WPARAM>(a.position), reinterpret_cast<LPARAM>(&info));
  if (c->itemCount == before) return true;
  const int slot = a.position++;
  if (!(GetWindowLongA(a.window, GWL_STYLE) & 0x4000))
    Send(a.window, OVM_SCROLLTOITEM, static_cast<WPARAM>(slot), 0x30);
  kqImageOV_UpdateWindow(a.window);
  info.mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO;
  info.imageType = itemType;
  info.path = const_cast<LPSTR>(path.c_str());
  info.fileInfo = fileInfo;
  info.readParamCount = static_cast<DWORD>(paramCount);
  for (int k = 0; k < paramCount; ++k) info.readParams[k] = params[k];
  Send(a.window, OVM_UPDATEITEM, static_cast<WPARAM>(slot), reinterpret_cast<LPARAM>(&info));
  return true;
}

int Limit(const AddContext& a) {
  const OverviewControl* c = Record(a);
  return c && c->imagesPerFile > 0 ? c->imagesPerFile : 0x7FFFFFFF;
}

// Every icon and cursor image of an icon resource file, each an item.
bool AddIconImages(AddContext& a, const std::string& path, int type,
                   const BY_HANDLE_FILE_INFORMATION& info) {
  int number = 0;
  return WalkIconImages(path.c_str(), type, Limit(a), [&](int itemType, int n, const int* params) {
    return AddImage(a, path, type, number++, itemType, n, params, info);
  });
}

// Every image of a (multi-image) file up to the images-per-file setting.
bool AddFileImages(AddContext& a, const std::string& path, int type,
                   const BY_HANDLE_FILE_INFORMATION& info) {
  void* source = nullptr;
  int error = 0;
  if (kqImage_ReadOpen(path.c_str(), type, nullptr, &source, &error) <= 0 || !source) return true;
  const int count = static_cast<int>(Send(a.window, OVM_GETIMAGECOUNT, static_cast<WPARAM>(type),
                                          reinterpret_cast<LPARAM>(source)));
  kqImage_Close(source, type);
  const int n = std::min(count, Limit(a));
  for (int i = 0; i < n; ++i)
    if (!AddImage(a, path, type, i, type, 0, nullptr, info)) return false;
  return true;
}

// ---- Copies ----------------------------------------------------------------------------------

std::string Base36(unsigned value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value);
  return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The copy's name: the dated name (with "_1", "_2", ... until the final name, extension
// included, is free) or the source's name, with the save type's extension when it differs.
std::string TargetName(const AddContext& a, const std::string& path, int fileType,
                       const FILETIME& written) {
  LPSTR part = nullptr;  // the name part, found by characters
  kqGetFullPathName(path.c_str(), nullptr, 0, nullptr, &part);
  const std::string name = part ? std::string(part) : path;
  const size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  if (a.saveType != fileType) {
    const char* main = kqImage_GetImageTypeName(a.saveType, IMGTYPE_NAME_EXT);
    if (main && *main) extension = std::string(".") + (*main == '.' ? main + 1 : main);
  }
  if (!a.dated) return a.destination + stem + extension;
  FILETIME local;
  SYSTEMTIME t{};
  FileTimeToLocalFileTime(&written, &local);
  FileTimeToSystemTime(&local, &t);
  stem = Base36(t.wYear * 10000u + t.wMonth * 100u + t.wDay) +
         Base36(t.wHour * 10000000u + t.wMinute * 100000u + t.wSecond * 1000u + t.wMilliseconds);
  std::string target = a.destination + stem + extension;
  for (int n = 1; Exists(target); ++n)
    target = a.destination + stem + "_" + std::to_string(n) + extension;
  return target;
}

// Copies the file (OVM_ADDFILESEX). 1 copied, 0 skip, -1 stop.
int CopyOne(AddContext& a, const std::string& path, const std::string& target) {
  for (;;) {
    // A dated name was free when it was made: create it new, so an earlier copy is never
    // replaced.
    if (CopyFileA(path.c_str(), target.c_str(), a.dated || a.copyMode != 1)) return 1;
    if (a.copyMode == 2 || (a.copyMode == 1 && Quiet(a))) return 0;
    const int answer = ErrorBox(a, GetLastError(), 10103, target);
    if (answer == IDIGNORE) return 0;
    if (answer != IDRETRY) return -1;
  }
}

// Saves a converted copy (OVM_ADDFILESNOW). 1 written, 0 skip, -1 stop.
int ConvertOne(AddContext& a, const std::string& path, int fileType, const std::string& target) {
  while (a.copyMode != 1 && Exists(target)) {
    if (a.copyMode == 2) return 0;
    const int answer = ErrorBox(a, ERROR_FILE_EXISTS, 10103, target);
    if (answer == IDIGNORE) return 0;
    if (answer != IDRETRY) return -1;
  }
  OverviewControl* c = Record(a);
  if (!c) return -1;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  for (;;) {
    void* source = nullptr;
    int error = 0;
    if (kqImage_ReadOpen(path.c_str(), fileType, nullptr, &source, &error) > 0 && source) {
      kqImage_ReadFile(a.window, fileType, 0, source, 0, a.bitCount == 24 ? 0x20 : 0, nullptr,
                       nullptr, c->imageAreaColor, &header, &bits);
      kqImage_Close(source, fileType);
      break;
    }
    if (Quiet(a)) return 0;
    const int answer = ErrorBox(a, static_cast<DWORD>(error), 10102, path);
    if (answer == IDIGNORE) return 0;
    if (answer != IDRETRY) return -1;
  }
  if (!header) return 0;
  int saveBits = a.bitCount ? a.bitCount : header->biBitCount;
  int accepted = 0;
  if (!a.bitCount && kqImage_GetSaveImageTypeList(1, &a.saveType, 0, saveBits, 1, &accepted) < 1) {
    DIB_Free(header, bits);
    return 0;
  }
  if (a.resizeMode) {
    const int w = header->biWidth, h = abs(header->biHeight);
    int nw = a.resize[0], nh = a.resize[1];
    if (a.resizeMode == 1) {
      nw = std::max(1, static_cast<int>(w * (a.resize[0] / 65536.0) + 0.5));
      nh = std::max(1, static_cast<int>(h * (a.resize[1] / 65536.0) + 0.5));
    }
    BITMAPINFOHEADER size{};
    size.biSize = sizeof size;
    size.biWidth = nw;
    size.biHeight = nh;
    size.biPlanes = 1;
    size.biBitCount = 24;
    BITMAPINFOHEADER* zh = nullptr;
    BYTE* zb = nullptr;
    int done = DIB_Alloc(&size, 0, &zh, &zb) > 0;
    if (done)
      done = nw < w && nh < h ? DIB_ZoomFilter(a.window, ZOOMFILTER_TRIANGLE, header, bits, zh, zb)
                              : DIB_Zoom(a.window, header, bits, ZOOMMETHOD_BILINEAR, zh, zb);
    DIB_Free(header, bits);
    if (done <= 0) {
      DIB_Free(zh, zb);
      return 0;
    }
    header = zh, bits = zb;
    saveBits = 24;
  }
  int result = 0;
  const auto encode = [&](MemFile* out) {
    return DIB_WriteFile(a.window, out, a.saveType, saveBits, nullptr, nullptr, header, bits);
  };
  for (;;) {
    DWORD code = 0;
    if (a.dated) {
      // A dated name is a new file (CREATE_NEW refuses one that exists): written in place and
      // deleted again when the picture could not be written.
      HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      code = GetLastError();
      if (file != INVALID_HANDLE_VALUE) {
        MemFile* out = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
        const int written = out ? encode(out) : -1;
        if (out) kqFreeFileMem(out);
        CloseHandle(file);
        if (written > 0) {
          result = 1;
          break;
        }
        code = ERROR_WRITE_FAULT;
        DeleteFileA(target.c_str());
      }
    } else {
      // Over an existing copy: the old file stays as it was unless the new one is whole.
      int encoded = 0;
      if (WriteFileReplacing(target.c_str(), [&](MemFile* out) { return encoded = encode(out); }) >
          0) {
        result = 1;
        break;
      }
      code = encoded > 0 ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (Quiet(a)) break;
    const int answer = ErrorBox(a, code, 10103, target);
    if (answer == IDIGNORE) break;
    if (answer != IDRETRY) {
      result = -1;
      break;
    }
  }
  DIB_Free(header, bits);
  return result;
}

// The copying forms' step: the added file becomes the copy. 1 go on with `path` changed,
// 0 skip the file, -1 stop.
int MakeCopy(AddContext& a, std::string& path, int fileType) {
  if (a.message == OVM_ADDFILESEX) a.saveType = fileType;
  const int saveType = a.saveType ? a.saveType : fileType;
  if (!Send(a.window, OVM_ISTYPEACCEPTED, static_cast<WPARAM>(saveType))) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  const int keptSave = a.saveType;
  a.saveType = saveType;
  const std::string target = TargetName(a, path, fileType, data.ftLastWriteTime);
  const int done = a.message == OVM_ADDFILESEX ? CopyOne(a, path, target)
                                               : ConvertOne(a, path, fileType, target);
  a.saveType = keptSave;
  if (done <= 0) return done;
  kqSetFileTime(target.c_str(), &data.ftLastWriteTime, &data.ftLastWriteTime, nullptr);
  path = target;
  return 1;
}

// ---- The per-file procedure --------------------------------------------------------------------

// True when the file is a duplicate to skip; *stop when the answer stops the add.
bool SkipDuplicate(AddContext& a, const std::string& path, const char* name) {
  const std::string key = a.duplicates == DUPCHECK_PATH ? path : std::string(name);
  if (!Send(a.window, OVM_LOOKUPNAME, key.size(), reinterpret_cast<LPARAM>(key.c_str())))
    return false;
  if (!a.ask) return true;
  INT first = -1;
  Send(a.window, OVM_GETLOOKUPRESULT, 1, reinterpret_cast<LPARAM>(&first));
  const OverviewControl* c = Record(a);
  const OverviewItem* item = c && first >= 0 && first < c->itemCount ? c->items[first] : nullptr;
  const std::string shown = item && item->path ? item->path + item->nameOffset : name;
  const std::string text = LoadText(10015) + "'" + shown + "'" + LoadText(10016);
  switch (CommandDialogBox(a.window, 10005, text.c_str(), "ファイル名の重複", 0x30, 10002)) {
    case 10:
      return false;
    case 11:
      a.duplicates = DUPCHECK_NONE;
      Send(a.window, OVM_RESETLOOKUP);
      return false;
    case 12:
      return true;
    default:
      a.stopped = true;
      return true;
  }
}

int PerFile(LPCSTR found, WIN32_FIND_DATAA* data, LPARAM user) {
  AddContext& a = *reinterpret_cast<AddContext*>(user);
  OverviewControl* c = Record(a);
  if (!c) return 1;
  Progress(a, PROGRESS_STEP);
  if (Cancelled(a)) return 1;
  if (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  std::string path = found;
  if (a.duplicates != DUPCHECK_NONE && (SkipDuplicate(a, path, data->cFileName) || a.stopped))
    return a.stopped ? 1 : 0;
  const UINT typeMessage =
      c->readFlags & ALBFLAG_TYPEEX ? OVM_GETFILEIMAGETYPEEX : OVM_GETFILEIMAGETYPE;
  int type;
  for (;;) {
    type = static_cast<int>(Send(a.window, typeMessage, reinterpret_cast<WPARAM>(path.c_str()), 0));
    if (type >= 0) break;
    if (Quiet(a)) return 0;
    const int answer = ErrorBox(a, GetLastError(), 10102, path);
    if (answer == IDIGNORE) return 0;
    if (answer != IDRETRY) return a.stopped = true, 1;
  }
  if (type == 0) return 0;
  if (type == IMGTYPE_ALBUM) {
    if (a.message == OVM_ADDFILES && a.openAlbums) a.albums.push_back(path);
    return 0;
  }
  if (a.message == OVM_ADDFILES && !Send(a.window, OVM_ISTYPEACCEPTED, static_cast<WPARAM>(type)))
    return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  bool go = true;
  if (type == IMGTYPE_EXE || type == IMGTYPE_DLL || type == IMGTYPE_ICONLIB) {
    kqImageOV_GetFileInformationByHandle(path.c_str(), type, nullptr, &info);
    go = AddIconImages(a, path, type, info);
  } else {
    if (a.message != OVM_ADDFILES) {
      const int made = MakeCopy(a, path, type);
      if (made < 0) return a.stopped = true, 1;
      if (made == 0) return 0;
      type = a.saveType ? a.saveType : type;
    }
    kqImageOV_GetFileInformationByHandle(path.c_str(), type, nullptr, &info);
    go = AddFileImages(a, path, type, info);
  }
  ++a.handled;
  return go ? 0 : 1;
}

// ---- The messages ------------------------------------------------------------------------------

// The album shelf's command strings: -1 not a command, else the add's result.
int RunCommandString(AddContext& a, int& count, LPSTR*& list) {
  static const struct {
    const char* text;
    UINT command;  // 0: add the remaining strings
  } kCommands[] = {{"/ADDFILES", 0},
                   {"/CMD_ADDFILES", IDM_ADDIMAGEFILES},
                   {"/CMD_PASTEFILES", IDM_PASTE},
                   {"/CMD_INPUTTWAIN", IDM_TWAININPUT},
                   {"/CMD_ADDJPEGFILES", IDM_ADDCAMERAFILES},
                   {"/PASTEFILES", 0}};
  const char* first = list[0];
  if (!first) return -1;
  for (const auto& k : kCommands) {
    const size_t n = strlen(k.text);
    if (strncasecmp(first, k.text, n) != 0) continue;
    const char* album = k.command ? (count > 1 ? list[1] : nullptr) : first + n;
    if (album && *album) {
      if (Send(a.window, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(album)) <= 0) return 0;
      if (GetWindowLongA(a.window, GWL_STYLE) & OVS_READONLY) return 0;
    }
    if (k.command) {
      PostMessageA(a.window, WM_COMMAND, k.command, 0);
      return 1;
    }
    ++list, --count;
    return count > 0 ? -1 : 0;
  }
  return -1;
}

// Opens the album files met (ADDFILES_OPENALBUMS) in the album frame.
void OpenAlbums(const AddContext& a) {
  OverviewControl* c = Record(a);
  HWND frame = kqImageOverView_GetOwner(CommandAlbumWindow(a.window));
  if (!c || !frame ||
      static_cast<DWORD>(SendMessageA(frame, RegisteredMessageId(RM_ISWINDOW), 0, 0)) !=
          IPIWND_ALBUMFRAME)
    return;
  for (const std::string& album : a.albums) {
    const LPARAM path = reinterpret_cast<LPARAM>(album.c_str());
    if (!c->albumPath[0] && c->itemCount == 0) {
      Send(a.window, OVM_OPENALBUM, 0, path);
      continue;
    }
    HWND next = reinterpret_cast<HWND>(SendMessageA(frame, kNewFrameWindow, 0, 0));
    if (!next) continue;
    ShowWindow(next, SW_SHOW);
    SetForegroundWindow(frame);
    SendMessageA(next, OVM_OPENALBUM, 0, path);
    UpdateWindow(next);
  }
}

bool TypeSavable(HWND window, int type, int bitCount) {
  int out = 0;
  return kqImage_GetSaveImageTypeList(1, &type, 0, bitCount ? bitCount : 24, 1, &out) >= 1 &&
         Send(window, OVM_ISTYPEACCEPTED, static_cast<WPARAM>(type));
}

LRESULT AddFiles(OverviewControl* c, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  AddContext a{window, message};
  int count = 0;
  LPSTR* list = nullptr;
  const char* folder = reinterpret_cast<const char*>(wParam);
  const char* namePart = nullptr;
  bool valid;
  if (message == OVM_ADDFILES) {
    count = LOWORD(wParam);
    list = reinterpret_cast<LPSTR*>(lParam);
    a.duplicates = (wParam >> 16) & 0x0F;
    a.ask = wParam & (static_cast<WPARAM>(DUPCHECK_ASK) << 16);
    a.openAlbums = (wParam >> 24) & 0xFF;
    valid = count > 0 && list;
  } else if (message == OVM_ADDFILESEX) {
    const auto* r = reinterpret_cast<const AddCopyRequest*>(lParam);
    valid = r && r->count > 0 && r->paths && folder;
    if (valid)
      count = r->count, list = r->paths, a.dated = r->datedName, a.copyMode = r->copyMode,
      namePart = r->namePart;
  } else {
    const auto* r = reinterpret_cast<const AddConvertRequest*>(lParam);
    valid = r && r->count > 0 && r->paths && folder && (!r->resizeMode || r->resize) &&
            (r->bitCount == 0 || r->bitCount == 24) &&
            (!r->imageType || TypeSavable(window, r->imageType, r->bitCount));
    if (valid) {
      count = r->count, list = r->paths, a.dated = r->datedName, a.copyMode = r->copyMode;
      namePart = r->namePart, a.saveType = r->imageType, a.bitCount = r->bitCount;
      a.resizeMode = r->resizeMode;
      if (r->resizeMode) a.resize[0] = r->resize[0], a.resize[1] = r->resize[1];
      if (a.resizeMode) a.bitCount = 24;
    }
  }
  // An add the long-command worker runs inserts where its start said; any other takes the
  // control's insert position, once.
  int wanted = -1;
  const bool started = LongCommandInsertPos(c, &wanted);
  if (!valid) {
    if (!started) c->insertPos = -1;
    return 0;
  }
  if (message == OVM_ADDFILES) {
    const int command = RunCommandString(a, count, list);
    if (command >= 0) return command;
  }
  if (message != OVM_ADDFILES) {
    // A separator added unless the folder ends with one (a second byte 0x5C is none).
    a.destination = std::string(folder) + std::string(2, '\0');
    kqModifyFolder(&a.destination[0], 1);
    a.destination.resize(strlen(a.destination.c_str()));
    if (namePart) a.destination += namePart;
  }
  if (!started) wanted = std::exchange(c->insertPos, -1);
  const int position = wanted >= 0 && wanted < c->itemCount ? wanted : -1;
  c->lastInsertPos = position;
  a.position = position < 0 ? c->itemCount.load() : position;
  if (a.duplicates != DUPCHECK_NONE &&
      !Send(window, OVM_BUILDLOOKUP,
            MAKELONG(a.duplicates == DUPCHECK_NAME ? LOOKUPKEY_FILENAME : LOOKUPKEY_PATH, 1),
            static_cast<LPARAM>(a.position)))
    return 0;
  Send(window, OVM_UPDATESCROLLBARS);
  // A list of files only tells how many there are to add; a folder or a pattern does not.
  a.total = count;
  for (int i = 0; i < count && a.total; ++i) {
    const DWORD attributes = list[i] ? GetFileAttributesA(list[i]) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      a.total = 0;
  }
  Progress(a, PROGRESS_BEGIN);
  const bool album = c->albumWindow != nullptr;
  if (album) Send(window, OVM_STOPWORKERS, 1);
  const int depth = c->readFlags & ALBFLAG_SUBFOLDERS ? -1 : 1;
  for (int i = 0; i < count && !a.stopped; ++i)
    if (list[i] && kqSearchFile(list[i], depth, &PerFile, reinterpret_cast<LPARAM>(&a)) == 2) break;
  c = LiveControl(window);
  if (!c) return 0;
  if (c->workers.folderRestart && !(c->styleCopy & OVS_FOLDER)) {
    Send(window, OVM_RESETLOOKUP);
    return 0;
  }
  if (!a.stopped) OpenAlbums(a);
  if (album) Send(window, OVM_STOPWORKERS, 2);
  Send(window, OVM_RESETLOOKUP);
  Progress(a, PROGRESS_END);
  RebuildIfPostponed(window);
  Send(window, OVM_ENSUREVISIBLE, 0, 0);
  kqImageOV_InvalidateRect(window, nullptr, FALSE);
  if (HWND albumWindow = c->albumWindow) InvalidateRect(albumWindow, nullptr, FALSE);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (a.refused != ERROR_SUCCESS) SetLastError(a.refused);
  return 1;
}

LRESULT AddFilesAsync(OverviewControl* c, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!OnControlThread(c)) return 0;
  const UINT plain = message == OVM_ADDFILESASYNC     ? OVM_ADDFILES
                     : message == OVM_ADDFILESEXASYNC ? OVM_ADDFILESEX
                                                      : OVM_ADDFILESNOW;
  HWND target = reinterpret_cast<HWND>(Send(window, OVM_GETLINKEDVIEW));
  return StartLongCommandThread(target ? target : window, plain, wParam, lParam);
}

LRESULT SetInsertPos(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  c->insertPos = static_cast<INT>(wParam);
  return 1;
}

LRESULT GetAddResult(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->lastInsertPos; }

const OvRegister kAddfilesHandlers{{OVM_ADDFILES, &AddFiles},
                           {OVM_ADDFILESEX, &AddFiles},
                           {OVM_ADDFILESNOW, &AddFiles},
                           {OVM_ADDFILESASYNC, &AddFilesAsync},
                           {OVM_ADDFILESEXASYNC, &AddFilesAsync},
                           {OVM_ADDFILESNOWASYNC, &AddFilesAsync},
                           {OVM_SETINSERTPOS, &SetInsertPos},
                           {OVM_GETADDRESULT, &GetAddResult}};

}  // namespace

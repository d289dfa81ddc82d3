// kqImage_GetOpenFileName and kqImage_GetSaveFileName: the platform's open and save dialogs
// over a list of image types, with an optional preview of the selected files in an overview
// control, the album check and the extension fix of the save dialog.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "picdialogs.h"
#include "picsource.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

constexpr UINT kPreviewTimer = 1;
constexpr UINT kPreviewDelay = 300;  // ms after the last selection change
constexpr DWORD kDialogRecordSize = 76;

// The block the dialog carries in lCustData (on the calling function's stack).
struct FileDialogHookData {
  DWORD ownFlags;
  INT typeCount;
  INT* types;
  INT slotCount;
  UINT_PTR timerId;
  LPSTR shownFolder;
  DWORD shownFolderSize;
  LPSTR specText;
  DWORD specTextSize;
  LONG savedStyle;
};

UINT g_saveMessage;   // kqMsg_SaveDlgProc
DLGPROC g_frameProc;  // the save dialog frame's procedure before ours

bool HasName(int type, int selector) {
  LPCSTR text = kqImage_GetImageTypeName(type, selector);
  return text != nullptr && text[0] != '\0';
}

// Removes the types lacking either text from the caller's list (the entries behind move up).
void KeepNamedTypes(ImageFileRequest* r, int textSelector, int patternSelector) {
  INT* end = std::remove_if(r->types, r->types + r->typeCount, [&](int type) {
    return !HasName(type, textSelector) || !HasName(type, patternSelector);
  });
  r->typeCount = static_cast<INT>(end - r->types);
}

void AddEntry(std::string* filter, LPCSTR text, const std::string& pattern) {
  filter->append(text).append(1, '\0').append(pattern).append(1, '\0');
}

// Where the extension of a file name starts: its last '.' behind the last '\' (DBCS-aware),
// npos without one.
size_t ExtensionAt(const std::string& name) {
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\') dot = std::string::npos;
    if (name[i] == '.') dot = i;
    if (IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < name.size()) ++i;
  }
  return dot;
}

// The name with the type's main extension in place of its own (appended without one); an
// empty name stays empty.
std::string WithExtension(std::string name, int type) {
  LPCSTR ext = kqImage_GetImageTypeName(type, IMGTYPE_NAME_EXT);
  if (name.empty() || ext == nullptr || ext[0] == '\0') return name;
  const size_t dot = ExtensionAt(name);
  if (dot != std::string::npos) name.resize(dot);
  return name + ext;
}

OPENFILENAMEA* RecordOf(HWND hook) {
  return reinterpret_cast<OPENFILENAMEA*>(GetWindowLongPtrA(hook, DWLP_USER));
}
FileDialogHookData* DataOf(const OPENFILENAMEA* ofn) {
  return ofn ? reinterpret_cast<FileDialogHookData*>(ofn->lCustData) : nullptr;
}
bool WithTemplate(const OPENFILENAMEA* ofn) { return (ofn->Flags & OFN_ENABLETEMPLATE) != 0; }
bool AsStrip(const OPENFILENAMEA* ofn, const FileDialogHookData* d) {
  return (ofn->Flags & OFN_ALLOWMULTISELECT) ||
         ((d->ownFlags & IMAGEFILE_PREVIEW) && (d->ownFlags & IMAGEFILE_ALBUMPREVIEW));
}
bool AlbumPreview(const FileDialogHookData* d) {
  return (d->ownFlags & IMAGEFILE_PREVIEW) && (d->ownFlags & IMAGEFILE_ALBUMPREVIEW);
}

// A CDM_ text of the frame into *buffer, grown (kqRealloc) to the size the frame asks for.
// False when it cannot grow.
bool ReadFrameText(HWND frame, UINT message, LPSTR* buffer, DWORD* size) {
  const LRESULT needed = SendMessageA(frame, message, *size, reinterpret_cast<LPARAM>(*buffer));
  if (needed < 0) return false;
  if (static_cast<DWORD>(needed) <= *size) return true;
  if (!kqRealloc(nullptr, static_cast<int>(needed), buffer)) return false;
  *size = static_cast<DWORD>(needed);
  return SendMessageA(frame, message, *size, reinterpret_cast<LPARAM>(*buffer)) == needed;
}

// The extension fix: the typed name gets the selected type's main extension, unless the
// dialog has a default extension or allows several names. `save`: the save dialog's 1-based
// type index, else the open dialog's (entry 1 is all formats). The text is read at its full
// size and only written back when changed.
void FixTypedExtension(HWND hook, bool save, bool onTypeChange) {
  const OPENFILENAMEA* ofn = RecordOf(hook);
  const FileDialogHookData* d = DataOf(ofn);
  if (!d || ofn->lpstrDefExt || (ofn->Flags & OFN_ALLOWMULTISELECT)) return;
  const int index = static_cast<int>(ofn->nFilterIndex);
  const int at = save ? index - 1 : index - 2;
  if ((!save && index < 2) || (save && onTypeChange && index == 0)) return;
  if (at < 0 || at >= d->typeCount) return;
  HWND frame = GetParent(hook);
  const LRESULT needed = SendMessageA(frame, CDM_GETSPEC, 0, 0);
  if (needed < 2) return;
  std::string typed(static_cast<size_t>(needed), '\0');
  SendMessageA(frame, CDM_GETSPEC, typed.size(), reinterpret_cast<LPARAM>(typed.data()));
  typed.resize(strlen(typed.c_str()));
  const std::string fixed = WithExtension(typed, d->types[at]);
  if (fixed != typed)
    SendMessageA(frame, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(fixed.c_str()));
}

void ApplyPreviewLook(HWND preview, COLORREF imageArea) {
  OverviewDesign design{};
  design.size = OVERVIEWDESIGN_SIZE;
  SendMessageA(preview, OVM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
  design.viewFlags = 0x210;
  design.cellsPerLine = 1;
  design.frameKind = 1;
  design.frameFile[0] = '\0';
  design.gapX = design.gapY = 0;
  design.margins = RECT{};
  design.imageAreaColor = imageArea;
  design.backColor = GetSysColor(COLOR_3DLIGHT);
  design.backPictureFile[0] = '\0';
  SendMessageA(preview, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
}

// CDN_INITDONE: the preview's look, its slots and its place in the dialog.
void LayOutPreview(HWND hook, const OPENFILENAMEA* ofn, FileDialogHookData* d) {
  HWND preview = GetDlgItem(hook, IDC_IMAGEFILE_PREVIEW);
  if (!preview) return;
  if (HWND owner = ofn->hwndOwner) {
    const LRESULT kind = SendMessageA(owner, RegisterWindowMessageA("IPI_IsWindow"), 0, 0);
    if (kind == IPIWND_OVERVIEW || kind == IPIWND_ALBUMFRAME)
      SendMessageA(preview, OVM_SETPALETTE, 0, SendMessageA(owner, OVM_GETPALETTE, 0, 0));
  }
  d->savedStyle = GetWindowLongA(preview, GWL_STYLE);
  ApplyPreviewLook(preview, 0xFFFFFF);
  SendMessageA(preview, OVM_SETLABELCONTENT, 1, 0x20000);
  SendMessageA(preview, OVM_SETTHUMBSIZE, 0, 0);
  SendMessageA(preview, OVM_SETIMAGETYPES, d->typeCount, reinterpret_cast<LPARAM>(d->types));
  INT cell[2] = {1, 1};
  SendMessageA(preview, OVM_GETFRAMESIZE, 0, reinterpret_cast<LPARAM>(cell));
  cell[0] = std::max(cell[0], 1);
  RECT client, place;
  GetClientRect(hook, &client);
  GetWindowRect(preview, &place);
  MapWindowPoints(nullptr, hook, reinterpret_cast<POINT*>(&place), 2);
  if (AsStrip(ofn, d)) {
    d->slotCount = std::max(1, static_cast<int>((client.right - 2 * place.left) / cell[0]));
    SendMessageA(preview, OVM_SETMAXITEMS, d->slotCount, 0);
    const int width = d->slotCount * cell[0];
    const int left = static_cast<int>((client.right - width) * 0.5);
    MoveWindow(preview, left, place.top, width, cell[1] + GetSystemMetrics(SM_CYHSCROLL), TRUE);
    SendMessageA(preview, OVM_ENABLEESCAPE, 0, 0);
  } else {
    d->slotCount = 1;
    SendMessageA(preview, OVM_SETMAXITEMS, 1, 0);
    MoveWindow(preview, place.left, place.top, cell[0], cell[1], TRUE);
  }
  SendMessageA(hook, WM_USER, 0, 0);
  SendMessageA(preview, OVM_SETERRORMODE, 1, 0);
  kqAdjustWindowPos(GetParent(hook));
}

// Sets one existing slot's item (the control names 0x6E69 OVM_UPDATEITEM): an empty one, or
// the picture of a path.
void SetSlot(HWND preview, int slot, LPSTR path) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = path ? 0x6C : ITEMMASK_RESET;
  info.path = path;
  SendMessageA(preview, OVM_UPDATEITEM, slot, reinterpret_cast<LPARAM>(&info));  // 0x6E69
}

// Holds the mutexes under which the control's workers read its item table and the items'
// fields: the thumbnail (frame-buffer) mutex, then the image mutex, the control's order.
class ItemTableLock {
 public:
  explicit ItemTableLock(HWND preview) : preview_(preview) {
    thumbs_ = Open(OVMUTEX_FRAMEBUFFER);
    if (thumbs_) image_ = Open(OVMUTEX_IMAGE);
  }
  ~ItemTableLock() {
    Close(image_);
    Close(thumbs_);
  }
  ItemTableLock(const ItemTableLock&) = delete;
  ItemTableLock& operator=(const ItemTableLock&) = delete;
  explicit operator bool() const { return thumbs_ && image_; }

 private:
  HANDLE Open(int kind) {
    return reinterpret_cast<HANDLE>(SendMessageA(preview_, OVM_OPENMUTEX, kind, 0));
  }
  void Close(HANDLE mutex) {
    if (mutex) SendMessageA(preview_, OVM_CLOSEMUTEX, reinterpret_cast<WPARAM>(mutex), 0);
  }
  HWND preview_;
  HANDLE thumbs_ = nullptr;
  HANDLE image_ = nullptr;
};

// The paths of the preview's slots ("" for an empty one), read under the item mutexes.
std::vector<std::string> SlotPaths(HWND preview) {
  std::vector<std::string> paths;
  ItemTableLock lock(preview);
  if (!lock) return paths;
  const auto* c = reinterpret_cast<const OverviewControl*>(GetWindowLongPtrA(preview, 0));
  for (int i = 0; c && i < c->itemCount; ++i) {
    const OverviewItem* item = c->items[i];
    paths.emplace_back(item && item->path ? item->path : "");
  }
  return paths;
}

LPCSTR FileNamePart(const std::string& path) {
  const char* name = path.c_str();
  for (const char* p = path.c_str(); *p; p = CharNextA(p))
    if (*p == '\\') name = p + 1;
  return name;
}

// Moves the items of the slots to the positions they are wanted at (want[s], -1 none), by
// exchanges under the item mutexes (the thumbnail builder reads the table and the items'
// fields under them); the selection stays with the slot, the moved cells are drawn anew.
void MoveToWantedSlots(HWND preview, std::vector<int>& want) {
  ItemTableLock lock(preview);
  if (!lock) return;
  auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(preview, 0));
  const int count = c ? std::min(c->itemCount.load(), static_cast<int>(want.size())) : 0;
  for (bool moved = true; moved;) {
    moved = false;
    for (int s = 0; s < count; ++s) {
      const int t = want[s];
      if (t < 0 || t == s || t >= count || want[t] == t) continue;
      OverviewItem*& a = c->items[s];
      OverviewItem*& b = c->items[t];
      std::swap(a, b);
      for (OverviewItem* item : {a, b}) {
        if (!item) continue;
        item->paintFlags[0] = item->paintFlags[1] = 0;
        item->slotPainted = 0;
      }
      if (a && b) std::swap(a->selected, b->selected);
      std::swap(want[s], want[t]);
      moved = true;
    }
  }
}

// The preview of plain pictures: slot i shows name i; within one folder the thumbnails
// already built move to their new slots instead of being read again.
void ShowNames(HWND preview, FileDialogHookData* d, LPCSTR folder, const FileNameList& list) {
  const int n = list.count;
  const int m = std::max(n, d->slotCount);
  if (!d->shownFolder || lstrcmpiA(d->shownFolder, folder) != 0) {
    SendMessageA(preview, OVM_SETITEMCOUNT, m, 0);
    for (int i = 0; i < m; ++i) SetSlot(preview, i, nullptr);
    for (int i = 0; i < n; ++i) SetSlot(preview, i, list.names[i]);
    return;
  }
  const std::vector<std::string> paths = SlotPaths(preview);
  const int old = static_cast<int>(paths.size());
  std::vector<int> want(paths.size(), -1);
  for (int s = 0; s < old; ++s) {
    if (paths[s].empty()) continue;
    for (int j = 0; j < n && want[s] < 0; ++j)
      if (lstrcmpiA(list.names[j] + list.prefixLength, FileNamePart(paths[s])) == 0) want[s] = j;
    if (want[s] < 0) SetSlot(preview, s, nullptr);
  }
  MoveToWantedSlots(preview, want);
  if (m != old) SendMessageA(preview, OVM_SETITEMCOUNT, m, 0);
  const std::vector<std::string> now = SlotPaths(preview);
  for (int i = 0; i < n; ++i) {
    if (i < static_cast<int>(now.size()) && lstrcmpiA(now[i].c_str(), list.names[i]) == 0)
      SendMessageA(preview, OVM_REDRAWITEM, i, 0);
    else
      SetSlot(preview, i, list.names[i]);
  }
  for (int i = n; i < d->slotCount; ++i) SendMessageA(preview, OVM_REDRAWITEM, i, 0);
}

// 1 or more when the file is an album (thumbgrid's check, found by name).
int AlbumVersion(LPCSTR path) {
  using CheckFormat = int (*)(MemFile*);
  HMODULE grid = LoadLibraryA("thumbgrid");
  auto check =
      grid ? reinterpret_cast<CheckFormat>(GetProcAddress(grid, "kqImageOV_CheckFormat")) : nullptr;
  if (!check) return 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int version = 0;
  if (MemFile* memory = kqAllocFileMem(MEMFILE_HANDLE, file, 0)) {
    version = check(memory);
    kqFreeFileMem(memory);
  }
  CloseHandle(file);
  return version;
}

void ShowAlbum(HWND preview, const FileDialogHookData* d, LPSTR path) {
  if (!SendMessageA(preview, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(path))) return;
  SetWindowLongA(preview, GWL_STYLE, d->savedStyle);
  ApplyPreviewLook(preview, 0);
}

// The 300 ms timer: the preview shows what the file-name text names now.
void UpdatePreview(HWND hook, FileDialogHookData* d) {
  if (!(d->ownFlags & IMAGEFILE_PREVIEWON) || !d->shownFolderSize || !d->specTextSize) return;
  HWND frame = GetParent(hook);
  HWND preview = GetDlgItem(hook, IDC_IMAGEFILE_PREVIEW);
  if (!ReadFrameText(frame, CDM_GETSPEC, &d->specText, &d->specTextSize)) return;
  if (strlen(d->specText) + 1 < 2) {
    SendMessageA(hook, WM_USER, 0, 0);
    return;
  }
  LPSTR folder = nullptr;
  DWORD folderSize = 256;
  if (!kqAlloc(nullptr, static_cast<int>(folderSize), &folder)) return;
  FileNameList list{};
  if (ReadFrameText(frame, CDM_GETFOLDERPATH, &folder, &folderSize) &&
      kqImage_GetFileName(GETFILENAME_FOLDERSPEC, folder, d->specText, &list) && list.count > 0) {
    if (AlbumPreview(d) && AlbumVersion(list.names[0]) >= 1) {
      ShowAlbum(preview, d, list.names[0]);
    } else {
      ShowNames(preview, d, folder, list);
      kqFree(d->shownFolder);
      d->shownFolder = folder;
      d->shownFolderSize = folderSize;
      folder = nullptr;
    }
  }
  kqImage_FreeFileName(&list);
  kqFree(folder);
}

void StartTimer(HWND hook, FileDialogHookData* d) {
  d->timerId = SetTimer(hook, kPreviewTimer, kPreviewDelay, nullptr);
}
void StopTimer(HWND hook, FileDialogHookData* d) {
  if (d->timerId) KillTimer(hook, d->timerId);
  d->timerId = 0;
}

UINT_PTR Answer(HWND hook, LRESULT result) {
  SetWindowLongPtrA(hook, DWLP_MSGRESULT, result);
  return 1;
}

// The save dialog frame's procedure: OK first lets every child fix the typed name.
INT_PTR CALLBACK SaveFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    EnumChildWindows(
        frame,
        [](HWND child, LPARAM) -> BOOL {
          SendMessageA(child, g_saveMessage, 0, 0);
          return TRUE;
        },
        0);
  }
  return g_frameProc ? g_frameProc(frame, message, wParam, lParam) : FALSE;
}

UINT_PTR CALLBACK SaveHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
    kqImage_GetOpenFileNameHook(hook, message, wParam, lParam);
    g_saveMessage = RegisterWindowMessageA(KQMSG_SAVEDLGPROC);
    g_frameProc = reinterpret_cast<DLGPROC>(SetWindowLongPtrA(
        GetParent(hook), DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&SaveFrameProc)));
    return 0;
  }
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_TYPECHANGE) {
    FixTypedExtension(hook, true, true);
    return 0;
  }
  if (g_saveMessage != 0 && message == g_saveMessage) {
    FixTypedExtension(hook, true, false);
    return 0;
  }
  return kqImage_GetOpenFileNameHook(hook, message, wParam, lParam);
}

// Shared by both dialogs: the record from the request, the dialog, the results back.
int RunDialog(ImageFileRequest* r, std::string& filter, DWORD filterIndex, DWORD flags,
              LPOFNHOOKPROC hook, bool save) {
  FileDialogHookData data{r->ownFlags, r->typeCount, r->types};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = kDialogRecordSize;
  ofn.hwndOwner = r->owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = filterIndex;
  ofn.lpstrFile = r->file;
  ofn.nMaxFile = r->fileSize;
  ofn.lpstrFileTitle = r->fileTitle;
  ofn.nMaxFileTitle = r->fileTitleSize;
  ofn.lpstrTitle = r->title;
  ofn.lpstrDefExt = r->defaultExtension;
  ofn.lCustData = reinterpret_cast<LPARAM>(&data);
  std::vector<char> folder;
  if (r->initialFolder) {
    folder.assign(r->initialFolder, r->initialFolder + strlen(r->initialFolder) + 1);
    folder.push_back('\0');  // room for the backslash a bare drive gets
    kqModifyFolder(folder.data(), 0);
    ofn.lpstrInitialDir = folder.data();
  }
  flags |= OFN_EXPLORER;
  if (r->ownFlags & IMAGEFILE_PREVIEW) {
    ofn.hInstance = LoadLibraryA("picdialogs");  // the templates; stays loaded
    LoadLibraryA("thumbgrid");                   // the preview's window class
    flags = (flags | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE) & ~OFN_ENABLETEMPLATEHANDLE;
    const bool strip =
        (flags & OFN_ALLOWMULTISELECT) || (!save && (r->ownFlags & IMAGEFILE_ALBUMPREVIEW));
    ofn.lpTemplateName = MAKEINTRESOURCE(strip ? IDD_IMAGEFILE_STRIP : IDD_IMAGEFILE_ONESLOT);
    ofn.lpfnHook = hook;
  } else if (save) {
    flags = (flags | OFN_ENABLEHOOK) & ~(OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE);
    ofn.lpfnHook = hook;
  } else {
    flags &= ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE);
  }
  ofn.Flags = flags;
  const BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  r->ownFlags = data.ownFlags;
  r->flags = ofn.Flags;
  r->fileOffset = ofn.nFileOffset;
  r->extensionOffset = ofn.nFileExtension;
  r->filterIndex = static_cast<INT>(ofn.nFilterIndex) - (save ? 0 : 1);
  if (r->owner) UpdateWindow(kqGetOverlappedWindow(r->owner));
  return chosen;
}

}  // namespace

PF_EXTERN_C PF_API int kqImage_GetOpenFileName(ImageFileRequest* r) try {
  if (r == nullptr || r->typeCount <= 0 || r->types == nullptr) return 0;
  const bool allFormats = r->typeCount >= 2;
  KeepNamedTypes(r, IMGTYPE_NAME_FILTERALL, IMGTYPE_NAME_WILDCARDALL);
  if (r->typeCount == 0) return 0;
  std::string filter, every;
  for (int i = 0; i < r->typeCount; ++i)
    every.append(i ? ";" : "")
        .append(kqImage_GetImageTypeName(r->types[i], IMGTYPE_NAME_WILDCARDALL));
  if (allFormats)
    AddEntry(&filter, "すべてのイメージ形式", every);
  else
    r->filterIndex = 0;
  for (int i = 0; i < r->typeCount; ++i)
    AddEntry(&filter, kqImage_GetImageTypeName(r->types[i], IMGTYPE_NAME_FILTERALL),
             kqImage_GetImageTypeName(r->types[i], IMGTYPE_NAME_WILDCARDALL));
  filter.append(1, '\0');
  return RunDialog(r, filter, static_cast<DWORD>(r->filterIndex + 1), r->flags,
                   kqImage_GetOpenFileNameHook, false);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImage_GetSaveFileName(ImageFileRequest* r) try {
  if (r == nullptr || r->typeCount <= 0 || r->types == nullptr) return 0;
  KeepNamedTypes(r, IMGTYPE_NAME_FILTER, IMGTYPE_NAME_WILDCARD);
  if (r->typeCount == 0) return 0;
  std::string filter;
  for (int i = 0; i < r->typeCount; ++i)
    AddEntry(&filter, kqImage_GetImageTypeName(r->types[i], IMGTYPE_NAME_FILTER),
             kqImage_GetImageTypeName(r->types[i], IMGTYPE_NAME_WILDCARD));
  filter.append(1, '\0');
  const DWORD index = r->filterIndex > 0 ? static_cast<DWORD>(r->filterIndex) : 1;
  if (r->file && r->fileSize > 0 && index <= static_cast<DWORD>(r->typeCount)) {
    const int wanted = r->types[index - 1];
    const std::string name(r->file, strnlen(r->file, r->fileSize));
    if (kqImage_GetFileType(name.c_str(), nullptr, FILETYPE_MODE_NAME, nullptr) != wanted) {
      const std::string fixed = WithExtension(name, wanted);
      if (fixed.size() < r->fileSize) memcpy(r->file, fixed.c_str(), fixed.size() + 1);
    }
  }
  return RunDialog(r, filter, index,
                   r->flags | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN, SaveHook,
                   true);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT_PTR CALLBACK kqImage_GetOpenFileNameHook(HWND hook, UINT message,
                                                                 WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
    FileDialogHookData* d = DataOf(ofn);
    SetWindowLongPtrA(hook, DWLP_USER, lParam);
    if (!d) return 0;
    d->slotCount = 0;
    d->timerId = 0;
    d->shownFolderSize = kqAlloc(nullptr, 256, &d->shownFolder) ? 256 : 0;
    d->specTextSize = kqAlloc(nullptr, 256, &d->specText) ? 256 : 0;
    if (WithTemplate(ofn) && (d->ownFlags & IMAGEFILE_PREVIEWON))
      CheckDlgButton(hook, IDC_IMAGEFILE_PREVIEWON, BST_CHECKED);
    return 0;
  }
  const OPENFILENAMEA* ofn = RecordOf(hook);
  FileDialogHookData* d = DataOf(ofn);
  if (!d) return 0;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) != IDC_IMAGEFILE_PREVIEWON || !WithTemplate(ofn)) return 0;
      if (IsDlgButtonChecked(hook, IDC_IMAGEFILE_PREVIEWON) == BST_CHECKED) {
        const bool wasOn = (d->ownFlags & IMAGEFILE_PREVIEWON) != 0;
        d->ownFlags |= IMAGEFILE_PREVIEWON;
        if (!wasOn) StartTimer(hook, d);
      } else {
        d->ownFlags &= ~IMAGEFILE_PREVIEWON;
      }
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == CDN_INITDONE && WithTemplate(ofn)) {
        LayOutPreview(hook, ofn, d);
      } else if (header->code == CDN_SELCHANGE && WithTemplate(ofn)) {
        StopTimer(hook, d);
        if (d->ownFlags & IMAGEFILE_PREVIEWON) StartTimer(hook, d);
      } else if (header->code == CDN_TYPECHANGE) {
        FixTypedExtension(hook, false, true);
      } else if (header->code == OVN_CONTEXTMENU) {
        return Answer(hook, 1);
      }
      return 0;
    }
    case WM_USER: {
      HWND preview = GetDlgItem(hook, IDC_IMAGEFILE_PREVIEW);
      SendMessageA(preview, OVM_SETITEMCOUNT, d->slotCount, 0);
      for (int i = 0; i < d->slotCount; ++i) SetSlot(preview, i, nullptr);
      return 1;
    }
    case WM_TIMER:
      if (wParam != d->timerId) return 0;
      StopTimer(hook, d);
      UpdatePreview(hook, d);
      return 1;
    case WM_DESTROY:
      StopTimer(hook, d);
      kqFree(d->shownFolder);
      kqFree(d->specText);
      d->shownFolder = d->specText = nullptr;
      d->shownFolderSize = d->specTextSize = 0;
      return 0;
  }
  return 0;
}

// Folder mode: listing a folder into the control (afresh or appending the files not shown
// yet), bringing the listing up to date, and the folder path and wild card.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appcore.h"
#include "commands.h"
#include "core.h"
#include "dispatch.h"
#include "folder.h"
#include "paint_internal.h"
#include "picsource.h"
#include "uikit.h"

namespace {

using ovpaint::Send;

constexpr int kLookupPath = 3;  // name index key: the whole path

// Replaces an owned text by a copy of `text` (none for null or, when `emptyIsNone`, empty).
bool StoreText(LPSTR* slot, LPCSTR text, bool emptyIsNone) {
  LPSTR copy = nullptr;  // made first: `text` may be the stored text itself
  if (text && !(emptyIsNone && !text[0])) {
    const int size = static_cast<int>(strlen(text)) + 1;
    if (!kqAlloc(nullptr, size, &copy)) {
      kqFree(*slot);
      *slot = nullptr;
      return false;
    }
    memcpy(copy, text, size);
  }
  kqFree(*slot);
  *slot = copy;
  return true;
}

// Copies an owned text into a caller's buffer: its length + 1, 0 when there is none.
LRESULT CopyOut(LPCSTR text, LPARAM buffer) {
  if (!text) return 0;
  const size_t size = strlen(text) + 1;
  if (buffer) memcpy(reinterpret_cast<LPSTR>(buffer), text, size);
  return static_cast<LRESULT>(size);
}

}  // namespace

bool CancelStops(HWND window, CancelRule rule) {
  const LRESULT answer = Send(window, OVM_GETCANCEL);
  if (answer == 2) return true;
  if (!answer) return false;
  if (rule != CancelRule::kAsk && FolderThreadRuns(window)) return true;
  if (rule == CancelRule::kIgnore) return false;
  char text[256] = "", caption[128] = "";
  LoadStringA(ThumbgridModule(), 10019, text, sizeof text);
  LoadStringA(ThumbgridModule(), 10107, caption, sizeof caption);
  return CommandBox(window, text, caption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

int FileTypeAsked(OverviewControl* c, HWND window, LPCSTR path, UINT message) {
  for (;;) {
    const int type = static_cast<int>(Send(window, message, reinterpret_cast<WPARAM>(path), 0));
    if (type >= 0) return type;
    if (c->errorMode) return 0;  // quiet mode skips
    const DWORD code = GetLastError();
    char caption[600];
    const int n = std::max(LoadStringA(c->resourceInstance, 10102, caption, 64), 0);
    snprintf(caption + n, sizeof caption - n, "%s", path);
    const int answer = kqErrorMessageBox(
        window, code, caption, MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2, nullptr);
    if (answer == IDABORT) return -1;
    if (answer != IDRETRY) return 0;
  }
}

int OpenImageCount(HWND window, LPCSTR path, int type, BY_HANDLE_FILE_INFORMATION* info) {
  void* source = nullptr;
  int error = 0;
  if (kqImage_ReadOpen(path, type, nullptr, &source, &error) <= 0) return 0;
  const int count = static_cast<int>(
      Send(window, OVM_GETIMAGECOUNT, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(source)));
  if (info) kqImageOV_GetFileInformationByHandle(path, type, static_cast<MemFile*>(source), info);
  kqImage_Close(source, type);
  return count;
}

int LimitImages(int count, int limit) { return limit > 0 ? std::min(count, limit) : count; }

namespace {

// ---- OVM_ADDFOLDER ------------------------------------------------------------------------------

struct Listing {
  HWND window;
  int insertPos;
  int handled = 0;
  bool pathTest;
  bool fresh;
  bool follow;
  int visibleLessOne;
  bool stopped = false;
  std::string tooLong{};  // the first picture left out: its full path is longer than an item holds
};

// Tells that pictures were left out of the listing because their paths are too long: one box
// for the listing, naming the first of them (none in quiet mode).
void TellTooLong(OverviewControl* c, HWND window, const std::string& path) {
  char caption[600];
  const int n = std::max(LoadStringA(c->resourceInstance, 10102, caption, 64), 0);
  snprintf(caption + n, sizeof caption - n, "%s", path.c_str());
  kqErrorMessageBox(window, ERROR_FILENAME_EXCED_RANGE, caption, MB_OK | MB_ICONEXCLAMATION,
                    nullptr);
}

// Inserts image `index` of a file at the insert position and sets it: an ordinary image for
// deferred reading, an icon resource's image (its item type and read parameters) read at once.
void InsertImage(Listing& l, LPCSTR path, int fileType, int index, int itemType, int paramCount,
                 const int* params, const BY_HANDLE_FILE_INFORMATION& fileInfo) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_RESET | ITEMMASK_IMAGEREF;
  info.imageType = fileType;
  info.imageIndex = index;
  if (!Send(l.window, OVM_INSERTITEM, l.insertPos, reinterpret_cast<LPARAM>(&info))) return;
  const int position = l.insertPos++;
  if (l.follow) Send(l.window, OVM_SCROLLTOITEM, position, 0x30);
  const bool deferred = !IsIconResource(fileType);
  info.mask =
      ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO | (deferred ? ITEMMASK_DEFERRED : 0);
  info.imageType = itemType;
  info.path = const_cast<LPSTR>(path);
  info.fileInfo = fileInfo;
  info.readParamCount = static_cast<DWORD>(paramCount);
  for (int k = 0; k < paramCount; ++k) info.readParams[k] = params[k];
  Send(l.window, OVM_UPDATEITEM, position, reinterpret_cast<LPARAM>(&info));
  if (deferred)
    if (OverviewControl* c = LiveControl(l.window)) WakeWorkers(c);
}

// Every image of an ordinary file, up to the images-per-file setting; the file's image count
// (0 when it cannot be opened), -1 when the listing stops.
int ListImages(Listing& l, OverviewControl* c, LPCSTR path, int type) {
  BY_HANDLE_FILE_INFORMATION fileInfo{};
  const int count = OpenImageCount(l.window, path, type, &fileInfo);
  const int take = LimitImages(count, c->imagesPerFile);
  const UINT progress = RegisteredMessageId(RM_PROGRESS);
  for (int i = 0; i < take; ++i) {
    ProgressState step{PROGRESS_STEP, l.handled + 1, 0};
    Send(l.window, progress, PROGRESS_OP_ADDTHUMBS, reinterpret_cast<LPARAM>(&step));
    if (CancelStops(l.window, CancelRule::kFolderOrAsk)) return -1;
    InsertImage(l, path, type, i, type, 0, nullptr, fileInfo);
  }
  return count;
}

// Every image of an icon resource file, each an item read at once (not deferred); the file
// counts as 65535 images, -1 when the listing stops.
int ListIconFile(Listing& l, OverviewControl* c, LPCSTR path, int type) {
  BY_HANDLE_FILE_INFORMATION fileInfo{};
  kqImageOV_GetFileInformationByHandle(path, type, nullptr, &fileInfo);
  const UINT progress = RegisteredMessageId(RM_PROGRESS);
  int number = 0;
  const bool go =
      WalkIconImages(path, type, c->imagesPerFile, [&](int itemType, int n, const int* params) {
        ProgressState step{PROGRESS_STEP, l.handled + 1, 0};
        Send(l.window, progress, PROGRESS_OP_ADDTHUMBS, reinterpret_cast<LPARAM>(&step));
        if (CancelStops(l.window, CancelRule::kFolderOrAsk)) return false;
        InsertImage(l, path, type, number++, itemType, n, params, fileInfo);
        return true;
      });
  return go ? 65535 : -1;
}

int CALLBACK ListEntry(LPCSTR path, WIN32_FIND_DATAA* found, LPARAM user) {
  Listing& l = *reinterpret_cast<Listing*>(user);
  OverviewControl* c = LiveControl(l.window);
  if (!c) return 1;
  ProgressState step{PROGRESS_STEP, l.handled, 0};
  Send(l.window, RegisteredMessageId(RM_PROGRESS), PROGRESS_OP_ADDTHUMBS,
       reinterpret_cast<LPARAM>(&step));
  if (CancelStops(l.window, CancelRule::kFolderOrAsk)) return 1;
  if (found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  // The file's full path, made once: an item holds it whole or the file gets no item.
  char full[MAX_PATH + 1];
  DWORD length = 0;
  auto fullPath = [&] {
    if (length == 0) length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length;
  };
  if (l.pathTest) {
    // Appending: a file already shown is passed over (one too long for an item is never shown).
    if (!fullPath()) return 0;
    if (length < sizeof full &&
        Send(l.window, OVM_LOOKUPNAME, length, reinterpret_cast<LPARAM>(full)))
      return 0;
  }
  int count = 0;
  const int type = FileTypeAsked(c, l.window, path, OVM_GETFILEIMAGETYPEEX);
  if (type < 0) return 1;
  const bool accepted = type > 0 && Send(l.window, OVM_ISTYPEACCEPTED, type);
  if (accepted && (fullPath() == 0 || length >= sizeof full)) {
    // A picture whose path an item cannot hold gets no cell (it could be neither shown nor
    // opened nor saved in an album); the listing says so at its end.
    if (l.tooLong.empty()) l.tooLong = path;
  } else if (accepted) {
    count = IsIconResource(type) ? ListIconFile(l, c, path, type) : ListImages(l, c, path, type);
    if (count < 0) return 1;
  }
  FolderState& f = FolderStateOf(c);
  if (count > f.mostImages) f.mostImages = static_cast<WORD>(std::min(count, 65535));
  if (l.fresh && l.handled == l.visibleLessOne + 1) Send(l.window, OVM_STOPWORKERS, 2);
  ++l.handled;
  return 0;
}

// The number of visible cells less one: from the last visible cell back to one with an item.
int VisibleLessOne(OverviewControl* c, HWND window) {
  Send(window, OVM_UPDATESCROLLBARS);
  RECT view{};
  Send(window, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  Send(window, OVM_CLIENTTOVIEW, 2, reinterpret_cast<LPARAM>(&view));
  RECT range{};
  if (!Send(window, OVM_CELLSTOUCHINGRECT, reinterpret_cast<WPARAM>(&view),
            reinterpret_cast<LPARAM>(&range)) ||
      Send(window, OVM_CLIPCELLRANGE, 0, reinterpret_cast<LPARAM>(&range)) <= 0)
    return -1;
  CellPos cell{range.right, range.bottom};
  for (;;) {
    const LRESULT index = Send(window, OVM_CELLTOINDEX, 0, reinterpret_cast<LPARAM>(&cell));
    if (index >= 0) return static_cast<int>(index);
    int& step = (c->styleCopy & OVS_COLUMNMAJOR) ? cell.row : cell.column;
    if (--step < 0) return -1;
  }
}

LRESULT OnAddFolder(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM lParam) {
  if (!(c->styleCopy & OVS_FOLDER)) return 0;
  const bool append = (wParam & 0xFF) != 0;
  const bool follow = ((wParam >> 16) & 0xFF) != 0;
  LPCSTR given = reinterpret_cast<LPCSTR>(lParam);
  WorkerState& w = c->workers;
  if (given && given[0]) {
    if (!StoreText(&w.folder, given, true)) return 0;
  } else if (append) {
    if (!w.folder) return 0;
  } else {
    StoreText(&w.folder, nullptr, true);
  }
  FolderState& f = FolderStateOf(c);
  f.listedPerFile = static_cast<WORD>(c->imagesPerFile);
  if (!append) {
    Send(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
    f.mostImages = 0;
    if (!w.folder) return 1;
  }
  if (append && !Send(window, OVM_BUILDLOOKUP, MAKELONG(kLookupPath, 1), c->itemCount)) return 0;
  f.listedTypes.assign(c->acceptedTypes, c->acceptedTypes + std::max(c->acceptedTypeCount, 0));
  std::string pattern = w.folder;
  pattern.resize(MAX_PATH + 1);
  kqModifyFolder(pattern.data(), 1);
  pattern.resize(strlen(pattern.c_str()));
  pattern += w.pattern ? w.pattern : "*";

  Listing l{window, c->itemCount, 0, append, !append, follow, VisibleLessOne(c, window)};
  const bool pause = !append && (c->exStyle & 0x2);
  if (pause) Send(window, OVM_STOPWORKERS, 1);
  ReportProgress(window, PROGRESS_OP_ADDTHUMBS, PROGRESS_BEGIN);
  l.stopped = kqSearchFile(pattern.c_str(), 0, &ListEntry, reinterpret_cast<LPARAM>(&l)) == 2;
  if (pause) Send(window, OVM_STOPWORKERS, 2);
  if (append) Send(window, OVM_RESETLOOKUP);
  ReportProgress(window, PROGRESS_OP_ADDTHUMBS, PROGRESS_END);
  // The control's thread changes the selection under the frame-buffer and image mutexes
  // while this listing runs (a person selects what is listed so far): read it under them.
  bool noSelection = false;
  if (ovpaint::CacheAndItemLocks lock(window); lock) noSelection = c->selection.count == 0;
  Send(window, OVM_ENSUREVISIBLE, 0, !append && noSelection ? 1 : 0x110001);
  if (!l.stopped) kqImageOV_InvalidateRect(window, nullptr, FALSE);
  ShowCommandCursor(window, 10001);
  RebuildIfPostponed(window);
  if (!l.tooLong.empty() && !l.stopped && !c->errorMode) TellTooLong(c, window, l.tooLong);
  return 1;
}

// ---- OVM_READFOLDERITEMS -------------------------------------------------------------------

// The listed types that the accepted list no longer holds, sorted.
std::vector<INT> RemovedTypes(const OverviewControl* c, const FolderState& f) {
  std::vector<INT> removed;
  const INT* accepted = c->acceptedTypes;
  const INT* end = accepted + std::max(c->acceptedTypeCount, 0);
  for (INT type : f.listedTypes)
    if (std::find(accepted, end, type) == end) removed.push_back(type);
  std::sort(removed.begin(), removed.end());
  return removed;
}

// The fields of an item that a check of the listing reads, copied under the frame-buffer
// mutex: the thumbnail builder changes an item's types while it reads its picture.
struct ListedItem {
  std::string path;
  int type = 0;
  int imageIndex = 0;
  BY_HANDLE_FILE_INFORMATION fileInfo{};
  DWORD readParamCount = 0;
  INT readParams[3] = {};
};

// 1 copied, 0 the item is gone or has no path, -1 the mutex could not be had.
int TakeListedItem(HWND window, int i, ListedItem* out) {
  ControlLock lock(window, OVMUTEX_FRAMEBUFFER);
  if (!lock) return -1;
  const auto* item = reinterpret_cast<const OverviewItem*>(Send(window, OVM_GETITEMRECORD, i));
  if (!item || !item->path) return 0;
  out->path = item->path;
  out->type = item->containerType ? item->containerType : item->imageType;
  out->imageIndex = item->imageIndex;
  out->fileInfo = item->fileInfo;
  out->readParamCount = item->readParamCount;
  memcpy(out->readParams, item->readParams, sizeof out->readParams);
  return 1;
}

// Whether item `i` stays as it is (0), is deleted (1) or is refreshed (2); `refresh` points
// into `listed`.
int CheckItem(OverviewControl* c, HWND window, int i, const std::vector<INT>& removed,
              const FolderState& f, ListedItem* listed, OverviewItemInfo* refresh) {
  const int taken = TakeListedItem(window, i, listed);
  if (taken <= 0) return taken < 0 ? 0 : 1;
  ListedItem* item = listed;
  if (!kqFileExist(item->path.data())) return 1;
  const int type = item->type;
  if (std::binary_search(removed.begin(), removed.end(), type)) return 1;
  void* source = nullptr;
  int error = 0;
  const bool opened = kqImage_ReadOpen(item->path.data(), type, nullptr, &source, &error) > 0;
  if (c->imagesPerFile != f.listedPerFile) {
    if (!opened) return 1;
    const int count = static_cast<int>(Send(window, OVM_GETIMAGECOUNT, static_cast<WPARAM>(type),
                                            reinterpret_cast<LPARAM>(source)));
    kqImage_Close(source, type);
    const int before = LimitImages(count, f.listedPerFile),
              now = LimitImages(count, c->imagesPerFile);
    if (now > before) return 1;
    return now < before && item->imageIndex >= now ? 1 : 0;
  }
  if (!opened) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  kqGetFileInformationByHandleMem(static_cast<MemFile*>(source), &info);
  kqImage_Close(source, type);
  if (info.nFileSizeLow == item->fileInfo.nFileSizeLow &&
      CompareFileTime(&info.ftLastWriteTime, &item->fileInfo.ftLastWriteTime) == 0)
    return 0;
  *refresh = OverviewItemInfo{};
  refresh->size = OVERVIEWITEMINFO_SIZE;
  refresh->mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_DEFERRED | ITEMMASK_FILEINFO;
  refresh->path = item->path.data();
  refresh->fileInfo = info;
  refresh->imageType = type;
  refresh->imageIndex = item->imageIndex;
  refresh->readParamCount = item->readParamCount;
  memcpy(refresh->readParams, item->readParams, sizeof refresh->readParams);
  return 2;
}

LRESULT OnReadFolderItems(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM lParam) {
  if (!(c->styleCopy & OVS_FOLDER)) return 0;
  const WPARAM follow = (wParam >> 16) & 0xFFFF;
  Send(window, OVM_STOPWORKERS, 1);
  if (LOWORD(wParam)) Send(window, OVM_SETIMAGETYPES, LOWORD(wParam), lParam);
  FolderState& f = FolderStateOf(c);
  const std::vector<INT> removed = RemovedTypes(c, f);
  const int perFile = c->imagesPerFile, listed = f.listedPerFile;
  if (perFile != listed &&
      ((listed != 0 && listed < f.mostImages) || (listed == 0 && f.mostImages > 1))) {
    const LRESULT result = Send(window, OVM_ADDFOLDER, (follow & 0xFF) << 16,
                                reinterpret_cast<LPARAM>(c->workers.folder));
    Send(window, OVM_STOPWORKERS, 2);
    return result;
  }
  const int total = c->itemCount;
  ReportProgress(window, PROGRESS_OP_ADDTHUMBS, PROGRESS_BEGIN);
  bool stopped = false;
  for (int i = total - 1; i >= 0 && !stopped; --i) {
    ProgressState step{PROGRESS_STEP, total - 1 - i, total};
    Send(window, RegisteredMessageId(RM_PROGRESS), PROGRESS_OP_ADDTHUMBS,
         reinterpret_cast<LPARAM>(&step));
    ListedItem item;
    OverviewItemInfo refresh{};
    const int verdict = CheckItem(c, window, i, removed, f, &item, &refresh);
    if (verdict == 1) Send(window, OVM_DELETEITEMS, i, 1);
    if (verdict == 2) {
      Send(window, OVM_UPDATEITEM, i, reinterpret_cast<LPARAM>(&refresh));
      WakeWorkers(c);
    }
    kqImageOV_UpdateWindow(window);
    stopped = CancelStops(window, CancelRule::kIgnore);
  }
  ReportProgress(window, PROGRESS_OP_ADDTHUMBS, PROGRESS_END);
  Send(window, OVM_STOPWORKERS, 2);
  if (stopped) return 0;
  return Send(window, OVM_ADDFOLDER, 1 | ((follow & 0xFF) << 16), 0);
}

// ---- Folder path and wild card ---------------------------------------------------------------

LRESULT OnSetFolderPattern(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  return StoreText(&c->workers.pattern, reinterpret_cast<LPCSTR>(lParam), false) ? 1 : 0;
}

LRESULT OnGetFolderPattern(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  return CopyOut(c->workers.pattern, lParam);
}

LRESULT OnGetFolderPath(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  return CopyOut(c->workers.folder, lParam);
}

const OvRegister kFolderHandlers{{OVM_ADDFOLDER, &OnAddFolder},
                                 {OVM_READFOLDERITEMS, &OnReadFolderItems},
                                 {OVM_SETFOLDERPATTERN, &OnSetFolderPattern},
                                 {OVM_GETFOLDERPATTERN, &OnGetFolderPattern},
                                 {OVM_GETFOLDERPATH, &OnGetFolderPath}};

}  // namespace

// Image loading of the view control: open requests, the image information, pictures handed
// over in memory, the lazy read through the progress window and the build of the shown
// picture from the stored one.
//
// The load is lazy: opening a picture only names it; the file is read when the window is
// first painted, or before when the picture's depth is asked (IVM_GETIMAGESIZE, as a viewer
// frame asks it for its title as soon as the open request is taken). The steps, in the order
// they run:
//   1. IVM_OPENIMAGE (OpenImage, here) keeps the name, type, image index, orientation and
//      filter, sets `loadState` to kLoadToRead and invalidates the window.
//   2. WM_ERASEBKGND and WM_PAINT (OnEraseBackground, OnPaint in view_render.cpp) send
//      IVM_RENDER; its handler (Render, view_render.cpp) first sends IVM_LOADIMAGE.
//   3. IVM_LOADIMAGE (LoadPicture, here): with kLoadToRead the file is read (step 4) and the
//      shown picture built from what was read (step 5); otherwise, when the filter, the
//      orientation or the foreground colour changed, the shown picture is built again from
//      the store's copy (IVM_GETDIB, store_messages.cpp) by step 5 alone.
//   4. ReadFromFile (here) refuses what is not a regular file, tells the owner the read
//      begins, and runs the read on the progress window (RunRead: the control's own, set by
//      IVM_SETPROGRESSWND, else a temporary window of the class "kqImageProgress" of
//      app/controlkit/progress.cpp, whose PRGM_RUNTASK calls ViewReadCallback back); the
//      callback reads through the image source (ReadPicture: kqImage_ReadOpen of picsource,
//      app/picsource/open.cpp, with a retry box naming the cause while the file does not open,
//      and kqImage_ReadFileEx, app/picsource/read.cpp).
//      The view is then reset (kLoadRead), the picture read becomes the undo store's
//      first state (IVM_SAVEUNDO, store_messages.cpp) and the read's end is told; when
//      nothing was read, the read-error box follows and the control is left without a
//      picture until the next open request.
//   5. BuildPicture (here) splits off the alpha channel, pastes a shown overlay, mirrors and
//      rotates (Orient), applies the filter and hands the result to the automatic embed
//      (IVX_AUTOEMBED, view_overlay.cpp): that is `picture`.
//   6. Render (view_render.cpp) zooms `picture` to the window and reduces it to the device's
//      depth (BuildScreen: `screen`, kLoadRendered); OnPaint blits `screen` with
//      SetDIBitsToDevice.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "appcore.h"
#include "cryptkit.h"
#include "picsource.h"
#include "picwindow_store.h"
#include "picwindow_view.h"
#include "pixops.h"
#include "uikit.h"
#include "view_dispatch.h"

namespace {

constexpr int kReadFlags = 8;
constexpr UINT kStringReadFailed = 321;  // "ファイルが読み込めませんでした。"
constexpr UINT kStringReadError = 310;   // "読み込みエラー: "

bool SameImage(const DibImage& a, const DibImage& b) { return a.header && a.header == b.header; }

std::string LoadText(const ViewControlState& s, UINT id) {
  char text[256] = {};
  LoadStringA(s.resourceModule ? s.resourceModule : ViewModule(), id, text, sizeof text);
  return text;
}

// ---- IVM_FREEIMAGE -----------------------------------------------------------------------------
// A picture is freed only when no other field still refers to the same memory; references to
// a freed picture are cleared with it.
LRESULT FreeImage(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM) {
  int which = static_cast<short>(LOWORD(wParam));
  if (which == -1 || which == 0) {
    ViewSettleStore(s);  // the store keeps the picture that goes
    if (SameImage(s->zoomed, s->picture)) s->zoomed = {};
    if (SameImage(s->screen, s->picture)) s->screen = {};
    if (SameImage(s->locked, s->picture)) s->locked = {};
    ViewFreeDib(&s->picture);
    ViewFreeDib(&s->alphaMask);
    s->embedResult = 0;
  }
  if (which == -1 || which == 1) {
    if (SameImage(s->locked, s->zoomed)) s->locked = {};
    if (!SameImage(s->screen, s->picture) && !SameImage(s->screen, s->zoomed))
      ViewFreeDib(&s->screen);
    s->screen = {};
    if (!SameImage(s->zoomed, s->picture)) ViewFreeDib(&s->zoomed);
    s->zoomed = {};
  }
  if (which == -1 || which == 2) {
    if (!SameImage(s->locked, s->picture) && !SameImage(s->locked, s->zoomed))
      ViewFreeDib(&s->locked);
    s->locked = {};
  }
  if (which == -1 || which == 3) {
    ViewFreeDib(&s->overlay);
    s->overlayFile.Close();
    s->overlayFlags = 0;
  }
  return 1;
}

// ---- Open request and image information
// ----------------------------------------------------------
bool SameName(const std::string& name, LPCSTR other) {
  if (!other || !*other) return name.empty();
  return lstrcmpiA(name.c_str(), other) == 0;
}

LRESULT OpenImage(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  const auto* info = reinterpret_cast<const ViewImageInfo*>(lParam);
  if (!info || info->size != VIEWIMAGEINFO_SIZE) return 0;
  s->keepView = LOWORD(wParam);
  bool keepPicture = HIWORD(wParam) != 0;
  s->listCount = info->listCount;
  s->listPosition = info->listCount ? info->listPosition : 0;
  SendMessageA(hwnd, IVM_ENDTRACKING, 1, 0);
  int angle = ViewNormalizeAngle(info->angle);

  int level = 2;
  if (keepPicture && s->fileType == info->fileType && s->imageIndex == info->imageIndex &&
      SameName(s->fileName, info->fileName)) {
    bool orientationChanged =
        s->filter != info->filter || s->angle != angle || s->mirror != info->mirror;
    level = (info->source || orientationChanged) ? 1 : 0;
  }
  if (level == 2) {
    s->fileName = info->fileName ? info->fileName : "";
    s->fileType = info->fileType;
    s->readType = info->readType;
    s->imageIndex = info->imageIndex;
    s->readParamCount = std::clamp(info->readParamCount, 0, 3);
    std::fill(std::begin(s->readParams), std::end(s->readParams), 0);
    std::copy_n(info->readParams, s->readParamCount, s->readParams);
  }
  if (level >= 1) {
    s->filter = info->filter;
    s->angle = angle;
    s->mirror = info->mirror;
  }
  s->nameCopy = s->fileName;
  // Another picture is read again; the same one with another orientation or filter is
  // rebuilt from the store at the next render.
  if (level == 2) s->loadState = kLoadToRead;
  if (level >= 1) InvalidateRect(hwnd, nullptr, TRUE);
  if (info->sourceKind != VIEWSOURCE_FILE) {
    if (info->sourceKind == VIEWSOURCE_DIB) {
      DibImage pair{static_cast<BITMAPINFOHEADER*>(info->source),
                    static_cast<BYTE*>(info->sourceBits)};
      SendMessageA(hwnd, IVM_SETDIB, 0, reinterpret_cast<LPARAM>(&pair));
    } else {
      SendMessageA(hwnd, IVM_SETDIB, 1, reinterpret_cast<LPARAM>(info->source));
    }
    s->readDepth = 0;
    if (info->bitCount)
      s->bitCount = info->bitCount;
    else if (info->sourceKind == VIEWSOURCE_DIB && info->source)
      s->bitCount = static_cast<const BITMAPINFOHEADER*>(info->source)->biBitCount;
    s->fileInfo = info->fileInfo;
  }
  ViewNotifyParent(hwnd, IVN_IMAGECHANGED);
  return 1;
}

LRESULT GetImageInfo(ViewControlState* s, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  auto* info = reinterpret_cast<ViewImageInfo*>(lParam);
  if (info && info->size != VIEWIMAGEINFO_SIZE) return 0;
  size_t needed = s->fileName.empty() ? 0 : s->fileName.size() + 1;
  if (!info) return static_cast<LRESULT>(needed);
  LPSTR buffer = info->fileName;
  *info = ViewImageInfo{};
  info->size = VIEWIMAGEINFO_SIZE;
  info->imageIndex = s->imageIndex;
  info->readParamCount = s->readParamCount;
  std::copy_n(s->readParams, 3, info->readParams);
  info->fileType = s->fileType;
  info->readType = s->readType;
  info->filter = s->filter;
  info->mirror = s->mirror;
  info->angle = s->angle;
  info->fileName = buffer;
  info->listCount = s->listCount;
  info->listPosition = s->listPosition;
  info->fileInfo = s->fileInfo;
  info->bitCount = s->bitCount;
  size_t size = LOWORD(wParam);
  if (!buffer || size == 0) return static_cast<LRESULT>(needed);
  std::memset(buffer, 0, size);
  if (needed == 0) return 0;
  std::memcpy(buffer, s->fileName.data(), std::min(size - 1, s->fileName.size()));
  return static_cast<LRESULT>(std::min(size, needed));
}

LRESULT GetImageSize(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  auto* pictureSize = reinterpret_cast<SIZE*>(wParam);
  auto* zoomedSize = reinterpret_cast<SIZE*>(lParam);
  if (pictureSize) *pictureSize = {0, 0};
  if (zoomedSize) *zoomedSize = {0, 0};
  // A picture is loaded once its file was read: after an open request the old picture is
  // still held until the read, but its depth is not the new file's.
  bool loaded = s->loadState != kLoadToRead && s->picture.header != nullptr;
  if (!(pictureSize == nullptr && zoomedSize == nullptr && loaded)) {
    if (!SendMessageA(hwnd, IVM_LOADIMAGE, 0, 0)) return 0;
  }
  if (pictureSize) *pictureSize = s->pictureSize;
  if (zoomedSize) *zoomedSize = s->zoomedSize;
  if (s->modified && s->picture.header) {
    int needed = 0;
    DIB_GetAdjustBitCount(s->picture.header, s->picture.bits, &needed);
    return needed;
  }
  return s->bitCount;
}

}  // namespace

// The reader's answer is the depth of the file for most types, but the PNG and TIFF readers
// answer 1 whatever they read: for those the depth of the picture the read gave is the file's.
int ViewFileDepth(const ViewControlState& s, int answer) {
  return answer == 1 && !s.modified && s.readDepth > 1 ? s.readDepth : answer;
}

int ViewFileDepth(HWND hwnd) {
  const int bits = static_cast<int>(SendMessageA(hwnd, IVM_GETIMAGESIZE, 0, 0));
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  if (lstrcmpiA(name, IMAGEVIEW_CLASS) != 0 && lstrcmpiA(name, WATERMARKVIEW_CLASS) != 0)
    return bits;
  const ViewControlState* s = ViewGetState(hwnd);
  return s ? ViewFileDepth(*s, bits) : bits;
}

namespace {

LRESULT SetItemCount(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  int previous = s->listCount;
  s->listCount = static_cast<int>(wParam);
  if (s->listPosition + 1 == previous) ViewNotifyParent(hwnd, IVN_IMAGECHANGED);
  return previous;
}

// ---- Pictures handed over
// ------------------------------------------------------------------------
LRESULT SetDib(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!lParam) return 0;
  DibImage unpacked{};
  DibImage given{};
  if (wParam == 1) {
    if (!ViewUnpackDib(reinterpret_cast<MemFile*>(lParam), &unpacked)) return 0;
    given = unpacked;
  } else {
    given = *reinterpret_cast<const DibImage*>(lParam);
  }
  LRESULT result = 0;
  if (given.header && given.bits) {
    if (s->bitCount == 0) s->bitCount = given.header->biBitCount;
    s->loadState = kLoadRead;
    s->builtFilter = 0;
    s->builtForeground = CLR_INVALID;
    s->builtAngle = s->builtMirror = 0;
    s->pictureCurrent = 0;
    s->layoutValid = 0;
    s->target = {0, 0};
    s->pictureSize = ViewDibSize(given.header);
    InvalidateRect(hwnd, nullptr, TRUE);
    s->storeOwed = 0;  // the picture handed over is stored in its place
    SendMessageA(hwnd, IVM_FREEIMAGE, static_cast<WPARAM>(-1), 0);
    result = SendMessageA(hwnd, IVM_SAVEUNDO, reinterpret_cast<WPARAM>(given.header),
                          reinterpret_cast<LPARAM>(given.bits));
  }
  ViewFreeDib(&unpacked);
  return result;
}

// ---- Reading ---------------------------------------------------------------------------------
// The Photo CD resolution for the screen: how many of the image pack's widths fit it, at
// least 1.
int PhotoCdResolution() {
  static const int kWidths[] = {192, 384, 768, 1536, 3072, 6144};
  int m = std::max(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  int resolution = static_cast<int>(
      std::count_if(std::begin(kWidths), std::end(kWidths), [m](int w) { return w <= m; }));
  return std::max(resolution, 1);
}

bool IsMemFileSource(int type) { return type < 100 || type >= 300; }

int ReadPicture(HWND hwnd, ViewControlState* s, BITMAPINFOHEADER** header, BYTE** bits) {
  void* source = nullptr;
  int containerType = 0;
  for (;;) {
    int error = 0;
    containerType = 0;
    if (kqImage_ReadOpen(s->fileName.c_str(), s->readType, &containerType, &source, &error) > 0)
      break;
    if (!error || s->silent || s->fileName.empty()) return 0;
    // The box names the cause (a file the user may not read, one that is gone, ...); Retry
    // (its first button, the default) opens again, Cancel gives up.
    std::string caption = LoadText(*s, kStringReadError) + s->fileName;
    if (kqErrorMessageBox(hwnd, static_cast<DWORD>(error), caption.c_str(),
                          MB_RETRYCANCEL | MB_ICONSTOP, nullptr) != IDRETRY)
      return 0;
  }
  if (!containerType) containerType = s->readType;
  FileParam param{};
  FileParam* paramPtr = nullptr;
  int resolution = 0;
  if (s->fileType == IMGTYPE_PHOTOCD) {
    resolution = PhotoCdResolution();
    DIB_InitFileParam(IMGTYPE_PHOTOCD, &param);
    param.pcd = {resolution, 4, {0, 0}};
    paramPtr = &param;
  }
  int count = 0;
  for (;;) {
    count = kqImage_ReadFileEx(nullptr, s->fileType, containerType, source, s->imageIndex,
                               &s->readParamCount, s->readParams, kReadFlags, nullptr, paramPtr,
                               s->foregroundColor, header, bits);
    if (count > 0 || s->fileType != IMGTYPE_PHOTOCD || resolution <= 1) break;
    kqSetFilePosMem(static_cast<MemFile*>(source), 0);
    param.pcd.resolution = --resolution;
  }
  s->bitCount = count;
  s->fileInfo = {};
  if (IsMemFileSource(containerType))
    kqGetFileInformationByHandleMem(static_cast<MemFile*>(source), &s->fileInfo);
  kqImage_Close(source, containerType);
  return count > 0 ? 1 : 0;
}

// Runs the read through the progress window (a temporary one when the control has none).
int RunRead(HWND hwnd, ViewControlState* s, DibImage* read) {
  ViewReadTask task{0, ViewReadCallback, hwnd, IVM_LOADIMAGE, &read->header, &read->bits, 0};
  HWND progress = s->progressWindow;
  HWND temporary = nullptr;
  if (!progress)
    progress = temporary = CreateWindowExA(WS_EX_TRANSPARENT, "kqImageProgress", "", WS_CHILD, 0, 0,
                                           0, 0, hwnd, nullptr, ViewModule(), nullptr);
  if (progress)
    SendMessageA(progress, PRGM_RUNTASK, reinterpret_cast<WPARAM>(&task), 0);
  else
    task.result = ViewReadCallback(hwnd, IVM_LOADIMAGE, &read->header, &read->bits);
  if (temporary) DestroyWindow(temporary);
  return task.result;
}

void ReportRead(HWND hwnd, int state) {
  ProgressState progress{state, 0, 0};
  WPARAM wParam = (static_cast<WPARAM>(GetDlgCtrlID(hwnd)) << 16) | PROGRESS_OP_READ;
  kqSendOwner(hwnd, ViewProgressMessage(), wParam, reinterpret_cast<LPARAM>(&progress));
}

// Whether the name is something other than a regular file (a folder, a device, a FIFO),
// told without opening it.
bool NamesNoRegularFile(const std::string& name) {
  char linuxPath[4096];
  struct stat st;
  const DWORD n = PfToLinuxPath(name.c_str(), linuxPath, sizeof linuxPath);
  return n > 0 && n < sizeof linuxPath && stat(linuxPath, &st) == 0 && !S_ISREG(st.st_mode);
}

// The read-error box, shown when a read gave no picture (after the retry box, too, when the
// file did not open).
void ShowReadError(ViewControlState* s, HWND hwnd) {
  if (s->silent) return;
  std::string caption = LoadText(*s, kStringReadError) + s->fileName;
  kqMessageBox(hwnd, LoadText(*s, kStringReadFailed).c_str(), caption.c_str(),
               MB_OK | MB_ICONEXCLAMATION, nullptr, nullptr);
}

// Reads the named file (step 4 of the load above). False when nothing was read: the control
// is then left without a picture (bit count 0) but current, so that no paint reads the file
// again before the next open request. Whatever it held before is gone in every case: the
// control never shows one picture under another's name. A read that failed is told with the
// read-error box; without a name, or with a name whose type no reader knows, nothing is read
// and nothing is told.
bool ReadFromFile(ViewControlState* s, HWND hwnd, DibImage* read) {
  bool reading = !s->fileName.empty();
  // Only a regular file is read: anything else is refused, unread, with the read-error message.
  const bool refused = reading && NamesNoRegularFile(s->fileName);
  if (reading && s->fileType == 0 && !refused) {
    int type = kqImage_GetFileType(s->fileName.c_str(), nullptr, 1, nullptr);
    if (type > 0)
      s->fileType = type;
    else
      reading = false;
  }
  if (reading) {
    if (s->readType == 0) s->readType = s->fileType;
    s->loading = 1;
    ReportRead(hwnd, PROGRESS_BEGIN);
  }
  bool ok = reading && !refused && RunRead(hwnd, s, read) > 0 && read->header;
  IvCall(s, hwnd, IVX_WAITSTORE, 0, 0);
  if (s->currentStore == s->storeFiles[1].file) std::swap(s->currentStore, s->undoStore);
  s->loadState = kLoadRead;
  if (!s->keepView) {
    s->scroll = {-1, -1};
    s->selection = {};
    s->zoom = {0x10000, 0x10000};
    for (auto& strip : s->frameStrips) strip.clear();
    s->frameRect = {};
  }
  s->layoutValid = 0;
  s->target = {0, 0};
  s->pictureSize = {0, 0};
  SendMessageA(hwnd, IVM_SETMODIFIED, 0, 0);
  SendMessageA(hwnd, IVM_FREESTEGOPARAM, 0, 0);
  s->storeOwed = 0;  // the picture read now is the store's
  SendMessageA(hwnd, IVM_FREEIMAGE, static_cast<WPARAM>(-1), 0);
  SendMessageA(hwnd, IVM_CLEARUNDO, 0, 0);
  s->builtFilter = 0;
  s->builtForeground = CLR_INVALID;
  s->builtAngle = s->builtMirror = 0;
  s->pictureCurrent = 0;
  s->readDepth = ok ? read->header->biBitCount : 0;
  if (!ok) {
    ViewFreeDib(read);
    s->bitCount = 0;
    s->pictureCurrent = 1;
    s->fileInfo = {};
  }
  if (reading) {
    ReportRead(hwnd, PROGRESS_END);
    if (!ok) ShowReadError(s, hwnd);
  }
  s->loading = 0;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!ok) return false;
  s->pictureSize = ViewDibSize(read->header);
  return true;
}

// ---- Build ----------------------------------------------------------------------------------
// Applies an orientation operation to `image` (and the mask alike). False when it failed
// (the image is then freed).
bool Orient(ViewControlState* s, int operation, LONG parameter, DibImage* image) {
  DibImage out{};
  int r =
      kqImage_Operation(operation, parameter, image->header, image->bits, &out.header, &out.bits);
  if (r < 0) {
    ViewFreeDib(image);
    return false;
  }
  if (r == 1) {
    ViewFreeDib(image);
    *image = out;
    s->modified = 1;
    DibImage mask{};
    if (s->alphaMask.header &&
        kqImage_Operation(operation, parameter, s->alphaMask.header, s->alphaMask.bits,
                          &mask.header, &mask.bits) == 1) {
      ViewFreeDib(&s->alphaMask);
      s->alphaMask = mask;
    }
  }
  return true;
}

// Builds the shown picture from `d` (step 5 of the load above); `d` is consumed. A picture
// just read from the file (`read`) is the store's first state: when it is shown as read, the
// store is owed it (stored when it first changes or goes, so that the first paint does not wait
// for a copy); otherwise it is stored here, before anything changes it.
bool BuildPicture(ViewControlState* s, HWND hwnd, DibImage d, int wantedFilter, bool read) {
  DibImage copy24{};
  DibImage mask{};
  bool wide = d.header->biBitCount > 24;
  if (!SplitAlphaChannel(d.header, d.bits, wide ? &copy24.header : nullptr,
                         wide ? &copy24.bits : nullptr, &mask.header, &mask.bits)) {
    ViewFreeDib(&d);
    return false;
  }
  bool owed = false;
  if (read) {
    const bool overlaid = (s->overlayFlags & OVERLAY_SHOWN) && s->overlay.header;
    const bool embeds = s->stego.embedded || s->stego.list.count > 0;
    const bool asRead = !copy24.header && !mask.header && !overlaid && !embeds && s->mirror == 0 &&
                        s->angle == 0 && wantedFilter == 0;
    owed = asRead;
    if (!asRead)
      SendMessageA(hwnd, IVM_SAVEUNDO, reinterpret_cast<WPARAM>(d.header),
                   reinterpret_cast<LPARAM>(d.bits));
  }
  s->alphaMask = mask;
  if (copy24.header) {
    ViewFreeDib(&d);
    d = copy24;
  }
  s->pictureCurrent = 0;
  s->modified = 0;
  if ((s->overlayFlags & OVERLAY_SHOWN) && s->overlay.header &&
      IvCall(s, hwnd, IVX_PASTEOVERLAY, reinterpret_cast<WPARAM>(&d), 0))
    s->modified = 1;
  if (s->currentStore == s->storeFiles[1].file) s->modified = 1;
  if (!Orient(s, DIBOP_MIRROR, s->mirror, &d)) return false;
  if (!Orient(s, DIBOP_ROTATE, static_cast<LONG>(s->angle) << 16, &d)) return false;
  s->picture = d;
  if (wantedFilter) {
    kqImage_Filter(0, wantedFilter, &s->picture.header, &s->picture.bits);
    s->modified = 1;
  }
  if (s->alphaMask.header) {
    DIB_SetTransparentColor(s->foregroundColor, s->alphaMask.header, s->alphaMask.bits);
    DIB_OverlapTransparentColor(s->alphaMask.header, s->alphaMask.bits, s->picture.header,
                                s->picture.bits, 0);
  }
  s->embedResult = 0;
  IvCall(s, hwnd, IVX_AUTOEMBED, reinterpret_cast<WPARAM>(&s->picture), 0);
  s->storeOwed = owed;
  return true;
}

LRESULT LoadPicture(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  if (s->loading) return 0;
  int wanted = (s->options & IVOPT_NOFILTER) ? 0 : s->filter;
  bool overlayRebuild =
      (s->overlayFlags & OVERLAY_REBUILD) && (s->overlayFlags & (OVERLAY_SHOWN | OVERLAY_CHANGED));
  if (overlayRebuild) s->overlayFlags &= ~OVERLAY_REBUILD;
  bool built = false;
  if (s->loadState != kLoadToRead) {
    if (!overlayRebuild && !s->rebuildForced && wanted == s->builtFilter &&
        s->foregroundColor == s->builtForeground && s->pictureCurrent &&
        s->angle == s->builtAngle && s->mirror == s->builtMirror)
      return 1;
    s->rebuildForced = 0;
    if (s->angle != s->builtAngle || s->mirror != s->builtMirror) s->layoutValid = 0;
    for (WPARAM which : {0, 1, 2}) SendMessageA(hwnd, IVM_FREEIMAGE, which, 0);
    DibImage stored{};
    if (SendMessageA(hwnd, IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&stored)) && stored.header)
      built = BuildPicture(s, hwnd, stored, wanted, false);
  } else {
    DibImage read{};
    if (ReadFromFile(s, hwnd, &read)) built = BuildPicture(s, hwnd, read, wanted, true);
  }
  s->pictureCurrent = 1;
  s->builtFilter = wanted;
  s->builtForeground = s->foregroundColor;
  s->builtAngle = s->angle;
  s->builtMirror = s->mirror;
  s->pictureSize = ViewDibSize(s->picture.header);
  if (s->propertiesDialog) SendMessageA(s->propertiesDialog, IVM_OPENIMAGE, 0, 0);
  return built ? 1 : 0;
}

const IvRegister kViewLoadHandlers{
    {IVM_OPENIMAGE, &OpenImage},       {IVM_GETIMAGEINFO, &GetImageInfo},
    {IVM_GETIMAGESIZE, &GetImageSize}, {IVM_SETITEMCOUNT, &SetItemCount},
    {IVM_LOADIMAGE, &LoadPicture},     {IVM_SETDIB, &SetDib},
    {IVM_FREEIMAGE, &FreeImage},
};

}  // namespace

int ViewNormalizeAngle(int angle) {
  while (angle < 0) angle += 360;
  while (angle >= 360) angle -= 360;
  return angle / 90 * 90;
}

bool ViewUnpackDib(MemFile* packed, DibImage* out) {
  *out = {};
  return picstore::ReadPacked(packed, &out->header, &out->bits);
}

PF_EXTERN_C PF_API int CALLBACK ViewReadCallback(HWND hwnd, UINT message, void* headerVar,
                                                 void* bitsVar) try {
  ViewControlState* s = ViewGetState(hwnd);
  if (message != IVM_LOADIMAGE || !s || !headerVar || !bitsVar) return 0;
  return ReadPicture(hwnd, s, static_cast<BITMAPINFOHEADER**>(headerVar),
                     static_cast<BYTE**>(bitsVar));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int SplitAlphaChannel(const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BITMAPINFOHEADER** header24, BYTE** bits24,
                                         BITMAPINFOHEADER** maskHeader, BYTE** maskBits) {
  for (BITMAPINFOHEADER** h : {header24, maskHeader})
    if (h) *h = nullptr;
  for (BYTE** b : {bits24, maskBits})
    if (b) *b = nullptr;
  if (!header || !bits) return 0;
  bool other = header->biBitCount != 24;
  // The alpha channel exists for 1-, 4-, 8- and 32-bit pictures only.
  bool masked = other && header->biBitCount != 16;
  DibImage wide{};
  DibImage mask{};
  bool failed = false;
  if (header24 && bits24 && other) {
    BITMAPINFOHEADER tmpl;
    DIB_GetHeader(header, &tmpl);
    tmpl.biBitCount = 24;
    tmpl.biClrUsed = tmpl.biClrImportant = 0;
    failed = !DIB_Alloc(&tmpl, 0, &wide.header, &wide.bits) ||
             !DIB_ConvertBuff(header, bits, wide.header, wide.bits);
  }
  if (!failed && maskHeader && maskBits && masked) {
    BITMAPINFOHEADER tmpl;
    DIB_GetHeader(header, &tmpl);
    tmpl.biBitCount = 8;
    tmpl.biClrUsed = tmpl.biClrImportant = 0;
    int r = -1;
    if (DIB_Alloc(&tmpl, 0, &mask.header, &mask.bits))
      r = DIB_GetAlphaChannel(header, bits, mask.header, mask.bits);
    if (r <= 0) ViewFreeDib(&mask);
    failed = r < 0;
  }
  if (failed) {
    ViewFreeDib(&wide);
    ViewFreeDib(&mask);
    return 0;
  }
  if (header24 && bits24) {
    *header24 = wide.header;
    *bits24 = wide.bits;
  }
  if (maskHeader && maskBits) {
    *maskHeader = mask.header;
    *maskBits = mask.bits;
  }
  return 1;
}

// Thumbnail making: the image phase of OVM_SETITEM (a picture given as a DIB or read from the
// item's file, turned into an icon in an icon album, stored in the control's stream), and the
// messages that make thumbnails again.
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "iconcodec.h"
#include "dispatch.h"
#include "folder.h"
#include "items.h"
#include "paint.h"
#include "paint_internal.h"
#include "picsource.h"
#include "pixops.h"
#include "uikit.h"

using ovpaint::ItemAt;
using ovpaint::Send;

namespace {

constexpr int kIconSideCap = 256;  // the largest side an icon directory records
constexpr WORD kIconAlbumMode = 901;
constexpr DWORD kItemImageExtSize = 16;  // the icon record's size as items and albums count it

// The read-error box (text 10102 and the path) with retry and cancel; true for retry.
bool AskRetry(OverviewControl* c, HWND hwnd, LPCSTR path, DWORD error) {
  char text[600];
  const int n = LoadStringA(c->resourceInstance, 10102, text, 512);
  lstrcpynA(text + std::max(n, 0), path ? path : "", 80);
  HWND owner = reinterpret_cast<HWND>(Send(hwnd, OVM_GETALBUMWINDOW));
  return kqErrorMessageBox(owner, error, text, 0x35, nullptr) == IDRETRY;
}

// A copy of a DIB (header, colour table and rows).
bool CopyDib(const BITMAPINFOHEADER* header, const BYTE* bits, DibImage* out) {
  *out = {};
  if (DIB_Alloc(header, 0, &out->header, &out->bits) <= 0) return false;
  int colours = 0, entry = 0;
  const BYTE* table = DIB_GetColorTable(header, &colours, &entry);
  if (table && colours > 0)
    DIB_SetColorTable(colours, entry, table, 0, out->header,
                      DIB_GetColorTable(out->header, nullptr, nullptr));
  memcpy(out->bits, bits,
         static_cast<size_t>(DIB_GetLineLength(header, 0)) * abs(header->biHeight));
  return true;
}

// The picture fitted into the thumbnail size: unchanged when it keeps its size, else a 24-bit
// reduction (or enlargement) of exactly the fitted size.
bool ReducePicture(const OverviewControl* c, const BITMAPINFOHEADER* header, const BYTE* bits,
                   DibImage* out) {
  SIZE size{header->biWidth, abs(header->biHeight)};
  const SIZE box{c->thumbWidth, c->thumbHeight};
  const int fit = DIB_GetZoomSize(&box, (c->styleCopy & 0x0800) ? ZOOMFIT_NOENLARGE : 0, &size);
  if (!CopyDib(header, bits, out)) return false;
  if (fit == 2) return true;
  if (DIB_Thumnail(0, ZOOMSIZE_BOX, &size, 0, THUMBZOOM_AUTO, 0, 0, 24, 0, nullptr, &out->header,
                   &out->bits, nullptr, nullptr) > 0)
    return true;
  ovpaint::FreeDib(out);
  return false;
}

// Icon settings of an icon album: read only from an album frame's own record, which does not
// exist yet, so every icon album takes the defaults (24 bits, fit keeping proportions).
void IconSettings(int* depth, int* options) {
  *depth = 24;
  *options = 1;
}

// An ordinary picture turned into an icon of an icon album: the picture read in full, fitted
// (option 0x1) or stretched into the icon size with each side capped at 256, made an icon
// image and laid on the background for the thumbnail. The new icon data goes to `ext`.
bool MakeIcon(OverviewControl* c, HWND hwnd, OverviewItem* item, void* source, int type,
              int readType, DibImage* thumb, ItemImageExt** ext) {
  int depth = 0, options = 0;
  IconSettings(&depth, &options);
  if (kqSendMsg(hwnd, OVM_GETIMAGECOUNT, MAKELONG(type, readType),
                reinterpret_cast<LPARAM>(source)) <= item->imageIndex)
    return false;
  const COLORREF back = item->backColor == -1 ? c->imageAreaColor : item->backColor;
  FileParam param{};
  if (type == IMGTYPE_GIF) DIB_InitFileParam(type, &param);
  DibImage picture{};
  if (kqImageOV_ReadImage(hwnd, source, type, readType, item->imageIndex, 0, nullptr, &param, back,
                          &picture.header, &picture.bits, nullptr, nullptr) <= 0)
    return false;
  SIZE icon{
      std::min(item->imageWidth > 0 ? item->imageWidth : picture.header->biWidth, kIconSideCap),
      std::min(item->imageHeight > 0 ? item->imageHeight : abs(picture.header->biHeight),
               kIconSideCap)};
  if (options & 0x1) {
    SIZE fitted{picture.header->biWidth, abs(picture.header->biHeight)};
    if (DIB_GetZoomSize(&icon, 0, &fitted)) icon = fitted;
  }
  bool made = DIB_Thumnail(0, ZOOMSIZE_BOX, &icon, 0, THUMBZOOM_AUTO, 0, 0, 24, 0, nullptr,
                           &picture.header, &picture.bits, nullptr, nullptr) > 0;
  IconImage image{};
  const int dataSize = made ? ICO_AllocIconImage(hwnd, picture.header, &image) : 0;
  made = dataSize > 0 &&
         ICO_CreateICOFromDIBEx(picture.header, picture.bits, 0, &image, nullptr, nullptr) > 0;
  ovpaint::FreeDib(&picture);
  if (made)
    made = ICO_CreateDIBFromICO(hwnd, &image, 0, 0, depth, back, &thumb->header, &thumb->bits) > 0;
  ItemImageExt* icon_ext = nullptr;
  if (made && kqAlloc(nullptr, sizeof(ItemImageExt), &icon_ext)) {
    icon_ext->kind = IMGTYPE_ICON;
    if (item->ext) icon_ext->hotX = item->ext->hotX, icon_ext->hotY = item->ext->hotY;
    icon_ext->dataSize = static_cast<DWORD>(dataSize);
    icon_ext->data = reinterpret_cast<BYTE*>(image.header);
    image.header = nullptr;
    *ext = icon_ext;
  }
  kqFree(image.header);
  if (!*ext) ovpaint::FreeDib(thumb);
  return *ext != nullptr;
}

struct Opened {
  void* source = nullptr;
  int type = 0;      // image type; <= 0 nothing opened
  int readType = 0;  // container type handed to the reader
  int closeType = 0;
};

// Types and opens the item's file, with the retry box unless read errors are quiet.
Opened OpenPicture(OverviewControl* c, HWND hwnd, const OverviewItem* item,
                   const OverviewItemInfo& info, DWORD mask, SYSTEMTIME* date) {
  Opened o;
  for (;;) {
    o = Opened{};
    const int fileType = kqImageOverView_GetImageType(item->path, nullptr, 0, date);
    o.type = fileType;
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (fileType >= 0) {
      int reported = 0, failure = 0;
      const int r = kqImage_ReadOpen(item->path, fileType, &reported, &o.source, &failure);
      error = GetLastError();
      if (r <= 0) o.type = r < 0 ? -1 : 0;
      const int given = (mask & ITEMMASK_IMAGEREF) ? info.imageType : 0;
      const int opened = reported ? reported : fileType;
      o.closeType = opened;
      if (r > 0 && (opened == IMGTYPE_EXE || opened == IMGTYPE_DLL)) {
        o.readType = opened;
        o.type = given ? given : IMGTYPE_ICON;
      } else if (r > 0 && opened == IMGTYPE_ICONLIB &&
                 (given == IMGTYPE_ICON || given == IMGTYPE_CURSOR)) {
        o.readType = opened;
        o.type = given;
      }
    }
    if (o.type >= 0 || c->errorMode || !OnControlThread(c) || !AskRetry(c, hwnd, item->path, error))
      return o;
  }
}

// Whether the cell cache is in use, read under the paint's locks: items are set from workers
// too, while the paint changes the cache on the control's thread.
bool CellCacheInUse(const OverviewControl* c, HWND hwnd) {
  ovpaint::CacheAndItemLocks locks(hwnd);
  return locks && CacheInUse(c);
}

// Reads the picture of the item's file into `thumb`: the reader's depth, or 0.
int ReadPicture(OverviewControl* c, HWND hwnd, int index, const OverviewItemInfo& info, DWORD mask,
                SYSTEMTIME* date, DibImage* thumb) {
  OverviewItem* item = ItemAt(c, index);
  Opened o = OpenPicture(c, hwnd, item, info, mask, date);
  if (o.type <= 0) return 0;
  BY_HANDLE_FILE_INFORMATION fileInfo{};
  kqImageOV_GetFileInformationByHandle(item->path, o.type, static_cast<MemFile*>(o.source),
                                       &fileInfo);
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    item->imageType = static_cast<WORD>(o.type);
    item->containerType = static_cast<WORD>(o.readType);
    item->fileInfo = fileInfo;
  }
  const int readType = o.readType ? o.readType : o.type;
  const bool progress = CellCacheInUse(c, hwnd) && Send(hwnd, OVM_GETESCAPEMODE);
  c->progressItem = progress ? index : -1;
  const bool iconAlbum = c->contentMode == kIconAlbumMode;
  const bool iconSource = readType == IMGTYPE_EXE || readType == IMGTYPE_DLL ||
                          (readType >= IMGTYPE_ICON && readType <= IMGTYPE_ICONLIB);
  int depth = 0;
  ItemImageExt* ext = nullptr;
  if (!iconAlbum || iconSource) {
    INT thumbSize[2] = {c->thumbWidth, c->thumbHeight}, fullSize[2] = {0, 0};
    INT paramCount = static_cast<INT>(std::min<DWORD>(item->readParamCount, 3));
    INT params[3];
    memcpy(params, item->readParams, sizeof params);
    INT hidden = -1;
    DWORD extSize = 0;
    ItemAlphaBlock alpha{};
    ItemImageRequest request{};
    request.file = static_cast<MemFile*>(o.source);
    request.imageType = o.type;
    request.readType = readType;
    request.imageIndex = item->imageIndex;
    request.paramCount = &paramCount;
    request.params = params;
    request.thumbSize = iconAlbum ? nullptr : thumbSize;
    request.options = (c->styleCopy & 0x0800) ? 0x2 : 0;
    request.fullSize = fullSize;
    request.background = static_cast<COLORREF>(item->backColor);
    request.extSize = &extSize;
    request.ext = &ext;
    request.hiddenFlags = iconAlbum ? nullptr : &hidden;
    request.alpha = iconAlbum ? nullptr : &alpha;
    const LRESULT read =
        Send(hwnd, OVM_READITEMIMAGE, progress ? reinterpret_cast<WPARAM>(hwnd) : 0, &request);
    if (read > 0 && request.image.header) {
      ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
      kqImageOverView_FreeImageExt(&item->ext);
      item->ext = ext;
      item->extSize = ext ? extSize : 0;
      if (!iconAlbum) {
        kqImageOverView_FreeAlpha(&item->alpha);
        item->alpha = alpha;
        item->hiddenFlags = hidden;
        item->readParamCount = static_cast<DWORD>(paramCount);
        memcpy(item->readParams, params, sizeof params);
      }
      item->imageWidth = fullSize[0];
      item->imageHeight = fullSize[1];
      *thumb = request.image;
      depth = static_cast<int>(read);
    } else {
      kqImageOverView_FreeImageExt(&ext);
      kqImageOverView_FreeAlpha(&alpha);
      ovpaint::FreeDib(&request.image);
    }
  } else if (MakeIcon(c, hwnd, item, o.source, o.type, o.readType, thumb, &ext)) {
    int iconDepth = 0, options = 0;
    IconSettings(&iconDepth, &options);
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    kqImageOverView_FreeImageExt(&item->ext);
    item->ext = ext;
    item->extSize = kItemImageExtSize;
    item->imageType = IMGTYPE_ICON;
    item->containerType = static_cast<WORD>(o.readType);
    depth = iconDepth;
  }
  kqImage_Close(o.source, o.closeType);
  c->progressItem = -1;
  return depth;
}

}  // namespace

LRESULT MakeItemThumbnail(OverviewControl* c, HWND hwnd, int index, const OverviewItemInfo& info,
                          DWORD mask, const StoredPlace& old, SYSTEMTIME* date) {
  OverviewItem* item = ItemAt(c, index);
  if (!item) return 0;
  DibImage thumb{};
  int depth = 0;
  bool wanted = false;  // a picture was given or is to be read
  const bool progress = CellCacheInUse(c, hwnd) && Send(hwnd, OVM_GETESCAPEMODE);
  const UINT progressMessage = RegisteredMessageId(RM_IPDPROGRESS);
  if (mask & ITEMMASK_DIB) {
    if (!info.dibHeader || !info.dibBits) return 1;
    wanted = true;
    if (progress) c->progressItem = index, Send(hwnd, progressMessage, 1, 0x10000);
    const bool made = info.dibIsPicture ? ReducePicture(c, info.dibHeader, info.dibBits, &thumb)
                                        : CopyDib(info.dibHeader, info.dibBits, &thumb);
    if (made) {
      ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
      depth = info.dibHeader->biBitCount;
      item->imageWidth = info.dibHeader->biWidth;
      item->imageHeight = abs(info.dibHeader->biHeight);
    }
  } else if (item->path) {
    if (mask & ITEMMASK_DEFERRED) {
      // The builder reads the flag under the frame-buffer and image mutexes.
      ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
      if (OverviewItem* waiting = lock ? ItemAt(c, index) : nullptr) waiting->needsRead = 1;
      return 1;
    }
    wanted = true;
    depth = ReadPicture(c, hwnd, index, info, mask, date, &thumb);
  }

  // Store. A thumbnail goes into the stream under the frame-buffer and image mutexes (the
  // stream is only ever seeked and written under the image mutex); an item left without one
  // keeps no stored place.
  const int filter = ovpaint::FilterInForce(hwnd, index);
  LRESULT result = wanted ? 0 : 1;  // an item set to no picture is done
  {
    ovpaint::CacheAndItemLocks locks(hwnd);
    item = locks ? ItemAt(c, index) : nullptr;
    INT size = static_cast<INT>(old.size), offset = static_cast<INT>(old.offset);
    if (item && thumb.header &&
        WriteItemImageToStream(hwnd, c->streamFile, c->storedImageType, old.inAlbum, thumb.header,
                               thumb.bits, &size, &offset)) {
      item->storedOffset = static_cast<DWORD>(offset);
      item->storedSize = static_cast<DWORD>(size);
      item->storedInAlbum = 0;
      item->thumbBits = static_cast<WORD>(depth);
      item->thumbFilter = 0;
      if (filter > 0 && kqImage_Filter(0, filter, &thumb.header, &thumb.bits))
        item->thumbFilter = static_cast<WORD>(filter);
      item->thumb = thumb.header;
      item->thumbBitsPtr = thumb.bits;
      thumb = {};
      ++c->keptCount;
      result = 1;
    } else if (item) {
      item->storedOffset = item->storedSize = 0;
      item->storedInAlbum = 0;
    }
  }
  ovpaint::FreeDib(&thumb);
  if (progress && (mask & ITEMMASK_DIB)) {
    Send(hwnd, progressMessage, 1, 0x10001);
    c->progressItem = -1;
  }
  return result;
}

namespace {

// An OverviewItemInfo that makes the item's thumbnail again from its file.
OverviewItemInfo RereadInfo(const OverviewItem* item, DWORD mask) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = mask;
  info.path = item->path;
  info.imageType = item->imageType;
  info.imageIndex = item->imageIndex;
  info.readParamCount = std::min<DWORD>(item->readParamCount, 3);
  memcpy(info.readParams, item->readParams, sizeof info.readParams);
  info.hiddenFlags = item->hiddenFlags;
  return info;
}

LRESULT RefreshItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  OverviewItem* item = ItemAt(c, w);
  if (!item || !item->path) return 0;
  if (!l) {
    if (!item->storedSize || !item->thumbBits) return 0;
    HANDLE file;
    for (;;) {
      file = CreateFileA(item->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) break;
      if (c->errorMode || !AskRetry(c, hwnd, item->path, GetLastError())) return 0;
    }
    BY_HANDLE_FILE_INFORMATION now{};
    const BOOL got = GetFileInformationByHandle(file, &now);
    CloseHandle(file);
    const BY_HANDLE_FILE_INFORMATION& was = item->fileInfo;
    if (got && now.nFileSizeHigh == was.nFileSizeHigh && now.nFileSizeLow == was.nFileSizeLow &&
        CompareFileTime(&now.ftLastWriteTime, &was.ftLastWriteTime) == 0) {
      if (Send(hwnd, OVM_GETESCAPEMODE)) {
        Send(hwnd, OVM_RESETCANCEL);
        Send(hwnd, OVM_CHECKESCAPE);
      }
      return 1;
    }
  }
  OverviewItemInfo info = RereadInfo(item, ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO);
  return Send(hwnd, OVM_UPDATEITEM, w, &info);
}

LRESULT RebuildThumbnails(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const bool folderMode = (c->styleCopy & OVS_FOLDER) != 0;
  // Refused while the folder thread makes thumbnails: the adding or listing does it at its end.
  c->workers.rebuildPending = OnControlThread(c) && c->workerThread && c->thumbJobFlag;
  if (c->workers.rebuildPending) return 0;
  const INT* given = reinterpret_cast<const INT*>(l);
  const SIZE box{given ? given[0] : c->thumbWidth, given ? given[1] : c->thumbHeight};
  const int index = static_cast<int>(w);
  const bool all = index < 0;
  const int first = all ? 0 : index, last = all ? c->itemCount - 1 : index;
  const UINT progress = RegisteredMessageId(RM_PROGRESS);
  if (all) {
    ProgressState begin{PROGRESS_BEGIN, 0, c->itemCount};
    Send(hwnd, progress, PROGRESS_OP_UPDATETHUMBS, &begin);
    if (c->visibleCount > 0) c->workers.builderPosition = c->visibleItems[0] - 1;
  }
  Send(hwnd, OVM_STOPWORKERS, 1);
  for (int i = first; i <= last; ++i) {
    OverviewItem* item = ItemAt(c, i);
    if (item && item->storedSize) {
      const bool wasLoaded = item->thumb != nullptr;
      Send(hwnd, OVM_LOADITEMTHUMB, i);
      SIZE size{item->imageWidth, item->imageHeight};
      DIB_GetZoomSize(&box, (c->styleCopy & 0x0800) ? ZOOMFIT_NOENLARGE : 0, &size);
      const BITMAPINFOHEADER* t = item->thumb;
      if (t && (t->biWidth != size.cx || abs(t->biHeight) != size.cy) && kqFileExist(item->path)) {
        OverviewItemInfo info =
            RereadInfo(item, ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO |
                                 (folderMode ? ITEMMASK_DEFERRED : 0));
        Send(hwnd, OVM_UPDATEITEM, i, &info);
      } else if (!wasLoaded && c->keptCount > c->keepLimit) {
        Send(hwnd, OVM_FREEITEMTHUMB, i);
      }
    }
    if (!all) continue;
    ProgressState step{PROGRESS_STEP, i + 1, c->itemCount};
    Send(hwnd, progress, PROGRESS_OP_UPDATETHUMBS, &step);
    kqImageOV_UpdateWindow(hwnd);
    const LRESULT cancel = Send(hwnd, OVM_GETCANCEL);
    if (cancel == 2) break;
    if (cancel == 1 && !folderMode) {
      char text[256], title[256];
      LoadStringA(c->resourceInstance, 10019, text, sizeof text);
      LoadStringA(c->resourceInstance, 10107, title, sizeof title);
      if (MessageBoxA(hwnd, text, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) break;
      Send(hwnd, OVM_RESETCANCEL);
    }
  }
  if (all) {
    ProgressState end{PROGRESS_END, c->itemCount, c->itemCount};
    Send(hwnd, progress, PROGRESS_OP_UPDATETHUMBS, &end);
  }
  Send(hwnd, OVM_STOPWORKERS, 2);
  return 1;
}

}  // namespace

void RebuildIfPostponed(HWND window) {
  const OverviewControl* c = LiveControl(window);
  if (c && c->workers.rebuildPending) Send(window, OVM_REBUILDTHUMBNAILS, static_cast<WPARAM>(-1));
}

namespace {

const OvRegister kThumbmakeHandlers{
    {OVM_REFRESHITEM, &RefreshItem},
    {OVM_REBUILDTHUMBNAILS, &RebuildThumbnails},
};

}  // namespace

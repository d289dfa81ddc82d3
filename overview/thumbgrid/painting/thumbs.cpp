// Thumbnail read-back and item images: thumbnails brought into memory from the control's image
// stream or the album file, dropped again, built synchronously from the image file, copied and
// freed with their items.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "appcore.h"
#include "dispatch.h"
#include "paint_internal.h"
#include "picsource.h"
#include "propsheet.h"
#include "readahead.h"

namespace ovpaint {
namespace {

// The read-error box of string 10102 and the file name; true when the user chose Retry.
bool AskRetry(OverviewControl* c, HWND hwnd, const char* file, DWORD error) {
  char* text = reinterpret_cast<char*>(Send(hwnd, OVM_GETBUFFER, 8, 512));
  if (!text) return false;
  const int n = LoadStringA(c->resourceInstance, 10102, text, 512);
  lstrcpynA(text + n, file ? file : "", 512 - n);
  HWND owner = reinterpret_cast<HWND>(Send(hwnd, OVM_GETALBUMWINDOW));
  return kqErrorMessageBox(owner, error, text, 0x15, nullptr) == IDRETRY;
}

// The thumbnail turned into its display form: mirrored, rotated and filtered.
void DisplayForm(OverviewItem* item, int filter) {
  DibImage t{item->thumb, item->thumbBitsPtr};
  auto apply = [&t](int operation, LONG parameter) {
    DibImage out{};
    if (kqImage_Operation(operation, parameter, t.header, t.bits, &out.header, &out.bits) == 1) {
      FreeDib(&t);
      t = out;
    }
  };
  if (item->flip) apply(1, item->flip);
  if (item->rotation % 360) apply(0, static_cast<LONG>(item->rotation) << 16);
  item->thumbFilter = 0;
  if (filter && kqImage_Filter(0, filter, &t.header, &t.bits))
    item->thumbFilter = static_cast<WORD>(filter);
  item->thumb = t.header;
  item->thumbBitsPtr = t.bits;
}

constexpr int kNoSource = INT_MIN;

// The largest side a thumbnail is ever made with: the thumbnail size dialog takes four digits.
constexpr int kLargestThumbSide = 9999;

// A stored thumbnail read back, unless its head claims more than an album's thumbnail can be
// or than its stored bytes can fill: such a one is not read (result 0, the unreadable state).
int ReadThumb(const OverviewControl* c, const OverviewItem* item, MemFile* stream, DWORD offset,
              DibImage* out) {
  *out = {};
  const int largest = std::max({c->thumbWidth, c->thumbHeight, kLargestThumbSide});
  if (!StoredThumbFits(stream, c->storedImageType, offset, item->storedSize, largest)) return 0;
  return ReadStoredImage(stream, c->storedImageType, offset, out);
}

// The stored image of an item read back into `out`: the reader's result, kNoSource without a
// stream or album file (`file` names the file read, for the error box).
int ReadStored(OverviewControl* c, HWND hwnd, const OverviewItem* item, DibImage* out,
               const char** file) {
  *file = item->storedInAlbum ? c->albumPath : c->streamPath;
  // Every seek and read of the album file and the stream holds the image mutex.
  ControlLock lock(hwnd, OVMUTEX_IMAGE);
  if (!lock) return kNoSource;
  if (item->storedInAlbum) {
    // Album images lie at the album's item-image base + the item's offset.
    uint64_t at = uint64_t{static_cast<DWORD>(c->albumValue)} + item->storedOffset;
    return c->albumFile && at <= 0xFFFFFFFF
               ? ReadThumb(c, item, c->albumFile, static_cast<DWORD>(at), out)
               : kNoSource;
  }
  if (!c->streamFile) return kNoSource;
  return ReadThumb(c, item, c->streamFile, item->storedOffset, out);
}

LRESULT LoadItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  CacheAndItemLocks locks(hwnd);
  if (!locks) return -1;
  OverviewItem* item = ItemAt(c, w);
  if (!item) return -1;
  const int filter = FilterInForce(hwnd, static_cast<int>(w));
  if (c->progressItem != -1) return -1;
  const bool linked = c->linkedView != nullptr;
  bool built = false;
  if (!linked && item->storedSize == 0 && item->needsRead &&
      Send(hwnd, OVM_BUILDITEMTHUMB, w, l) == 1) {
    ErrorReported(item) = 0;
    built = true;
  }
  if (!linked) {
    if (item->storedSize == 0) return 2;
    if (item->needsRead) return 0;
  }
  // A picture in memory answers 1 as well with a linked view (an album page's slot keeps the
  // one it was filled with); only a read that fails below leaves the item without one (2).
  LRESULT result = built ? 0x10001 : 1;
  if (item->thumb && filter != item->thumbFilter) Send(hwnd, OVM_FREEITEMTHUMB, w);
  while (!item->thumb) {
    DibImage read{};
    const char* file = nullptr;
    const int r = linked ? static_cast<int>(Send(hwnd, OVM_GETITEMFULLIMAGE, w, &read))
                         : ReadStored(c, hwnd, item, &read, &file);
    if (r > 0 && read.header) {
      item->thumb = read.header;
      item->thumbBitsPtr = read.bits;
      ErrorReported(item) = 0;
      ++c->keptCount;
      DisplayForm(item, filter);
      break;
    }
    FreeDib(&read);
    if (r == kNoSource) return 0;  // no stream or album file to read from
    result = 2;
    if (r < 0 && c->errorMode == 0 && !ErrorReported(item)) {
      const DWORD error = GetLastError();
      if (!OnControlThread(c)) {
        // A worker never opens the box: the control's thread shows it at its next draw.
        c->paint.pendingReadErrorCode = error;
        c->paint.pendingReadError = static_cast<int>(w) + 1;
        kqImageOV_InvalidateRect(hwnd, nullptr, FALSE);
      } else {
        // Marked before the box: paints while it is up must not ask again for this item.
        ErrorReported(item) = 1;
        if (AskRetry(c, hwnd, file, error)) {
          ErrorReported(item) = 0;
          continue;
        }
      }
    }
    break;
  }
  Send(hwnd, OVM_GETBUFFER, 8, 0);
  return result;
}

LRESULT BuildItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  if (l && c->builderThread && c->workers.builderPause.load() == 0) return -1;
  CacheAndItemLocks locks(hwnd);
  if (!locks) return -1;
  // Taken under the locks: a worker may delete items meanwhile.
  OverviewItem* item = ItemAt(c, w);
  if (!item) return -1;
  if (c->linkedView) return 2;
  if (item->storedSize != 0) return 0;
  if (!item->needsRead) return 2;
  Send(hwnd, OVM_FREEITEMTHUMB, w);
  if (!item->path) return 2;

  SYSTEMTIME date{};
  void* source = nullptr;
  int type = 0, container = 0;
  // On the builder's thread a helper may have read the picture already (for this very item,
  // with the same input).
  std::unique_ptr<ThumbRead> ahead;
  if (!OnControlThread(c)) {
    try {
      ahead = ThumbReadAhead::Take(item, ThumbReadInputOf(c, item));
    } catch (const std::bad_alloc&) {
    }
  }
  if (ahead) {
    date = ahead->date;
    type = ahead->type;
    container = ahead->container;
  }
  while (!ahead) {
    if (OpenForThumb(item->path, item->imageType, &date, &type, &container, &source)) break;
    const DWORD code = GetLastError();
    if ((c->styleCopy & OVS_FOLDER) || c->errorMode || !OnControlThread(c) ||
        !AskRetry(c, hwnd, item->path, code)) {
      Send(hwnd, OVM_GETBUFFER, 8, 0);
      return 2;
    }
  }
  item->imageType = static_cast<WORD>(type);
  item->containerType = static_cast<WORD>(container);
  const bool progress = OnControlThread(c) && CacheInUse(c) && Send(hwnd, OVM_GETESCAPEMODE) &&
                        (!(c->styleCopy & OVS_FOLDER) || c->thumbJobFlag);
  if (progress) c->progressItem = static_cast<int>(w);

  INT thumbSize[2] = {c->thumbWidth, c->thumbHeight}, fullSize[2] = {0, 0};
  INT paramCount = static_cast<INT>(item->readParamCount);
  ItemImageRequest request{};
  LRESULT read = 0;
  if (ahead) {
    // What the request below leaves in the item, taken from the helper's read.
    read = ahead->read;
    request.image = ahead->image;
    ahead->image = {};
    fullSize[0] = ahead->fullSize[0];
    fullSize[1] = ahead->fullSize[1];
    item->extSize = ahead->extSize;
    item->ext = ahead->ext;
    ahead->ext = nullptr;
    item->hiddenFlags = ahead->hiddenFlags;
    if (c->contentMode != 901) {
      item->alpha = ahead->alpha;
      ahead->alpha.alphaDib = nullptr;
    }
    memcpy(item->readParams, ahead->params, sizeof item->readParams);
  } else {
    request.file = static_cast<MemFile*>(source);
    request.imageType = type;
    request.readType = container;
    request.imageIndex = item->imageIndex;
    request.paramCount = &paramCount;
    request.params = item->readParams;
    request.thumbSize = c->contentMode == 901 ? nullptr : thumbSize;
    request.options = c->styleCopy & 0x0800 ? 2 : 0;
    request.fullSize = fullSize;
    request.background = static_cast<COLORREF>(-1);
    request.extSize = &item->extSize;
    request.ext = &item->ext;
    request.hiddenFlags = &item->hiddenFlags;
    request.alpha = c->contentMode == 901 ? nullptr : &item->alpha;
    read = Send(hwnd, OVM_READITEMIMAGE, progress ? reinterpret_cast<WPARAM>(hwnd) : 0, &request);
    kqImage_Close(source, container ? container : type);
  }
  item->needsRead = 0;
  c->progressItem = -1;
  LRESULT result = 2;
  if (read > 0 && request.image.header) {
    item->imageWidth = fullSize[0];
    item->imageHeight = fullSize[1];
    if (date.wDayOfWeek == 255 || (date.wYear && !item->shotYear)) {
      item->shotYear = date.wYear;
      item->shotMonth = static_cast<BYTE>(date.wMonth);
      item->shotDay = static_cast<BYTE>(date.wDay);
      item->shotHour = static_cast<BYTE>(date.wHour);
      item->shotMinute = static_cast<BYTE>(date.wMinute);
      item->shotSecond = static_cast<BYTE>(date.wSecond);
      item->shotHundredths = static_cast<BYTE>(date.wMilliseconds / 10);
    }
    INT size = 0, offset = 0;
    if (WriteItemImageToStream(hwnd, c->streamFile, c->storedImageType, 1, request.image.header,
                               request.image.bits, &size, &offset)) {
      item->storedOffset = static_cast<DWORD>(offset);
      item->storedSize = static_cast<DWORD>(size);
      item->thumbBits = LOWORD(read);
      item->storedInAlbum = 0;
      ErrorReported(item) = 0;
      item->thumb = request.image.header;
      item->thumbBitsPtr = request.image.bits;
      request.image = {};
      ++c->keptCount;
      DisplayForm(item, FilterInForce(hwnd, static_cast<int>(w)));
      result = 1;
    } else {
      item->storedOffset = item->storedSize = 0;
    }
  }
  FreeDib(&request.image);
  Send(hwnd, OVM_GETBUFFER, 8, 0);
  return result;
}

LRESULT GetItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* out = reinterpret_cast<DibImage*>(l);
  if (out) *out = {};
  CacheAndItemLocks locks(hwnd);
  OverviewItem* item = ItemAt(c, w);
  if (!locks || !out || !item || !item->thumb) return 0;
  *out = {item->thumb, item->thumbBitsPtr};
  return 1;
}

LRESULT FreeItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  CacheAndItemLocks locks(hwnd);
  if (!locks) return 0;
  OverviewItem* item = ItemAt(c, w);
  if (!item) return 1;
  if (item->thumb) {
    DIB_Free(item->thumb, item->thumbBitsPtr);
    item->thumb = nullptr;
    item->thumbBitsPtr = nullptr;
    if (c->keptCount > 0) --c->keptCount;
  }
  item->thumbFilter = 0;
  return 1;
}

void FreeTexts(OverviewItem* item) {
  for (LPSTR* text :
       {&item->title, &item->linkPath, &item->photographer, &item->place, &item->memo})
    kqFree(*text), *text = nullptr;
  for (LPSTR& keyword : item->keywords) kqFree(keyword), keyword = nullptr;
}

LRESULT FreeItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  CacheAndItemLocks locks(hwnd);
  if (!locks) return 0;
  OverviewItem* item = ItemAt(c, w);
  if (!item) return 1;
  const bool direct = c->albumWindow || c->linkedView;
  auto call = [&](UINT msg, LPARAM lp) {
    return direct ? kqImageOverView(hwnd, msg, w, lp) : kqSendMsg(hwnd, msg, w, lp);
  };
  call(OVM_FREEITEMTHUMB, 0);
  kqFree(item->path);
  item->path = item->name = nullptr;
  call(OVM_SETITEMDATASIZE, 0);
  FreeTexts(item);
  FreePendingCopy(item->pendingCopy);
  item->pendingCopy = nullptr;
  if (item->ext) kqFree(item->ext->data);
  kqFree(item->ext);
  item->ext = nullptr;
  kqFree(item->alpha.alphaDib);
  item->alpha.alphaDib = nullptr;
  if (item->itemViewer && IsWindow(item->itemViewer)) DestroyChildWindow(hwnd, item->itemViewer);
  if (l) {
    BYTE* from = reinterpret_cast<BYTE*>(item) + sizeof item->tag;
    memset(from, 0, reinterpret_cast<BYTE*>(&CellValid(item)) + 1 - from);
  } else {
    kqFree(item);
    c->items[static_cast<int>(w)] = nullptr;
  }
  return 1;
}

LRESULT ResetItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  item->lookupPos = -1;
  item->shownIndex = -1;
  LabelDrawn(item) = InfoDrawn(item) = 0;
  Send(hwnd, OVM_REDRAWITEM, w);
  if (c->linkedViewer && c->viewerItem == static_cast<int>(w))
    NotifyLinkedViewer(hwnd, static_cast<int>(w));
  return 0;
}

// A new copy of a picture (header, colour table and rows).
bool CopyDib(const DibImage& from, DibImage* to) {
  if (DIB_Alloc(from.header, 0, &to->header, &to->bits) <= 0) return false;
  int colours = 0, entrySize = 0;
  const BYTE* table = DIB_GetColorTable(from.header, &colours, &entrySize);
  if (table && colours > 0)
    memcpy(DIB_GetColorTable(to->header, nullptr, nullptr), table,
           static_cast<size_t>(colours) * entrySize);
  memcpy(to->bits, from.bits,
         static_cast<size_t>(DIB_GetLineLength(from.header, 0)) * abs(from.header->biHeight));
  return true;
}

LRESULT CopyItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* out = reinterpret_cast<DibImage*>(l);
  CacheAndItemLocks locks(hwnd);
  OverviewItem* item = ItemAt(c, w);
  if (!locks || !out || !item) return 0;
  *out = {};
  if (item->thumbFilter == 0 && item->rotation % 360 == 0 && item->flip == 0) {
    DibImage thumb{};
    if (Send(hwnd, OVM_GETITEMTHUMB, w, &thumb) && CopyDib(thumb, out)) return 1;
  }
  if (item->storedSize == 0 || item->needsRead) return 0;
  const char* file = nullptr;
  if (ReadStored(c, hwnd, item, out, &file) > 0 && out->header) return 1;
  FreeDib(out);
  return 0;
}

LRESULT GetItemRecord(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  return reinterpret_cast<LRESULT>(ItemAt(c, w));
}

const OvRegister kThumbsHandlers{
    {OVM_LOADITEMTHUMB, &LoadItemThumb},   {OVM_BUILDITEMTHUMB, &BuildItemThumb},
    {OVM_GETITEMTHUMB, &GetItemThumb},     {OVM_FREEITEMTHUMB, &FreeItemThumb},
    {OVM_RESETITEMTHUMB, &ResetItemThumb}, {OVM_RELOADITEMIMAGE, &CopyItemThumb},
    {OVM_GETITEMRECORD, &GetItemRecord},   {OVM_FREEITEM, &FreeItem},
};

}  // namespace

void ShowPendingReadError(OverviewControl* c, HWND hwnd) {
  const int index = c->paint.pendingReadError.exchange(0) - 1;
  OverviewItem* item = ItemAt(c, static_cast<WPARAM>(index));
  if (!item || ErrorReported(item) || c->errorMode) return;
  const char* file = item->storedInAlbum ? c->albumPath : c->streamPath;
  ErrorReported(item) = 1;
  if (AskRetry(c, hwnd, file, c->paint.pendingReadErrorCode)) {
    ErrorReported(item) = 0;
    MarkStale(item);
    Send(hwnd, OVM_REDRAWITEM, static_cast<WPARAM>(index));
  }
  Send(hwnd, OVM_GETBUFFER, 8, 0);
}

}  // namespace ovpaint

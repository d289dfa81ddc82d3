// Linked windows, item copies and album-size pictures: which window serves which role, index
// mapping between an album and its page view, album-size pictures kept in the album picture
// stream, copies of items from another control, renamed files, worker threads and Esc mode.
#include <string.h>

#include "dispatch.h"
#include "paint_internal.h"
#include "picsource.h"

namespace ovpaint {
namespace {

// The message sent on to the linked view, with an index first mapped to the page's current
// spread (by the album page window itself).
LRESULT Forward(OverviewControl* c, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool index) {
  if (index) w = static_cast<WPARAM>(kqSendMsg(hwnd, OVM_ALBUM_SPREADTOITEM, w, -1));
  return kqSendMsg(c->linkedView, msg, w, l);
}

// Picks the window for a role and rewrites the caller's index to match it: w 1 asks for the linked
// view, 2 for the album window, and 0 takes whichever is set, the linked view first. The index
// pointer may be null when only the window is wanted. If no role fits, the control's own window
// comes back and the index is left as it was.
LRESULT MapItemToAlbum(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* index = reinterpret_cast<int*>(l);
  if (c->linkedView && (w == 0 || w == 1)) {
    if (index) {
      const LRESULT spread = kqSendMsg(hwnd, OVM_ALBUM_GETSPREAD, 0, 0);
      *index = static_cast<int>(
          kqSendMsg(hwnd, OVM_ALBUM_SPREADTOITEM, static_cast<WPARAM>(*index), spread));
    }
    return reinterpret_cast<LRESULT>(c->linkedView);
  }
  if (c->albumWindow && (w == 0 || w == 2)) {
    if (index)
      *index = static_cast<int>(
          kqSendMsg(c->albumWindow, OVM_ALBUM_ITEMTOSPREAD, static_cast<WPARAM>(*index), 0));
    return reinterpret_cast<LRESULT>(c->albumWindow);
  }
  return reinterpret_cast<LRESULT>(hwnd);
}

// Returns 2 for a picture read from the picture stream, 1 for one decoded from the item's file and
// 0 for none. *out is cleared without freeing, so it must not hold a picture the caller still
// needs to free; on success the new picture belongs to the caller.
LRESULT GetItemFullImage(OverviewControl* c, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* out = reinterpret_cast<DibImage*>(l);
  if (out) *out = {};
  if (!c->albumWindow && !c->linkedView) return 0;
  // Forwarded before the locks are taken, so this control holds neither mutex while the linked
  // view does the work.
  if (c->linkedView) return Forward(c, hwnd, msg, w, l, true);
  // The item's fields are written under the frame-buffer mutex (a worker reading its file
  // sets its types), the picture stream is read under the image mutex: both are held.
  CacheAndItemLocks locks(hwnd);
  if (!locks) return 0;
  OverviewItem* item = ItemAt(c, w);
  if (!item || !out) return 0;
  // Stores the position just before the requested item: item 5 gives 4, item 0 gives -1.
  c->workers.builderPosition = static_cast<int>(w) - 1;
  // Album-size pictures live in the album picture stream, never in the user's album file.
  if (item->albumBits && c->secondStream &&
      ReadStoredImage(c->secondStream, c->storedImageType, item->albumOffset, out) > 0 &&
      out->header)
    return 2;
  // A failed stream read may have left part of a picture here; it goes before the item's file is
  // tried.
  FreeDib(out);
  // An album opened read-only shows its stored pictures only; its files are not read.
  if (!item->path || (c->styleCopy & OVS_READONLY)) return 0;
  // The container type wins when it is set, otherwise the image type is used. The same value must
  // go to both the open and the close call.
  const int type = item->containerType ? item->containerType : item->imageType;
  void* source = nullptr;
  int error = 0;
  if (kqImage_ReadOpen(item->path, type, nullptr, &source, &error) <= 0) return 0;
  OverviewColors colours{OVERVIEWCOLORS_SIZE, 0, 0, 0, 0, 0};
  INT thumb[2] = {0, 0}, fullSize[2] = {0, 0};
  // The linked view case has already returned, so albumWindow is set from here on, and the picture
  // is read with that window's colours, thumbnail size and style.
  kqSendMsg(c->albumWindow, OVM_GETCOLORS, 0, reinterpret_cast<LPARAM>(&colours));
  kqSendMsg(c->albumWindow, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(thumb));
  const LONG style = GetWindowLongA(c->albumWindow, GWL_STYLE);
  // The request takes a pointer to the count, so a local copy keeps the reader from changing the
  // item's own count.
  INT paramCount = static_cast<INT>(item->readParamCount);
  ItemImageRequest request{};
  request.file = static_cast<MemFile*>(source);
  request.imageType = item->imageType;
  request.readType = item->containerType;
  request.imageIndex = item->imageIndex;
  request.paramCount = &paramCount;
  request.params = item->readParams;
  request.thumbSize = c->contentMode == 901 ? nullptr : thumb;
  request.options = style & 0x0800 ? 2 : 0;
  request.fullSize = fullSize;
  request.background = colours.imageAreaColor;
  const LRESULT read = Send(hwnd, OVM_READITEMIMAGE, 0, &request);
  kqImage_Close(source, type);
  // A positive answer without a header still counts as a failure, and whatever the request holds
  // is freed.
  if (read <= 0 || !request.image.header) {
    FreeDib(&request.image);
    return 0;
  }
  *out = request.image;
  return 1;
}

// Writes an item's picture to the stream once: when albumBits is already set nothing is written
// and the stored picture stays. The result is albumBits, so nonzero means a stored picture exists,
// whether from this call or an earlier one.
LRESULT StoreItemFullImage(OverviewControl* c, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (!c->albumWindow && !c->linkedView) return 0;
  if (c->linkedView) return Forward(c, hwnd, msg, w, l, true);
  auto* in = reinterpret_cast<const DibImage*>(l);
  OverviewItem* item = ItemAt(c, w);
  if (!c->secondStream || !item || !in || !in->header || !in->bits) return 0;
  ControlLock lock(hwnd, OVMUTEX_IMAGE);
  if (!lock) return 0;
  if (!item->albumBits) {
    // The writer takes size and offset as INT pointers and may change them, so both pass through
    // locals and are copied back to the DWORD fields.
    INT size = static_cast<INT>(item->albumSize), offset = static_cast<INT>(item->albumOffset);
    const int written = WriteItemImageToStream(hwnd, c->secondStream, c->storedImageType, 0,
                                               in->header, in->bits, &size, &offset);
    item->albumOffset = static_cast<DWORD>(offset);
    item->albumSize = static_cast<DWORD>(size);
    item->albumBits = static_cast<WORD>(written ? 1 : 0);
  }
  return item->albumBits;
}

// Copies exactly `length` bytes and adds no terminator, so the length must include it: "abc" needs
// 4. Null text, a length of 0 or less, or failed memory gives null.
char* CopyText(const char* text, int length) {
  char* copy = nullptr;
  if (text && length > 0 && kqAlloc(nullptr, length, &copy)) memcpy(copy, text, length);
  return copy;
}

LRESULT CopyItemFrom(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* from = reinterpret_cast<const OverviewItem*>(l);
  OverviewItem* to = ItemAt(c, w);
  if (!from || !to) return 0;
  to->filter = from->filter;
  if (from == to) return 1;
  const bool direct = c->albumWindow || c->linkedView;
  auto item = [&](UINT msg, WPARAM wp, LPARAM lp) {
    return direct ? kqImageOverView(hwnd, msg, wp, lp) : kqSendMsg(hwnd, msg, wp, lp);
  };
  // The old contents go before the new ones are set. `to` is not used after this; CopyItemFields
  // looks the item up again by index.
  item(OVM_FREEITEM, w, 1);
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = 0x5E;
  info.title = from->title;
  info.path = from->path;
  info.imageType = from->imageType;
  info.imageIndex = from->imageIndex;
  info.fileInfo = from->fileInfo;
  info.dibHeader = from->thumb;
  info.dibBits = from->thumbBitsPtr;
  info.readParamCount = from->readParamCount;
  memcpy(info.readParams, from->readParams, sizeof info.readParams);
  // When the item cannot be set the remaining fields are skipped, and the answer is still 1.
  if (!item(OVM_SETITEM, w, reinterpret_cast<LPARAM>(&info))) return 1;
  CopyItemFields(c, hwnd, w, from);
  return 1;
}

}  // namespace

// Fills in what OVM_SETITEM did not carry over. The text pointers and the extension are
// overwritten without being freed, so the target must have been emptied first and must not be
// `from` itself.
void CopyItemFields(OverviewControl* c, HWND hwnd, WPARAM w, const OverviewItem* from) {
  OverviewItem* to = ItemAt(c, w);
  if (!to) return;
  const bool direct = c->albumWindow || c->linkedView;
  auto item = [&](UINT msg, WPARAM wp, LPARAM lp) {
    return direct ? kqImageOverView(hwnd, msg, wp, lp) : kqSendMsg(hwnd, msg, wp, lp);
  };
  to->imageType = from->imageType;
  to->containerType = from->containerType;
  to->imageIndex = from->imageIndex;
  to->thumbBits = from->thumbBits;
  to->imageWidth = from->imageWidth;
  to->imageHeight = from->imageHeight;
  to->fileInfo = from->fileInfo;
  to->readParamCount = from->readParamCount;
  memcpy(to->readParams, from->readParams, sizeof to->readParams);
  item(OVM_SETITEMFLIP, w, from->flip);
  item(OVM_SETITEMROTATION, w, from->rotation);
  item(OVM_SETITEMFILTER, w, from->filter);
  to->photographerLength = from->photographerLength;
  to->placeLength = from->placeLength;
  to->memoLength = from->memoLength;
  to->photographer = CopyText(from->photographer, from->photographerLength);
  to->place = CopyText(from->place, from->placeLength);
  to->memo = CopyText(from->memo, from->memoLength);
  for (int k = 0; k < 5; ++k) {
    to->keywordLengths[k] = from->keywordLengths[k];
    to->keywords[k] = CopyText(from->keywords[k], from->keywordLengths[k]);
    // Keeps a nonzero length from standing beside a null keyword.
    if (!to->keywords[k]) to->keywordLengths[k] = 0;
  }
  if (from->ext && kqAlloc(nullptr, sizeof(ItemImageExt), &to->ext)) {
    *to->ext = *from->ext;
    // The struct copy brought the source's blob pointer along; cleared at once, so that the two
    // items never share, and later free, the same block.
    to->ext->data = nullptr;
    if (from->ext->data && from->ext->dataSize &&
        kqAlloc(nullptr, static_cast<int>(from->ext->dataSize), &to->ext->data)) {
      memcpy(to->ext->data, from->ext->data, from->ext->dataSize);
      to->extSize = from->extSize;
    } else if (from->ext->data) {
      kqFree(to->ext);  // the extension goes entirely when its blob cannot be copied
      to->ext = nullptr;
    } else {
      to->extSize = from->extSize;
    }
  }
  to->linkLength = from->linkLength;
  to->linkPath = CopyText(from->linkPath, static_cast<int>(from->linkLength));
  if (!to->linkPath) to->linkLength = 0;
  // The size goes first because the write message carries only a pointer and no length.
  item(OVM_SETITEMDATASIZE, w, static_cast<LPARAM>(from->userDataSize));
  if (from->userDataSize) item(OVM_WRITEITEMDATA, w, reinterpret_cast<LPARAM>(from->userData));
}

namespace {

// Kind 4 renames a file in every item whose path matches, ignoring case; other kinds change no
// item here. With w 0 the record is then passed on to the parent of the album window.
LRESULT ChangeFile(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* change = reinterpret_cast<const ChangeFileRecord*>(l);
  if (!change) return 0;
  if (change->kind == 4) {
    if (!change->oldPath || !change->newPath) return 0;
    bool changed = false;
    // Counts the terminator, as CopyText needs: "C:\a.jpg" gives 9.
    const int length = static_cast<int>(strlen(change->newPath)) + 1;
    for (int i = 0; i < c->itemCount; ++i) {
      OverviewItem* item = c->items[i];
      if (!item || !item->path || lstrcmpiA(item->path, change->oldPath) != 0) continue;
      char* copy = CopyText(change->newPath, length);
      // The copy is made before the old path is freed, so an item keeps its old path when memory
      // fails.
      if (!copy) continue;
      kqFree(item->path);
      item->path = copy;
      item->pathLength = static_cast<DWORD>(length);
      char* name = nullptr;
      kqGetFullPathName(copy, nullptr, 0, nullptr, &name);
      // The name points into the path block, so it must be renewed with the path. For
      // "C:\pics\a.jpg" the offset is 8.
      item->name = name;
      item->nameOffset = name ? static_cast<DWORD>(name - copy) : 0;
      Send(hwnd, OVM_RESETITEMTHUMB, static_cast<WPARAM>(i));
      changed = true;
    }
    if (changed) Send(hwnd, OVM_SETMODIFIED, 1);
  }
  if (w == 0) {
    // Without an album window this answers with the control's own window, so the notice then goes
    // to the control's own parent.
    HWND album = reinterpret_cast<HWND>(Send(hwnd, OVM_GETALBUMWINDOW));
    if (HWND owner = GetParent(album))
      SendMessageA(owner, RegisteredMessageId(RM_CHANGEFILE), reinterpret_cast<WPARAM>(album), l);
  }
  return 1;
}

// Here w selects a thread and is not an item index, so it is forwarded unmapped: 1 is the builder
// thread, 2 the worker thread, reported only while thumbJobFlag is set.
LRESULT GetWorkerThread(OverviewControl* c, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (c->linkedView) return Forward(c, hwnd, msg, w, l, false);
  if (w == 2) return c->thumbJobFlag ? reinterpret_cast<LRESULT>(c->workerThread.load()) : 0;
  if (w == 1) return reinterpret_cast<LRESULT>(c->builderThread.load());
  return 0;
}

LRESULT GetEscapeMode(OverviewControl* c, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (c->linkedView) return Forward(c, hwnd, msg, w, l, false);
  // Reads as 0 while a worker thread is set, whatever mode is stored.
  return c->workerThread ? 0 : c->escapeMode;
}

// The handlers are local to this namespace and reached through this table, so a new one has no
// effect until it is listed here.
const OvRegister kLinkedHandlers{
    {OVM_COPYITEMFROM, &CopyItemFrom},
    {OVM_GETLINKEDVIEW,
     [](OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM) -> LRESULT {
       // Falls back to the control itself, so callers can use the answer as a window without
       // testing for null.
       return reinterpret_cast<LRESULT>(c->linkedView ? c->linkedView : hwnd);
     }},
    {OVM_GETALBUMWINDOW,
     [](OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM) -> LRESULT {
       return reinterpret_cast<LRESULT>(c->albumWindow ? c->albumWindow : hwnd);
     }},
    {OVM_MAPITEMTOALBUM, &MapItemToAlbum},
    {OVM_GETITEMFULLIMAGE, &GetItemFullImage},
    {OVM_STOREITEMFULLIMAGE, &StoreItemFullImage},
    {OVM_CHANGEFILE, &ChangeFile},
    {OVM_GETWORKERTHREAD, &GetWorkerThread},
    {OVM_GETESCAPEMODE, &GetEscapeMode},
};

}  // namespace
}  // namespace ovpaint

// The item messages: the item table's size, setting, reading, inserting, deleting and moving
// items, the modified flag, and the item's filter, rotation and flip.
#include <string.h>

#include <algorithm>

#include "dispatch.h"
#include "find.h"
#include "folder.h"
#include "geometry.h"
#include "items.h"
#include "paint.h"
#include "paint_internal.h"
#include "picsource.h"
#include "uikit.h"

using ovpaint::ItemAt;
using ovpaint::Send;

// The mutex is held only while the cell is marked stale and is released before the two messages go
// out. If the lock fails the marking is skipped, but the rectangle is still asked for and
// invalidated. A negative answer to OVM_GETCELLRECT means there is nothing to invalidate.
void RepaintItemCell(HWND hwnd, int index) {
  OverviewControl* c = LiveControl(hwnd);
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);  // the drawing reads the cell state under it
    if (OverviewItem* item = lock && c ? ItemAt(c, index) : nullptr) MarkStale(item);
  }
  RECT r;
  if (Send(hwnd, OVM_GETCELLRECT, index, &r) >= 0) Send(hwnd, OVM_INVALIDATEVIEW, 0, &r);
}

namespace {

// The linked viewer's filter message (IVM_SETFILTER of the viewer library).
constexpr UINT kViewerSetFilter = 0x7106;

// The item's fields that belong to its drawn cell, cleared when the record changes slot or
// picture.
void ClearPaintState(OverviewItem* item) {
  item->paintFlags[0] = item->paintFlags[1] = 0;
  item->thumbRect = item->labelRect = item->infoRect = RECT{};
}

// The message straight to the dispatcher when the control has a linked view, else kqSendMsg.
LRESULT Call(const OverviewControl* c, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return c->linkedView ? kqImageOverView(hwnd, msg, w, l) : kqSendMsg(hwnd, msg, w, l);
}

// ---- OVM_SETITEMCOUNT ----------------------------------------------------------------------

// The end of the last stored thumbnail (in the stream) and album picture that remain below n.
void RemainingEnds(const OverviewControl* c, int n, DWORD* streamEnd, DWORD* albumEnd) {
  *streamEnd = *albumEnd = 0;
  // Slots may be empty, and nothing here assumes that offsets rise with the index, so all
  // remaining slots are looked at. With stored thumbnails at 0 (500 bytes) and 500 (300 bytes),
  // the stream end is 800. When no item has stored data both ends stay 0, and the caller cuts the
  // streams to nothing.
  for (int i = 0; i < n; ++i) {
    const OverviewItem* item = c->items[i];
    if (!item) continue;
    if (!item->storedInAlbum && item->storedSize)
      *streamEnd = std::max(*streamEnd, item->storedOffset + item->storedSize);
    if (item->albumSize) *albumEnd = std::max(*albumEnd, item->albumOffset + item->albumSize);
  }
}

// kqSetEndOfFileMem cuts at the current position, so it must run only after the seek succeeded;
// otherwise the stream would be cut at some unrelated place. A control without this stream passes
// null and nothing happens.
void CutStream(MemFile* stream, DWORD end) {
  if (stream && kqSetFilePosMem(stream, end)) kqSetEndOfFileMem(stream);
}

// Grows or shrinks the slot array; insertion and deletion both end up here. An unchanged count
// answers 1 early, without setting the modified flag or notifying the owner. When shrinking, the
// records past the new end leave the lookup first, then are freed, and only then is the array
// resized.
LRESULT SetItemCount(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM) {
  const int n = static_cast<int>(w);
  if (n < 0) return 0;
  if (n == c->itemCount) {
    if (c->linkedView) Send(hwnd, OVM_UPDATESCROLLBARS);
    return 1;
  }
  {
    // The frame-buffer mutex first: freeing an item takes it too.
    ovpaint::CacheAndItemLocks locks(hwnd);
    if (!locks) return 0;
    const int old = c->itemCount;
    if (c->selection.anchor >= n) c->selection.anchor = -1;
    DWORD streamEnd = 0, albumEnd = 0;
    if (n < old) {
      RemainingEnds(c, n, &streamEnd, &albumEnd);
      LookupRemoveRun(c, n, old - n);
      for (int i = n; i < old; ++i) Call(c, hwnd, OVM_FREEITEM, i, 0);
    }
    // The byte size is passed as an int, so the count is bounded before the multiplication. With
    // 8-byte pointers the largest count let through is 268435455.
    if (n > 0x7FFFFFFF / static_cast<int>(sizeof(OverviewItem*)) ||
        !kqRealloc(hwnd, n * static_cast<int>(sizeof(OverviewItem*)), &c->items))
      return 0;
    if (n < old) {
      // The stream is cut under the image mutex, as every seek-and-write of it is.
      CutStream(c->streamFile, streamEnd);
      CutStream(c->secondStream, albumEnd);
      OverviewSelection& s = c->selection;
      // The selection list is kept in ascending order, so the position of the first entry not
      // below n is also the number of entries that survive. For {1, 4, 7} and n = 5 that is 2,
      // leaving {1, 4}. Code that edits the list must keep this order.
      s.count = static_cast<INT>(std::lower_bound(s.items, s.items + s.count, n) - s.items);
      if (s.count == 0) {
        kqFree(s.items);
        s.items = nullptr;
        s.capacity = 0;
      }
    }
    // The new count is set last, still under the locks, when the array already has its new size.
    c->itemCount = n;
  }
  // This runs after the locks are released. An emptied control closes its viewer; otherwise a
  // viewer whose item was cut off is sent to the last remaining item, n - 1.
  if (n == 0 && c->linkedViewer && IsWindow(c->linkedViewer))
    DestroyChildWindow(hwnd, c->linkedViewer);
  else if (c->linkedViewer && c->viewerItem >= n)
    NotifyLinkedViewer(hwnd, n - 1);
  if (n == 0) c->focusItem = -1;
  thumbgrid::SetViewStateValid(c, false);
  Send(hwnd, OVM_UPDATESCROLLBARS, 0);
  // SetModified looks at itemCount, so this must follow the assignment above. Going from 0 to 1
  // item marks an unmodified control because the count is already 1; with a count still at 0 the
  // flag would stay 0.
  Send(hwnd, OVM_SETMODIFIED, 1);
  thumbgrid::NotifyOwner(hwnd, OVN_COUNTCHANGED);
  return 1;
}

LRESULT GetItemCount(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->itemCount; }

// Answers 0 for no record, 1 for a record without a stored thumbnail and 3 for one that has a
// stored size.
LRESULT GetItemStatus(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  const OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  return item->storedSize ? 3 : 1;
}

LRESULT EnableEscape(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  const WORD old = c->escapeMode;
  c->escapeMode = LOWORD(w) ? 1 : 0;
  return old;
}

// ---- OVM_SETITEM ---------------------------------------------------------------------------

// The description's reset form: no title, no path, no file information; type, index and read
// parameters kept only with ITEMMASK_IMAGEREF.
OverviewItemInfo ResetForm(const OverviewItemInfo& info, DWORD mask) {
  // Value-initialisation clears whatever is not copied below, hidden flags included. The size is
  // carried over because SetItem uses it to decide whether the hidden flags take part.
  OverviewItemInfo reset{};
  reset.size = info.size;
  // This fixed mask replaces the caller's bits altogether, and SetItem goes on with it instead of
  // the mask it was given.
  reset.mask = 0x4E;
  if (mask & ITEMMASK_IMAGEREF) {
    reset.typeCheck = info.typeCheck;
    reset.imageType = info.imageType;
    reset.imageIndex = info.imageIndex;
    reset.readParamCount = info.readParamCount;
    memcpy(reset.readParams, info.readParams, sizeof reset.readParams);
  }
  return reset;
}

// Stores the full form of a path, so a relative name is resolved against the current directory at
// the time of the call. A null path clears the item's path. GetFullPathNameA returns 0 on failure
// and the needed size when the buffer is too small, so any length of at least sizeof full means
// the name did not fit.
bool TakePath(OverviewItem* item, LPCSTR path) {
  if (!path) return SetItemPath(item, nullptr, 0);
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length >= sizeof full) {
    // Never a cut name: the item keeps its path.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return length > 0 && SetItemPath(item, full, length);
}

// Fills in the shot date only where the item has none and the new date has a year. A wDayOfWeek of
// 0xFFFF overrides both conditions and copies the date as it is, zeros included. A zeroed
// SYSTEMTIME therefore changes nothing. Milliseconds are kept as hundredths: 457 becomes 45.
void TakeDate(OverviewItem* item, const SYSTEMTIME& date) {
  if (!(date.wDayOfWeek == 0xFFFF ||
        (date.wYear && !item->shotYear && !item->shotMonth && !item->shotDay)))
    return;
  item->shotYear = date.wYear;
  item->shotMonth = static_cast<BYTE>(date.wMonth);
  item->shotDay = static_cast<BYTE>(date.wDay);
  item->shotHour = static_cast<BYTE>(date.wHour);
  item->shotMinute = static_cast<BYTE>(date.wMinute);
  item->shotSecond = static_cast<BYTE>(date.wSecond);
  item->shotHundredths = static_cast<BYTE>(date.wMilliseconds / 10);
}

// Whether the item fields' mutex can be had now: a message whose wait failed or timed out
// answers 0 before it changes anything.
bool ItemFieldsFree(HWND hwnd) {
  // The lock is given back on return, so a true answer promises nothing for later. Callers still
  // take the mutex again and check it before they touch an item.
  ControlLock probe(hwnd, OVMUTEX_FRAMEBUFFER);
  return static_cast<bool>(probe);
}

// Applies a description to one slot in three stages: the fields are written under the frame-buffer
// mutex, the thumbnail is made with the mutex released, and the date and paint state are settled
// under it again. The result comes from MakeItemThumbnail, so a description without a path or DIB
// answers 0 even though its fields were stored.
LRESULT SetItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const int index = static_cast<int>(w);
  c->workers.builderIdle = 0;
  WakeWorkers(c);
  if (!c->items || index < 0 || index >= c->itemCount) return 0;
  if (!ItemFieldsFree(hwnd)) return 0;
  Send(hwnd, OVM_SETMODIFIED, 1);
  const auto* given = reinterpret_cast<const OverviewItemInfo*>(l);
  // A null description empties the slot but does not remove it: the count and the indexes of the
  // other items stay as they are.
  if (!given) {
    LookupRemoveRun(c, index, 1);
    Call(c, hwnd, OVM_FREEITEM, w, 0);
    Send(hwnd, OVM_SELECTITEM, w, MAKELONG(0, 1));
    return 1;
  }
  // Only the low seven mask bits count. A description that has none of them is refused before a
  // record is created.
  DWORD mask = given->mask & 0x7F;
  if (!mask) return 0;
  // A copy is worked on, so replacing it with the reset form leaves the caller's structure
  // unchanged.
  OverviewItemInfo info = *given;
  if (mask & ITEMMASK_RESET) {
    Call(c, hwnd, OVM_FREEITEMTHUMB, w, 0);
    Call(c, hwnd, OVM_SETITEMDATASIZE, w, 0);
    info = ResetForm(*given, mask);
    mask = info.mask;
  }
  // The type is checked only when the caller asks for it, gives an image reference and names a
  // nonzero type. InsertItem makes the same check before it grows the list and then switches
  // typeCheck off for its call here.
  if (info.typeCheck && (mask & ITEMMASK_IMAGEREF) && info.imageType &&
      !Send(hwnd, OVM_ISTYPEACCEPTED, info.imageType))
    return 0;

  StoredPlace old;
  bool dropped = false;
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (!lock) return 0;
    // The reference makes a new record land in the array at once. If a later step in this block
    // fails, the record stays in its slot with the fields set so far.
    OverviewItem*& slot = c->items[index];
    if (!slot && !(slot = NewItemRecord())) return 0;
    OverviewItem* item = slot;
    if (mask & ITEMMASK_TEXT)
      if (!SetItemText(&item->title, &item->titleLength, info.title,
                       info.title ? strlen(info.title) : 0))
        return 0;
    if (mask & ITEMMASK_PATH) {
      if (!TakePath(item, info.path)) return 0;
      // The description's own hidden flags exist only in records of 112 bytes or more.
      if (info.size >= OVERVIEWITEMINFO_SIZE) item->hiddenFlags = info.hiddenFlags;
      // The lookup is updated after the record has received its new path.
      LookupReplaceItem(c, index);
    }
    if (mask & ITEMMASK_IMAGEREF) {
      item->imageType = static_cast<WORD>(info.imageType);
      item->imageIndex = static_cast<WORD>(info.imageIndex);
      // The cap of 3 matters when reading back, where the count decides how many INTs are copied.
      item->readParamCount = std::min<DWORD>(info.readParamCount, 3);
      memcpy(item->readParams, info.readParams, sizeof item->readParams);
      item->containerType = 0;
    }
    if (mask & ITEMMASK_FILEINFO) item->fileInfo = info.fileInfo;
    // The old stored place is saved before the fields are cleared below, because MakeItemThumbnail
    // still receives it.
    old = StoredPlace{item->storedOffset, item->storedSize, item->storedInAlbum};
    // A new path or DIB means a new picture, so the stored place, the loaded thumbnail and the
    // drawn-cell fields of the old one are all given up. Other changes, such as a title alone,
    // keep them.
    if (mask & (ITEMMASK_PATH | ITEMMASK_DIB)) {
      dropped = true;
      item->storedOffset = item->storedSize = 0;
      item->storedInAlbum = 0;
      item->thumbBits = item->albumBits = 0;
      item->needsRead = 0;
      Call(c, hwnd, OVM_FREEITEMTHUMB, w, 0);
      ClearPaintState(item);
    }
  }
  LRESULT result = 0;
  SYSTEMTIME date{};
  if (dropped) result = MakeItemThumbnail(c, hwnd, index, info, mask, old, &date);
  {
    // The mutex was free while the thumbnail was made, so the record is looked up again rather
    // than reusing the earlier pointer; the slot may be empty by now.
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (OverviewItem* item = lock ? ItemAt(c, w) : nullptr) {
      TakeDate(item, date);
      item->shownIndex = -1;
    }
  }
  RepaintItemCell(hwnd, index);
  if (dropped) {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (OverviewItem* item = lock ? ItemAt(c, w) : nullptr) ClearPaintState(item);
  }
  return result;
}

// ---- OVM_GETITEM ---------------------------------------------------------------------------

// Copies a text into a caller's buffer of `size` bytes, zero-filled first and always ended
// with a zero; a size of 0 copies nothing.
void CopyOut(LPCSTR text, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return;
  memset(buffer, 0, size);
  // At most size - 1 characters are copied, and the zero fill supplies the terminator. With a size
  // of 5, "holiday" arrives as "holi".
  if (text) strncpy(buffer, text, size - 1);
}

// Answers -1 for a null query or an index out of range, 0 when the lock fails or the slot is
// empty, and 1 when the query was filled.
LRESULT GetItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* q = reinterpret_cast<OverviewItemQuery*>(l);
  const int index = static_cast<int>(w);
  if (!q || index < 0 || index >= c->itemCount) return -1;
  ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
  if (!lock) return 0;
  const OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  // Without a buffer the size field is an output and receives the text's length, so a caller can
  // ask for the length first and for the text in a second call. The path works the same way.
  if (q->titleBuffer)
    CopyOut(item->title, q->titleBuffer, q->titleBufferSize);
  else
    q->titleBufferSize = item->titleLength;
  if (q->pathBuffer)
    CopyOut(item->path, q->pathBuffer, q->pathBufferSize);
  else
    q->pathBufferSize = item->pathLength;
  q->imageType = item->imageType;
  // SetItem stores the index as a WORD, which turns -1 into 0xFFFF; the signed cast turns it back
  // into -1.
  q->imageIndex = static_cast<SHORT>(item->imageIndex);
  q->thumbBits = static_cast<SHORT>(item->thumbBits);
  q->imageWidth = item->imageWidth;
  q->imageHeight = item->imageHeight;
  q->fileInfo = item->fileInfo;
  q->readParamCount = std::min<DWORD>(item->readParamCount, 3);
  memcpy(q->readParams, item->readParams, q->readParamCount * sizeof(INT));
  // The caller's size tells whether its structure reaches as far as hiddenFlags. Writing the field
  // into a shorter one would go past its end.
  if (q->size >= offsetof(OverviewItemQuery, hiddenFlags) + sizeof q->hiddenFlags)
    q->hiddenFlags = item->hiddenFlags;
  return 1;
}

LRESULT GetItemImageHeader(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* out = reinterpret_cast<BITMAPINFOHEADER*>(l);
  if (!out || !ItemAt(c, w)) return 0;
  if (!ItemAt(c, w)->thumb) Send(hwnd, OVM_LOADITEMTHUMB, w, 0);
  // The load above ran without these locks and may have failed, so both the item and its thumbnail
  // are looked up afresh before the header is read.
  ovpaint::CacheAndItemLocks locks(hwnd);
  const OverviewItem* item = locks ? ItemAt(c, w) : nullptr;
  if (!item || !item->thumb) return 0;
  return DIB_GetHeader(item->thumb, out);
}

// Copies the thumbnail's pixels, and its colour table if there is one, into a DIB the caller has
// allocated. It never scales or converts: unless the formats match it answers 0 and leaves the
// target alone.
LRESULT CopyItemThumb(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  auto* target = reinterpret_cast<DibImage*>(l);
  if (!target || !target->header || !target->bits || !ItemAt(c, w)) return 0;
  const bool wasLoaded = ItemAt(c, w)->thumb != nullptr;
  if (!wasLoaded) Send(hwnd, OVM_LOADITEMTHUMB, w, 0);
  LRESULT result = 0;
  {
    ovpaint::CacheAndItemLocks locks(hwnd);
    const OverviewItem* item = locks ? ItemAt(c, w) : nullptr;
    const BITMAPINFOHEADER* t = item ? item->thumb : nullptr;
    const BITMAPINFOHEADER* d = target->header;
    // biHeight is compared with its sign, so a top-down and a bottom-up DIB of equal size do not
    // match. This comparison is also what makes the byte count of the copy below suit the target.
    if (t && t->biWidth == d->biWidth && t->biHeight == d->biHeight && t->biPlanes == d->biPlanes &&
        t->biBitCount == d->biBitCount) {
      int colours = 0, entry = 0;
      const BYTE* table = DIB_GetColorTable(t, &colours, &entry);
      if (table && colours > 0)
        DIB_SetColorTable(colours, entry, table, 0, d, DIB_GetColorTable(d, nullptr, nullptr));
      // The height is negative for a top-down DIB, hence abs. Lines of 480 bytes and a height of
      // -120 give 57600 bytes.
      memcpy(target->bits, item->thumbBitsPtr,
             static_cast<size_t>(DIB_GetLineLength(t, 0)) * abs(t->biHeight));
      result = 1;
    }
  }
  // A thumbnail loaded just for this copy is dropped again when the control holds more than its
  // limit; one that was there before is left loaded.
  if (!wasLoaded && c->keptCount > c->keepLimit) Send(hwnd, OVM_FREEITEMTHUMB, w, 0);
  return result;
}

// ---- Inserting, updating, deleting, moving -------------------------------------------------

// A cell after a change: repainted when visible, its thumbnail dropped when it is not and more
// thumbnails are loaded than the control keeps.
void AfterChange(OverviewControl* c, HWND hwnd, int index) {
  if (Send(hwnd, OVM_ISITEMVISIBLE, index)) {
    Send(hwnd, OVM_REDRAWITEM, index);
    return;
  }
  bool tooMany = false;
  {
    // The counts the paint changes on the control's thread, read here from a worker too.
    ovpaint::CacheAndItemLocks locks(hwnd);
    tooMany = locks && c->keptCount > c->keepLimit;
  }
  if (tooMany) Send(hwnd, OVM_FREEITEMTHUMB, index);
}

// Inserts before the given position; -1 and the current count both append. The checks that can
// refuse the call come before the list grows. Then the records from the position on move up one
// slot, and SetItem fills the gap.
LRESULT InsertItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  OverviewItemInfo empty{};
  empty.size = OVERVIEWITEMINFO_SIZE;
  empty.mask = ITEMMASK_RESET;
  auto* info = l ? reinterpret_cast<OverviewItemInfo*>(l) : &empty;
  if (c->editor) Send(hwnd, OVM_EDITITEMTEXT, 2);
  int position = static_cast<int>(w);
  const int count = c->itemCount;
  if (position > count || (position < 0 && position != -1)) return 0;
  if (info->typeCheck && (info->mask & ITEMMASK_IMAGEREF) &&
      !Send(hwnd, OVM_ISTYPEACCEPTED, info->imageType))
    return 0;
  if (c->maxItemCount > 0 && count >= c->maxItemCount) return 0;
  if (!ItemFieldsFree(hwnd)) return 0;
  if (position != -1 && position != count) thumbgrid::SetViewStateValid(c, false);
  // The array grows first so that slot `count` exists for the shift. SetItemCount takes and
  // releases the locks itself, so they are taken anew for the move.
  if (!Call(c, hwnd, OVM_SETITEMCOUNT, count + 1, 0)) return 0;
  if (position == -1) position = count;
  {
    ovpaint::CacheAndItemLocks locks(hwnd);
    if (!locks) return 0;
    // Works from the top down so that no record is overwritten before it has moved. With 5 items
    // and position 2, slot 4 goes to 5, 3 to 4 and 2 to 3. Slot 2 is then set to null, without
    // which SetItem would write into the record that now belongs to slot 3.
    for (int i = count; i > position; --i) {
      c->items[i] = c->items[i - 1];
      if (c->items[i]) c->items[i]->slotPainted = 0;
    }
    c->items[position] = nullptr;
    LookupSlotsMoved(c, position + 1, count + 1);
    if (position != count) {
      // Selected indexes follow their records: inserting at 2 turns {1, 3} into {1, 4}. The list
      // stays in ascending order.
      OverviewSelection& s = c->selection;
      for (int i = 0; i < s.count; ++i)
        if (s.items[i] >= position) ++s.items[i];
    }
  }
  const DWORD typeCheck = info->typeCheck;
  // The type was already accepted above, so SetItem is kept from asking again. This writes into
  // the caller's structure for the length of the call, and the value is put back afterwards.
  info->typeCheck = 0;
  const LRESULT result = Call(c, hwnd, OVM_SETITEM, position, reinterpret_cast<LPARAM>(info));
  info->typeCheck = typeCheck;
  AfterChange(c, hwnd, position);
  if (position != count) ovpaint::Repaint(c, hwnd);
  Send(hwnd, OVM_SHOWSCROLLBARS, 1);
  if (c->linkedViewer) {
    if (c->viewerItem >= position) ++c->viewerItem;
    NotifyLinkedViewer(hwnd, c->viewerItem);
  }
  return result;
}

LRESULT UpdateItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  if (c->editor) Send(hwnd, OVM_EDITITEMTEXT, 2);
  const int index = static_cast<int>(w);
  if (index < 0 || index >= c->itemCount) return 0;
  const LRESULT result = Call(c, hwnd, OVM_SETITEM, w, l);
  if (c->linkedView && !ItemAt(c, w)) return 0;
  if (result) {
    AfterChange(c, hwnd, index);
    if (c->linkedViewer && c->viewerItem == index) NotifyLinkedViewer(hwnd, index);
  }
  return result;
}

// Removes l items from index w on; -1 removes all of them. The run is clamped to the list: 10
// items from index 3 of 8 become 5. A run in the middle is closed up first, so that in each case
// the final cut is made by SetItemCount at the tail.
LRESULT DeleteItems(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  if (c->editor) Send(hwnd, OVM_EDITITEMTEXT, 2);
  int first = static_cast<int>(w);
  const int count = c->itemCount;
  if (first >= count || (first < 0 && first != -1)) return 0;
  int n = static_cast<int>(l);
  if (first == -1) first = 0, n = count;
  n = std::clamp(n, 0, count - first);
  if (first == 0 && n == count) {
    const LRESULT result = Call(c, hwnd, OVM_SETITEMCOUNT, 0, 0);
    c->viewerItem = -1;
    return result;
  }
  LRESULT result;
  if (first + n < count) {
    {
      ovpaint::CacheAndItemLocks locks(hwnd);
      if (!locks) return 0;
      // A viewer past the run moves down with its record, and one inside the run goes to the item
      // that takes the run's place. Deleting 2 items at 3 takes a viewer on 7 to 5 and one on 4 to
      // 3. The focus item below follows the same rule.
      if (c->viewerItem >= first + n)
        c->viewerItem -= n;
      else if (c->viewerItem >= first)
        c->viewerItem = first;
      LookupRemoveRun(c, first, n);
      for (int i = first; i < first + n; ++i) Call(c, hwnd, OVM_FREEITEM, i, 0);
      // Goes upwards so that each source is read before it is written to: for 2 items deleted at
      // 3, slot 5 goes to 3, 6 to 4 and so on. The source is set to null because SetItemCount
      // frees the tail slots afterwards, and a pointer left there would free a record that now
      // lives lower down.
      for (int i = first; i < count - n; ++i) {
        c->items[i] = c->items[i + n];
        if (c->items[i]) c->items[i]->slotPainted = 0;
        c->items[i + n] = nullptr;
      }
      LookupSlotsMoved(c, first, count - n);
      OverviewSelection& s = c->selection;
      // Compacts the selection in place, dropping the deleted indexes and lowering the later ones.
      // With 2 items deleted at 3, {1, 3, 4, 7} becomes {1, 5}, still in ascending order as
      // SetItemCount needs it.
      int kept = 0;
      for (int i = 0; i < s.count; ++i) {
        const int v = s.items[i];
        if (v >= first && v < first + n) continue;
        s.items[kept++] = v >= first + n ? v - n : v;
      }
      s.count = kept;
      if (c->focusItem >= first + n)
        c->focusItem -= n;
      else if (c->focusItem >= first)
        c->focusItem = first;
    }
    result = Call(c, hwnd, OVM_SETITEMCOUNT, count - n, 0);
  } else {
    // A run that reaches the end needs no shifting, since SetItemCount frees the records and trims
    // the selection itself.
    result = Call(c, hwnd, OVM_SETITEMCOUNT, first, 0);
    if (c->viewerItem >= first) c->viewerItem = first - 1;
  }
  if (c->linkedViewer) NotifyLinkedViewer(hwnd, c->viewerItem);
  if (c->itemCount > 0) {
    // The focus is set again without touching the selection (a control that keeps one item
    // selected selects it when nothing is left selected).
    const int focus = std::min(c->focusItem, c->itemCount - 1);
    const LPARAM how = (c->styleCopy & 0x8) && c->selection.count == 0 ? 1 : 0x110001;
    Send(hwnd, OVM_SETFOCUSITEM, focus, how);
    Send(hwnd, OVM_ENSUREVISIBLE, 0, how);
  }
  ovpaint::Repaint(c, hwnd);
  Send(hwnd, OVM_SHOWSCROLLBARS, 1);
  Send(hwnd, OVM_SETMODIFIED, 1);
  return result;
}

// Puts the records of slots [lo, hi] in their new order (`order[k]` is the old slot of the
// record for slot lo + k); the selection flags stay with the slots, the viewer's item follows
// its record.
void Rearrange(OverviewControl* c, HWND hwnd, int lo, const int* order, int n) {
  // Records and flags are copied out first, because `order` refers to the old slots and those are
  // overwritten in the next loop. The caller must hold the locks.
  std::vector<OverviewItem*> moved(static_cast<size_t>(n));
  std::vector<BYTE> selected(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    moved[k] = c->items[order[k]];
    selected[k] = c->items[lo + k] ? c->items[lo + k]->selected : 0;
  }
  // The new index is collected apart from c->viewerItem, which has to keep its old value while the
  // loop compares against it. With lo = 2, order {4, 2, 3} and the viewer on 4, the viewer ends on
  // 2.
  int viewer = c->viewerItem;
  for (int k = 0; k < n; ++k) {
    OverviewItem* item = moved[k];
    c->items[lo + k] = item;
    if (c->viewerItem == order[k]) viewer = lo + k;
    if (!item) continue;
    item->selected = selected[k];
    // Only a record that really changed slot loses its paint state; one that kept its place stays
    // as drawn.
    if (order[k] != lo + k) ClearPaintState(item), item->slotPainted = 0;
  }
  LookupSlotsMoved(c, lo, lo + n);
  if (viewer != c->viewerItem) {
    c->viewerItem = viewer;
    if (c->linkedViewer) NotifyLinkedViewer(hwnd, viewer);
  }
}

// Moves one record and shifts those between by one. A target outside the list means the last slot,
// while a source outside it is refused.
LRESULT MoveItem(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const int count = c->itemCount;
  const int from = static_cast<int>(w);
  int to = static_cast<int>(l);
  if (from < 0 || from >= count) return 0;
  if (to < 0 || to >= count) to = count - 1;
  if (from == to) return 1;
  {
    ovpaint::CacheAndItemLocks locks(hwnd);
    if (!locks) return 0;
    const int lo = std::min(from, to), n = std::abs(to - from) + 1;
    std::vector<int> order(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order[k] = lo + k;
    // Moving 2 to 4 turns {2, 3, 4} into {3, 4, 2}, so old record 2 lands in slot 4. Moving 4 to 2
    // rotates the other way and gives {4, 2, 3}.
    if (from < to)
      std::rotate(order.begin(), order.begin() + 1, order.end());
    else
      std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
    Rearrange(c, hwnd, lo, order.data(), n);
  }
  ovpaint::Repaint(c, hwnd);
  Send(hwnd, OVM_SETMODIFIED, 1);
  return 1;
}

// A target of -1 or of the item count is accepted too; MoveItem takes both as the last slot.
LRESULT CanMoveItem(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM l) {
  const int from = static_cast<int>(w), to = static_cast<int>(l);
  return from >= 0 && from < c->itemCount && (to == -1 || (to >= 0 && to <= c->itemCount));
}

LRESULT SwapItems(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const int a = static_cast<int>(w), b = static_cast<int>(l);
  if (a < 0 || b < 0 || a >= c->itemCount || b >= c->itemCount) return 0;
  if (a == b) return 1;
  {
    ovpaint::CacheAndItemLocks locks(hwnd);
    if (!locks) return 0;
    const int lo = std::min(a, b), hi = std::max(a, b), n = hi - lo + 1;
    std::vector<int> order(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order[k] = lo + k;
    // Only the two ends change places and the slots between keep their records: swapping 2 and 5
    // gives {5, 3, 4, 2}.
    std::swap(order.front(), order.back());
    Rearrange(c, hwnd, lo, order.data(), n);
  }
  ovpaint::Repaint(c, hwnd);
  Send(hwnd, OVM_SETMODIFIED, 1);
  return 1;
}

// ---- Types, modified flag, drag state ------------------------------------------------------

LRESULT GetFileImageType(OverviewControl*, HWND, UINT msg, WPARAM w, LPARAM l) {
  return kqImageOverView_GetImageType(reinterpret_cast<LPCSTR>(w), reinterpret_cast<MemFile*>(l),
                                      msg == OVM_GETFILEIMAGETYPEEX ? 1 : 0, nullptr);
}

LRESULT GetBrowseOnly(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  return c->styleCopy & (OVS_FOLDER | OVS_READONLY);
}

// Answers the previous value and tells the owner only of a real change. A browse-only control is
// held at 0 unless bit 0x1 of exStyle is set. An empty, unmodified control also stays at 0, but a
// nonzero l lifts this second rule.
LRESULT SetModified(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  const INT old = c->modified;
  INT value = static_cast<INT>(w);
  if (Send(hwnd, OVM_GETBROWSEONLY) && !(c->exStyle & 0x1)) value = 0;
  if (!l && c->itemCount == 0 && old == 0) value = 0;
  c->modified = value;
  if (value != old) thumbgrid::NotifyOwner(hwnd, OVN_STATECHANGED);
  return old;
}

LRESULT GetModified(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->modified; }

LRESULT GetImageCount(OverviewControl*, HWND, UINT, WPARAM w, LPARAM l) {
  if (!l) return 0;
  // A nonzero high word replaces the type as well as giving the read type: 0x00030005 passes 3 and
  // 3, while 5 passes 5 and 0.
  const int type = LOWORD(w), readType = HIWORD(w);
  return kqImage_GetCount(reinterpret_cast<void*>(l), readType ? readType : type,
                          readType ? readType : 0);
}

// ---- Filter, rotation and flip -------------------------------------------------------------

// After a change of how the thumbnail is shown: modified, reloaded when visible (else
// dropped), repainted.
void ShowChanged(OverviewControl* c, HWND hwnd, int index) {
  Send(hwnd, OVM_SETMODIFIED, 1);
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (OverviewItem* item = lock ? ItemAt(c, index) : nullptr) CellValid(item) = 0;
  }
  const bool visible = Send(hwnd, OVM_ISITEMVISIBLE, index) != 0;
  // The old thumbnail is freed even for a visible item, so that the load that follows starts
  // without the picture made under the earlier setting.
  Send(hwnd, OVM_FREEITEMTHUMB, index);
  if (visible) {
    Send(hwnd, OVM_LOADITEMTHUMB, index);
    RepaintItemCell(hwnd, index);
  }
}

// Compares the filter in effect before and after, not the stored number. If the control's filter
// is 2 and the item goes from 0 to 2, the new value is stored but nothing is reloaded or marked
// modified.
LRESULT SetItemFilter(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  const int index = static_cast<int>(w);
  const int oldEffective = static_cast<int>(Send(hwnd, OVM_GETITEMFILTER, w, 1));
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (!lock) return 0;
    item->filter = static_cast<INT>(l);
  }
  if (Send(hwnd, OVM_GETITEMFILTER, w, 1) == oldEffective) return 1;
  const bool progress = Send(hwnd, OVM_GETESCAPEMODE) != 0;
  // The two progress messages enclose the reload, and progressItem names the item between them. It
  // must return to -1 afterwards.
  if (progress) {
    c->progressItem = index;
    Send(hwnd, RegisteredMessageId(RM_IPDPROGRESS), 1, 0x10000);
  }
  ShowChanged(c, hwnd, index);
  if (progress) {
    Send(hwnd, RegisteredMessageId(RM_IPDPROGRESS), 1, 0x10001);
    c->progressItem = -1;
  }
  if (c->linkedViewer && c->viewerItem == index)
    SendMessageA(c->linkedViewer, kViewerSetFilter, 0, item->filter);
  return 1;
}

// An item filter of 0 stands for the control's own filter. That one is answered only when the low
// word of l is nonzero; otherwise the caller gets the stored 0.
LRESULT GetItemFilter(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM l) {
  const OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  return item->filter == 0 && LOWORD(l) ? c->itemFilter : item->filter;
}

LRESULT SetItemRotation(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  // The % operator keeps the sign of a negative angle, so 360 is added and the remainder taken
  // again. The result lies in 0 to 359: -90 becomes 270 and 450 becomes 90. A full turn thus
  // equals no rotation and causes no reload.
  const int degrees = ((static_cast<int>(l) % 360) + 360) % 360;
  if (item->rotation == degrees) return 1;
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (!lock) return 0;
    item->rotation = static_cast<SHORT>(degrees);
  }
  ShowChanged(c, hwnd, static_cast<int>(w));
  return 1;
}

LRESULT GetItemRotation(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  const OverviewItem* item = ItemAt(c, w);
  return item ? item->rotation : 0;
}

LRESULT SetItemFlip(OverviewControl* c, HWND hwnd, UINT, WPARAM w, LPARAM l) {
  OverviewItem* item = ItemAt(c, w);
  if (!item) return 0;
  // Only the two lowest bits are kept, so 5 is stored as 1. The comparison below uses this reduced
  // value.
  const SHORT flip = static_cast<SHORT>(l & 0x3);
  if (item->flip == flip) return 1;
  {
    ControlLock lock(hwnd, OVMUTEX_FRAMEBUFFER);
    if (!lock) return 0;
    item->flip = flip;
  }
  ShowChanged(c, hwnd, static_cast<int>(w));
  return 1;
}

LRESULT GetItemFlip(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM) {
  const OverviewItem* item = ItemAt(c, w);
  return item ? item->flip : 0;
}

// Pairs each message with its handler. GetFileImageType stands here twice and tells its two
// messages apart by msg, so both entries are needed. OVM_RELOADSPREAD is answered with 0 and
// changes nothing.
const OvRegister kItemsHandlers{
    {OVM_SETITEMCOUNT, &SetItemCount},
    {OVM_GETITEMCOUNT, &GetItemCount},
    {OVM_GETITEMSTATUS, &GetItemStatus},
    {OVM_ENABLEESCAPE, &EnableEscape},
    {OVM_SETITEM, &SetItem},
    {OVM_GETITEM, &GetItem},
    {OVM_GETITEMIMAGEHEADER, &GetItemImageHeader},
    {OVM_COPYITEMTHUMB, &CopyItemThumb},
    {OVM_INSERTITEM, &InsertItem},
    {OVM_UPDATEITEM, &UpdateItem},
    {OVM_DELETEITEMS, &DeleteItems},
    {OVM_MOVEITEM, &MoveItem},
    {OVM_CANMOVEITEM, &CanMoveItem},
    {OVM_SWAPITEMS, &SwapItems},
    {OVM_GETFILEIMAGETYPE, &GetFileImageType},
    {OVM_GETFILEIMAGETYPEEX, &GetFileImageType},
    {OVM_SETMODIFIED, &SetModified},
    {OVM_GETMODIFIED, &GetModified},
    {OVM_SETITEMFILTER, &SetItemFilter},
    {OVM_GETITEMFILTER, &GetItemFilter},
    {OVM_GETBROWSEONLY, &GetBrowseOnly},
    {OVM_RELOADSPREAD, [](OverviewControl*, HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }},
    {OVM_GETIMAGECOUNT, &GetImageCount},
    {OVM_SETITEMROTATION, &SetItemRotation},
    {OVM_GETITEMROTATION, &GetItemRotation},
    {OVM_SETITEMFLIP, &SetItemFlip},
    {OVM_GETITEMFLIP, &GetItemFlip},
};

}  // namespace

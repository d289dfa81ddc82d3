// Item records made and freed outside a control, and staged tables put into a control.
#include <string.h>

#include "core.h"
#include "geometry.h"
#include "items.h"
#include "paint_internal.h"
#include "pixcore.h"
#include "propsheet.h"
#include "uikit.h"

OverviewItem* NewItemRecord() {
  OverviewItem* item = nullptr;
  // The block arrives zeroed, so only the fields whose empty value is not zero are set below.
  if (!kqAlloc(nullptr, sizeof(OverviewItem), &item)) return nullptr;
  item->tag = OVERVIEW_ITEM_TAG;
  item->backColor = -1;
  item->lookupPos = -1;
  item->shownIndex = -1;
  item->alpha.size = ITEMALPHABLOCK_SIZE;
  return item;
}

bool SetItemText(LPSTR* text, DWORD* textLength, const char* source, size_t length) {
  LPSTR copy = nullptr;
  if (source && length) {
    // The limit keeps length + 1, which makes room for the terminator, within the int the
    // allocator takes.
    if (length >= 0x7FFFFFFF || !kqAlloc(nullptr, static_cast<int>(length + 1), &copy))
      return false;
    memcpy(copy, source, length);
  }
  // The old text goes only after the copy is complete, so a failed allocation leaves it intact and
  // `source` may point into it.
  kqFree(*text);
  *text = copy;
  *textLength = copy ? static_cast<DWORD>(length + 1) : 0;
  return true;
}

bool SetItemPath(OverviewItem* item, const char* path, size_t length) {
  if (!SetItemText(&item->path, &item->pathLength, path, length)) return false;
  // `name` pointed into the path text just freed, so it is cleared before the new path is
  // examined.
  item->nameOffset = 0;
  item->name = nullptr;
  // The name part by characters: a second byte 0x5C of a double-byte character is no separator.
  LPSTR part = nullptr;
  if (item->path) kqGetFullPathName(item->path, nullptr, 0, nullptr, &part);
  if (part && part != item->path) {
    // For C:\a\b.jpg the offset is 5; `name` shares the path's memory and is not an allocation of
    // its own.
    item->nameOffset = static_cast<DWORD>(part - item->path);
    item->name = part;
  }
  return true;
}

namespace {

void FreeTexts(OverviewItem* item) {
  for (LPSTR* text :
       {&item->title, &item->path, &item->linkPath, &item->photographer, &item->place, &item->memo})
    kqFree(*text), *text = nullptr;
  for (LPSTR& keyword : item->keywords) kqFree(keyword), keyword = nullptr;
  // Only cleared, since it pointed into the path freed above.
  item->name = nullptr;
}

}  // namespace

void FreeItemRecord(OverviewItem* item) {
  if (!item) return;
  FreeTexts(item);
  FreePendingCopy(item->pendingCopy);
  kqFree(item->userData);
  kqImageOverView_FreeImageExt(&item->ext);
  kqImageOverView_FreeAlpha(&item->alpha);
  if (item->thumb) DIB_Free(item->thumb, item->thumbBitsPtr);
  kqFree(item);
}

void FreeItemTable(OverviewItem** items, int count) {
  if (!items) return;
  for (int i = 0; i < count; ++i) FreeItemRecord(items[i]);
  kqFree(items);
}

int InsertItemTable(HWND control, int position, OverviewItem** items, int count) {
  OverviewControl* c = LiveControl(control);
  if (!c || count < 0 || (count && !items)) return 0;
  {
    ControlLock lock(control, OVMUTEX_IMAGE);
    if (!lock) return 0;
    const int old = c->itemCount;
    if (position == -1) position = old;
    // Subtracting `old` from the limit avoids overflow in old + count and keeps the byte size at
    // 152 within an int.
    if (position < 0 || position > old || count > 0x7FFFFFFF / 8 - old) return 0;
    if (count == 0) return 1;
    const int total = old + count;
    // The array grows before anything is moved, so a failure here leaves the table as it was.
    if (!kqRealloc(control, total * static_cast<int>(sizeof(OverviewItem*)), &c->items)) return 0;
    // With 5 items, position 2 and count 3, slots 2-4 move to 5-7; the ranges can overlap, hence
    // memmove.
    memmove(c->items + position + count, c->items + position,
            static_cast<size_t>(old - position) * sizeof(OverviewItem*));
    memcpy(c->items + position, items, static_cast<size_t>(count) * sizeof(OverviewItem*));
    // Runs to the new end because the shifted records have changed slots too.
    for (int i = position; i < total; ++i)
      if (c->items[i]) c->items[i]->slotPainted = 0;
    OverviewSelection& s = c->selection;
    // The selection holds item indices: in the same example 4 becomes 7 and 1 stays.
    for (int i = 0; i < s.count; ++i)
      if (s.items[i] >= position) s.items[i] += count;
    c->itemCount = total;
  }
  thumbgrid::SetViewStateValid(c, false);
  kqSendMsg(control, OVM_UPDATESCROLLBARS, 0, 0);
  ovpaint::Repaint(c, control);
  kqSendMsg(control, OVM_SETMODIFIED, 1, 0);
  thumbgrid::NotifyOwner(control, OVN_COUNTCHANGED);
  return 1;
}

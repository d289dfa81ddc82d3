// Copying a view item into an album slot: the slot gets the view item's description, its
// full image for a thumbnail and copies of its fields.
#include <string.h>

#include "albumpage.h"
#include "core.h"
#include "paint_internal.h"

namespace albumpage {

LRESULT CopySlot(OverviewControl* c, const AlbumPageState* s, HWND window, int slot) {
  const HWND view = c->linkedView;
  if (!view) return kqImageOverView(window, OVM_SETITEM, static_cast<WPARAM>(slot), 0);
  const WPARAM index = static_cast<WPARAM>(s->spread) * ItemsPerSpread(*s) + slot;
  // The view's builder writes its item records under the view's image mutex: the record is
  // read and copied while holding it. The page's own mutexes come first (the page's thread
  // paints a slot from the view while holding them), then the view's, each control's frame
  // buffer before its image.
  ovpaint::CacheAndItemLocks pageLocks(window);
  if (!pageLocks) return 0;
  ovpaint::CacheAndItemLocks viewLocks(view);
  if (!viewLocks) return 0;
  const auto* from =
      reinterpret_cast<const OverviewItem*>(kqSendMsg(view, OVM_GETITEMRECORD, index, 0));
  if (from) kqSendMsg(view, OVM_LOADITEMTHUMB, index, 0);
  if (!from) return kqImageOverView(window, OVM_SETITEM, static_cast<WPARAM>(slot), 0);
  if (slot >= c->itemCount) return 0;
  kqImageOverView(window, OVM_FREEITEM, static_cast<WPARAM>(slot), 1);
  if (OverviewItem* own = ovpaint::ItemAt(c, slot)) own->filter = from->filter;

  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_TEXT | ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_DIB | ITEMMASK_FILEINFO;
  info.title = from->title;
  info.path = from->path;
  info.imageType = from->imageType;
  info.imageIndex = from->imageIndex;
  info.dibHeader = from->thumb;
  info.dibBits = from->thumbBitsPtr;
  info.fileInfo = from->fileInfo;
  info.readParamCount = from->readParamCount;
  memcpy(info.readParams, from->readParams, sizeof info.readParams);
  info.hiddenFlags = from->hiddenFlags;
  DibImage full{};
  const LRESULT made = kqImageOverView(window, OVM_GETITEMFULLIMAGE, static_cast<WPARAM>(slot),
                                       reinterpret_cast<LPARAM>(&full));
  if (full.header) info.mask = (info.mask & ~ITEMMASK_DIB) | ITEMMASK_DEFERRED;
  if (!kqImageOverView(window, OVM_UPDATEITEM, static_cast<WPARAM>(slot),
                       reinterpret_cast<LPARAM>(&info))) {
    ovpaint::FreeDib(&full);
    return 0;
  }
  // A picture made from the file (not taken from the store) is kept in the album's store.
  if (made == 1 && full.header)
    kqImageOverView(window, OVM_STOREITEMFULLIMAGE, static_cast<WPARAM>(slot),
                    reinterpret_cast<LPARAM>(&full));
  OverviewItem* to = ovpaint::ItemAt(c, slot);
  if (full.header && to && !to->thumb) {
    to->thumb = full.header;
    to->thumbBitsPtr = full.bits;
    ++c->keptCount;
  } else {
    ovpaint::FreeDib(&full);
  }
  ovpaint::CopyItemFields(c, window, static_cast<WPARAM>(slot), from);
  if ((to = ovpaint::ItemAt(c, slot)) != nullptr) {
    to->shotYear = from->shotYear;
    to->shotMonth = from->shotMonth;
    to->shotDay = from->shotDay;
    to->shotHour = from->shotHour;
    to->shotMinute = from->shotMinute;
    to->shotSecond = from->shotSecond;
    to->shotHundredths = from->shotHundredths;
    to->paintFlags[0] = to->paintFlags[1] = 0;
  }
  kqImageOverView(window, OVM_REDRAWITEM, static_cast<WPARAM>(slot), 0);
  return 1;
}

}  // namespace albumpage

// The album page window's router (kqImageAlbum), its standard messages and commands, the
// overrides of the overview messages and the album messages with the spread arithmetic.
#include "albumpage.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core.h"
#include "folder.h"
#include "geometry.h"
#include "paint_internal.h"
#include "uikit.h"

using namespace albumpage;
using ovpaint::ItemAt;

namespace {

// Splits the router's range: overview messages numbered below this go to Override, those from here
// up are the album's own or fall through to Own.
constexpr UINT kAlbumFirst = 0x6F80;

// Falls back to the album window itself, so count queries still get an answer while no view is
// linked.
HWND ViewOf(const OverviewControl* c, HWND window) {
  return c->linkedView ? c->linkedView : window;
}

// The album window's own overview dispatcher (no override).
LRESULT Own(HWND window, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  // Calls kqImageOverView directly. Going through kqImageAlbum would bring the same message back
  // to Override and recurse.
  return kqImageOverView(window, msg, w, l);
}

// Reads a spread argument: -1 means the spread shown, other negative values become 0. There is no
// upper clamp, because ItemsOnSpread gives 0 for a spread past the end.
int SpreadArg(const AlbumPageState* s, WPARAM w) {
  const int spread = static_cast<int>(w);
  if (spread == -1) return s->spread;
  return spread < 0 ? 0 : spread;
}

// A slot of the current spread as a view index.
WPARAM Mapped(HWND window, WPARAM slot) {
  // The lParam of -1 picks the spread shown. With 8 items per spread, slot 3 on spread 2 becomes 2
  // * 8 + 3 = 19. The slot is not range-checked, so callers must handle negative slots before
  // mapping.
  return static_cast<WPARAM>(kqImageAlbum(window, OVM_ALBUM_SPREADTOITEM, slot, -1));
}

// ---- Album messages ------------------------------------------------------------------------

LRESULT AlbumMessage(OverviewControl* c, AlbumPageState* s, HWND window, UINT msg, WPARAM w,
                     LPARAM l) {
  // Both are 0 until a mount is opened. The first switch holds the messages that can be answered
  // even then; those that divide by these counts come after the check below it.
  const int perSpread = ItemsPerSpread(*s), perPage = ItemsPerPage(*s);
  switch (msg) {
    case OVM_ALBUM_OPEN:
      return OpenMount(c, s, window, w, reinterpret_cast<LPCSTR>(l));
    case OVM_ALBUM_GETITEMSPERSPREAD:
      return std::max(perSpread, 0);
    case OVM_ALBUM_GETPAGESPERSPREAD:
      return s->pagesPerSpread;
    case OVM_ALBUM_GETITEMSPERPAGE:
      return std::max(perPage, 0);
    case OVM_ALBUM_GETROWS:
      return s->rowsPerPage;
    case OVM_ALBUM_GETCOLUMNS:
      return s->columnsPerPage;
    case OVM_ALBUM_GETSPREAD:
      return s->spread;
    case OVM_ALBUM_GETVIEWITEMCOUNT:
      return ViewItemCount(c, window);
    case OVM_ALBUM_SETSPREAD:
      return SetSpread(c, s, window, static_cast<int>(w), l);
    case OVM_ALBUM_SETZOOM:
      return SetZoom(c, window, static_cast<DWORD>(w));
    case OVM_ALBUM_GETPICTURESIZE: {
      const BITMAPINFOHEADER* page = c->backPicture.header;
      if (!page) return 0;
      if (INT* out = reinterpret_cast<INT*>(l)) {
        out[0] = page->biWidth;
        // A top-down bitmap stores its height as a negative number, so callers get the absolute
        // value.
        out[1] = std::abs(page->biHeight);
      }
      return 1;
    }
    case OVM_ALBUM_SPREADTOITEM: {
      const int spread = static_cast<int>(l) < 0 ? s->spread.load() : static_cast<int>(l);
      return static_cast<LRESULT>(spread) * std::max(perSpread, 0) + static_cast<int>(w);
    }
    case OVM_ALBUM_ITEMTOSPREAD: {
      // The inverse of OVM_ALBUM_SPREADTOITEM: with 8 items per spread, index 19 writes spread 2
      // and returns slot 3. A negative index or a page without a layout gives 0 for both, the same
      // answer as item 0.
      const int index = static_cast<int>(w);
      const bool valid = perSpread > 0 && index >= 0;
      if (INT* out = reinterpret_cast<INT*>(l)) *out = valid ? index / perSpread : 0;
      return valid ? index % perSpread : 0;
    }
    default:
      break;
  }
  // The spread arithmetic divides by both counts, so nothing below may run with either at 0.
  if (perSpread <= 0 || perPage <= 0) return 0;
  const int n = ViewItemCount(c, window);
  switch (msg) {
    case OVM_ALBUM_GETSPREADCOUNT:
      // One more than the number of full spreads: at 8 per spread, 20 items give 3 spreads, but 16
      // also give 3, the last one empty. An empty album still has one spread.
      return SpreadCount(perSpread, n);
    case OVM_ALBUM_GETSPREADITEMCOUNT:
      return ItemsOnSpread(perSpread, n, SpreadArg(s, w));
    case OVM_ALBUM_GETSPREADPAGECOUNT:
      // Pages are rounded up: 5 items at 4 per page take 2 pages.
      return PagesOn(perPage, ItemsOnSpread(perSpread, n, SpreadArg(s, w)));
    case OVM_ALBUM_GETPAGEITEMCOUNT:
      return ItemsOnPage(perPage, ItemsOnSpread(perSpread, n, SpreadArg(s, w)),
                         static_cast<int>(l));
    case OVM_ALBUM_GETPAGECOUNT:
      return PagesOn(perPage, n);
    default:
      return 0;
  }
}

// ---- Linking a view ------------------------------------------------------------------------

void CloseStream(OverviewControl* view) {
  if (view->streamFile) {
    // The handle must be fetched before its wrapper is freed, and closed before the deletion
    // below, since OpenStream opened the file without sharing.
    HANDLE handle = kqGetFileHandleMem(view->streamFile);
    kqFreeFileMem(view->streamFile);
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    view->streamFile = nullptr;
  }
  if (view->streamPath[0]) DeleteFileA(view->streamPath);
  view->streamPath[0] = 0;
}

void OpenStream(OverviewControl* view) {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // A return of 0 is a failure; a value at or above the buffer size is the length needed, with no
  // usable path written.
  if (length == 0 || length >= sizeof folder) return;
  // With a unique number of 0 this call also creates the file, so the open below uses
  // CREATE_ALWAYS and every later failure has to delete it.
  if (!GetTempFileNameA(folder, "THV", 0, view->streamPath)) return;
  HANDLE file = CreateFileA(view->streamPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file != INVALID_HANDLE_VALUE) view->streamFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  if (view->streamFile) return;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  DeleteFileA(view->streamPath);
  view->streamPath[0] = 0;
}

// Unlinks the old view, then links the new one; a null view only unlinks. Setting the same view
// again returns early, so its stream and thumbnails are left as they are.
LRESULT SetView(OverviewControl* c, HWND window, HWND view) {
  if (view == c->linkedView) return 1;
  if (HWND old = c->linkedView) {
    if (OverviewControl* oc = LiveControl(old)) {
      // The workers are stopped before the album link and the stream are taken from the view.
      kqSendMsg(old, OVM_STOPWORKERS, 0, 0);
      oc->albumWindow = nullptr;
      CloseStream(oc);
      if (IsWindow(old)) kqImageOV_Subclass(old, kqImageOverView);
    }
  }
  c->linkedView = view;
  if (!view) return 1;
  if (OverviewControl* vc = LiveControl(view)) {
    vc->albumWindow = window;
    // A stream the view already has is kept. If opening one fails, the link still stands, with
    // streamFile null.
    if (!vc->streamFile) OpenStream(vc);
    kqImageOV_Subclass(view, AlbumViewProc);
    StartThumbnailThread(view);  // the view's pictures are built for the album's stream
  }
  return 1;
}

// ---- Overrides of the overview messages ------------------------------------------------------

bool GoesToView(UINT msg) {
  // These messages go on with their arguments unchanged, unlike those in IsMapped. The ranges rely
  // on the numeric order of the message constants, so a new constant inside one is forwarded too.
  if ((msg >= 0x6E29 && msg <= 0x6E2C) ||
      (msg >= OVM_SETERRORMODE && msg <= OVM_GETALBUMFILESIZE) ||
      (msg >= OVM_ADDFILES && msg <= OVM_SETIMAGETYPES) ||
      (msg >= OVM_SETREADFLAGS && msg <= OVM_ADDFILESEX) ||
      (msg >= OVM_SETUSERDATASIZE && msg <= OVM_READUSERDATA))
    return true;
  switch (msg) {
    case OVM_SETLABELCONTENT:
    case OVM_SETFILTER:
    case OVM_GETFILTER:
    case OVM_SETDUPCHECK:
    case OVM_SETIMAGESPERFILE:
    case OVM_SETSAVEOPTIONS:
    case OVM_GETSAVEOPTIONS:
    case OVM_REBUILDTHUMBNAILS:
    case OVM_SETDBLCLKCMD:
    case OVM_SETDEMOLOCK:
    case OVM_GETDEMOLOCK:
    case OVM_SETUSERVALUE:
    case OVM_GETUSERVALUE:
    case OVM_SETINIFILE:
    case OVM_SETSOUNDPROGRAM:
    case OVM_SETAPPINSTANCE:
      return true;
    default:
      return false;
  }
}

// Messages whose wParam is an item index: Override turns the album slot into the view's index
// before sending them on.
bool IsMapped(UINT msg) {
  switch (msg) {
    case OVM_UPDATEITEM:
    case OVM_REFRESHITEM:
    case OVM_SETITEMFILTER:
    case OVM_GETITEMFILTER:
    case OVM_SETITEMROTATION:
    case OVM_GETITEMROTATION:
    case OVM_SETITEMDATASIZE:
    case OVM_GETITEMDATASIZE:
    case OVM_WRITEITEMDATA:
    case OVM_READITEMDATA:
    case OVM_COPYITEMFROM:
      return true;
    default:
      return false;
  }
}

// OVM_SELECTRANGE on the album with the anchor set to `anchor` for the call.
LRESULT RangeWithAnchor(OverviewControl* c, HWND window, int anchor, int end, LPARAM flags) {
  const int saved = c->selection.anchor;
  c->selection.anchor = anchor;
  SelectRange range{end, 0, anchor < 0 ? 1 : 0};
  // Sent through kqImageAlbum rather than Own, so that the override of OVM_SELECTRANGE also passes
  // the new selection to the view.
  const LRESULT result =
      kqImageAlbum(window, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&range), flags);
  // The window may be destroyed during the call, and c would then be gone, so the anchor is
  // restored only on a live control.
  if (LiveControl(window)) c->selection.anchor = saved;
  return result;
}

LRESULT DeleteSlots(OverviewControl* c, const AlbumPageState* s, HWND window, WPARAM w, LPARAM l) {
  int first = static_cast<int>(w), count = static_cast<int>(l);
  // A negative first slot stands for every slot shown. On spread 2 with 8 per spread and 5 slots
  // filled, view items 16 to 20 are deleted.
  if (first < 0) first = 0, count = c->itemCount;
  count = std::min(count, ItemsPerSpread(*s));
  return kqSendMsg(c->linkedView, OVM_DELETEITEMS, Mapped(window, first), count);
}

// Without a linked view, forwarded and mapped messages drop through the switch and end in Own, so
// the album then acts on its own items.
LRESULT Override(OverviewControl* c, AlbumPageState* s, HWND window, UINT msg, WPARAM w, LPARAM l) {
  const HWND view = c->linkedView;
  if (view && GoesToView(msg)) return kqSendMsg(view, msg, w, l);
  if (view && IsMapped(msg)) return kqSendMsg(view, msg, Mapped(window, w), l);
  switch (msg) {
    case OVM_SETINSERTPOS:
      if (!view) break;
      // A negative position is passed on as it is. Mapping -1 on spread 2 with 8 per spread would
      // give 15, a real item of the spread before.
      return kqSendMsg(view, msg, static_cast<int>(w) >= 0 ? Mapped(window, w) : w, l);
    case OVM_INSERTITEM:
      if (!view) break;
      // A negative slot means the end of this spread, not of the whole view: the item goes in
      // after the last slot shown.
      if (static_cast<int>(w) < 0) w = static_cast<WPARAM>(c->itemCount);
      return kqSendMsg(view, msg, Mapped(window, w), l);
    case OVM_DELETEITEMS:
      if (!view) break;
      return DeleteSlots(c, s, window, w, l);
    case OVM_MOVEITEM:
      if (!view) break;
      return kqSendMsg(view, msg, Mapped(window, w),
                       static_cast<int>(l) < 0 ? l : static_cast<LPARAM>(Mapped(window, l)));
    case OVM_DRAWLABEL:
      if (!view || static_cast<int>(w) >= c->itemCount) return 0;
      return kqSendMsg(view, msg, Mapped(window, w), l);
    case OVM_GETITEMNUMBER:
      // Numbers count from 1 across the whole album: slot 0 on spread 2 with 8 per spread is
      // number 17.
      return static_cast<LRESULT>(Mapped(window, w)) + 1;
    case OVM_SETFOCUSITEM: {
      const LRESULT own = Own(window, msg, w, l);
      if (!view) return own;
      return kqSendMsg(view, msg, static_cast<int>(w) >= 0 ? Mapped(window, w) : w, l);
    }
    case OVM_SELECTITEM: {
      const int slot = static_cast<int>(w);
      if (slot < 0 || slot >= c->itemCount) return 0;
      // The result tells whether the number of selected slots changed, not whether the slot is
      // selected now.
      const int before = c->selection.count;
      RangeWithAnchor(c, window, -1, slot, l);
      return c->selection.count != before;
    }
    case OVM_SELECTALL:
      return RangeWithAnchor(c, window, 0, c->itemCount - 1, static_cast<LPARAM>(w));
    case OVM_SELECTRANGE: {
      const LRESULT result = Own(window, msg, w, l);
      if (view && LiveControl(window)) SelectionToView(c, window);
      return result;
    }
    case OVM_SETITEMCOUNT:
      // The comparison is unsigned, so a negative count arrives as a huge value and is cut to a
      // full spread. Without a layout the count becomes 0.
      return Own(window, msg, std::min<WPARAM>(w, std::max(ItemsPerSpread(*s), 0)), l);
    case OVM_SETITEM:
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= ItemsPerSpread(*s)) return 0;
      return CopySlot(c, s, window, static_cast<int>(w));
    case OVM_GETBUSY: {
      const LRESULT own = Own(window, msg, w, l);
      // The album counts as busy when either its own control or the linked view is.
      return own || !view ? own : kqSendMsg(view, msg, w, l);
    }
    case OVM_PAINTBACKGROUND:
      return PaintPage(c, window, reinterpret_cast<HDC>(l));
    default:
      break;
  }
  return Own(window, msg, w, l);
}

// ---- Standard messages and commands ----------------------------------------------------------

HWND AlbumFrameTarget(HWND window) {
  return reinterpret_cast<HWND>(kqSendMsg(window, OVM_GETALBUMWINDOW, 0, 0));
}

void TellOwner(HWND window, UINT id) {
  HWND album = AlbumFrameTarget(window);
  OverviewNotify n{{window, id, OVN_COMMAND}, {}};
  kqImageOverView_SendOwner(album, WM_NOTIFY, static_cast<WPARAM>(kqGetWindowID(album)),
                            reinterpret_cast<LPARAM>(&n));
}

// The spread a page command leads to, or -1 for a command that is not one.
int SpreadFor(UINT id, int spread, int count) {
  // Results are clamped to the existing spreads: with 5 spreads, three forward from 3 gives 4, and
  // three back from 1 gives 0. A count of 0 also gives 0, so that -1 is left to mark other
  // commands.
  switch (id) {
    case IDM_ALBUM_PREVSPREAD:
      return std::max(spread - 1, 0);
    case IDM_ALBUM_BACK3:
      return std::max(spread - 3, 0);
    case IDM_ALBUM_FIRSTSPREAD:
      return 0;
    case IDM_ALBUM_NEXTSPREAD:
      return std::max(std::min(spread + 1, count - 1), 0);
    case IDM_ALBUM_FORWARD3:
      return std::max(std::min(spread + 3, count - 1), 0);
    case IDM_ALBUM_LASTSPREAD:
      return std::max(count - 1, 0);
    default:
      return -1;
  }
}

LRESULT Command(OverviewControl* c, AlbumPageState* s, HWND window, WPARAM w, LPARAM l) {
  if (kqSendMsg(window, OVM_GETBUSY, 0, 0)) return 0;
  const UINT id = LOWORD(w);
  if (id >= IDM_MOVEHERE && id <= IDM_COPYTONEXTSPREAD) return Own(window, WM_COMMAND, w, l);
  const int count = static_cast<int>(kqImageAlbum(window, OVM_ALBUM_GETSPREADCOUNT, 0, 0));
  const int spread = SpreadFor(id, s->spread, count);
  if (id != IDM_ALBUM_SHOWVIEW && spread < 0)
    return c->linkedView ? Own(c->linkedView, WM_COMMAND, w, l) : 0;
  // The mode is 0 while the command runs and is put back afterwards. Override forwards this
  // message, so with a linked view it is the view's mode that changes.
  const LRESULT savedMode = kqSendMsg(window, OVM_SETERRORMODE, 0, 0);
  if (id == IDM_ALBUM_SHOWVIEW) {
    ShowView(c, s, window);
  } else {
    SetSpread(c, s, window, spread, 0);
    kqImageOV_UpdateWindow(window);
  }
  if (!LiveControl(window)) return 0;
  kqSendMsg(window, OVM_SETERRORMODE, static_cast<WPARAM>(savedMode), 0);
  TellOwner(window, id);
  return 0;
}

LRESULT KeyDown(HWND window, WPARAM w, LPARAM l) {
  if (kqSendMsg(window, OVM_GETBUSY, 0, 0)) return 0;
  UINT id = 0;
  switch (w) {
    case VK_PRIOR:
      id = IDM_ALBUM_PREVSPREAD;
      break;
    case VK_NEXT:
      id = IDM_ALBUM_NEXTSPREAD;
      break;
    case VK_HOME:
      id = IDM_ALBUM_FIRSTSPREAD;
      break;
    case VK_END:
      id = IDM_ALBUM_LASTSPREAD;
      break;
    default:
      return Own(window, WM_KEYDOWN, w, l);
  }
  MSG pending;
  // Throws away keyboard messages already queued for this thread, so that a page key held down
  // does not keep turning spreads after its release.
  while (PeekMessageA(&pending, nullptr, WM_KEYDOWN, 0x108, PM_REMOVE)) {
  }
  kqImageOverView_SendSDI(AlbumFrameTarget(window), WM_COMMAND, id, 0);
  return 0;
}

LRESULT Create(HWND window, WPARAM w, LPARAM l) {
  AlbumPageState* s = nullptr;
  // Returning -1 from WM_CREATE makes the window creation fail.
  if (!kqAlloc(nullptr, sizeof(AlbumPageState), &s)) return -1;
  // kqAlloc returns raw memory, so the atomics and the default values have to be constructed in
  // place.
  s = new (s) AlbumPageState;
  SetWindowLongPtrA(window, kStateSlot, reinterpret_cast<LONG_PTR>(s));
  const LRESULT result = Own(window, WM_CREATE, w, l);
  if (OverviewControl* c = result == 0 ? LiveControl(window) : nullptr) {
    // From here on AlbumClassProc sends the window's messages to kqImageAlbum.
    c->msgProc = kqImageAlbum;
    c->albumPageFlags = 1;
    return result;
  }
  SetWindowLongPtrA(window, kStateSlot, 0);
  kqFree(s);
  return result;
}

LRESULT Destroy(HWND window, WPARAM w, LPARAM l) {
  // The overview is torn down first, while the page state still exists for any message handled on
  // the way.
  const LRESULT result = Own(window, WM_DESTROY, w, l);
  kqFree(StateOf(window));
  SetWindowLongPtrA(window, kStateSlot, 0);
  return result;
}

LRESULT Standard(OverviewControl* c, AlbumPageState* s, HWND window, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_DESTROY:
      return Destroy(window, w, l);
    case WM_KEYDOWN:
      return KeyDown(window, w, l);
    case WM_COMMAND:
      // Notifications from the label editor carry its handle in lParam. They are used up here, so
      // that their ids are never taken for album commands.
      if (c->editor && reinterpret_cast<HWND>(l) == c->editor) {
        if (HIWORD(w) == EN_KILLFOCUS) kqSendMsg(window, OVM_EDITITEMTEXT, 2, 0);
        return 0;
      }
      return Command(c, s, window, w, l);
    default:
      return Own(window, msg, w, l);
  }
}

}  // namespace

namespace albumpage {

int ViewItemCount(const OverviewControl* c, HWND window) {
  return static_cast<int>(kqSendMsg(ViewOf(c, window), OVM_GETITEMCOUNT, 0, 0));
}

void SelectionToView(OverviewControl* c, HWND window) {
  const HWND view = c->linkedView;
  if (!view) return;
  MirrorGuard guard;
  kqSendMsg(view, OVM_SELECTALL, 0, 0);
  // Works on a copy, because the messages sent in the loop can run code that changes the album's
  // selection.
  const std::vector<int> selected(c->selection.items, c->selection.items + c->selection.count);
  for (size_t k = 0; k < selected.size(); ++k)
    kqSendMsg(view, OVM_SELECTITEM, Mapped(window, selected[k]),
              k + 1 == selected.size() ? 0x10001 : 1);
}

void SelectionFromView(OverviewControl* c, HWND window) {
  for (int slot = 0; slot < c->itemCount; ++slot) {
    const LRESULT on = kqSendMsg(c->linkedView, OVM_ISSELECTED, Mapped(window, slot), 0);
    const OverviewItem* item = ItemAt(c, slot);
    // Only slots that differ are touched. Own is used so that the change is not sent back to the
    // view, as the OVM_SELECTRANGE override would do.
    if (item && (item->selected != 0) != (on != 0)) {
      const int saved = c->selection.anchor;
      c->selection.anchor = -1;
      SelectRange range{slot, 0, 1};
      Own(window, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&range), on ? 1 : 0);
      c->selection.anchor = saved;
    }
  }
}

LRESULT SetSpread(OverviewControl* c, AlbumPageState* s, HWND window, int spread, LPARAM flags) {
  const int perSpread = ItemsPerSpread(*s);
  if (spread < 0 || perSpread <= 0) return 0;
  ControlLock albumLock(window, OVMUTEX_ALBUM);
  if (!albumLock) return 0;
  const int n = ViewItemCount(c, window);
  // A spread past the end becomes the last one. Clamping before the comparison means that asking
  // for more while on the last spread does not count as a change.
  spread = std::min(spread, SpreadCount(perSpread, n) - 1);
  const bool changed = spread != s->spread;
  s->spread = spread;
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  const int first = spread * perSpread;
  // The spread is empty, as spread 2 is with 16 items at 8 each. Own removes only the album's
  // slots; the override would delete items from the view.
  if (first >= n) return Own(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  // With 20 items at 8 per spread, spread 2 runs from 16 to 19 and fills 4 slots.
  const int last = std::min(first + ItemsOnSpread(perSpread, n, spread) - 1, n - 1);
  const int count = last + 1 - first;
  if (c->itemCount > count) Own(window, OVM_DELETEITEMS, count, c->itemCount - count);
  LRESULT result = 0;
  for (int i = 0; i < count; ++i) {
    // On an unchanged spread, only slots that are missing or have no path are copied, unless the
    // low word of flags forces them all.
    const bool reload =
        changed || LOWORD(flags) || i >= c->itemCount || !ItemAt(c, i) || !ItemAt(c, i)->path;
    if (!reload) continue;
    // Slots are added one at a time, just before each is filled.
    if (i >= c->itemCount) Own(window, OVM_SETITEMCOUNT, i + 1, 0);
    result = CopySlot(c, s, window, i);
  }
  // A nonzero high word in flags leaves the scroll position and the view's selection alone.
  if (!HIWORD(flags)) {
    Own(window, OVM_ENSUREVISIBLE, 0, 0x310001);
    SelectionToView(c, window);
  }
  InvalidateRect(window, nullptr, TRUE);
  return result;
}

}  // namespace albumpage

PF_EXTERN_C PF_API LRESULT kqImageAlbum(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) try {
  // Overview messages are matched by their low word only, while standard messages are compared and
  // passed on with the full value.
  const UINT routed = message & 0xFFFF;
  OverviewControl* c = LiveControl(window);
  AlbumPageState* s = StateOf(window);
  if (message == WM_CREATE && !c) return Create(window, wParam, lParam);
  const bool overview = (routed >> 8) == 0x6E || (routed >> 8) == 0x6F;
  // Before creation and after destruction there is no control or no state: overview messages then
  // answer 0 and the rest get default handling.
  if (!c || !s) return overview ? 0 : DefWindowProcA(window, message, wParam, lParam);
  if (!overview) return Standard(c, s, window, message, wParam, lParam);
  if (routed < kAlbumFirst) return Override(c, s, window, routed, wParam, lParam);
  if (routed == OVM_ALBUM_SETVIEW) return SetView(c, window, reinterpret_cast<HWND>(wParam));
  if (routed > OVM_ALBUM_SETZOOM || routed == 0x6F8B || routed == 0x6F8C || routed == 0x6F8E)
    return Own(window, message, wParam, lParam);
  return AlbumMessage(c, s, window, routed, wParam, lParam);
}
PF_BOUNDARY(0)

LRESULT CALLBACK AlbumClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OverviewControl* control = LiveControl(window);
  if (control) return control->msgProc.load()(window, message, wParam, lParam);
  // Before the control exists only WM_CREATE reaches the album, which then builds its state;
  // earlier messages such as WM_NCCREATE get default handling.
  if (message == WM_CREATE) return kqImageAlbum(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

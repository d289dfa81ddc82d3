// The linked view's message procedure: every change made to the view is mirrored onto the
// album slots of the current spread.
#include <algorithm>

#include "albumpage.h"
#include "core.h"
#include "geometry.h"
#include "paint_internal.h"

namespace albumpage {
namespace {

// Nesting depth of the MirrorGuard objects alive on this thread. Being thread-local, a guard held
// on one thread leaves mirroring on the others running.
thread_local int t_mirrorOff = 0;

// What the mirroring helpers share for one message. It is built after the view has run the
// message, so `first` follows the spread current at that moment: spread 2 with 8 per spread gives
// 16.
struct Album {
  HWND window;
  OverviewControl* c;
  AlbumPageState* s;
  int perSpread;
  int first;  // view index of slot 0 of the current spread
};

// The slot of a view index on the album's current spread, or -1.
int SlotOf(const Album& a, int index) {
  // With first 16 and 8 per spread, view index 19 is slot 3, while 15 and 24 give -1.
  if (a.perSpread <= 0 || index < a.first || index >= a.first + a.perSpread) return -1;
  return index - a.first;
}

// Calls the control's base procedure directly instead of sending the window a message.
LRESULT Own(HWND window, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return kqImageOverView(window, msg, w, l);
}

// The view applies these to the album as well.
bool AppliedToAlbum(UINT msg) {
  // Both range tests rely on the numeric order of the message constants, so a message numbered
  // between the bounds is forwarded too.
  if (msg >= OVM_SETERRORMODE && msg <= OVM_NEWALBUM) return true;
  if (msg >= OVM_SETFILEVERSIONS && msg <= OVM_SETIMAGETYPES) return true;
  switch (msg) {
    case OVM_SETLABELCONTENT:
    case OVM_SETFILTER:
    case OVM_SETDUPCHECK:
    case OVM_SETIMAGESPERFILE:
    case OVM_SETUSERDATASIZE:
    case OVM_WRITEUSERDATA:
    case OVM_SETDBLCLKCMD:
    case OVM_SETINIFILE:
    case OVM_SETSOUNDPROGRAM:
    case OVM_SETAPPINSTANCE:
      return true;
    default:
      return false;
  }
}

// A slot inserted in the album for the view: refused at or beyond items per spread; the slots
// pushed past the spread's end leave it.
void InsertSlot(const Album& a, int slot, LPARAM description) {
  if (slot < 0) slot = a.c->itemCount;
  if (slot >= a.perSpread) return;
  thumbgrid::SetViewStateValid(a.c, false);
  Own(a.window, OVM_INSERTITEM, static_cast<WPARAM>(slot), description);
  // Inserting into a full spread of 8 makes 9 items for a moment; the count is then cut back to 8.
  if (a.c->itemCount > a.perSpread) Own(a.window, OVM_SETITEMCOUNT, a.perSpread, 0);
}

bool SlotVisible(HWND window, int slot) {
  RECT cell{}, view{}, both;
  kqSendMsg(window, OVM_GETCELLRECT, static_cast<WPARAM>(slot), reinterpret_cast<LPARAM>(&cell));
  // The 2 has the rectangle converted as two points, its top-left and bottom-right corners.
  kqSendMsg(window, OVM_VIEWTOCLIENT, 2, reinterpret_cast<LPARAM>(&cell));
  kqSendMsg(window, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  return IntersectRect(&both, &cell, &view) != 0;
}

void UpdateSlot(const Album& a, int slot) {
  CopySlot(a.c, a.s, a.window, slot);
  // The album window may be gone after the copy, so this must be checked before `a.c` is used
  // again.
  if (!LiveControl(a.window)) return;
  if (!SlotVisible(a.window, slot) && a.c->keptCount > a.c->keepLimit)
    Own(a.window, OVM_FREEITEMTHUMB, static_cast<WPARAM>(slot), 0);
  if (a.c->linkedViewer && a.c->viewerItem == slot) NotifyLinkedViewer(a.window, slot);
}

void AfterDelete(const Album& a, HWND view, int first, int count, int viewCountBefore) {
  // A negative index means everything was deleted.
  if (first < 0) first = 0, count = viewCountBefore;
  // The range is clipped to the count from before the deletion: 5 items from index 18 of 20 become
  // 2.
  count = std::min(count, viewCountBefore - first);
  if (count <= 0) return;
  if (kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0) == 0) {
    Own(a.window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
    SetSpread(a.c, a.s, a.window, 0, 0);
    return;
  }
  const int held = ItemsOnSpread(a.perSpread, viewCountBefore, a.s->spread);
  const int last = a.first + held - 1;
  // The deletion lies wholly after the spread, so no slot changes.
  if (held > 0 && first > last) return;
  if (held > 0 && first < a.first) {
    // Every item of the spread moved to another view index.
    Own(a.window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  } else if (held > 0) {
    // With a spread showing 8 to 15, deleting 14 to 17 gives lo 14 and hi 15: two slots, from slot
    // 6.
    const int lo = std::max(first, a.first), hi = std::min(first + count - 1, last);
    if (lo <= hi) Own(a.window, OVM_DELETEITEMS, static_cast<WPARAM>(lo - a.first), hi - lo + 1);
  }
  SetSpread(a.c, a.s, a.window, a.s->spread, 0x10000);
}

void AfterFocus(const Album& a, WPARAM w, LPARAM l) {
  if (a.c->itemCount == 0) return;
  const int slot = SlotOf(a, static_cast<int>(w));
  // A last spread may be partly filled, so a slot within the spread can still hold no item.
  if (slot < 0 || slot >= a.c->itemCount) {
    Own(a.window, OVM_SETFOCUSITEM, static_cast<WPARAM>(-1), MAKELONG(0, 0x31));
    SelectionFromView(a.c, a.window);
  } else {
    Own(a.window, OVM_SETFOCUSITEM, static_cast<WPARAM>(slot), MAKELONG(0, HIWORD(l)));
  }
}

// What the album does after the view ran a message.
void Mirror(const Album& a, HWND view, UINT msg, WPARAM w, LPARAM l, LRESULT result,
            int viewCountBefore) {
  if (AppliedToAlbum(msg)) {
    if (msg == OVM_NEWALBUM)
      Own(a.window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
    else
      Own(a.window, msg, w, l);
    return;
  }
  switch (msg) {
    case OVM_OPENALBUM:
      if (result) SetSpread(a.c, a.s, a.window, 0, 1);
      return;
    case OVM_INSERTITEM: {
      if (!result) return;
      int p = static_cast<int>(w);
      // The view has already appended the item, so its index is the new count less one.
      if (p < 0) p = static_cast<int>(kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0)) - 1;
      // An insertion at or before the spread shifts its items by one. With first 8 and an
      // insertion at 3, the old item 7 is now 8; an empty slot 0 is inserted and filled from the
      // view.
      if (p <= a.first) {
        InsertSlot(a, 0, 0);
        if (a.c->itemCount > 0) CopySlot(a.c, a.s, a.window, 0);
      } else if (p <= a.first + a.perSpread - 1) {
        InsertSlot(a, p - a.first, l);
      }
      return;
    }
    case OVM_UPDATEITEM:
    case OVM_SETITEMROTATION:
    case OVM_SETITEMFILTER:
    case OVM_SETITEMDATASIZE:
    case OVM_WRITEITEMDATA:
    case OVM_COPYITEMFROM:
    case OVM_RESETITEMTHUMB: {
      const int slot = SlotOf(a, static_cast<int>(w));
      // A thumbnail reset is mirrored whatever the view returned; the other messages need a
      // nonzero result.
      if ((!result && msg != OVM_RESETITEMTHUMB) || slot < 0 || slot >= a.c->itemCount) return;
      if (msg == OVM_UPDATEITEM || msg == OVM_COPYITEMFROM || msg == OVM_RESETITEMTHUMB)
        UpdateSlot(a, slot);
      else
        Own(a.window, msg, static_cast<WPARAM>(slot), l);
      return;
    }
    case OVM_DELETEITEMS:
      if (result) AfterDelete(a, view, static_cast<int>(w), static_cast<int>(l), viewCountBefore);
      return;
    case OVM_SETFOCUSITEM:
      AfterFocus(a, w, l);
      return;
    case OVM_SELECTITEM:
    case OVM_SELECTALL:
    case OVM_SELECTRANGE:
      // A live guard on this thread keeps the selection from being copied back to the album.
      if (!MirrorGuard::Active()) SelectionFromView(a.c, a.window);
      return;
    default:
      return;
  }
}

bool IsPageKey(WPARAM key) {
  return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME;
}

}  // namespace

// Counting instead of setting a flag lets guards nest: mirroring resumes when the outermost one
// ends.
MirrorGuard::MirrorGuard() { ++t_mirrorOff; }
MirrorGuard::~MirrorGuard() { --t_mirrorOff; }
bool MirrorGuard::Active() { return t_mirrorOff > 0; }

// The view's own procedure runs first and the album follows from its result. Closing, page keys
// and spread reloads are handled before that, and a view without a live album gets only the base
// behaviour.
LRESULT CALLBACK AlbumViewProc(HWND view, UINT message, WPARAM w, LPARAM l) {
  OverviewControl* vc = LiveControl(view);
  const HWND album = vc ? vc->albumWindow : nullptr;
  OverviewControl* c = album ? LiveControl(album) : nullptr;
  AlbumPageState* s = album ? StateOf(album) : nullptr;
  if (!c || !s) return kqImageOverView(view, message, w, l);
  // Only the low 16 bits choose the case; the base procedure still gets the whole message.
  const UINT routed = message & 0xFFFF;
  switch (routed) {
    case WM_CLOSE:
      // Closing only hides the view, so the window and its items stay for the album to copy from.
      ShowWindow(view, SW_HIDE);
      return 0;
    case WM_KEYDOWN:
      if (kqImageOverView(view, OVM_GETBUSY, 0, 0)) return 0;
      if (!vc->demoLock.flags && IsPageKey(w)) return SendMessageA(album, message, w, l);
      return kqImageOverView(view, message, w, l);
    case OVM_RELOADSPREAD:
      SetSpread(c, s, album, s->spread, 1);
      return 0;
    default:
      break;
  }
  // Must be read before the message runs, since a deletion changes it and AfterDelete needs the
  // old count.
  const int viewCountBefore = vc->itemCount;
  const LRESULT result = kqImageOverView(view, message, w, l);
  // The message may have destroyed either window, which would leave `c` and `s` unusable.
  if (!LiveControl(album) || !LiveControl(view)) return result;
  const int perSpread = ItemsPerSpread(*s);
  const Album a{album, c, s, perSpread, s->spread * std::max(perSpread, 0)};
  Mirror(a, view, routed, w, l, result, viewCountBefore);
  return result;
}

}  // namespace albumpage

// Mouse input: clicks move the focus and change the selection, a drag on empty space draws a
// rubber band, a drag on an item moves or copies the selection (inside the control, to another
// control of the process, or to another program as a dropped-file list), a right click opens
// the context menu, and the wheel scrolls.
#include <stdlib.h>

#include <vector>

#include "albumdoc.h"
#include "core.h"
#include "dispatch.h"
#include "editor.h"
#include "geometry.h"
#include "input.h"
#include "paint_internal.h"
#include "uikit.h"

using ovinput::DropTarget;
using ovinput::IsOverview;
using ovinput::SetControlCursor;

namespace {

using ovpaint::Send;
template <typename T>
LPARAM Ptr(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

// The words are sign-extended because a captured mouse reports negative coordinates left of or
// above the client area.
POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}
POINT ToView(HWND w, POINT p) {
  Send(w, OVM_CLIENTTOVIEW, 1, Ptr(&p));
  return p;
}
RECT ViewRect(HWND w) {
  RECT r{};
  Send(w, OVM_GETVIEWRECT, 0, Ptr(&r));
  return r;
}
// The right and bottom edges are outside, so a rectangle from 0 to 200 holds 199 but not 200.
bool InRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// Layout of dragValues in this code: 0 and 1 hold the button-down client point, 2 and 3 the last
// view point, and 5 the drop index.
POINT DownClient(const OverviewControl* c) { return POINT{c->dragValues[0], c->dragValues[1]}; }
POINT LastView(const OverviewControl* c) { return POINT{c->dragValues[2], c->dragValues[3]}; }
// The last point is kept in both systems: client coordinates to pass the mouse position on, view
// coordinates to notice movement over the grid, which scrolling also causes.
void StoreLast(OverviewControl* c, POINT client, POINT view) {
  c->mouse.lastMouse = client;
  c->dragValues[2] = view.x;
  c->dragValues[3] = view.y;
}
int SelectedCount(HWND w) { return static_cast<int>(Send(w, OVM_GETSELITEMS)); }
void SetFocusItem(HWND w, int index, WORD flags) {
  Send(w, OVM_SETFOCUSITEM, static_cast<WPARAM>(index), MAKELONG(1, flags));
}
bool FolderThreadRuns(HWND w) { return Send(w, OVM_GETWORKERTHREAD, 2) != 0; }
// A busy control ignores the buttons, except while its folder thread is what runs.
bool Ignored(const OverviewControl* c, HWND w) { return c->busy && !FolderThreadRuns(w); }

// The item under a client point of control `w` inside its view rectangle, else -1.
int ItemUnder(HWND w, POINT client) {
  if (!InRect(ViewRect(w), client)) return -1;
  POINT v = ToView(w, client);
  return static_cast<int>(Send(w, OVM_HITTEST, 0x10001, Ptr(&v)));
}

// The rubber band from the button-down view point to `view`: the cells whose thumbnails lie
// inside it are selected from the left-top cell (the anchor) on, every other item cleared.
void SelectBand(OverviewControl* c, HWND w, POINT view) {
  // The band starts at the button-down point in view coordinates, so that corner stays fixed to
  // the grid while the control scrolls. The band can be drawn in any direction, hence the
  // normalizing before cells are looked up.
  RECT band{c->mouse.buttonDown.x, c->mouse.buttonDown.y, view.x, view.y};
  Send(w, OVM_NORMALIZERECT, 0, Ptr(&band));
  RECT range{};
  if (Send(w, OVM_THUMBCELLSINSIDERECT, reinterpret_cast<WPARAM>(&band), Ptr(&range)) &&
      Send(w, OVM_CLIPCELLRANGE, 0, Ptr(&range)) == 1) {
    CellPos leftTop{range.left, range.top}, rightBottom{range.right, range.bottom};
    // The anchor must be set before the range is selected, since the run carries only its other
    // end, the right-bottom cell.
    Send(w, OVM_SETANCHOR, static_cast<WPARAM>(Send(w, OVM_CELLTOINDEX, 0, Ptr(&leftTop))));
    SelectRange run{static_cast<INT>(Send(w, OVM_CELLTOINDEX, 0, Ptr(&rightBottom))), 1, 0};
    Send(w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&run), 1);
  } else {
    // No thumbnail lies inside the band, so the selection is cleared with the same message and
    // arguments that a plain press on empty space uses.
    Send(w, OVM_SELECTALL, MAKELONG(0, 1));
  }
}

// The band follows the mouse at client point `p`.
void FollowBand(OverviewControl* c, HWND w, POINT p, bool invalidateView) {
  POINT v = ToView(w, p);
  POINT last = LastView(c);
  // View points are compared, not client points. When BandTimer scrolls under a resting mouse, the
  // client point stays the same but the view point changes, and the band still grows.
  if (v.x == last.x && v.y == last.y) return;
  SelectBand(c, w, v);
  int item = ItemUnder(w, p);
  // The flags 0x31 move the focus while keeping the selection and anchor that SelectBand has just
  // set.
  if (item >= 0 && item < c->itemCount) SetFocusItem(w, item, 0x31);
  if (invalidateView) {
    RECT view = ViewRect(w);
    kqImageOV_InvalidateRect(w, &view, FALSE);
  } else {
    kqImageOV_InvalidateRect(w, nullptr, FALSE);
  }
  StoreLast(c, p, v);
  kqImageOV_UpdateWindow(w);
}

void MoveWithoutDrag(OverviewControl* c, HWND w, POINT p) {
  int cursor = 10002;
  // With this style the cursor is the same over the whole control; otherwise it depends on whether
  // the point lies on a thumbnail, edges included.
  if (c->styleCopy & 0x200) {
    cursor = 10001;
  } else {
    int item = ItemUnder(w, p);
    RECT thumb{};
    POINT v = ToView(w, p);
    if (item >= 0 && item < c->itemCount &&
        Send(w, OVM_GETTHUMBRECT, static_cast<WPARAM>(item), Ptr(&thumb)) == 1 &&
        v.x >= thumb.left && v.x <= thumb.right && v.y >= thumb.top && v.y <= thumb.bottom)
      cursor = 10001;
  }
  SetControlCursor(w, cursor);
  // OnWheel sets mouseValues[3] around the mouse move it sends, so that a scroll does not release
  // the capture here.
  if (!c->mouseValues[3] && GetCapture() == w) ReleaseCapture();
}

void MoveBand(OverviewControl* c, HWND w, POINT p) {
  POINT down = DownClient(c);
  if (GetCapture() != w) {
    // A band begins only once the mouse is more than one pixel away on either axis: from
    // (100,100), the point (101,99) is still a click and (102,100) starts the band. After the
    // capture is taken this test no longer applies, so the band can shrink back to its start.
    if (abs(p.x - down.x) <= 1 && abs(p.y - down.y) <= 1) return;
    SetCapture(w);
  }
  SetControlCursor(w, 10002);
  RECT view = ViewRect(w);
  // Signed distance outside the view, 0 when inside. With the view from 0 to 200, x = -5 gives -5,
  // and x = 200 gives 1 because the right edge is already outside.
  int dx = p.x < view.left ? p.x - view.left : p.x >= view.right ? p.x - view.right + 1 : 0;
  int dy = p.y < view.top ? p.y - view.top : p.y >= view.bottom ? p.y - view.bottom + 1 : 0;
  if (dx || dy) {
    // The band scrolls twice as often once the mouse is 50 pixels or more away (2500 is 50
    // squared). For example, dx = 30 and dy = 40 give exactly 2500 and so the 32 interval. The
    // timer is started again only when its kind or interval changes, not on each mouse move.
    int interval = dx * dx + dy * dy < 2500 ? 64 : 32;
    if (ovinput::RunningTimer(c) != ovinput::kTimerBandScroll ||
        ovinput::RunningTimerInterval(c) != interval)
      ovinput::StartInputTimer(c, w, ovinput::kTimerBandScroll, interval);
  } else if (ovinput::RunningTimer(c) == ovinput::kTimerBandScroll) {
    ovinput::StopInputTimer(c, w);
  }
  FollowBand(c, w, p, false);
}

// Maps the scroll directions left in the flags to a cursor. The last four cases combine two of the
// first four bits, such as 0x12 for 0x10 and 0x02. Any other value gives 0, which tells DragTimer
// to choose a drop cursor instead.
int ScrollCursor(int flags) {
  switch (flags) {
    case 0x10:
      return 10006;
    case 0x08:
      return 10007;
    case 0x02:
      return 10008;
    case 0x20:
      return 10009;
    case 0x30:
      return 10010;
    case 0x12:
      return 10011;
    case 0x28:
      return 10012;
    case 0x0A:
      return 10013;
    default:
      return 0;
  }
}

// The drop index of target control `t` at screen point `screen`: the cell under it inside
// its view rectangle, else -1.
int DropIndexAt(HWND t, POINT screen) {
  ScreenToClient(t, &screen);
  return ItemUnder(t, screen);
}

// Moves the target's focus onto a drop index or shows the mark after its last item; the
// cursor that goes with it.
int MarkDrop(HWND t, int index, int count) {
  // With 5 items, indices 0 to 4 take the focus, 5 shows the mark after the last item, and both
  // give cursor 10004. An index of -1 or above 5 clears the mark and gives 10005.
  if (index >= 0 && index < count) {
    SetFocusItem(t, index, 0x11);
    Send(t, OVM_SETDROPMARK, 0);
    return 10004;
  }
  Send(t, OVM_SETDROPMARK, index == count ? 1 : 0);
  return index == count ? 10004 : 10005;
}

using albumdoc::ReadOnly;

void MoveItemDrag(OverviewControl* c, HWND w, POINT p) {
  POINT down = DownClient(c);
  const bool far = abs(p.x - down.x) > 1 || abs(p.y - down.y) > 1;
  // OnButtonDown sets this byte for a left press on an item that was already selected. Until the
  // mouse has left the one-pixel zone nothing happens here, so the press can still end as a plain
  // click.
  if (c->dragFlagBytes[0]) {
    if (abs(p.x - down.x) <= 1 && abs(p.y - down.y) < 2) return;
    c->dragFlagBytes[0] = 0;
  }
  // dragFlagBytes[1] records that the mouse really moved. OnButtonUp reads it to tell a drop from
  // a click, and once set it stays set even if the mouse returns to its starting point.
  if (GetCapture() == w) {
    if (far) c->dragFlagBytes[1] = 1;
  } else {
    if (!far) return;
    SetCapture(w);
    c->dragFlagBytes[1] = 1;
  }
  POINT screen = p;
  ClientToScreen(w, &screen);
  HWND target = WindowFromPoint(screen);
  // The window under the mouse is preferred; if it does not accept files itself, its overlapped
  // window is tried.
  HWND accepting = target && (GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
                       ? target
                       : kqGetOverlappedWindow(target);
  const bool accepts =
      accepting && (GetWindowLongA(accepting, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
  const UINT isWindow = RegisteredMessageId(RM_ISWINDOW);
  const bool local = ovinput::SameProcess(target);
  // Only windows of this process are asked what they are; for others, and for a null handle, the
  // kind is 0.
  auto kind = [&](HWND h) { return local && h ? SendMessageA(h, isWindow, 0, 0) : 0; };
  int cursor = 10014;
  bool autoScroll = false;
  int dropIndex = -1;
  // Nothing can be dropped when no item is selected, or when the target takes no files and is not
  // this control itself.
  if (SelectedCount(w) <= 0 || (!accepts && target != w)) {
    cursor = 10014;
  } else if (!local || (kind(target) != IPIWND_OVERVIEW &&
                        kind(kqGetOverlappedWindow(target)) != IPIWND_ALBUMFRAME)) {
    // The target is neither an overview control nor inside an album frame of this process, so the
    // drop would be a file list. The point is stored in the client coordinates of the accepting
    // window, with a flag for its non-client area, as SendFileDrop later copies them into the
    // DROPFILES header.
    if (ovinput::QueryDrag(w)) {
      cursor = 10004;
      POINT at = screen;
      ScreenToClient(accepting, &at);
      c->mouseValues[0] = at.x;
      c->mouseValues[1] = at.y;
      c->mouseValues[2] =
          SendMessageA(accepting, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTCLIENT;
      c->dragData[1] = accepting;
    }
  } else if (kind(target) == IPIWND_OVERVIEW && !FolderThreadRuns(target)) {
    // A read-only target is neither brought to the front nor marked, and shows the same cursor as
    // a place where nothing can be dropped.
    const bool readOnly = ReadOnly(target);
    if (!readOnly) SetForegroundWindow(kqGetOverlappedWindow(target));
    const int count = static_cast<int>(Send(target, OVM_GETITEMCOUNT));
    POINT tp = screen;
    ScreenToClient(target, &tp);
    int flags = 0;
    // A cell index of 0 or more from this hit test means the point asks for scrolling, so the drag
    // timer is kept or started below.
    autoScroll = Send(target, OVM_HITTESTDROP, reinterpret_cast<WPARAM>(&tp), Ptr(&flags)) >= 0;
    dropIndex = DropIndexAt(target, screen);
    cursor = readOnly ? 10014 : MarkDrop(target, dropIndex, count);
  }
  if (!autoScroll && ovinput::RunningTimer(c) == ovinput::kTimerDragScroll)
    ovinput::StopInputTimer(c, w);
  // While a timer runs, DragTimer chooses the cursor; setting it here too would replace the scroll
  // cursor on each mouse move.
  if (!ovinput::RunningTimer(c)) SetControlCursor(w, cursor);
  HWND previous = DropTarget(c);
  // The control the mouse has just left must lose its drop mark, since later messages go only to
  // the new target.
  if (previous != target && IsOverview(previous)) Send(previous, OVM_SETDROPMARK, 0);
  ovinput::SetDropTarget(c, target);
  c->dragValues[5] = dropIndex;
  StoreLast(c, p, ToView(w, p));
  if (IsOverview(target)) kqImageOV_UpdateWindow(target);
  if (autoScroll && !ovinput::RunningTimer(c))
    ovinput::StartInputTimer(c, w, ovinput::kTimerDragScroll, c->dragStep);
}

LRESULT OnMouseMove(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lParam) {
  // The accepting window is forgotten on every move and stored again only when MoveItemDrag finds
  // one, so that a release does not use a window the mouse has already left.
  c->dragData[1] = nullptr;
  POINT p = PointOf(lParam);
  switch (c->dragMode) {
    case 0:
      MoveWithoutDrag(c, w, p);
      break;
    case 2:
      MoveBand(c, w, p);
      break;
    default:
      MoveItemDrag(c, w, p);
      break;
  }
  return 0;
}

void BandTimer(OverviewControl* c, HWND w) {
  // The cursor is read directly because a resting mouse sends no move messages while the band has
  // to go on scrolling.
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  RECT view = ViewRect(w);
  const thumbgrid::OvGrid g = thumbgrid::GridOf(c);
  // One grid step per tick on each axis where the mouse is outside the view, whatever its
  // distance. The distance affects only the interval chosen in MoveBand.
  int d[2] = {p.x < view.left     ? -g.pitchX
              : p.x >= view.right ? g.pitchX
                                  : 0,
              p.y < view.top       ? -g.pitchY
              : p.y >= view.bottom ? g.pitchY
                                   : 0};
  // The mouse is back inside the view, where ordinary mouse moves drive the band.
  if (!d[0] && !d[1]) {
    ovinput::StopInputTimer(c, w);
    return;
  }
  Send(w, OVM_SCROLLBY, 0, Ptr(d));
  FollowBand(c, w, p, true);
}

void DragTimer(OverviewControl* c, HWND w) {
  POINT screen{};
  GetCursorPos(&screen);
  HWND target = DropTarget(c);
  // The mouse is over another window than the stored target. This tick does nothing, and the next
  // mouse move sets the new target and stops the timer if it is no longer needed.
  if (WindowFromPoint(screen) != target || !IsOverview(target)) return;
  const int count = static_cast<int>(Send(target, OVM_GETITEMCOUNT));
  const int dropIndex = DropIndexAt(target, screen);
  POINT tp = screen;
  ScreenToClient(target, &tp);
  int flags = 0;
  const int cell =
      static_cast<int>(Send(target, OVM_HITTESTDROP, reinterpret_cast<WPARAM>(&tp), Ptr(&flags)));
  int cursor = 0;
  if (cell >= 0) {
    const LRESULT moved =
        Send(target, OVM_SCROLLTOITEM, static_cast<WPARAM>(cell), MAKELONG(flags, 1));
    // The reply tells in its low and high words whether the target moved on each axis. Directions
    // that did not move are dropped from the cursor: 0x12 with a zero low word becomes 0x10,
    // cursor 10006, and with both words zero it becomes 0 and the drop cursor below is used.
    if (!LOWORD(moved)) flags &= ~0x22;
    if (!HIWORD(moved)) flags &= ~0x18;
    cursor = ScrollCursor(flags);
    if (cell < count) {
      SetFocusItem(target, cell, 0x11);
      Send(target, OVM_SETDROPMARK, 0);
    } else if (cell == count) {
      // The cell after the last item is marked only while the mouse is inside the view rectangle,
      // because this hit test can also answer for points outside it.
      Send(target, OVM_SETDROPMARK, InRect(ViewRect(target), tp) ? 1 : 0);
    }
    kqImageOV_UpdateWindow(target);
  }
  // An index equal to the count is a valid drop place, after the last item.
  if (!cursor) cursor = dropIndex < 0 || dropIndex > count ? 10005 : 10004;
  if (ReadOnly(target)) cursor = 10014;
  c->dragValues[5] = dropIndex;
  SetControlCursor(w, cursor);
}

// Each timer works only in its own drag mode, 2 for the band and 1 for items. A tick that arrives
// after the mode has changed stops the timer.
LRESULT OnTimer(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM) {
  if (wParam == ovinput::kTimerBandScroll && c->dragMode == 2)
    BandTimer(c, w);
  else if (wParam == ovinput::kTimerDragScroll && c->dragMode == 1)
    DragTimer(c, w);
  else if (wParam == ovinput::kTimerBandScroll || wParam == ovinput::kTimerDragScroll)
    ovinput::StopInputTimer(c, w);
  return 0;
}

LRESULT OnButtonDown(OverviewControl* c, HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Ignored(c, w)) return 0;
  const bool left = message == WM_LBUTTONDOWN;
  const POINT p = PointOf(lParam);
  if (left && c->editor && !EditingFilePath(c)) Send(w, OVM_EDITITEMTEXT, 1);
  // Read before SetFocus below, since the edit test needs to know whether the control had the
  // focus before this press.
  const bool hadFocus = GetFocus() == w;
  if (!(c->styleCopy & 0x400)) SetFocus(w);
  // A second button pressed during a drag ends it through OnButtonUp. That button is missing from
  // the stored dragFlags, so the drag is cancelled there instead of dropped.
  if (c->dragMode) {
    SendMessageA(w, WM_RBUTTONUP, wParam, lParam);
    return 0;
  }
  HitTestInfo hit{-1, {}, 0, 0};
  Send(w, OVM_HITTESTEX, MAKELONG(p.x, p.y), Ptr(&hit));
  // A press on part 3 edits only when it hits the focus item of a control that already had the
  // focus; the first click just selects. Part 4 needs neither condition. If the edit message
  // returns 0, the press goes on as a normal click.
  if (left && ((hit.part == 3 && hit.index == c->focusItem && hadFocus) || hit.part == 4) &&
      Send(w, OVM_EDITITEMTEXT, 0, Ptr(&hit)))
    return 0;
  // Two results are kept apart: `item` is remembered for any hit of part 2 with a detail, but only
  // part 3, or part 2 with detail 3, starts an item drag. Other hits start a band even though
  // `item` may be valid.
  const int item = hit.part == 3 || (hit.part == 2 && hit.detail) ? hit.index : -1;
  const bool onItem = item >= 0 && (hit.part == 3 || (hit.part == 2 && hit.detail == 3));
  // Controls with either style do not select several items, so they have no band.
  if (!onItem && (c->styleCopy & (0x8 | 0x200))) return 0;
  Send(w, OVM_SETDRAGMODE, onItem ? 1 : 2, 1);
  ovinput::SetDropTarget(c, w);
  c->dragValues[0] = p.x;
  c->dragValues[1] = p.y;
  // From here on the state of the new drag is filled in. The press point is kept in client
  // coordinates for the movement threshold and the context menu, and in view coordinates for the
  // band.
  c->mouse.buttonDown = ToView(w, p);
  // The buttons and keys held at the press; OnButtonUp compares them with those at the release.
  c->dragFlags = LOWORD(wParam);
  c->mouse.lastHitItem = item;
  StoreLast(c, p, c->mouse.buttonDown);
  c->dragFlagBytes[1] = 0;
  c->dropMark = 0;
  c->dragValues[5] = -1;
  if (!onItem) {
    // With Ctrl or Shift held, a press on empty space leaves the selection as it is.
    if (!(wParam & (MK_CONTROL | MK_SHIFT))) Send(w, OVM_SELECTALL, MAKELONG(0, 1));
  } else if (wParam & MK_CONTROL) {
    SetFocusItem(w, item, 0x12);
  } else if (wParam & MK_SHIFT) {
    SetFocusItem(w, item, 0x24);
  } else if (Send(w, OVM_ISSELECTED, static_cast<WPARAM>(item))) {
    SetFocusItem(w, item, 0x11);
    if (left) c->dragFlagBytes[0] = 1;
  } else {
    SetFocusItem(w, item, 0);
  }
  kqImageOV_UpdateWindow(w);
  return 0;
}

// Tells the owner about a context or drag menu, lets it handle or replace the popup, shows
// it and tells the owner the choice. The command to run, 0 when none (or handled).
int RunMenu(OverviewControl* c, HWND w, HMENU menu, int position, int dragMenu, POINT screen,
            HWND owner, HMENU* replacedOut) {
  *replacedOut = nullptr;
  // Slot 0 remembers the last command of the drag menu, slot 1 that of the context menu.
  const int last = c->dragCommands[dragMenu ? 0 : 1];
  HMENU popup = GetSubMenu(menu, position);
  OverviewNotify ask{{w, static_cast<UINT_PTR>(kqGetWindowID(w)), OVN_CONTEXTMENU},
                     {last, dragMenu, static_cast<INT>(reinterpret_cast<INT_PTR>(popup)), -1}};
  // A nonzero answer means the owner dealt with the menu itself. The caller then gets 0, as if
  // nothing had been chosen.
  if (kqImageOverView_SendOwner(w, WM_NOTIFY, ask.hdr.idFrom, Ptr(&ask))) {
    kqImageOV_DestroyMenu(menu);
    return 0;
  }
  // The owner may have written another menu handle into data[2] and a submenu position into
  // data[3]. The handle travels as a 32-bit value, which is enough because Windows menu handles
  // have only 32 significant bits. A null replacement falls back to the original popup.
  HMENU replaced = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ask.data[2]));
  if (replaced != popup && ask.data[3] >= 0) replaced = GetSubMenu(replaced, ask.data[3]);
  if (replaced != popup) *replacedOut = replaced;
  HMENU shown = replaced ? replaced : popup;
  for (int i = 0, n = GetMenuItemCount(shown); i < n; ++i) {
    const UINT id = GetMenuItemID(shown, i);
    // Separators have the identifier 0 and entries that open a submenu have -1; neither is a
    // command to query.
    if (id != 0 && id != static_cast<UINT>(-1))
      Send(w, OVM_QUERYCOMMAND, id, reinterpret_cast<LPARAM>(shown));
  }
  SetMenuDefaultItem(shown, static_cast<UINT>(last), FALSE);
  int command = kqImageOV_TrackPopupMenu(shown, screen.x, screen.y, owner);
  // Destroying the loaded menu also destroys its submenus, the popup among them. A replacement
  // supplied by the owner is not destroyed here.
  kqImageOV_DestroyMenu(menu);
  return command;
}

// Tells the owner the command chosen from a menu and runs it unless the owner handled it.
void RunChosen(OverviewControl* c, HWND w, int command, int dragMenu, HMENU replaced) {
  OverviewNotify told{
      {w, static_cast<UINT_PTR>(kqGetWindowID(w)), OVN_MENUCOMMAND},
      {command, dragMenu, static_cast<INT>(reinterpret_cast<INT_PTR>(replaced)), 0}};
  // The owner is told even when nothing was chosen, so the test for an empty command comes after
  // this call.
  LRESULT handled = kqImageOverView_SendOwner(w, WM_NOTIFY, told.hdr.idFrom, Ptr(&told));
  if (command == 0 || command == -1) return;
  // The choice becomes the default entry next time, and for a drag also the command that
  // DropOnControl runs without a menu. It is stored even when the owner handled the command.
  c->dragCommands[dragMenu ? 0 : 1] = static_cast<WORD>(command);
  if (!handled) SendMessageA(w, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void ContextMenu(OverviewControl* c, HWND w) {
  ovinput::FreeDragData(c);
  if (c->styleCopy & 0x200) return;
  if (c->demoLock.flags && (c->demoLock.value & 0xFF00) == 0xFF00) return;
  int position = 0;
  HMENU menu = reinterpret_cast<HMENU>(Send(w, OVM_LOADCONTEXTMENU, 0, Ptr(&position)));
  if (!menu) return;
  // The menu opens where the button went down, not where it was released.
  POINT screen = DownClient(c);
  ClientToScreen(w, &screen);
  HMENU replaced;
  int command = RunMenu(c, w, menu, position, 0, screen, w, &replaced);
  RunChosen(c, w, command, 0, replaced);
}

// Deletes, from the last to the first, the selected items whose files are gone.
void DropGoneItems(HWND w) {
  const int n = SelectedCount(w);
  if (n <= 0) return;
  std::vector<int> items(static_cast<size_t>(n));
  Send(w, OVM_GETSELITEMS, static_cast<WPARAM>(n), Ptr(items.data()));
  // Going backwards keeps the remaining indices valid. With items 2 and 5 selected, deleting 2
  // first would shift 5 to 4.
  for (int k = n - 1; k >= 0; --k) {
    char path[MAX_PATH + 1] = {};
    ItemTextRequest request{};
    request.index = items[static_cast<size_t>(k)];
    request.buffer = path;
    request.bufferSize = sizeof path;
    if (Send(w, OVM_GETITEMPATH, 0, Ptr(&request)) && kqFileExist(path) != 1)
      Send(w, OVM_DELETEITEMS, static_cast<WPARAM>(request.index), 1);
  }
  kqImageOV_UpdateWindow(w);
}

// Sends the selection's files as WM_DROPFILES to `receiver` (its drop point as stored).
void SendFileDrop(OverviewControl* c, HWND w, HWND receiver, bool withPoint) {
  HGLOBAL list = BuildSelectedFileDrop(IsWindowUnicode(GetDesktopWindow()), w);
  if (!list) return;
  // Only a receiver outside the overview controls gets the point that MoveItemDrag stored.
  if (withPoint)
    if (auto* drop = static_cast<DROPFILES*>(GlobalLock(list))) {
      drop->pt = POINT{c->mouseValues[0], c->mouseValues[1]};
      drop->fNC = c->mouseValues[2];
      GlobalUnlock(list);
    }
  // By the WM_DROPFILES convention the receiver frees the list with DragFinish, so it is not freed
  // here. The call returns after the receiver has handled it, and a folder view can then check
  // which of its files have been moved away.
  SendMessageA(receiver, WM_DROPFILES, reinterpret_cast<WPARAM>(list), 0);
  if (c->styleCopy & OVS_FOLDER) DropGoneItems(w);
}

void DropOnControl(OverviewControl* c, HWND w, HWND target, POINT release) {
  if (ReadOnly(target) || FolderThreadRuns(target)) return;
  ovinput::FreeDragData(c);
  const bool folder = (c->styleCopy & OVS_FOLDER) != 0;
  // Between a folder view and another control the files themselves are passed, as for a foreign
  // window but without a drop point.
  if (folder && target != w) {
    if (ovinput::QueryDrag(w) == 1) SendFileDrop(c, w, target, false);
    return;
  }
  POINT screen = release;
  ClientToScreen(w, &screen);
  const int index = DropIndexAt(target, screen);
  c->dragValues[5] = index;
  // Releasing on the item that was pressed changes nothing, so no menu appears.
  if (target == w && index == c->mouse.lastHitItem) return;
  int command = 0;
  HMENU replaced = nullptr;
  // A left-button drag inside a folder view repeats the last drag command without a menu, if it is
  // allowed now. Other drags choose from a menu that depends on whether this is a folder and
  // whether the target has a separate linked view.
  if (folder && !(c->dragFlags & MK_RBUTTON)) {
    command = c->dragCommands[0];
    if (!Send(w, OVM_QUERYCOMMAND, static_cast<WPARAM>(command))) command = 0;
  } else {
    HWND linked = reinterpret_cast<HWND>(Send(target, OVM_GETLINKEDVIEW));
    const int id = folder ? 10101 : !linked || linked == target ? 10100 : 10110;
    if (HMENU menu = kqImageOV_LoadMenu(w, c->resourceInstance, MAKEINTRESOURCE(id)))
      command = RunMenu(c, w, menu, 0, 1, screen, target, &replaced);
  }
  // The mark is cleared only now, so that it still shows the drop place while the menu is open.
  Send(target, OVM_SETDROPMARK, 0);
  kqImageOV_UpdateWindow(target);
  RunChosen(c, w, command, 1, replaced);
}

LRESULT OnButtonUp(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM lParam) {
  if (Ignored(c, w)) return 0;
  // Ending the drag returns the mode it had, and the branches below depend on that mode.
  const int previous = static_cast<int>(Send(w, OVM_SETDRAGMODE, 0, 0));
  HWND target = DropTarget(c);
  const bool moved = previous == 1 && c->dragFlagBytes[1];
  const bool right = (c->dragFlags & MK_RBUTTON) != 0;
  const WPARAM buttons = MK_LBUTTON | MK_MBUTTON | MK_RBUTTON;
  // A button is held that was not down at the press, so the drag is given up. With dragFlags of
  // MK_LBUTTON (1) and wParam of 3, the bit for the right button (2) remains.
  if (wParam & buttons & ~static_cast<WPARAM>(c->dragFlags)) {
    if (previous == 1 && IsOverview(target)) Send(target, OVM_SETDROPMARK, 0);
  } else if (right && (previous == 2 || (previous == 1 && !moved))) {
    ContextMenu(c, w);
  } else if (moved && SelectedCount(w) > 0) {
    if (IsOverview(target))
      DropOnControl(c, w, target, PointOf(lParam));
    else if (HWND accepting = ovinput::AcceptingWindow(c); accepting && ovinput::QueryDrag(w) == 1)
      SendFileDrop(c, w, accepting, true);
  } else if (previous == 1 && !moved && IsOverview(target)) {
    Send(target, OVM_SETDROPMARK, 0);
    kqImageOV_UpdateWindow(target);
  }
  // DropOnControl can return early without clearing the mark, so it is cleared here after every
  // moved drag onto a control.
  if (moved && IsOverview(target)) {
    Send(target, OVM_SETDROPMARK, 0);
    kqImageOV_UpdateWindow(target);
  }
  ovinput::FreeDragData(c);
  return 0;
}

LRESULT OnDoubleClick(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lParam) {
  if (!(c->styleCopy & 0x2000)) return 0;
  const POINT p = PointOf(lParam);
  HitTestInfo hit{-1, {}, 0, 0};
  Send(w, OVM_HITTESTEX, MAKELONG(p.x, p.y), Ptr(&hit));
  if (hit.index >= 0 && hit.part == 2 && hit.detail == 3)
    SendMessageA(w, WM_COMMAND, static_cast<WPARAM>(c->dblClkCommand), 0);
  return 0;
}

// Takes the message without acting on it.
LRESULT OnMiddleDown(OverviewControl*, HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT OnWheel(OverviewControl* c, HWND w, UINT message, WPARAM wParam, LPARAM) {
  // Both low style bits must be set for the wheel to scroll sideways.
  const bool horizontal = (c->styleCopy & 0x3) == 0x3;
  if (c->editor) Send(w, OVM_EDITITEMTEXT, 2);
  RECT view = ViewRect(w);
  Send(w, OVM_CLIENTTOVIEW, 2, Ptr(&view));
  Send(w, OVM_CLIPTOEXTENT, 0, Ptr(&view));
  const thumbgrid::OvGrid g = thumbgrid::GridOf(c);
  const int lines = kqGetWheelScrollLines(1);
  const int page = horizontal ? view.right - view.left : view.bottom - view.top;
  const int step = horizontal ? g.cellW + g.gapX : g.cellH + g.gapY;
  // -1 is the system setting for scrolling a whole page per notch; the page is the view cut to the
  // grid.
  const int amount = lines == -1 ? page : lines * step;
  const bool wheel = message == WM_MOUSEWHEEL;
  // Only WM_MOUSEWHEEL packs the delta into the high word; otherwise the whole wParam is the
  // delta.
  const int delta = wheel ? static_cast<SHORT>(HIWORD(wParam)) : static_cast<int>(wParam);
  // 120 is one notch. With 3 lines of 100 pixels, a delta of 120 gives -300, so turning the wheel
  // away moves the origin up. Multiplying first keeps part notches: a delta of 40 gives -100
  // instead of 0.
  const int by = -(delta * amount / 120);
  POINT origin = thumbgrid::Origin(c);
  if (horizontal)
    thumbgrid::SetOrigin(c, origin.x + by, origin.y);
  else
    thumbgrid::SetOrigin(c, origin.x, origin.y + by);
  c->mouseValues[3] = 1;
  thumbgrid::SetViewStateValid(c, false);
  Send(w, OVM_UPDATESCROLLBARS, 0);
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(w, &cursor);
  WPARAM keys = wParam;
  // This form carries no key state, so it is put together from the keyboard.
  if (!wheel) {
    keys = MK_MBUTTON;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) keys |= MK_CONTROL;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) keys |= MK_SHIFT;
  }
  // The content has moved under a resting mouse. This move message lets a band or an item drag
  // catch up with the cells now under the cursor.
  SendMessageA(w, WM_MOUSEMOVE, wheel ? LOWORD(keys) : keys, MAKELPARAM(cursor.x, cursor.y));
  c->mouseValues[3] = 0;  // the wheel's scroll ends here
  return 0;
}

const OvRegister kInputMouseHandlers{{WM_TIMER, &OnTimer},
                           {WM_MOUSEMOVE, &OnMouseMove},
                           {WM_LBUTTONDOWN, &OnButtonDown},
                           {WM_RBUTTONDOWN, &OnButtonDown},
                           {WM_LBUTTONUP, &OnButtonUp},
                           {WM_RBUTTONUP, &OnButtonUp},
                           {WM_LBUTTONDBLCLK, &OnDoubleClick},
                           {WM_MBUTTONDOWN, &OnMiddleDown},
                           {WM_MOUSEWHEEL, &OnWheel}};

}  // namespace

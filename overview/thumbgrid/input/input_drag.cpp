// Drag state, drop marks and cursors: the messages that keep the drag mode, the insertion mark
// after the last item, the auto-scroll test near the view's edges, the cursors, and the
// dropped-file lists handed to hosts that run a drag of their own.
#include <algorithm>

#include "core.h"
#include "dispatch.h"
#include "geometry.h"
#include "input.h"
#include "paint_internal.h"
#include "uikit.h"

using thumbgrid::GridOf;
using thumbgrid::ViewRectInView;

namespace {

// Keeps the state of a drag that starts in the control and answers questions about it. Setting the
// drag mode is the hub: it stops the timer, settles a pending click and takes or gives up the
// mouse capture. Handing out a file list later demands that capture, mode 1 and a mouse that has
// moved. The drop test is separate: it turns a point near or beyond the view's edge into direction
// flags and a neighbouring item. The helpers at the end guard the shared record fields, with one
// timer at a time and one prepared file list.
constexpr int kFirstCursor = 10001, kLastCursor = 10016;
// Leaves out Ctrl and Shift, which arrive in the same key state.
constexpr WPARAM kAnyButton = MK_LBUTTON | MK_MBUTTON | MK_RBUTTON;

using ovpaint::Send;

using ovinput::IsOverview;
using ovinput::QueryDrag;

LRESULT OnSetDropMark(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM) {
  const WORD show = LOWORD(wParam);
  // Acts only when the mark appears or disappears. A mark already shown keeps its value: setting 2
  // over 1 changes nothing and repaints nothing.
  if (show ? c->dropMark == 0 : c->dropMark != 0) {
    c->dropMark = show;
    Send(w, OVM_INVALIDATEVIEW);
  }
  return 1;
}

LRESULT OnGetDropMark(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->dropMark; }

LRESULT OnSetDragMode(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM lParam) {
  const WORD previous = c->dragMode;
  WORD mode = LOWORD(wParam);
  // Modes run from 0 to 2; anything else, such as 5, is taken as 1.
  if ((mode & 0x8000) || mode > 2) mode = 1;
  // Comes before the early return, so a caller can free the list without changing the mode.
  if (lParam) ovinput::FreeDragData(c);
  if (mode == previous) return previous;
  ovinput::StopInputTimer(c, w);
  // The click still pending from the press is carried out now. Its flag is cleared before the
  // send, so a nested mode change does not repeat it.
  if (c->dragFlagBytes[0]) {
    c->dragFlagBytes[0] = 0;
    Send(w, OVM_SETFOCUSITEM, static_cast<WPARAM>(c->focusItem), MAKELONG(1, 0));
  }
  // Gives up the capture only if this window holds it, and below takes it only if no window of the
  // thread does. `dragMode` still has the old value while ReleaseCapture sends WM_CAPTURECHANGED.
  if (mode == 0) {
    if (GetCapture() == w) ReleaseCapture();
  } else if (!GetCapture()) {
    SetCapture(w);
  }
  if (previous == 2) kqImageOV_InvalidateRect(w, nullptr, FALSE);
  c->dragMode = mode;
  return previous;
}

LRESULT OnGetDragMode(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->dragMode; }

// The flag of the nearer side when the point lies within `reach` of it; `towardLow` wins a tie.
int NearerSide(int fromLow, int fromHigh, int reach, int lowFlag, int highFlag) {
  // With a reach of 30, distances 10 and 50 give the low flag, while 40 and 60 give none.
  if (fromLow <= fromHigh) return fromLow <= reach ? lowFlag : 0;
  return fromHigh <= reach ? highFlag : 0;
}

// Returns the item one step from the point's cell toward the flagged sides and writes the flags:
// 0x20 left, 0x02 right, 0x10 up, 0x08 down. It returns -1, leaving the flags untouched, when no
// side applies.
LRESULT OnHitTestDrop(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM lParam) {
  const POINT* point = reinterpret_cast<const POINT*>(wParam);
  int* flagsOut = reinterpret_cast<int*>(lParam);
  if (!point || !flagsOut) return -1;
  POINT v = *point;
  Send(w, OVM_CLIENTTOVIEW, 1, reinterpret_cast<LPARAM>(&v));
  int column = static_cast<int>(Send(w, OVM_COLUMNFROMX, MAKELONG(0, 1), v.x));
  int row = static_cast<int>(Send(w, OVM_ROWFROMY, MAKELONG(0, 1), v.y));
  if (column == -1 && row == -1) return -1;
  const RECT view = ViewRectInView(c, w);
  RECT visible{};
  Send(w, OVM_CELLSTOUCHINGRECT, reinterpret_cast<WPARAM>(&view),
       reinterpret_cast<LPARAM>(&visible));
  const thumbgrid::OvGrid g = GridOf(c);
  const int W = g.cellW, H = g.cellH;
  const int columns = static_cast<int>(Send(w, OVM_GETCOLUMNCOUNT));
  const int rows = static_cast<int>(Send(w, OVM_GETROWCOUNT));
  const bool outsideX = v.x < view.left || v.x >= view.right;
  const bool outsideY = v.y < view.top || v.y >= view.bottom;
  int h = 0, vflag = 0;
  // Left of the view, the flag is set only if a column lies there; otherwise column 0 is used
  // without a direction. The top edge works the same way.
  if (v.x < view.left) {
    if (column == -1)
      column = 0;
    else
      h = 0x20;
  } else if (v.x >= view.right) {
    // Past the right edge the flag is set even where no column lies; the clamp at the end keeps
    // the step inside the grid.
    h = 0x02;
    if (column == -1) column = columns - 1;
  } else if (outsideY) {
    // The point is above or below the view but level with it sideways. Within a quarter cell of a
    // corner it gets a second direction, which makes the step diagonal.
    h = NearerSide(v.x - view.left, view.right - v.x, W / 4, 0x20, 0x02);
  }
  if (v.y < view.top) {
    if (row == -1)
      row = 0;
    else
      vflag = 0x10;
  } else if (v.y >= view.bottom) {
    vflag = 0x08;
    if (row == -1) row = rows - 1;
  } else if (outsideX) {
    vflag = NearerSide(v.y - view.top, view.bottom - v.y, H / 4, 0x10, 0x08);
  }
  CellPos cell{column, row};
  const int index =
      column < 0 || row < 0
          ? -1
          : static_cast<int>(Send(w, OVM_CELLTOINDEX, 0, reinterpret_cast<LPARAM>(&cell)));
  RECT r{};
  if (index >= 0 &&
      Send(w, OVM_GETCELLRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) == 1) {
    // Distances count from the visible part of the cell. If a cell starts at 100 but the view at
    // 160, a point at 170 is 10 from the edge, not 70.
    IntersectRect(&r, &r, &view);
    if (!h) {
      // The bounds are inclusive, so equal ones mean a single column in view. Both its sides are
      // then edges of the view, and the nearer one decides.
      if (visible.left == visible.right)
        h = NearerSide(v.x - r.left, r.right - v.x, W / 4, 0x20, 0x02);
      else if (column == visible.left && v.x - r.left <= W / 4)
        h = 0x20;
      else if (column == visible.right && r.right - v.x <= W / 4)
        h = 0x02;
    }
    if (!vflag) {
      // The same rule for a single row in view; with more rows, only the first and last react.
      if (visible.top == visible.bottom)
        vflag = NearerSide(v.y - r.top, r.bottom - v.y, H / 4, 0x10, 0x08);
      else if (row == visible.top && v.y - r.top <= H / 4)
        vflag = 0x10;
      else if (row == visible.bottom && r.bottom - v.y <= H / 4)
        vflag = 0x08;
    }
  }
  const int flags = h | vflag;
  if (!flags) return -1;
  // Column 3 with 0x20 becomes 2; column 0 becomes -1 and is brought back to 0 by the clamp.
  if (flags & 0x20) --column;
  if (flags & 0x02) ++column;
  if (flags & 0x10) --row;
  if (flags & 0x08) ++row;
  // The inner max keeps the upper bound at 0 in an empty grid, because std::clamp needs a range
  // that is not reversed.
  cell = CellPos{std::clamp(column, 0, std::max(columns - 1, 0)),
                 std::clamp(row, 0, std::max(rows - 1, 0))};
  *flagsOut = flags;
  return Send(w, OVM_CELLTOINDEX, 0, reinterpret_cast<LPARAM>(&cell));
}

LRESULT OnGetCursor(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  const int id = static_cast<int>(wParam);
  if (id < kFirstCursor || id > kLastCursor) return 0;
  // Cursors of a module are shared: loading one again gives the same handle.
  return reinterpret_cast<LRESULT>(LoadCursorA(c->resourceInstance, MAKEINTRESOURCE(id)));
}

// A button is down now that was not down at the press.
bool NewButton(const OverviewControl* c, WPARAM keys) {
  // Pressed with the left button (1) and now left and right (3), the mask leaves 2, so the answer
  // is true. A button released since the press does not count.
  return (keys & kAnyButton & ~static_cast<WPARAM>(c->dragFlags)) != 0;
}

LRESULT OnBeginDragFiles(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM) {
  // Without the capture the drag is no longer this window's, so no list is made.
  if (!(wParam & kAnyButton) || GetCapture() != w || !(c->exStyle & 0x10000)) return 0;
  if (QueryDrag(w) != 2 || c->busy) return 0;
  if (c->dragMode != 1 || !c->dragFlagBytes[1] || NewButton(c, wParam)) return 0;
  if (c->dragFlags & MK_RBUTTON) return 0;
  if (Send(w, OVM_GETSELITEMS) <= 0) return 0;
  HWND target = ovinput::DropTarget(c);
  const bool overview = IsOverview(target);
  // Another overview control gets a file list only if it is writable and this control shows a
  // folder. A drop back on this window never does.
  const bool writableOther = overview && target != w &&
                             !(GetWindowLongA(target, GWL_STYLE) & OVS_READONLY) &&
                             (c->styleCopy & OVS_FOLDER);
  if (overview && !writableOther) return 0;
  // The list goes back to the sender and is not stored in the record, so FreeDragData does not
  // release it.
  HGLOBAL list = BuildSelectedFileDrop(IsWindowUnicode(GetDesktopWindow()), w);
  if (!list) return 0;
  if (auto* drop = static_cast<DROPFILES*>(GlobalLock(list))) {
    // The drop point is relative to the accepting window; `fNC` tells the receiver whether it lies
    // outside the client area.
    drop->pt = POINT{c->mouseValues[0], c->mouseValues[1]};
    drop->fNC = c->mouseValues[2];
    GlobalUnlock(list);
  }
  return reinterpret_cast<LRESULT>(list);
}

LRESULT OnDropOnWindow(OverviewControl* c, HWND w, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam != 0) return 0;
  // With no button down the answer is 1 at once, before the drag permission and busy state are
  // looked at.
  if (!(static_cast<WPARAM>(lParam) & kAnyButton)) return 1;
  if (!(c->exStyle & 0x10000) || QueryDrag(w) != 2 || c->busy) return 0;
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return 0;
  if (NewButton(c, static_cast<WPARAM>(lParam))) return 0;
  HWND under = WindowFromPoint(cursor);
  // Over an overview control the answer is 1 only from a folder to a different window, otherwise
  // 2. Any other window gives 1.
  if (IsOverview(under)) return (c->styleCopy & OVS_FOLDER) && under != w ? 1 : 2;
  return 1;
}

// The drag that began in this control, while its target is an overview control of this process.
LRESULT OnGetDragInfo(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<DragInfo*>(lParam);
  const HWND target = ovinput::DropTarget(c);
  // A null pointer or a target that is no overview control gives 0 and leaves the caller's
  // structure unwritten.
  if (!info || !IsOverview(target)) return 0;
  *info = DragInfo{w,
                   target,
                   c->dragValues[5],
                   c->dragValues[0],
                   c->dragValues[1],
                   c->dragFlags,
                   c->dragCommands[0]};
  return 1;
}

const OvRegister kInputDragHandlers{
    {OVM_SETDROPMARK, &OnSetDropMark},       {OVM_GETDROPMARK, &OnGetDropMark},
    {OVM_SETDRAGMODE, &OnSetDragMode},       {OVM_GETDRAGMODE, &OnGetDragMode},
    {OVM_HITTESTDROP, &OnHitTestDrop},       {OVM_GETCURSOR, &OnGetCursor},
    {OVM_BEGINDRAGFILES, &OnBeginDragFiles}, {OVM_DROPONWINDOW, &OnDropOnWindow},
    {OVM_GETDRAGINFO, &OnGetDragInfo}};

}  // namespace

namespace ovinput {

bool SameProcess(HWND window) {
  DWORD process = 0;
  // A null or dead window fails here, since no thread is found for it.
  return window && GetWindowThreadProcessId(window, &process) && process == GetCurrentProcessId();
}

bool IsOverview(HWND window) {
  // The process test comes first, so the message is never sent to another program, where a hung
  // window would block the caller.
  return SameProcess(window) &&
         SendMessageA(window, RegisteredMessageId(RM_ISWINDOW), 0, 0) == IPIWND_OVERVIEW;
}

LRESULT QueryDrag(HWND window) {
  // Can live on the stack because SendMessage returns only after the notification has been
  // handled.
  OverviewNotify n{{window, static_cast<UINT_PTR>(kqGetWindowID(window)), OVN_QUERYDRAG}, {}};
  return SendMessageA(window, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

void SetControlCursor(HWND window, int id) {
  // An id outside the range, such as 10017, yields 0, and SetCursor then hides the cursor.
  SetCursor(reinterpret_cast<HCURSOR>(kqSendMsg(window, OVM_GETCURSOR, id, 0)));
}

void StartInputTimer(OverviewControl* c, HWND window, UINT_PTR id, int interval) {
  // The record has room for one timer id, so another one must be stopped before its id is
  // overwritten. The same id is simply re-timed by SetTimer.
  if (c->mouse.timers[0] && c->mouse.timers[0] != id) KillTimer(window, c->mouse.timers[0]);
  SetTimer(window, id, static_cast<UINT>(interval), nullptr);
  c->mouse.timers[0] = id;
  c->dragValues[4] = interval;
}

void StopInputTimer(OverviewControl* c, HWND window) {
  // Does nothing when no timer runs, so callers need not check first.
  if (c->mouse.timers[0]) KillTimer(window, c->mouse.timers[0]);
  c->mouse.timers[0] = 0;
  c->dragValues[4] = 0;
}

void FreeDragData(OverviewControl* c) {
  if (c->dragData[0]) GlobalFree(static_cast<HGLOBAL>(c->dragData[0]));
  // Clearing the handle makes a second call harmless. The window beside it is not owned, only
  // forgotten.
  c->dragData[0] = nullptr;
  c->dragData[1] = nullptr;
}

}  // namespace ovinput

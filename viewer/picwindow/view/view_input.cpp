// The view control's input: the mouse tools (drag to scroll, click to zoom, drag a selection
// with autoscroll, move a preview window), the wheel, the keys, the popup menus with their
// owner-drawn icons, the timers and the mouse position reported to the owner.
#include <algorithm>
#include <iterator>

#include "appcore.h"
#include "picwindow_view.h"
#include "uikit.h"
#include "view_dispatch.h"

namespace {

// Turns button, wheel, key and timer messages into scrolling, zooming, selecting and window moves,
// all kept in the shared ViewControlState. A press makes ButtonDown capture the mouse, set the
// tracking flag and store an anchor; MouseMove then works from that anchor until EndTracking
// releases the capture, cursor clip and scroll timer together. Timer ticks, wheel turns and the
// Shift key feed MouseMove again through MouseMoveAtCursor, so a resting mouse still scrolls and
// gets the right cursor. Coordinates are converted by sending messages to the same window, and the
// results depend on the zoom and scroll at that moment. The handlers are entered in the dispatch
// table when kViewInputHandlers is constructed.
constexpr UINT kScrollTimer = 2;
// With the mouse resting at an edge, a selection drag advances one line step per tick, so about
// ten steps a second.
constexpr UINT kScrollMilliseconds = 100;
// These ids must equal the cursor group ids in the resource table; with an id that is not there
// SetModuleCursor shows the arrow.
constexpr int kHandCursor = 10001, kEnlargeCursor = 10003, kReduceCursor = 10004,
              kSelectCursor = 10005;
// Menus and cursors are separate resource types, so 10001 can name both the preview menu and the
// hand cursor.
constexpr int kNormalMenu = 10000, kPreviewMenu = 10001;

// Reads the window style on each call, so a style changed at run time takes effect at once.
bool Preview(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & IVS_FITWINDOW) != 0; }

// Converts one point by sending a conversion message with count 1. The point is passed by value,
// so the caller's copy keeps its old coordinates.
POINT Convert(HWND hwnd, UINT message, POINT p) {
  SendMessageA(hwnd, message, 1, reinterpret_cast<LPARAM>(&p));
  return p;
}

// The halves are read as signed 16-bit values because a captured mouse can be left of or above the
// client area: 0xFFFB must become -5, not 65531.
POINT ClientPoint(LPARAM lParam) {
  return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Expects picture coordinates. The right and bottom limits are exclusive: in a picture 100 wide, x
// runs from 0 to 99.
bool InPicture(const ViewControlState& s, POINT p) {
  return p.x >= 0 && p.y >= 0 && p.x < s.pictureSize.cx && p.y < s.pictureSize.cy;
}

void SetModuleCursor(const ViewControlState& s, int id) {
  HCURSOR cursor = LoadCursorA(s.resourceModule, MAKEINTRESOURCEA(id));
  SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

void SetSystemCursor(LPCSTR id) { SetCursor(LoadCursorA(nullptr, id)); }

void Deactivate(const ViewControlState& s) {
  if (s.tooltip) SendMessageA(s.tooltip, TTM_ACTIVATE, FALSE, 0);
}

// Sends a mouse move for the current cursor position, handled before this returns. The caller
// supplies the key flags because MouseMove takes Shift from wParam and not from the keyboard.
void MouseMoveAtCursor(HWND hwnd, WPARAM keys) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  SendMessageA(hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
}

// ---- Tools ------------------------------------------------------------------------------------
LRESULT SetTool(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  const int tool = LOWORD(wParam);
  if (tool != s->tool) {
    s->tool = tool;
    // The nonzero argument ends a running drag without the IVN_TRACKEND notification.
    SendMessageA(hwnd, IVM_ENDTRACKING, 1, 0);
    kqResumeCursor(hwnd);
  }
  return 1;
}

LRESULT GetTool(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->tool; }

// Undoes what StartTracking and the drag set up. Without a running drag it does nothing, so
// callers may send it freely. With wParam 0 the parent is told through IVN_TRACKEND; any other
// value ends the drag silently and answers 1.
LRESULT EndTracking(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (!s->tracking) return 0;
  if (GetCapture() == hwnd) ReleaseCapture();
  s->tracking = 0;
  if (s->tool == IVTOOL_MOVEWINDOW) SetSystemCursor(IDC_ARROW);
  // Restores the tooltip to the stored setting, since StartTracking switched it off for the drag.
  if (s->tooltip) SendMessageA(s->tooltip, TTM_ACTIVATE, WPARAM(s->tooltipActive), 0);
  ClipCursor(nullptr);
  if (s->scrollTimer) KillTimer(hwnd, s->scrollTimer);
  s->scrollTimer = 0;
  if (wParam != 0) return 1;
  ViewNotifyParent(hwnd, IVN_TRACKEND);
  return 0;
}

// ---- Popup menu and its icons ----------------------------------------------------------------
void CheckZoomItem(HMENU popup, LONG zoom) {
  const struct {
    LONG zoom;
    UINT item;
  } items[] = {{0x40000, 46}, {0x30000, 45}, {0x20000, 44}, {0x10000, 43},
               {0x8000, 47},  {0x4000, 48},  {0x2000, 49}};
  for (const auto& i : items)
    if (zoom == i.zoom) CheckMenuItem(popup, i.item, MF_BYCOMMAND | MF_CHECKED);
}

// Builds the menu anew for each call, so states, check marks and the default item reflect the
// present view. The chosen command is sent only after the menu has been destroyed.
void PopupMenu(ViewControlState* s, HWND hwnd, POINT client) {
  const bool preview = Preview(hwnd);
  HMENU menu = LoadMenuA(s->resourceModule, MAKEINTRESOURCEA(preview ? kPreviewMenu : kNormalMenu));
  if (!menu) return;
  SetViewMenuIcons(menu);
  HMENU popup = GetSubMenu(menu, 0);
  const int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(popup, i);
    // GetMenuItemID gives -1 for an item that opens a submenu and 0 for the separators; neither
    // has a command state to ask for.
    if (id == UINT(-1) || id == 0) continue;
    // The state query also receives the popup handle. An answer of -1 skips the check mark step
    // for this item.
    if (SendMessageA(hwnd, IVM_GETCOMMANDSTATE, id, reinterpret_cast<LPARAM>(popup)) == -1)
      continue;
    const bool smooth = (s->options & IVOPT_SMOOTHZOOM) != 0;
    if ((id == IVCMD_ZOOMFAST && !smooth) || (id == IVCMD_ZOOMSMOOTH && smooth))
      CheckMenuItem(popup, id, MF_BYCOMMAND | MF_CHECKED);
  }
  // The last argument FALSE means the default item is found by command id, not by position. The id
  // may come from the other menu, as one field serves both.
  if (s->lastPopupCommand > 0) SetMenuDefaultItem(popup, UINT(s->lastPopupCommand), FALSE);
  CheckZoomItem(popup, s->zoom.x);
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  const int chosen = kqTrackPopupMenu(popup, screen.x, screen.y, hwnd);
  kqDeleteMenuOwnerDraw(menu);
  DestroyMenu(menu);
  // "ｷｬﾝｾﾙ" closes the menu: no command of that id exists, so it is neither sent nor kept.
  if (chosen <= 0 || chosen == IVCMD_POPUPCANCEL) return;
  s->lastPopupCommand = chosen;
  // A preview handles its own commands; a normal view hands them to its owner.
  if (preview)
    SendMessageA(hwnd, WM_COMMAND, WPARAM(chosen), 0);
  else
    kqSendOwner(hwnd, WM_COMMAND, WPARAM(chosen), 0);
}

// ---- Mouse -------------------------------------------------------------------------------------
void ZoomClick(ViewControlState* s, HWND hwnd, POINT client, bool shift) {
  const POINT picture = Convert(hwnd, IVM_CLIENTTOIMAGE, client);
  if (!InPicture(*s, picture)) return;
  const bool enlarge = s->tool == IVTOOL_ZOOMIN || (s->tool == IVTOOL_ZOOM && !shift);
  // Both axes get the factor derived from the horizontal zoom. From 0x10000 (65536) enlarging
  // gives 81920, and reducing that gives 65536 again.
  const double f = s->zoom.x / 65536.0;
  const LONG zoom = LONG((enlarge ? f * 1.25 : f / 1.25) * 65536.0);
  LONG factors[2] = {zoom, zoom};
  SendMessageA(hwnd, IVM_SETZOOM, 0, reinterpret_cast<LPARAM>(factors));
  // Goes from picture to zoomed coordinates by way of client ones, now with the new zoom. At 1.25
  // times, picture x 400 becomes 500; with 600 visible pixels the scroll position is 500 - 300 =
  // 200. A position past the ends is limited by the layout.
  const POINT zoomed = Convert(hwnd, IVM_CLIENTTOZOOMED, Convert(hwnd, IVM_IMAGETOCLIENT, picture));
  POINT scroll{zoomed.x - s->visible.cx / 2, zoomed.y - s->visible.cy / 2};
  SendMessageA(hwnd, IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
  UpdateWindow(hwnd);
  ViewNotifyParent(hwnd, IVN_TRACKEND);
}

void StartTracking(ViewControlState* s, HWND hwnd) {
  SetCapture(hwnd);
  s->tracking = 1;
  Deactivate(*s);
}

LRESULT ButtonDown(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A press while the mouse is captured, such as the second button during a drag, only ends the
  // drag and starts nothing new.
  if (GetCapture()) {
    SendMessageA(hwnd, IVM_ENDTRACKING, 0, 0);
    return 0;
  }
  const POINT client = ClientPoint(lParam);
  if (message == WM_RBUTTONDOWN) {
    PopupMenu(s, hwnd, client);
    return 0;
  }
  if (!s->tool || !s->zoomed.header) return 0;
  switch (s->tool) {
    case IVTOOL_HAND:
      // The hand anchors in zoomed coordinates, the unit that IVM_SCROLLBY scrolls in.
      s->dragAnchor = Convert(hwnd, IVM_CLIENTTOZOOMED, client);
      StartTracking(s, hwnd);
      break;
    case IVTOOL_SELECT: {
      // The selection anchors in picture coordinates, so its fixed corner stays on the same pixel
      // while autoscroll moves the view.
      s->dragAnchor = s->dragPoint = Convert(hwnd, IVM_CLIENTTOIMAGE, client);
      StartTracking(s, hwnd);
      SendMessageA(hwnd, IVM_SETSELECTION, 0, 0);
      UpdateWindow(hwnd);
      RECT clip;
      GetClientRect(hwnd, &clip);
      // ClipCursor keeps the cursor below the right and bottom limits, while AutoScroll needs it
      // to reach them. The extra 5 pixels make that possible; the left and top limits can be
      // reached as they are.
      clip.right += 5;
      clip.bottom += 5;
      MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&clip), 2);
      ClipCursor(&clip);
      break;
    }
    case IVTOOL_MOVEWINDOW: {
      s->dragAnchor = client;
      StartTracking(s, hwnd);
      SetSystemCursor(IDC_SIZEALL);
      RECT r;
      kqGetWindowRect(hwnd, &r);
      // Remembers where the window stood so that Escape in OnKey can put it back.
      s->dragWindowPos = {r.left, r.top};
      break;
    }
    default:
      // Zoom tools act at once on the press and never capture the mouse, which is why ButtonUp has
      // nothing to do for them.
      ZoomClick(s, hwnd, client, (wParam & MK_SHIFT) != 0);
      break;
  }
  return 0;
}

LRESULT ButtonUp(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  if (s->tool == IVTOOL_HAND || s->tool == IVTOOL_SELECT || s->tool == IVTOOL_MOVEWINDOW)
    SendMessageA(hwnd, IVM_ENDTRACKING, 0, 0);
  return 0;
}

LRESULT DoubleClick(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  if (s->tool == IVTOOL_MOVEWINDOW) SendMessageA(hwnd, WM_COMMAND, IVCMD_MAXIMIZE, 0);
  return 0;
}

// The selection autoscroll: a line's step towards an edge the mouse is at or beyond, while
// that side can still scroll.
POINT AutoScroll(const ViewControlState& s, HWND hwnd, POINT client) {
  RECT r;
  GetClientRect(hwnd, &r);
  POINT d{0, 0};
  // The sign follows IVM_SCROLLBY, which subtracts: a positive step moves the view towards the
  // left or top. When a side has no more to show the step is 0, and MouseMove then stops the
  // timer.
  if (client.x <= r.left && s.scroll.x > 0) d.x = s.lineStep;
  if (client.x >= r.right && s.scroll.x + s.visible.cx < s.zoomedSize.cx) d.x = -s.lineStep;
  if (client.y <= r.top && s.scroll.y > 0) d.y = s.lineStep;
  if (client.y >= r.bottom && s.scroll.y + s.visible.cy < s.zoomedSize.cy) d.y = -s.lineStep;
  return d;
}

void MoveWindowTool(ViewControlState* s, HWND hwnd, bool captured) {
  if (!captured) {
    SetSystemCursor(IDC_ARROW);
    return;
  }
  SetSystemCursor(IDC_SIZEALL);
  POINT mouse;
  GetCursorPos(&mouse);
  HWND parent = GetParent(hwnd);
  RECT bounds;
  GetWindowRect(parent ? parent : hwnd, &bounds);
  if (!PtInRect(&bounds, mouse)) {
    // Outside the parent the cursor is pulled back and the window stays put for this move. The
    // limits are right - 1 and bottom - 1 because PtInRect excludes those edges.
    SetCursorPos(std::clamp(mouse.x, bounds.left, bounds.right - 1),
                 std::clamp(mouse.y, bounds.top, bounds.bottom - 1));
    return;
  }
  POINT inParent = mouse;
  if (parent) ScreenToClient(parent, &inParent);
  RECT r;
  GetWindowRect(hwnd, &r);
  // Subtracting the press point keeps the grabbed spot under the mouse: mouse (300, 200) in the
  // parent and anchor (40, 30) give the position (260, 170).
  SetWindowPos(hwnd, nullptr, inParent.x - s->dragAnchor.x, inParent.y - s->dragAnchor.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT MouseMove(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  const bool captured = GetCapture() == hwnd;
  // A capture without a running drag belongs to something else, so neither the cursor nor the
  // reported position is touched.
  if (captured && !s->tracking) return 0;
  const POINT client = ClientPoint(lParam);
  const bool picture = s->zoomed.header != nullptr;
  // Without a picture the tools fall through to the plain arrow, except moving the window, which
  // needs none.
  switch (picture || s->tool == IVTOOL_MOVEWINDOW ? s->tool : 0) {
    case IVTOOL_HAND:
      SetModuleCursor(*s, kHandCursor);
      if (captured) {
        s->dragPoint = Convert(hwnd, IVM_CLIENTTOZOOMED, client);
        // With scroll 100, dragging from client x 50 to 60 gives anchor 150, point 160 and a
        // distance of 10. The scroll falls to 90 and the picture follows the mouse.
        POINT d{s->dragPoint.x - s->dragAnchor.x, s->dragPoint.y - s->dragAnchor.y};
        SendMessageA(hwnd, IVM_SCROLLBY, 0, reinterpret_cast<LPARAM>(&d));
        UpdateWindow(hwnd);
        // Scrolling changed which zoomed point lies under the mouse, so the anchor is taken again;
        // otherwise the next move would count this distance twice.
        s->dragAnchor = s->dragPoint = Convert(hwnd, IVM_CLIENTTOZOOMED, client);
      }
      break;
    case IVTOOL_SELECT:
      SetModuleCursor(*s, kSelectCursor);
      if (captured) {
        POINT d = AutoScroll(*s, hwnd, client);
        if (d.x || d.y) {
          // Setting a timer with the same id restarts it, so moves during autoscroll do not pile
          // up timers.
          s->scrollTimer = UINT(SetTimer(hwnd, kScrollTimer, kScrollMilliseconds, nullptr));
          SendMessageA(hwnd, IVM_SCROLLBY, 0, reinterpret_cast<LPARAM>(&d));
        } else if (s->scrollTimer) {
          KillTimer(hwnd, s->scrollTimer);
          s->scrollTimer = 0;
        }
        // Converted after the scroll step, so the selection reaches into the part that has just
        // come into view.
        s->dragPoint = Convert(hwnd, IVM_CLIENTTOIMAGE, client);
        // Dragging left or up makes left exceed right or top exceed bottom at this point.
        RECT r{s->dragAnchor.x, s->dragAnchor.y, s->dragPoint.x, s->dragPoint.y};
        kqAdjustWindowRect(&r);
        SendMessageA(hwnd, IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&r));
        UpdateWindow(hwnd);
      }
      break;
    case IVTOOL_MOVEWINDOW:
      MoveWindowTool(s, hwnd, captured);
      break;
    case IVTOOL_ZOOM:
    case IVTOOL_ZOOMIN:
    case IVTOOL_ZOOMOUT: {
      const bool reduce =
          s->tool == IVTOOL_ZOOMOUT || (s->tool == IVTOOL_ZOOM && (wParam & MK_SHIFT));
      if (InPicture(*s, Convert(hwnd, IVM_CLIENTTOIMAGE, client)))
        SetModuleCursor(*s, reduce ? kReduceCursor : kEnlargeCursor);
      else
        SetSystemCursor(IDC_NO);
      break;
    }
    default:
      SetSystemCursor(IDC_ARROW);
      break;
  }
  // NMHDR must come first, as the parent receives WM_NOTIFY with a pointer to it. The position is
  // in picture coordinates and is not limited to the picture, so it can be negative or beyond its
  // size.
  struct {
    NMHDR header;
    LONG x, y;
  } note{{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), IVN_CURSORPOS}, 0, 0};
  const POINT at = Convert(hwnd, IVM_CLIENTTOIMAGE, client);
  note.x = at.x;
  note.y = at.y;
  if (HWND parent = GetParent(hwnd))
    SendMessageA(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&note));
  return 0;
}

// ---- Wheel, timers and keys ------------------------------------------------------------------
void Wheel(ViewControlState* s, HWND hwnd, int delta, WPARAM keys) {
  const int lines = kqGetWheelScrollLines(1);
  RECT r;
  GetClientRect(hwnd, &r);
  // A line count of -1 stands for a whole page, here the client height.
  const int amount = lines == -1 ? r.bottom - r.top : s->lineStep * lines;
  // Multiplying before dividing keeps partial notches: with 48 pixels per notch a delta of 40
  // scrolls 40 * 48 / 120 = 16. Overshoot is corrected when the layout is recomputed, which needs
  // layoutValid cleared.
  s->scroll.y -= delta * amount / 120;
  s->layoutValid = 0;
  SendMessageA(hwnd, IVM_UPDATE, 0, 0);
  // The picture has moved under a resting mouse, so cursor, position and any running drag are
  // brought up to date.
  MouseMoveAtCursor(hwnd, keys);
}

LRESULT OnWheel(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  Wheel(s, hwnd, static_cast<short>(HIWORD(wParam)), LOWORD(wParam));
  return 0;
}

LRESULT OnWheelRoll(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  // This message carries only the delta, so the modifier flags are gathered from the keyboard
  // state.
  WPARAM keys = MK_MBUTTON;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  Wheel(s, hwnd, static_cast<int>(wParam), keys);
  return 0;
}

LRESULT OnTimer(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  // Ticks that arrive while a menu is open are dropped, so nothing scrolls or animates behind it.
  if (kqIsMenuLoop()) return 0;
  if (wParam == kScrollTimer) {
    MouseMoveAtCursor(hwnd, MK_LBUTTON);
  } else if (wParam == s->frameTimer && s->frameTimer) {
    SendMessageA(hwnd, IVM_ANIMATESELFRAME, 1, 0);
    UpdateWindow(hwnd);
  }
  return 0;
}

LRESULT OnKey(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Shift swaps enlarging and reducing for this tool, so pressing or releasing it refreshes the
  // cursor without waiting for a mouse move.
  if (wParam == VK_SHIFT && s->tool == IVTOOL_ZOOM) {
    MouseMoveAtCursor(hwnd, message == WM_KEYDOWN ? MK_SHIFT : 0);
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    // The window is put back before the drag ends, since EndTracking clears both the tracking flag
    // and the capture tested here.
    if (s->tool == IVTOOL_MOVEWINDOW && s->tracking && GetCapture() == hwnd)
      SetWindowPos(hwnd, nullptr, s->dragWindowPos.x, s->dragWindowPos.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(hwnd, IVM_ENDTRACKING, 0, 0);
    return 0;
  }
  // The order is fixed by the commands: the index is added to IVCMD_NAV_UP, so VK_NEXT at index 3
  // sends IVCMD_NAV_UP + 3.
  static const UINT kKeys[] = {VK_UP,   VK_DOWN, VK_PRIOR, VK_NEXT,
                               VK_HOME, VK_END,  VK_LEFT,  VK_RIGHT};
  if (message == WM_KEYDOWN && s->kind == CTLKIND_MULTI)
    for (int i = 0; i < 8; ++i)
      if (wParam == kKeys[i]) {
        kqSendOwner(hwnd, WM_COMMAND, WPARAM(IVCMD_NAV_UP + i), 0);
        return 0;
      }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

const IvRegister kViewInputHandlers{
    {IVM_SETTOOL, &SetTool},
    {IVM_GETTOOL, &GetTool},
    {IVM_ENDTRACKING, &EndTracking},
    {WM_LBUTTONDOWN, &ButtonDown},
    {WM_RBUTTONDOWN, &ButtonDown},
    {WM_LBUTTONUP, &ButtonUp},
    {WM_RBUTTONUP, &ButtonUp},
    {WM_LBUTTONDBLCLK, &DoubleClick},
    {WM_MOUSEMOVE, &MouseMove},
    {WM_MOUSEWHEEL, &OnWheel},
    {IVX_WHEELROLL, &OnWheelRoll},
    {WM_TIMER, &OnTimer},
    {WM_KEYDOWN, &OnKey},
    {WM_KEYUP, &OnKey},
};

}  // namespace

// The menu icons: image list A (kqImage_CreateImageList(1002)) and B (0) of the view controls.
PF_EXTERN_C PF_API int SetViewMenuIcons(HMENU menu) try {
  if (!menu) return 0;
  HIMAGELIST a = ViewMenuImageList(0), b = ViewMenuImageList(1);
  // Each row holds list, icon and command: {1, 1, 23} gives command 23 icon 1 of the second list.
  // The table is shared by different menus, so it names commands that a given menu may not
  // contain.
  static const struct {
    int list, icon;
    UINT command;
  } kTable[] = {{0, 27, 59}, {0, 0, 10},  {0, 1, 12},  {0, 2, 13},  {0, 3, 20},  {0, 4, 24},
                {0, 5, 25},  {0, 4, 30},  {0, 5, 31},  {0, 6, 26},  {0, 7, 27},  {0, 8, 28},
                {0, 9, 29},  {0, 10, 11}, {0, 11, 35}, {0, 23, 1},  {0, 12, 2},  {0, 12, 3},
                {0, 26, 4},  {0, 16, 5},  {0, 24, 56}, {0, 25, 57}, {0, 13, 36}, {0, 14, 37},
                {0, 15, 38}, {0, 16, 5},  {0, 17, 14}, {0, 18, 15}, {0, 19, 16}, {0, 20, 17},
                {0, 28, 70}, {0, 21, 53}, {0, 22, 54}, {1, 3, 58},  {1, 1, 23},  {1, 10, 19},
                {1, 14, 32}};
  MenuOwnerDrawDesc desc[std::size(kTable)];
  for (size_t i = 0; i < std::size(kTable); ++i)
    desc[i] = {kTable[i].list ? b : a, kTable[i].icon, kTable[i].command, nullptr};
  // One size serves the icons of both lists: that of the first list, or 16 x 16 when that list is
  // null.
  int cx = 16, cy = 16;
  if (a) ImageList_GetIconSize(a, &cx, &cy);
  const SIZE size{cx, cy};
  return kqSetMenuOwnerDraw(menu, int(std::size(desc)), desc, &size);
}
PF_BOUNDARY(0)

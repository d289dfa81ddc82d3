// Keyboard input: keys move the focus and extend or toggle the selection, scroll by pages,
// cancel long operations and drags, and run the control's commands through its frame.
#include <algorithm>

#include "core.h"
#include "dispatch.h"
#include "input.h"
#include "paint_internal.h"
#include "uikit.h"

namespace {

using ovpaint::Send;
template <typename T>
LPARAM Ptr(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0xFF00) != 0; }

// Selection flags by the keys held: Ctrl wins over Shift.
WORD SelectionFlags() {
  if (KeyDown(VK_CONTROL)) return 0x11;
  if (KeyDown(VK_SHIFT)) return 0x24;
  return 0;
}

void SetFocusItem(HWND w, int index, WORD flags) {
  Send(w, OVM_SETFOCUSITEM, static_cast<WPARAM>(index), MAKELONG(1, flags));
}

// Shift without Ctrl in a control that selects several items: the keys extend the selection
// in list order (a run of indices from the anchor), whatever the layout's lines, so that
// Shift+End from the first item covers every column of a grid.
bool ExtendsByKeys(const OverviewControl* c) {
  return SelectionFlags() == 0x24 && !(c->styleCopy & (0x8 | 0x200));
}

// The flags of a focus move by keys: an extending move keeps the selection and the anchor,
// and `ExtendToFocus` selects the run afterwards.
WORD MoveFlags(const OverviewControl* c) { return ExtendsByKeys(c) ? 0x31 : SelectionFlags(); }

// The anchor a run extends from: the anchor, or the focus before the move when there is none.
int RunAnchor(const OverviewControl* c) {
  if (c->selection.anchor >= 0) return c->selection.anchor;
  return c->focusItem >= 0 && c->focusItem < c->itemCount ? c->focusItem : -1;
}

// Selects the items from `anchor` to the focus item in index order, alone.
void ExtendToFocus(OverviewControl* c, HWND w, int anchor) {
  const int focus = c->focusItem;
  if (focus < 0 || focus >= c->itemCount) return;
  if (anchor < 0) anchor = focus;
  SelectRange run{focus, 0, 0};
  c->selection.anchor = anchor;
  const auto wp = reinterpret_cast<WPARAM>(&run);
  if (c->linkedView || c->albumWindow)
    kqImageOverView(w, OVM_SELECTRANGE, wp, MAKELONG(1, 1));
  else
    Send(w, OVM_SELECTRANGE, wp, MAKELONG(1, 1));
  c->selection.anchor = anchor;
}

// Moves the focus to `index` by keys: selecting, toggling or extending as the keys held say.
void MoveFocusByKeys(OverviewControl* c, HWND w, int index) {
  const bool extend = ExtendsByKeys(c);
  const int anchor = RunAnchor(c);
  SetFocusItem(w, index, MoveFlags(c));
  if (extend) ExtendToFocus(c, w, anchor);
}

HWND AlbumWindow(HWND w) {
  HWND album = reinterpret_cast<HWND>(Send(w, OVM_GETALBUMWINDOW));
  return album ? album : w;
}

// Offers the command to the frame and runs it when allowed.
void RunCommand(HWND w, int id) {
  HWND album = AlbumWindow(w);
  if (kqImageOverView_SendSDI(album, OVM_QUERYCOMMAND, static_cast<WPARAM>(id), 0))
    kqImageOverView_SendSDI(album, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Esc: closes the in-place editor and sets the cancel flag of the control, its album window
// and its linked view.
void Cancel(OverviewControl* c, HWND w) {
  if (c->editor) Send(w, OVM_EDITITEMTEXT, 2);
  c->cancelFlag = 1;
  for (HWND other : {AlbumWindow(w), reinterpret_cast<HWND>(Send(w, OVM_GETLINKEDVIEW))})
    if (OverviewControl* o = other ? LiveControl(other) : nullptr) o->cancelFlag = 1;
}

// The view rectangle of `w` in view coordinates, cut to the grid.
RECT ViewInGrid(HWND w) {
  RECT view{};
  Send(w, OVM_GETVIEWRECT, 0, Ptr(&view));
  Send(w, OVM_CLIENTTOVIEW, 2, Ptr(&view));
  Send(w, OVM_CLIPTOEXTENT, 0, Ptr(&view));
  return view;
}

// Scrolls `w` one page up (sign -1) or down; column-major controls page sideways.
void ScrollPage(HWND w, bool columnMajor, int sign) {
  RECT page = ViewInGrid(w);
  int size = sign * (columnMajor ? page.right - page.left : page.bottom - page.top);
  int d[2] = {columnMajor ? size : 0, columnMajor ? 0 : size};
  Send(w, OVM_SCROLLBY, 0, Ptr(d));
}

// The drop target of a drag, when it is an overview control.
HWND DragTarget(const OverviewControl* c) {
  HWND target = ovinput::DropTarget(c);
  return ovinput::IsOverview(target) ? target : nullptr;
}

// Lets the drag follow: WM_MOUSEMOVE at the last drag point in the target's client area.
void FollowDrag(const OverviewControl* c, HWND w, HWND target) {
  POINT p = c->mouse.lastMouse;
  ClientToScreen(w, &p);
  ScreenToClient(target, &p);
  SendMessageA(target, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
}

void PageKey(OverviewControl* c, HWND w, int sign) {
  const bool columnMajor = (c->styleCopy & OVS_COLUMNMAJOR) != 0;
  ScrollPage(w, columnMajor, sign);
  RECT view = ViewInGrid(w), range{};
  if (!Send(w, OVM_CELLSINSIDERECT, reinterpret_cast<WPARAM>(&view), Ptr(&range)))
    Send(w, OVM_CELLSTOUCHINGRECT, reinterpret_cast<WPARAM>(&view), Ptr(&range));
  if (Send(w, OVM_CLIPCELLRANGE, 0, Ptr(&range)) != 1) return;
  const int focus = c->focusItem < c->itemCount ? c->focusItem : -1;
  CellPos at{};
  if (focus >= 0) Send(w, OVM_INDEXTOCELL, static_cast<WPARAM>(focus), Ptr(&at));
  CellPos cell{};
  if (!columnMajor) {
    cell.column = focus >= 0 ? at.column : range.left;
    const int last = static_cast<int>(Send(w, OVM_GETLASTROW, static_cast<WPARAM>(cell.column)));
    cell.row = std::min<INT>(range.top, last);
  } else {
    cell.row = focus >= 0 ? at.row : range.top;
    const int last = static_cast<int>(Send(w, OVM_GETLASTCOLUMN, static_cast<WPARAM>(cell.row)));
    cell.column = std::min<INT>(range.left, last);
  }
  MoveFocusByKeys(c, w, static_cast<int>(Send(w, OVM_CELLTOINDEX, 0, Ptr(&cell))));
  kqImageOV_UpdateWindow(w);
}

void PageKeyInDrag(OverviewControl* c, HWND w, int sign) {
  HWND target = DragTarget(c);
  if (!target) return;
  ScrollPage(target, (GetWindowLongA(target, GWL_STYLE) & OVS_COLUMNMAJOR) != 0, sign);
  FollowDrag(c, w, target);
  kqImageOV_UpdateWindow(w);
}

void EdgeKey(OverviewControl* c, HWND w, bool home) {
  if (c->itemCount <= 0) return;
  const int index = home ? 0 : c->itemCount - 1;
  Send(w, OVM_SCROLLTOITEM, static_cast<WPARAM>(index), MAKELONG(home ? 0x30 : 0x0A, 0));
  MoveFocusByKeys(c, w, index);
  kqImageOV_UpdateWindow(w);
}

void EdgeKeyInDrag(OverviewControl* c, HWND w, bool home) {
  HWND target = DragTarget(c);
  const int count = target ? static_cast<int>(Send(target, OVM_GETITEMCOUNT)) : 0;
  if (count <= 0) return;
  const int index = home ? 0 : count - 1;
  Send(target, OVM_SCROLLTOITEM, static_cast<WPARAM>(index), MAKELONG(home ? 0x30 : 0x0A, 0));
  if (c->dragMode == 2) SetFocusItem(target, index, 0x31);
  FollowDrag(c, w, target);
}

void ArrowKey(OverviewControl* c, HWND w, int key) {
  const bool columnMajor = (c->styleCopy & OVS_COLUMNMAJOR) != 0;
  const bool alongLine =
      columnMajor ? key == VK_UP || key == VK_DOWN : key == VK_LEFT || key == VK_RIGHT;
  const WORD wrap = alongLine && (c->styleCopy & 0x20) ? 1 : 0;
  const bool extend = ExtendsByKeys(c);
  const int anchor = RunAnchor(c);
  const LPARAM flags = MAKELONG(1, MoveFlags(c));
  if (KeyDown(VK_TAB))
    Send(w, OVM_MOVEFOCUSTOEDGE, static_cast<WPARAM>(key), flags);
  else
    Send(w, OVM_MOVEFOCUS, MAKELONG(key, wrap), flags);
  if (extend) ExtendToFocus(c, w, anchor);
  kqImageOV_UpdateWindow(w);
}

void ArrowKeyInDrag(OverviewControl* c, HWND w, int key) {
  HWND target = DragTarget(c);
  if (!target) return;
  Send(target, OVM_MOVEFOCUSTOEDGE, static_cast<WPARAM>(key), MAKELONG(1, 0x31));
  FollowDrag(c, w, target);
}

LRESULT OnKeyDown(OverviewControl* c, HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  const int key = static_cast<int>(wParam);
  if (c->busy) {
    if (key == VK_ESCAPE) Cancel(c, w);
    return 0;
  }
  const bool drag = c->dragMode != 0;
  switch (key) {
    case VK_RETURN:
      if (!drag) RunCommand(w, c->dblClkCommand);
      return 0;
    case VK_ESCAPE:
      Cancel(c, w);
      if (drag)
        Send(w, OVM_SETDRAGMODE, 0, 1);
      else if (c->demoLock.flags)
        kqImageOverView_SendSDI(AlbumWindow(w), WM_COMMAND, IDM_DEMOUNLOCK, 0);
      return 0;
    case VK_SPACE:
      if (!drag) SetFocusItem(w, c->focusItem, KeyDown(VK_CONTROL) ? 0x12 : 0x10);
      return 0;
    case VK_PRIOR:
    case VK_NEXT:
      (drag ? PageKeyInDrag : PageKey)(c, w, key == VK_PRIOR ? -1 : 1);
      return 0;
    case VK_HOME:
    case VK_END:
      (drag ? EdgeKeyInDrag : EdgeKey)(c, w, key == VK_HOME);
      return 0;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      (drag ? ArrowKeyInDrag : ArrowKey)(c, w, key);
      return 0;
    case VK_INSERT:
    case 'C':
      if (!drag && KeyDown(VK_CONTROL))
        RunCommand(w, IDM_COPYFILES);
      else if (!drag && key == VK_INSERT && KeyDown(VK_SHIFT))
        RunCommand(w, IDM_PASTE);
      return 0;
    case VK_DELETE:
      if (!drag) RunCommand(w, (c->styleCopy & OVS_FOLDER) ? IDM_DELETEFILES : IDM_DELETE);
      return 0;
    case 'V':
      if (!drag && KeyDown(VK_CONTROL)) RunCommand(w, IDM_PASTE);
      return 0;
    case 'A':
      if (drag || !KeyDown(VK_CONTROL)) return DefWindowProcA(w, message, wParam, lParam);
      RunCommand(w, IDM_SELECTALL);
      return 0;
    default:
      return DefWindowProcA(w, message, wParam, lParam);
  }
}

const OvRegister kInputKeysHandlers{{WM_KEYDOWN, &OnKeyDown}};

}  // namespace

// Standard window messages of the control: sizing and scrolling, closing, style changes,
// dialog code, fonts, owner-drawn menus, menu and input-method messages, palettes and the
// notifications of child windows (linked viewer, slide show, the control's own tooltips).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "commctrl.h"
#include "core.h"
#include "dispatch.h"
#include "geometry.h"
#include "uikit.h"

namespace thumbgrid {

// --- texts -----------------------------------------------------------------------------------

void TipText::Append(const char* text) {
  // A null text adds nothing, so callers can pass item fields that may be missing without testing
  // them.
  if (!text) return;
  size_t room = limit_ > length_ ? limit_ - length_ : 0;
  size_t n = std::min(strlen(text), room);
  // Never end inside a double-byte character.
  size_t cut = 0;
  // Advances by whole characters and stops before one that does not fit. With 3 bytes of room and
  // two double-byte characters, cut ends at 2 and the second character is left out entirely.
  while (cut < n) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[cut])) ? 2 : 1;
    if (cut + step > n) break;
    cut += step;
  }
  memcpy(buffer_ + length_, text, cut);
  length_ += cut;
  // The terminator comes on top of the limit, so the buffer needs one byte more than limit_.
  buffer_[length_] = 0;
}

void TipText::AppendNumber(long value) {
  // Even a 64-bit long takes at most 20 characters with its sign, so number and terminator fit in
  // 24 bytes.
  char digits[24];
  snprintf(digits, sizeof digits, "%ld", value);
  Append(digits);
}

namespace {

// Returns a pointer into path, not a copy: "C:\a\b.jpg" gives "b.jpg", a path ending in a
// separator gives an empty string, and null gives null.
const char* FilePart(const char* path) {
  if (!path) return nullptr;
  const char* part = path;
  // CharNextA steps over whole characters, because in Japanese text the second byte of a character
  // can have the value of a backslash and would be taken for a separator.
  for (const char* p = path; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  return part;
}

// width "x" height "," bits "ﾋﾞｯﾄ", each 0 written "??".
void AppendSize(TipText* t, const OverviewItem& item) {
  auto number = [t](long v) { v ? t->AppendNumber(v) : t->Append("??"); };
  number(item.imageWidth);
  t->Append("x");
  number(item.imageHeight);
  t->Append(",");
  number(item.thumbBits);
  t->Append("ﾋﾞｯﾄ");
}

// A depth of 0 is the mark that the picture's size is not known.
bool HasSizeInfo(const OverviewItem& item) { return item.thumbBits != 0; }

}  // namespace

// The low word of content selects the text, and values without a case get the default form. A
// three-part example of that form is "a.jpg[TYPE,640x480,24ﾋﾞｯﾄ,No.=3]". The item's strings are
// read directly, so the caller must hold the image mutex, as NeedTipText does.
void BuildItemTip(const OverviewItem& item, DWORD content, bool linkedView, TipText* t) {
  switch (LOWORD(content)) {
    case 1:
      t->Append(item.title);
      break;
    case 2:
      t->Append(FilePart(item.linkPath));
      break;
    case 3:
      t->Append(item.memo);
      break;
    case 5:
      t->Append(item.path);
      break;
    case 4:
      // Each of the five places is kept, with "#" for an empty keyword, so the position still
      // tells which keyword it is: "sea,#,1999,#,#".
      for (int k = 0; k < 5; ++k) {
        if (k) t->Append(",");
        t->Append(item.keywords[k] && *item.keywords[k] ? item.keywords[k] : "#");
      }
      break;
    case 6:
      if (HasSizeInfo(item)) AppendSize(t, item);
      break;
    default: {
      t->Append(item.name ? item.name : FilePart(item.path));
      t->Append("[");
      int inner = item.ext ? static_cast<int>(item.ext->kind) : 0;
      const char* type = kqImage_GetImageTypeNameEx(item.imageType, item.containerType, inner, 0);
      t->Append(type && *type ? type : "????");
      if (HasSizeInfo(item) || linkedView) {
        t->Append(",");
        AppendSize(t, item);
      }
      // 0xFFFF means that the item has no picture number within its file. Others are stored from 0
      // and shown from 1, so 2 appears as "No.=3".
      if (item.imageIndex != 0xFFFF) {
        t->Append(",No.=");
        t->AppendNumber(item.imageIndex + 1L);
      }
      t->Append("]");
    }
  }
}

// out80 must have 80 bytes. They are cleared first and at most 79 are filled, so the result is
// always terminated. The prefix goes in first, so a long text loses its own end and not the
// number.
void CopyTip(const char* prefix, const char* text, char* out80) {
  TipText cut;
  memset(out80, 0, 80);
  cut.Limit(79);
  cut.Append(prefix);
  cut.Append(text);
  memcpy(out80, cut.c_str(), cut.size());
}

// Maps the running slide number k to an item index, or -1 for no slide. In the range, -1 stands
// for the list's first or last item, and first -2 means the selected items. Without playOnce, k
// wraps: range 2 to 4 with k 4 gives 2 + 4 % 3 = 3.
int SlideIndex(const SlideRange& s, unsigned k, int count, const int* selection, int selCount) {
  int first = s.first, last = s.last;
  bool once = s.playOnce;
  if (first == -1) first = 0;
  if (last == -1) last = count - 1;
  // Limits left over from a longer list are pulled back to its last item. With an empty list this
  // makes both -1, and the function ends up returning -1.
  if (first >= count) first = count - 1;
  if (last >= count) last = count - 1;
  if (first == -2) {
    if (once && k >= static_cast<unsigned>(selCount)) return -1;
    if (selCount < 1) return -1;
    return selection[k % static_cast<unsigned>(selCount)];
  }
  // A range that ends before it starts runs through the whole list from first and on past the end:
  // with first 5, 8 items and k 4, the index is (5 + 4) % 8 = 1.
  if (last < first) {
    if ((once && k >= static_cast<unsigned>(count)) || count < 1) return -1;
    return static_cast<int>((first + k % static_cast<unsigned>(count)) %
                            static_cast<unsigned>(count));
  }
  int m = last - first + 1;
  if ((once && k >= static_cast<unsigned>(m)) || m < 1) return -1;
  int index = first + static_cast<int>(k % static_cast<unsigned>(m));
  return index < count ? index : -1;
}

namespace {

bool LockOn(const OverviewControl* c) { return c->demoLock.flags != 0; }

void EndEditing(const OverviewControl* c, HWND w) {
  if (c->editor) kqSendMsg(w, OVM_EDITITEMTEXT, 2, 0);
}

// The edit is ended first, while its cell is still where the editor was placed. The cells per line
// must be set before the scroll bars, whose range depends on the layout.
LRESULT OnSize(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM) {
  EndEditing(c, w);
  kqSendMsg(w, OVM_UPDATEITEMSPERLINE, 0, 0);
  SetViewStateValid(c, false);
  kqSendMsg(w, OVM_SHOWSCROLLBARS, 2, 0);
  return 0;
}

// For WM_ERASEBKGND this keeps Windows from filling the background before WM_PAINT, which would
// flicker. For WM_ACTIVATE it skips the default handling, which would move the keyboard focus to
// the window.
LRESULT OnNothing(OverviewControl*, HWND, UINT, WPARAM, LPARAM) { return 0; }

// BeginPaint and EndPaint are needed even if little is drawn: they validate the update region,
// without which WM_PAINT would keep coming.
LRESULT OnPaint(OverviewControl*, HWND w, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  kqImageOV_Paint(w, dc, &ps.rcPaint);
  EndPaint(w, &ps);
  return 0;
}

LRESULT OnClose(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // The test against w keeps the control from sending WM_CLOSE to itself without end.
  if (LockOn(c) && c->demoLock.savedWindow && c->demoLock.savedWindow != w)
    return SendMessageA(c->demoLock.savedWindow, msg, wp, lp);
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT OnMenuItem(OverviewControl*, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // A wParam of 0 means that the message comes from a menu; owner-drawn child controls send their
  // own id and are not drawn here.
  return LOWORD(wp) == 0 ? kqDrawMenuItem(w, msg, lp) : 0;
}

LRESULT OnSetFont(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  c->labelFont = reinterpret_cast<HFONT>(wp);
  c->labelLineHeight = 16;
  return 0;
}

LRESULT OnGetFont(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(c->labelFont);
}

// With neither bit of 0x600 set, the control asks for arrow keys and characters; otherwise a
// dialog box would use the arrows to move between its controls.
LRESULT OnGetDlgCode(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!(c->styleCopy & 0x600)) return DLGC_WANTARROWS | DLGC_WANTCHARS;
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT OnScroll(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  bool x = msg == WM_HSCROLL;
  int code = LOWORD(wp);
  if (code > SB_ENDSCROLL) return DefWindowProcA(w, msg, wp, lp);
  EndEditing(c, w);
  // The end of a scroll moves nothing: it clears the tracking mark that each scroll step sets and
  // has the scroll bars shown again.
  if (code == SB_ENDSCROLL) {
    c->paint.thumbTracking = 0;
    kqSendMsg(w, OVM_SHOWSCROLLBARS, 1, 0);
    return 0;
  }
  OvGrid g = GridOf(c);
  EnsureViewState(c, w);
  RECT view = ViewRectInView(c, w), extent = g.Extent();
  IntersectRect(&extent, &view);
  // One line is a cell plus the gap after it, so a step brings the next cell to the same place. A
  // page is the visible size of the view.
  int line = x ? g.cellW + g.gapX : g.cellH + g.gapY;
  int page = x ? view.right - view.left : view.bottom - view.top;
  LONG origin = x ? Origin(c).x : Origin(c).y;
  switch (code) {
    // The horizontal codes have the same values as these vertical ones, so one switch serves both
    // bars.
    case SB_LINEUP:
    case SB_TOP:
      origin -= line;
      break;
    case SB_LINEDOWN:
    case SB_BOTTOM:
      origin += line;
      break;
    case SB_PAGEUP:
      origin -= page;
      break;
    case SB_PAGEDOWN:
      origin += page;
      break;
    default:  // SB_THUMBPOSITION, SB_THUMBTRACK
      // The scroll box position is in zoomed units and is turned back into view units, rounded to
      // the nearest: position 300 at zoom 1.5 gives 200.
      origin = static_cast<INT>(HIWORD(wp) / (x ? c->zoomX : c->zoomY) + 0.5);
      if (c->scrollFlags & (x ? 0x4 : 0x2)) origin += page;
  }
  StoreShared(x ? c->originX : c->originY, origin);
  c->paint.thumbTracking = 1;
  SetViewStateValid(c, false);
  kqSendMsg(w, OVM_UPDATESCROLLBARS, 0, 0);
  return 0;
}

LRESULT OnMenuSelect(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Menu help belongs to the window that owns the album, so the message goes there, or to the
  // control's own owner when it is in no album.
  HWND album = reinterpret_cast<HWND>(kqSendMsg(w, OVM_GETALBUMWINDOW, 0, 0));
  return kqImageOverView_SendOwner(album ? album : w, msg, wp, lp);
}

LRESULT OnMenuLoop(OverviewControl*, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  kqSetMenuLoop(msg == WM_ENTERMENULOOP ? 1 : 0);
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT OnImeSetContext(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (LockOn(c)) return SendMessageA(w, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
  return DefWindowProcA(w, msg, wp, lp);
}

// With the lock on, no notification reaches the default handling, and a status window that opens
// is closed again at once.
LRESULT OnImeNotify(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!LockOn(c)) return DefWindowProcA(w, msg, wp, lp);
  if (wp == IMN_OPENSTATUSWINDOW) SendMessageA(w, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
  return 0;
}

LRESULT OnQueryNewPalette(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM) {
  if (c->palette) kqImageOV_InvalidateRect(w, nullptr, TRUE);
  return 0;
}

LRESULT OnPaletteChanged(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM) {
  // wParam is the window that changed the palette. Skipping the control's own change keeps its
  // repaint from setting off another one.
  if (reinterpret_cast<HWND>(wp) != w && c->palette && c->displayDepth <= 8)
    kqImageOV_InvalidateRect(w, nullptr, TRUE);
  return 0;
}

// For WM_DESTROY the high word of wParam is the child's id and lParam its window. The dialog slots
// are searched first; then the id separates an item's own viewer, 101, from the linked viewer.
// Clearing the handles keeps later code from sending to a window that is gone.
LRESULT OnParentNotify(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  if (LOWORD(wp) != WM_DESTROY) return 0;
  HWND child = reinterpret_cast<HWND>(lp);
  for (HWND& slot : c->broadcast) {
    if (slot == child) {
      slot = nullptr;
      return 0;
    }
  }
  if (HIWORD(wp) != 101) {
    if (child == c->linkedViewer) {
      c->linkedViewer = nullptr;
      c->viewerItem = -1;
    }
    return 0;
  }
  // An item's own viewer: the item is found in the control's own table.
  ControlLock lock(w, OVMUTEX_IMAGE);
  if (!lock) return 0;
  for (int i = 0; i < c->itemCount; ++i)
    if (c->items[i] && c->items[i]->itemViewer == child) c->items[i]->itemViewer = nullptr;
  return 0;
}

// --- style changes -----------------------------------------------------------------------------

LRESULT OnStyleChanging(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  if (static_cast<int>(wp) != GWL_STYLE || !lp) return 0;
  STYLESTRUCT* ss = reinterpret_cast<STYLESTRUCT*>(lp);
  // The item in the top left corner has to be found now, while layout and origin still belong to
  // the old style; OnStyleChanged scrolls back to it.
  POINT p{c->margins.left, c->margins.top};
  kqSendMsg(w, OVM_CLIENTTOVIEW, 1, reinterpret_cast<LPARAM>(&p));
  c->topLeftItem = static_cast<int>(kqSendMsg(w, OVM_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
  // The file needs reopening only when an album is open and the read-only bit really flips.
  if (!c->albumFile || !((ss->styleOld ^ ss->styleNew) & 0x80)) return 0;
  // The file the control holds is opened again (never what its name may name by now) before
  // the old hold goes; when it cannot be, the control keeps the hold it has.
  bool staysReadOnly = false;
  MemFile* reopened = ReopenAlbumFile(c->albumPath, kqGetFileHandleMem(c->albumFile),
                                      !(ss->styleNew & 0x80), &staysReadOnly);
  // Windows applies what the handler leaves in styleNew, so setting the bit here keeps the control
  // read-only when the file could not be opened for writing.
  if (staysReadOnly) ss->styleNew |= 0x80;
  if (!reopened) return 0;
  // The thumbnail builder reads through the album file under the image mutex.
  ControlLock lock(w, OVMUTEX_IMAGE);
  if (!lock) {
    ss->styleNew = (ss->styleNew & ~0x80u) | (ss->styleOld & 0x80u);  // the hold stays as it was
    // kqFreeFileMem gives back the file handle, which then has to be closed here.
    HANDLE unused = kqFreeFileMem(reopened);
    if (unused && unused != INVALID_HANDLE_VALUE) CloseHandle(unused);
    return 0;
  }
  HANDLE old = kqFreeFileMem(c->albumFile);
  if (old && old != INVALID_HANDLE_VALUE) CloseHandle(old);
  c->albumFile = reopened;
  return 0;
}

int LayoutKind(DWORD style) {
  return (style & 0x4) ? ((style & 0x10) ? 1 : 0) : ((style & 0x1) ? 1 : 0);
}

LRESULT OnStyleChanged(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  if (static_cast<int>(wp) != GWL_STYLE || !lp) return 0;
  // Only the low word holds the control's own bits; a change in the high word alone, such as
  // visibility, ends at the comparison below.
  DWORD style = LOWORD(reinterpret_cast<const STYLESTRUCT*>(lp)->styleNew);
  DWORD old = c->styleCopy;
  if (style == old) return 0;
  c->forceRedraw = 1;  // every cached cell is drawn again
  if ((style ^ old) & 0x4000) kqImageOV_InvalidateRect(w, nullptr, TRUE);
  c->styleCopy = style;
  if (c->editor && (style & 0x80)) kqSendMsg(w, OVM_EDITITEMTEXT, 2, 0);
  int kind = LayoutKind(style);
  LPSTR frame = c->framePictureName.text;
  // Compares pointers, because the built-in mark is not a string.
  if (frame == kBuiltInPicture) {
    if (kind != c->layoutKind || ((style ^ old) & 0x100)) {
      BuiltInFrame f = BuiltInFrameGeometry(kind, (style & 0x100) != 0);
      kqSendMsg(w, OVM_SETFRAMESIZE, 0, reinterpret_cast<LPARAM>(f.size));
      kqSendMsg(w, OVM_SETFRAMEIMAGERECT, 0, reinterpret_cast<LPARAM>(&f.image));
      ReleasePaletteCopy(c, &c->framePicture8);
    }
  } else if (!frame && kind != c->layoutKind &&
             ((kind == 1 && c->frameWidth > c->frameHeight) ||
              (kind == 0 && c->frameHeight > c->frameWidth))) {
    // Without a picture the frame is turned on its side. Width and height change places and the
    // image rectangle is mirrored with them: {3, 15, 93, 105} becomes {15, 3, 105, 93}.
    int size[2] = {c->frameHeight, c->frameWidth};
    RECT r = c->frameImageRect;
    RECT swapped{r.top, r.left, r.bottom, r.right};
    kqSendMsg(w, OVM_SETFRAMESIZE, 0, reinterpret_cast<LPARAM>(size));
    kqSendMsg(w, OVM_SETFRAMEIMAGERECT, 0, reinterpret_cast<LPARAM>(&swapped));
  }
  // Stored only now, because the frame code above compares the new kind with the old one.
  c->layoutKind = kind;
  if ((style ^ old) & 0x1) {
    int gap[2];
    kqSendMsg(w, OVM_GETCELLGAP, 0, reinterpret_cast<LPARAM>(gap));
    // The larger gap goes to the horizontal direction in column-major order and to the vertical
    // one otherwise: gaps 4 and 10 become 10 and 4 when the bit is set. Equal gaps stay as they
    // are.
    if (((style & 0x1) && gap[0] < gap[1]) || (!(style & 0x1) && gap[0] > gap[1])) {
      std::swap(gap[0], gap[1]);
      kqSendMsg(w, OVM_SETCELLGAP, 0, reinterpret_cast<LPARAM>(gap));
    }
  }
  kqSendMsg(w, OVM_UPDATEITEMSPERLINE, 0, 0);
  int top = c->topLeftItem;
  // The item noted in WM_STYLECHANGING may be none at all, or gone by now; then the origin is left
  // alone. Its cell rectangle is asked for only after the cells per line are renewed.
  if (top >= 0 && top < c->itemCount) {
    RECT r;
    kqSendMsg(w, OVM_GETCELLRECT, top, reinterpret_cast<LPARAM>(&r));
    SetOrigin(c, r.left, r.top);
  }
  PostMessageA(w, OVM_UPDATESCROLLBARS, 0, 0);
  NotifyOwner(w, OVN_STATECHANGED);
  return 0;
}

// --- notifications -----------------------------------------------------------------------------

LRESULT NeedTipText(OverviewControl* c, HWND w, NMTTDISPINFOA* info) {
  memset(info->szText, 0, sizeof info->szText);
  if (c->viewFlags & 0x10000) return 0;
  HWND album = reinterpret_cast<HWND>(kqSendMsg(w, OVM_GETALBUMWINDOW, 0, 0));
  if (!album) album = w;
  UINT_PTR id = info->hdr.idFrom;
  // The owner sees the control as the sender, not the tooltip. It also lets OnNotify drop the
  // request if it comes back, as the sender is then no longer the tooltip.
  info->hdr.hwndFrom = w;
  // The id -1 stands for no item, so the request is only offered to the owner and no text is
  // built.
  if (id == static_cast<UINT_PTR>(-1)) {
    info->hdr.idFrom = static_cast<UINT_PTR>(-1);
    kqImageOverView_SendOwner(album, WM_NOTIFY, kqGetWindowID(album),
                              reinterpret_cast<LPARAM>(info));
    return 0;
  }
  if (id >= static_cast<UINT_PTR>(c->tooltipCount) || c->tooltipItems[id] < 0 ||
      c->tooltipItems[id] >= c->itemCount) {
    kqAlarm(0);
    return 0;
  }
  int index = c->tooltipItems[id];
  // The owner gets the item index in place of the tool id, which means nothing outside this
  // control.
  info->hdr.idFrom = static_cast<UINT_PTR>(index);
  if (kqImageOverView_SendOwner(album, WM_NOTIFY, kqGetWindowID(album),
                                reinterpret_cast<LPARAM>(info)))
    return 0;
  TipText text;
  {
    // The text is copied while the mutex is held, since the item's strings could change
    // afterwards. The mutex is released before the item number is asked for by message.
    ControlLock lock(w, OVMUTEX_IMAGE);
    if (!lock) return 0;
    if (const OverviewItem* item = c->items[index])
      BuildItemTip(*item, c->labelContent[0], c->linkedView != nullptr, &text);
  }
  TipText prefix;
  if (HIWORD(c->labelContent[0]) == 1) {
    prefix.AppendNumber(static_cast<long>(kqSendMsg(w, OVM_GETITEMNUMBER, index, 0)));
    prefix.Append(". ");
  }
  CopyTip(prefix.c_str(), text.c_str(), info->szText);
  info->lpszText = info->szText;
  return 0;
}

LRESULT Navigate(OverviewControl* c, HWND w, int key) {
  int current = c->viewerItem, n = c->itemCount, index;
  switch (key) {
    case VK_HOME:
      index = 0;
      break;
    case VK_END:
      index = n - 1;
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (current < 0) return 0;
      index = current + (key == VK_NEXT ? c->cellsPerLineInForce : -c->cellsPerLineInForce);
      break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      bool vertical = key == VK_UP || key == VK_DOWN;
      // Set when the arrow runs along a line of cells: up and down in column-major order, left and
      // right otherwise.
      int wrap = vertical == ((c->styleCopy & 0x1) != 0) ? 1 : 0;
      index =
          static_cast<int>(kqSendMsg(w, OVM_GETNEIGHBOUR, current, MAKELONG(key, 0x100 | wrap)));
      break;
    }
    default:
      return 0;
  }
  // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs bounds in
  // order. Page Down from item 8 of 10 with 5 per line gives 13, cut to 9.
  index = std::clamp(index, 0, std::max(n - 1, 0));
  NotifyLinkedViewer(w, index);
  c->viewerItem = index;
  if (key == VK_HOME || key == VK_END || key == VK_PRIOR || key == VK_NEXT)
    kqSendMsg(w, OVM_SCROLLTOITEM, index, 0x30);
  kqSendMsg(w, OVM_SETFOCUSITEM, index, 1);
  return 0;
}

// The slide's 32-bit caption values: a GDI handle's value and two 16-bit margins in one.
int Handle32(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
// A margin pair of 8 and 4 becomes 0x00040008, with the first value in the low word.
int Pair(SHORT low, SHORT high) { return static_cast<int>(MAKELONG(low, high)); }

// idFrom is the running number of the slide wanted. The result is 0 when there is no such slide;
// otherwise the slide is sent back to the show's window and the result is 1.
LRESULT NeedSlide(OverviewControl* c, HWND w, const NMHDR* hdr) {
  const SlideShowSettings& s = c->slideShow;
  SlideRange range{s.itemFrom, s.itemTo, (s.slideCtl & 3) == SLIDECTL_ENDWITHIMAGES};
  if (c->styleCopy & 0x1000) range = SlideRange{-1, -1, false};
  int index = SlideIndex(range, static_cast<unsigned>(hdr->idFrom), c->itemCount,
                         c->selection.items, c->selection.count);
  if (index < 0) return 0;
  const OverviewItem* item =
      reinterpret_cast<const OverviewItem*>(kqSendMsg(w, OVM_GETITEMRECORD, index, 0));
  char path[261] = {};
  ItemTextRequest request{index, sizeof path, path};
  kqSendMsg(w, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&request));
  // An item without a record or path is answered with an empty slide, and still with 1, so it does
  // not count as the end of the range.
  if (!item || !path[0]) {
    SendMessageA(hdr->hwndFrom, SSM_SHOWSLIDE, 0, 0);
    return 1;
  }
  // The slide is built in the record and not on the stack, so that it and its strings outlast this
  // call. The next request overwrites them.
  SlideItem& slide = c->geom.slide;
  slide = SlideItem{};
  slide.size = SLIDEITEM_SIZE;
  // The "no number" mark 0xFFFF becomes -1 in 16 signed bits.
  slide.imageNumber = static_cast<int16_t>(item->imageIndex);
  slide.readParamCount = static_cast<int>(item->readParamCount);
  std::copy(std::begin(item->readParams), std::end(item->readParams), slide.readParams);
  slide.fileType = item->imageType;
  slide.readType = item->containerType;
  c->geom.slidePath = path;
  slide.path = c->geom.slidePath.c_str();
  // A negative text type means no caption, so the caption fields keep their cleared values.
  if (s.textType >= 0) {
    const char* caption = nullptr;
    switch (s.textType) {
      case 0:
        caption = FilePart(item->path);
        break;
      case 1:
        caption = item->title;
        break;
      case 2:
        caption = FilePart(item->linkPath);
        break;
      case 3:
        caption = item->memo;
        break;
      case 4:
        caption = s.keyNum >= 0 && s.keyNum < 5 ? item->keywords[s.keyNum] : nullptr;
        break;
      case 5:
        caption = item->path;
        break;
    }
    // A missing text becomes an empty string, because a std::string must not be assigned from
    // null.
    c->geom.slideCaption = caption ? caption : "";
    slide.caption = c->geom.slideCaption.c_str();
    slide.minusOne = -1;
    const int layout[9] = {Handle32(s.font),
                           Handle32(s.pen),
                           Handle32(s.brush),
                           static_cast<int>(s.textColor),
                           s.penWidth,
                           s.textLayout,
                           static_cast<int>(s.textParam),
                           Pair(s.marginX, s.marginY),
                           Pair(s.marginTextX, s.marginTextY)};
    std::copy(std::begin(layout), std::end(layout), slide.captionLayout);
  }
  LRESULT filter = s.filterOn ? kqSendMsg(w, OVM_GETITEMFILTER, index, 1) : 0;
  // The filter value is sent before the slide, so that it is in place when the slide is shown.
  SendMessageA(hdr->hwndFrom, SSM_SETVALUE, std::max<LRESULT>(filter, 0), 0);
  SendMessageA(hdr->hwndFrom, SSM_SHOWSLIDE, 0, reinterpret_cast<LPARAM>(&slide));
  return 1;
}

LRESULT OnNotify(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lp) {
  NMHDR* hdr = reinterpret_cast<NMHDR*>(lp);
  if (!hdr) return 0;
  switch (hdr->code) {
    case IVN_NAVIGATE:
      return Navigate(c, w, static_cast<int>(hdr->idFrom));
    case IVN_PRINTBEGIN:
      kqSendMsg(w, OVM_SETBUSY, 1, 0);
      return 0;
    case IVN_PRINTEND:
      kqSendMsg(w, OVM_SETBUSY, 0, 0);
      return 0;
    case IVN_INITFILEPARAM: {
      SaveOptions options{};
      options.size = SAVEOPTIONS_SIZE;
      kqSendMsg(w, OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&options));
      // The parameter block to fill lies directly after the NMHDR in the sender's structure.
      kqImageOV_InitFileParam(static_cast<int>(hdr->idFrom), &options,
                              reinterpret_cast<FileParam*>(hdr + 1));
      return 0;
    }
    case OVN_QUERYDRAG:
      if (c->exStyle & 0x20000) return 2;
      // The top bit of GetVersion is set on the Windows 9x family and clear on NT.
      return (GetVersion() & 0x80000000u) ? 1 : 0;
    case SSN_NEEDSLIDE:
      return NeedSlide(c, w, hdr);
    case SSN_CLOSED:
      // Posted, not sent, so that the control is not destroyed while it is still inside the slide
      // show's notification.
      if ((c->slideShowFlags & 1) && !(c->styleCopy & 0x1000)) PostMessageA(w, WM_CLOSE, 0, 0);
      return 0;
    case TTN_NEEDTEXTA:
      // Only the control's own tooltips: the request it offers its owner may come back here.
      if (hdr->hwndFrom != c->tooltip) return 0;
      return NeedTipText(c, w, reinterpret_cast<NMTTDISPINFOA*>(hdr));
  }
  return 0;
}

// The table is registered when this object is constructed at program start. A new handler must be
// added here to be called; messages that come in pairs share one function and are told apart by
// msg.
const OvRegister kWindowMessagesHandlers{
    {WM_SIZE, &OnSize},
    {WM_ACTIVATE, &OnNothing},
    {WM_ERASEBKGND, &OnNothing},
    {WM_PAINT, &OnPaint},
    {WM_CLOSE, &OnClose},
    {WM_DRAWITEM, &OnMenuItem},
    {WM_MEASUREITEM, &OnMenuItem},
    {WM_SETFONT, &OnSetFont},
    {WM_GETFONT, &OnGetFont},
    {WM_NOTIFY, &OnNotify},
    {WM_STYLECHANGING, &OnStyleChanging},
    {WM_STYLECHANGED, &OnStyleChanged},
    {WM_GETDLGCODE, &OnGetDlgCode},
    {WM_HSCROLL, &OnScroll},
    {WM_VSCROLL, &OnScroll},
    {WM_MENUSELECT, &OnMenuSelect},
    {WM_PARENTNOTIFY, &OnParentNotify},
    {WM_ENTERMENULOOP, &OnMenuLoop},
    {WM_EXITMENULOOP, &OnMenuLoop},
    {WM_IME_SETCONTEXT, &OnImeSetContext},
    {WM_IME_NOTIFY, &OnImeNotify},
    {WM_QUERYNEWPALETTE, &OnQueryNewPalette},
    {WM_PALETTECHANGED, &OnPaletteChanged},
};

}  // namespace
}  // namespace thumbgrid

// Layout of the view control: zoom factors, scroll position and bars, centring, the preview
// fit, the tooltip area and the conversions between client, zoomed and picture coordinates.
#include <algorithm>
#include <cmath>

#include "picwindow_view.h"
#include "pixops.h"
#include "uikit.h"
#include "view_dispatch.h"

namespace {

// Keeps the position of the zoomed picture in the client area as three values in the state:
// origin, scroll and visible extent. Handlers that change scroll or zoom clear layoutValid and
// send IVM_UPDATE, which has RecalcLayout limit the values and then repaints. The point
// conversions read the same values and recompute them first if they are stale. A preview has no
// scrolling: its zoom follows from the window size through ViewFitTarget, and resizing posts
// IVM_FITWINDOW instead of computing at once.
double Factor(LONG zoom) { return zoom / 65536.0; }

// Checks the arguments of the point conversions: the count and the array.
POINT* Points(WPARAM count, LPARAM lParam) {
  // The count is tested as a signed number, so 0 and negative counts are refused along with a null
  // array, and the conversions answer 0.
  if (static_cast<int>(count) < 1 || !lParam) return nullptr;
  return reinterpret_cast<POINT*>(lParam);
}

void EnsureLayout(ViewControlState* s, HWND hwnd) {
  // Without a picture RecalcLayout leaves the flag cleared, and the conversion goes on with the
  // values last stored.
  if (!s->layoutValid) SendMessageA(hwnd, IVM_RECALCLAYOUT, 0, 0);
}

LRESULT ZoomedToClient(ViewControlState* s, HWND hwnd, UINT, WPARAM count, LPARAM lParam) {
  POINT* p = Points(count, lParam);
  if (!p) return 0;
  EnsureLayout(s, hwnd);
  for (int i = 0; i < static_cast<int>(count); ++i) {
    // Origin is nonzero when the picture is smaller than the client area, scroll when it is
    // larger. With scroll 100 and origin 0, zoomed x 160 lies at client x 60.
    p[i].x += s->origin.x - s->scroll.x;
    p[i].y += s->origin.y - s->scroll.y;
  }
  return 1;
}

LRESULT ClientToZoomed(ViewControlState* s, HWND hwnd, UINT, WPARAM count, LPARAM lParam) {
  POINT* p = Points(count, lParam);
  if (!p) return 0;
  EnsureLayout(s, hwnd);
  for (int i = 0; i < static_cast<int>(count); ++i) {
    p[i].x += s->scroll.x - s->origin.x;
    p[i].y += s->scroll.y - s->origin.y;
  }
  return 1;
}

LONG Scale(LONG value, double factor) {
  // Adding 0.5 before cutting rounds positive values to the nearest: 3 * 0.5 + 0.5 gives 2.
  // Negative values are cut towards zero, so -2 * 0.5 + 0.5 gives 0.
  return static_cast<LONG>(std::trunc(value * factor + 0.5));
}

LRESULT ImageToClient(ViewControlState* s, HWND hwnd, UINT, WPARAM count, LPARAM lParam) {
  POINT* p = Points(count, lParam);
  if (!p) return 0;
  // Scaling comes before the shift because origin and scroll are in zoomed pixels. Full size is
  // skipped, leaving the coordinates exact.
  for (int i = 0; i < static_cast<int>(count); ++i) {
    if (s->zoom.x != 0x10000) p[i].x = Scale(p[i].x, Factor(s->zoom.x));
    if (s->zoom.y != 0x10000) p[i].y = Scale(p[i].y, Factor(s->zoom.y));
  }
  return ZoomedToClient(s, hwnd, IVM_ZOOMEDTOCLIENT, count, lParam);
}

LRESULT ClientToImage(ViewControlState* s, HWND hwnd, UINT, WPARAM count, LPARAM lParam) {
  POINT* p = Points(count, lParam);
  if (!p) return 0;
  // The reverse order of ImageToClient: first the shift, then the scaling. At zoom 0x20000 with
  // scroll 100, client x 60 becomes zoomed 160 and picture x 80.
  LRESULT result = ClientToZoomed(s, hwnd, IVM_CLIENTTOZOOMED, count, lParam);
  for (int i = 0; i < static_cast<int>(count); ++i) {
    // A zoom of 0 would divide by zero; such an axis is left in zoomed coordinates.
    if (s->zoom.x != 0x10000 && s->zoom.x) p[i].x = Scale(p[i].x, 1.0 / Factor(s->zoom.x));
    if (s->zoom.y != 0x10000 && s->zoom.y) p[i].y = Scale(p[i].y, 1.0 / Factor(s->zoom.y));
  }
  return result;
}

LRESULT SetScrollPos(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  SendMessageA(hwnd, IVM_RENDER, 0, 0);
  POINT p = lParam ? *reinterpret_cast<const POINT*>(lParam) : POINT{0, 0};
  // Null means the top left corner. Raising negatives to 0 also keeps a caller from passing the
  // pair -1, -1, which RecalcLayout takes as a request to centre.
  s->scroll = {std::max(p.x, LONG{0}), std::max(p.y, LONG{0})};
  s->layoutValid = 0;
  return SendMessageA(hwnd, IVM_UPDATE, 0, 0);
}

LRESULT GetScrollPos(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  *reinterpret_cast<POINT*>(lParam) = s->scroll;
  return 1;
}

LRESULT ScrollBy(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  POINT d = *reinterpret_cast<const POINT*>(lParam);
  if (d.x || d.y) {
    // The distance is that of a drag, so a positive value lowers the scroll position. Limits are
    // applied later by LayoutAxis.
    s->scroll.x -= d.x;
    s->scroll.y -= d.y;
    s->layoutValid = 0;
    SendMessageA(hwnd, IVM_UPDATE, 0, 0);
  }
  return 1;
}

LRESULT SetZoom(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  // A preview's zoom comes from its window size, so it cannot be set from outside.
  if (ViewIsPreview(hwnd)) return 0;
  const LONG* factors = reinterpret_cast<const LONG*>(lParam);
  LONG x = factors ? factors[0] : 0;
  LONG y = factors ? factors[1] : 0;
  // A missing or zero factor means full size. The factors are stored before rendering, and the
  // layout is recomputed after it.
  s->zoom = {x ? x : 0x10000, y ? y : 0x10000};
  SendMessageA(hwnd, IVM_RENDER, 0, 0);
  s->layoutValid = 0;
  return SendMessageA(hwnd, IVM_UPDATE, 0, 0);
}

LRESULT GetZoom(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  auto* factors = reinterpret_cast<LONG*>(lParam);
  factors[0] = s->zoom.x;
  factors[1] = s->zoom.y;
  return 1;
}

// Repaints only when the layout was really recomputed. RecalcLayout answers 0 while layoutValid is
// set, so a caller must clear the flag first or its change stays invisible.
LRESULT Update(ViewControlState*, HWND hwnd, UINT, WPARAM, LPARAM) {
  LRESULT computed = SendMessageA(hwnd, IVM_RECALCLAYOUT, 0, 0);
  if (computed == 1) InvalidateRect(hwnd, nullptr, TRUE);
  return computed;
}

// One axis of the layout: origin, scroll and visible extent for a client extent and a
// zoomed extent.
void LayoutAxis(LONG client, LONG zoomed, LONG* origin, LONG* scroll, LONG* visible) {
  // A smaller picture is centred and cannot scroll: client 500 and zoomed 301 give origin 99,
  // scroll 0 and visible 301.
  if (zoomed < client) {
    *origin = static_cast<LONG>((client - zoomed) * 0.5);
    *scroll = 0;
    *visible = zoomed;
    return;
  }
  *origin = 0;
  *scroll = std::max(*scroll, LONG{0});
  *visible = client;
  // Stops at the end of the picture: zoomed 1000, visible 300 and scroll 900 give 700.
  if (*scroll + *visible > zoomed) *scroll = zoomed - *visible;
}

void UpdateTooltipArea(ViewControlState* s, HWND hwnd) {
  if (!s->tooltip) return;
  TOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = hwnd;
  tool.uId = 0;
  tool.rect = {s->origin.x, s->origin.y, s->origin.x + s->visible.cx, s->origin.y + s->visible.cy};
  // The control has at most one tool, covering the visible picture. It is added when there is
  // something to show, moved with the layout and deleted when the area becomes empty.
  bool has = SendMessageA(s->tooltip, TTM_GETTOOLCOUNT, 0, 0) > 0;
  bool empty = s->visible.cx < 1 || s->visible.cy <= 0;
  if (has) {
    SendMessageA(s->tooltip, empty ? TTM_DELTOOLA : TTM_NEWTOOLRECTA, 0,
                 reinterpret_cast<LPARAM>(&tool));
  } else if (!empty) {
    tool.uFlags = TTF_SUBCLASS;
    tool.hinst = ViewModule();
    tool.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(s->tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// The low word of wParam selects the mode: 0 recomputes and sets the scroll bars, 1 only refreshes
// the bars from a valid layout, 2 recomputes and repaints without touching the bars, and 3
// recomputes a preview without repainting. Answers 1 when it did work, 0 when there is no picture
// or nothing to do.
LRESULT RecalcLayout(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  int m = LOWORD(wParam);
  if (!s->zoomed.header) {
    ShowScrollBar(hwnd, SB_BOTH, FALSE);
    return 0;
  }
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  bool preview = (style & IVS_FITWINDOW) != 0;
  if (preview && m == 1) return 0;
  bool compute = true;
  if (s->layoutValid) {
    if (m != 1) return 0;
    s->layoutValid = 0;
    compute = false;
  } else if (m == 1) {
    // There are no valid values to refresh from, so the request becomes a full computation.
    m = 0;
  }
  if (compute) {
    RECT client;
    GetClientRect(hwnd, &client);
    SIZE area{client.right - client.left, client.bottom - client.top};
    SIZE z = s->zoomedSize;
    // Both positions at -1 ask for a centred view: zoomed 1000 in a client width of 300 gives
    // scroll 350. An axis that fits is left to LayoutAxis, which sets its scroll to 0.
    if (s->scroll.x == -1 && s->scroll.y == -1) {
      if (area.cx < z.cx) s->scroll.x = static_cast<LONG>((z.cx - area.cx) * 0.5);
      if (area.cy < z.cy) s->scroll.y = static_cast<LONG>((z.cy - area.cy) * 0.5);
    }
    if (preview) {
      bool thick = (style & WS_THICKFRAME) != 0;
      // With a thick frame ViewFitArea measures the whole window, so the picture starts at the
      // outer corner, a frame width before the client area.
      s->origin = {thick ? -GetSystemMetrics(SM_CXFRAME) : 0,
                   thick ? -GetSystemMetrics(SM_CYFRAME) : 0};
      s->visible = z;
      s->scroll = {0, 0};
    } else {
      LayoutAxis(area.cx, z.cx, &s->origin.x, &s->scroll.x, &s->visible.cx);
      LayoutAxis(area.cy, z.cy, &s->origin.y, &s->scroll.y, &s->visible.cy);
    }
  }
  UpdateTooltipArea(s, hwnd);
  s->layoutValid = 1;
  // Showing or hiding a bar can resize the client area and bring WM_SIZE from within this call.
  // OnSize then uses mode 2, which leaves the bars alone and so ends the recursion.
  if (m == 2 || preview) {
    if (m != 3) InvalidateRect(hwnd, nullptr, TRUE);
  } else {
    // The range end is inclusive. For 1000 zoomed and 300 visible pixels a standard bar stops at
    // 999 - 300 + 1 = 700, the same limit as in LayoutAxis.
    kqSetScrollBar(hwnd, SB_HORZ, s->scroll.x, s->visible.cx, 0, s->zoomedSize.cx - 1, 0);
    kqSetScrollBar(hwnd, SB_VERT, s->scroll.y, s->visible.cy, 0, s->zoomedSize.cy - 1, 0);
  }
  return 1;
}

LRESULT FitWindow(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  if (!(style & IVS_FITWINDOW)) return 0;
  MSG queued;
  // While another fit request is waiting in the queue this one is skipped, so a burst of size
  // changes costs one rendering, done by the last request.
  if (wParam == 0 && PeekMessageA(&queued, hwnd, IVM_FITWINDOW, IVM_FITWINDOW, PM_NOREMOVE))
    return 0;
  ViewFitTarget(s, hwnd);
  if (wParam == 0) {
    SendMessageA(hwnd, IVM_RENDER, 0, 0);
    s->layoutValid = 0;
    return SendMessageA(hwnd, IVM_RECALCLAYOUT, 0, 0);
  }
  // A nonzero wParam takes over the new size without rendering or repainting.
  s->zoomedSize = s->target;
  s->layoutValid = 0;
  return SendMessageA(hwnd, IVM_RECALCLAYOUT, 3, 0);
}

// ---- Window messages ---------------------------------------------------------------------------
LRESULT OnSize(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  if (ViewIsPreview(hwnd)) {
    PostMessageA(hwnd, IVM_FITWINDOW, 0, 0);
  } else {
    s->layoutValid = 0;
    SendMessageA(hwnd, IVM_RECALCLAYOUT, 2, 0);
  }
  return 0;
}

LRESULT OnMove(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (ViewIsPreview(hwnd) && s->zoomed.header) ViewNotifyParent(hwnd, IVN_SIZECHANGED);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnScroll(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool horizontal = message == WM_HSCROLL;
  LONG& position = horizontal ? s->scroll.x : s->scroll.y;
  RECT client;
  GetClientRect(hwnd, &client);
  LONG page = horizontal ? client.right - client.left : client.bottom - client.top;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
    case SB_TOP:
      position -= s->lineStep;
      break;
    case SB_LINEDOWN:
    case SB_BOTTOM:
      position += s->lineStep;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      position = static_cast<short>(HIWORD(wParam));
      break;
    case SB_ENDSCROLL:
      // Mode 1 sets the bars again from the present layout without recomputing it.
      SendMessageA(hwnd, IVM_RECALCLAYOUT, 1, 0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  // The position may be out of range here; the update brings it back within the picture.
  s->layoutValid = 0;
  SendMessageA(hwnd, IVM_UPDATE, 0, 0);
  return 0;
}

const IvRegister kViewLayoutHandlers{
    {IVM_IMAGETOCLIENT, &ImageToClient},
    {IVM_CLIENTTOIMAGE, &ClientToImage},
    {IVM_ZOOMEDTOCLIENT, &ZoomedToClient},
    {IVM_CLIENTTOZOOMED, &ClientToZoomed},
    {IVM_SETSCROLLPOS, &SetScrollPos},
    {IVM_GETSCROLLPOS, &GetScrollPos},
    {IVM_SCROLLBY, &ScrollBy},
    {IVM_SETZOOM, &SetZoom},
    {IVM_GETZOOM, &GetZoom},
    {IVM_UPDATE, &Update},
    {IVM_RECALCLAYOUT, &RecalcLayout},
    {IVM_FITWINDOW, &FitWindow},
    {WM_SIZE, &OnSize},
    {WM_MOVE, &OnMove},
    {WM_HSCROLL, &OnScroll},
    {WM_VSCROLL, &OnScroll},
};

}  // namespace

// Sets the target size and the zoom that follows from it. Stretching takes the whole area, so the
// two factors may differ. Without a picture the zoom stays as it was, and the target changes only
// when stretching.
void ViewFitTarget(ViewControlState* s, HWND hwnd) {
  SIZE area = ViewFitArea(hwnd);
  SIZE picture = s->pictureSize;
  bool hasPicture = picture.cx > 0 && picture.cy > 0;
  if (GetWindowLongA(hwnd, GWL_STYLE) & IVS_STRETCH) {
    s->target = area;
  } else if (hasPicture) {
    s->target = picture;
    DIB_GetZoomSize(&area, 0, &s->target);
  }
  if (hasPicture) {
    // The product needs 64 bits: 40000 * 0x10000 already exceeds a LONG. A picture 800 wide shown
    // at 200 gives 0x4000, a quarter.
    s->zoom.x = static_cast<LONG>(int64_t{s->target.cx} * 0x10000 / picture.cx);
    s->zoom.y = static_cast<LONG>(int64_t{s->target.cy} * 0x10000 / picture.cy);
  }
}

SIZE ViewFitArea(HWND hwnd) {
  RECT area;
  // A thick-framed window counts its frame as picture area; RecalcLayout matches this with a
  // negative origin.
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_THICKFRAME)
    GetWindowRect(hwnd, &area);
  else
    GetClientRect(hwnd, &area);
  return {area.right - area.left, area.bottom - area.top};
}

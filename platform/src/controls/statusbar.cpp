// The status bar ("msctls_statusbar32"), docked at the bottom of its parent on WM_SIZE. Parts
// end at the right edges given by SB_SETPARTS; a part whose edge is not beyond the previous
// part's has no width (-1 before the last part too), and -1 on the last part reaches the
// bar's right end; nothing is drawn outside the bar. Child windows (a progress bar over a
// part) are not painted over.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// SB_SETTEXTA takes the part index from one byte, 0 to 255, so 256 is the largest count at which
// every part can still be given a text.
constexpr WPARAM kMaxParts = 256;

struct Part {
  int edge = -1;  // as given
  std::string text;
  UINT type = 0;    // SBT_* flags of the text
  LPARAM data = 0;  // the value of an owner-drawn part
};

struct Status : CommonState {
  // Never empty: it starts with one part whose edge of -1 spans the whole bar, and SB_SETPARTS
  // refuses a count of 0.
  std::vector<Part> parts = std::vector<Part>(1);
  // True while Dock is inside SetWindowPos.
  bool docking = false;
};

// The grip is a square as high as the bar, because a client rectangle starts at 0 and bottom is
// its height. 0 means no grip, and callers test for that.
int GripSize(HWND hwnd) {
  if (!(Style(hwnd) & SBARS_SIZEGRIP)) return 0;
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc.bottom;
}

// The rectangle of part i: empty (left = right) for a part without width.
RECT PartRect(HWND hwnd, const Status* s, size_t i) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int left = 0;
  RECT out{0, 2, 0, rc.bottom};
  // A part starts where the previous one ends, so the edges are walked from the first. With edges
  // 100, 60, -1 in a bar 300 wide, part 0 is 0 to 100, part 1 is raised from 60 to 100 and is
  // empty, and part 2 is 100 to 300.
  for (size_t k = 0; k <= i && k < s->parts.size(); ++k) {
    int edge = s->parts[k].edge;
    bool last = k + 1 == s->parts.size();
    int right = (edge == -1 && last) ? rc.right : std::min(edge, static_cast<int>(rc.right));
    right = std::max(right, left);
    out.left = left;
    out.right = right;
    left = right;
  }
  return out;
}

void Dock(HWND hwnd, Status* s) {
  DWORD style = Style(hwnd);
  HWND parent = GetParent(hwnd);
  // SetWindowPos sends WM_SIZE to this window before it returns, and WM_SIZE calls Dock again; the
  // docking flag ends that recursion.
  if ((style & CCS_NORESIZE) || !parent || s->docking) return;
  s->docking = true;
  int h = FontHeight(hwnd, s->font) + 8;
  RECT pc;
  GetClientRect(parent, &pc);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // The bar then keeps its position but still takes the parent's width and the height derived from
  // the font.
  if (style & CCS_NOPARENTALIGN) flags |= SWP_NOMOVE;
  // In a parent 400 high with a font height of 16, h is 24 and the bar's top lands at 376.
  SetWindowPos(hwnd, nullptr, 0, pc.bottom - h, pc.right, h, flags);
  s->docking = false;
}

void Paint(HWND hwnd, Status* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, s->DrawFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  for (size_t i = 0; i < s->parts.size(); ++i) {
    RECT r = PartRect(hwnd, s, i);
    if (r.right <= r.left) continue;
    const Part& p = s->parts[i];
    // DrawEdge shrinks this copy through BF_ADJUST, so text and owner drawing stay inside the
    // border. With SBT_NOBORDERS it remains the full part.
    RECT edge = r;
    if (!(p.type & SBT_NOBORDERS))
      DrawEdge(dc, &edge, (p.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
               BF_RECT | BF_ADJUST);
    if (p.type & SBT_OWNERDRAW) {
      // The owner recognises the part by its index, passed as the item, and gets back the value it
      // gave to SB_SETTEXTA.
      DrawOwnerItem(hwnd, dc, 0, static_cast<UINT>(i), 0, edge, static_cast<ULONG_PTR>(p.data));
      continue;
    }
    RECT text{edge.left + 2, edge.top, edge.right - 1, edge.bottom};
    DrawTextA(dc, p.text.c_str(), static_cast<int>(p.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
  // Painted after the parts, so that it lies on top of the last one.
  if (int g = GripSize(hwnd)) {
    RECT grip{rc.right - g, rc.bottom - g, rc.right, rc.bottom};
    DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Status* s = Record<Status>(hwnd);
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has made the record;
  // they must not reach the code that uses s.
  if (!s && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  LRESULT result = 0;
  if (s && CommonMessage(hwnd, *s, msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_NCCREATE:
      SetRecord(hwnd, new Status);
      // Paint fills the whole client area, and WS_CLIPCHILDREN is what keeps child windows out of
      // that fill.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(Style(hwnd) | WS_CLIPCHILDREN));
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CREATE:
      Dock(hwnd, s);
      return 0;
    case WM_NCDESTROY:
      // The window lets go of the record before it is deleted, so a later message finds null and
      // takes the default path above.
      SetRecord<Status>(hwnd, nullptr);
      delete s;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_SIZE:  // from the parent: dock again
      Dock(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_NCHITTEST: {
      // The hit-test point is in screen coordinates, and the macros keep the sign, which matters
      // on a monitor left of or above the primary one.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd, &pt);
      RECT rc;
      GetClientRect(hwnd, &rc);
      int g = GripSize(hwnd);
      if (g && pt.x >= rc.right - g && pt.y >= rc.bottom - g && pt.x < rc.right && pt.y < rc.bottom)
        return HTBOTTOMRIGHT;
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    case SB_SETPARTS: {
      const int* edges = reinterpret_cast<const int*>(lp);
      if (wp == 0 || wp > kMaxParts || !edges) return FALSE;
      // Parts that remain keep their text, type and data. Parts beyond the new count are dropped,
      // and added ones start empty.
      s->parts.resize(wp);
      for (WPARAM i = 0; i < wp; ++i) s->parts[i].edge = edges[i];
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      auto* out = reinterpret_cast<int*>(lp);
      // Copies no more than wp edges, yet the total is returned in any case, so a caller can pass
      // null to learn the count first.
      if (out)
        for (size_t i = 0; i < s->parts.size() && i < wp; ++i) out[i] = s->parts[i].edge;
      return static_cast<LRESULT>(s->parts.size());
    }
    case SB_SETTEXTA: {
      // wp packs the part index into its low byte and the type flags into the next: 0x0102 means
      // part 2 with SBT_NOBORDERS (0x0100).
      size_t i = LOBYTE(LOWORD(wp));
      if (i >= s->parts.size()) return FALSE;
      Part& p = s->parts[i];
      p.type = static_cast<UINT>(wp) & 0xFF00;
      p.data = lp;
      // For an owner-drawn part lp is a value of the application's own and must not be read as a
      // string.
      p.text = (p.type & SBT_OWNERDRAW) ? std::string() : TextArg(lp);
      RECT r = PartRect(hwnd, s, i);
      InvalidateRect(hwnd, &r, TRUE);
      return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
      if (wp >= s->parts.size()) return 0;
      const Part& p = s->parts[wp];
      if (p.type & SBT_OWNERDRAW) return msg == SB_GETTEXTA ? p.data : MAKELONG(0, p.type);
      if (msg == SB_GETTEXTA && lp)  // the caller's buffer holds the whole text
        memcpy(reinterpret_cast<char*>(lp), p.text.c_str(), p.text.size() + 1);
      // The length without the terminator is in the low word and the type in the high word: five
      // characters with SBT_POPOUT (0x0200) give 0x02000005.
      return MAKELONG(p.text.size(), p.type);
    }
    case SB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lp);
      if (!out || wp >= s->parts.size()) return FALSE;
      *out = PartRect(hwnd, s, wp);
      return TRUE;
    }
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterStatusBarClass() {
  // The last part and the grip follow the right end, so any change of size has to redraw the whole
  // bar.
  RegisterCommonClass(STATUSCLASSNAMEA, StatusProc, CS_HREDRAW | CS_VREDRAW);
}

}  // namespace ctl
}  // namespace pf

// The default window procedure and its non-client hit testing.
#include <algorithm>
#include <cstdlib>

#include "user/backend.h"
#include "user/winsys.h"
#include "windows.h"

using namespace pf::win;

namespace {

LRESULT HitTest(HWND hwnd, POINT pt) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr = WindowRectScreen(w);
  if (!Contains(wr, pt)) return HTNOWHERE;
  RECT cr = ClientRectScreen(w);
  if (Contains(cr, pt)) return HTCLIENT;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  using namespace metrics;
  int frame = FrameThickness(w->style, w->exStyle);
  if (w->style & WS_THICKFRAME) {
    bool l = pt.x < wr.left + frame, r = pt.x >= wr.right - frame;
    bool t = pt.y < wr.top + frame, b = pt.y >= wr.bottom - frame;
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (b && l) return HTBOTTOMLEFT;
    if (b && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (b) return HTBOTTOM;
  } else if (pt.x < wr.left + frame || pt.x >= wr.right - frame || pt.y < wr.top + frame ||
             pt.y >= wr.bottom - frame) {
    return HTBORDER;
  }
  int y = wr.top + frame;
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int ch = (w->exStyle & WS_EX_TOOLWINDOW) ? kSmCaption : kCaption;
    if (pt.y < y + ch) {
      if ((w->style & WS_SYSMENU) && pt.x >= wr.right - frame - 18) return HTCLOSE;
      // The maximise and minimise buttons left of it, as the frame paints them.
      int button = ch - 5, right = wr.right - frame;
      if ((w->style & WS_SYSMENU) && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
        if (pt.x >= right - 2 * button - 8)
          return (w->style & WS_MAXIMIZEBOX) ? HTMAXBUTTON : HTCAPTION;
        if (pt.x >= right - 3 * button - 10)
          return (w->style & WS_MINIMIZEBOX) ? HTMINBUTTON : HTCAPTION;
      } else if ((w->style & WS_SYSMENU) && (w->exStyle & WS_EX_CONTEXTHELP) &&
                 pt.x >= right - 2 * button - 8) {
        return HTHELP;
      }
      if ((w->style & WS_SYSMENU) && pt.x < wr.left + frame + 18) return HTSYSMENU;
      return HTCAPTION;
    }
    y += ch;
  }
  if (HasMenuBar(w) && pt.y < y + kMenu) return HTMENU;
  if ((w->style & WS_VSCROLL) && pt.x >= cr.right && pt.y < cr.bottom) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom && pt.x < cr.right) return HTHSCROLL;
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) return HTSIZE;
  return HTBORDER;
}

bool ParentOf(HWND hwnd, HWND* parent) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w || !(w->style & WS_CHILD) || !w->parent) return false;
  *parent = ToHwnd(w->parent);
  return true;
}

LRESULT MinMaxClamp(HWND hwnd, WINDOWPOS* wp) {
  DWORD style, exStyle;
  bool child;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return 0;
    style = w->style;
    exStyle = w->exStyle;
    child = (style & WS_CHILD) != 0;
  }
  if ((wp->flags & SWP_NOSIZE) || child || (style & (WS_MINIMIZE | WS_MAXIMIZE)) ||
      (wp->flags & kStateChange) || !(style & WS_THICKFRAME))
    return 0;
  MINMAXINFO mmi = QueryMinMaxInfo(hwnd, style, exStyle);
  ClampTrackSize(mmi, &wp->cx, &wp->cy);
  return 0;
}

// How a press on the frame ended.
enum class PressEnd { kReleased, kDragged, kCancelled };

// Follows the left button pressed on the frame of `hwnd` at `start` (screen) until it is
// released (`*end` where) or, when `drag`, until the pointer has moved the drag distance with
// the button held (the capture is then kept). A release already queued counts; so does a
// button found up with nothing queued (released where the window did not see it).
PressEnd FollowPress(HWND hwnd, POINT start, bool drag, POINT* end) {
  *end = start;
  SetCapture(hwnd);
  PressEnd how = PressEnd::kCancelled;
  for (;;) {
    if (GetCapture() != hwnd) break;
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(int(m.wParam));
        break;
      }
      if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
        *end = m.pt;
        how = PressEnd::kReleased;
        break;
      }
      if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
        *end = m.pt;
        if (drag && (std::abs(m.pt.x - start.x) > GetSystemMetrics(SM_CXDRAG) ||
                     std::abs(m.pt.y - start.y) > GetSystemMetrics(SM_CYDRAG))) {
          how = PressEnd::kDragged;
          break;
        }
        continue;
      }
      if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
      bool input = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                   (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) ||
                   (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
      if (!input) DispatchMessageA(&m);
      continue;
    }
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
      GetCursorPos(end);
      how = PressEnd::kReleased;
      break;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  if (how != PressEnd::kDragged && GetCapture() == hwnd) ReleaseCapture();
  return how;
}

// The layer's own moving and sizing loop (SC_MOVE / SC_SIZE with the WMSZ_ edge in `sc`'s low
// bits): the window follows the cursor from `start` until the left button is released (its
// release queued, or the button found up with nothing queued); Esc puts it back. Nothing
// happens when the button is up already, unless `queued` says the drag is in the queue.
void MoveSizeLoop(HWND hwnd, WPARAM sc, POINT start, bool queued) {
  RECT orig;
  if (!queued && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return;
  if (!GetWindowRect(hwnd, &orig)) return;
  HWND parent = GetParent(hwnd);
  if (parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&orig), 2);
  bool move = (sc & 0xFFF0) == SC_MOVE;
  int edge = move ? 0 : int(sc & 0x0F);
  auto place = [&](POINT at) {
    int dx = at.x - start.x, dy = at.y - start.y;
    RECT r = orig;
    if (move) OffsetRect(&r, dx, dy);
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.left += dx;
    if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.right += dx;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.top += dy;
    if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) r.bottom += dy;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
  };
  SetCapture(hwnd);
  Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  MSG m;
  while (GetCapture() == hwnd) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
        POINT at;
        GetCursorPos(&at);
        place(at);
        break;
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP || m.message == WM_NCMOUSEMOVE ||
        m.message == WM_NCLBUTTONUP) {
      place(m.pt);
      if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      place(start);
      break;
    } else if (m.message != WM_KEYUP && m.message != WM_CHAR) {
      DispatchMessageA(&m);
    }
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// SC_CONTEXTHELP: the help cursor follows the pointer until a click; a click on the window or
// one of its children sends WM_HELP to the window clicked (passed on to its parents by
// DefWindowProcA). Esc, the right button or a click elsewhere ends it without help.
void ContextHelpMode(HWND hwnd) {
  HCURSOR help = LoadCursorA(nullptr, IDC_HELP);
  SetCapture(hwnd);
  SetCursor(help);
  MSG m;
  HWND clicked = nullptr;
  POINT at{};
  while (GetCapture() == hwnd) {
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      SetCursor(help);
      continue;
    }
    if (m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
      at = m.pt;
      ReleaseCapture();  // the point is looked up without the capture
      HWND under = WindowFromPoint(at);
      if (under && (under == hwnd || IsChild(hwnd, under))) clicked = under;
      break;
    }
    if (m.message == WM_RBUTTONDOWN || m.message == WM_NCRBUTTONDOWN ||
        (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE))
      break;
    bool input = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                 (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) ||
                 (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
    if (!input) DispatchMessageA(&m);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (!clicked) return;
  HELPINFO info{};
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = GetDlgCtrlID(clicked);
  info.hItemHandle = reinterpret_cast<HANDLE>(clicked);
  info.dwContextId = GetWindowContextHelpId(clicked);
  info.MousePos = at;
  Send(clicked, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// The system command a left click on a part of the frame starts (0: none).
WPARAM FrameCommand(LRESULT hit) {
  if (hit == HTCAPTION) return SC_MOVE | HTCAPTION;
  if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return SC_SIZE | WPARAM(hit - HTLEFT + WMSZ_LEFT);
  if (hit == HTSIZE) return SC_SIZE | WMSZ_BOTTOMRIGHT;
  if (hit == HTCLOSE) return SC_CLOSE;
  if (hit == HTMENU) return SC_MOUSEMENU | HTMENU;
  if (hit == HTVSCROLL) return SC_VSCROLL | HTVSCROLL;
  if (hit == HTHSCROLL) return SC_HSCROLL | HTHSCROLL;
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) try {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Guard g;
        if (Window* w = Find(hWnd)) {
          w->text = cs->lpszName;
          PublishWindow(w);
        }
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      DWORD style, exStyle;
      bool menuBar;
      {
        Guard g;
        Window* w = Find(hWnd);
        if (!w) return 0;
        style = w->style;
        exStyle = w->exStyle;
        menuBar = HasMenuBar(w);
      }
      if (style & WS_MINIMIZE) {
        r->right = r->left;
        r->bottom = r->top;
        return 0;
      }
      RECT ins = FrameInsets(style, exStyle, menuBar);
      r->left += ins.left;
      r->top += ins.top;
      r->right -= ins.right;
      r->bottom -= ins.bottom;
      if (r->right < r->left) r->right = r->left;
      if (r->bottom < r->top) r->bottom = r->top;
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCACTIVATE:
      return TRUE;
    case WM_NCPAINT: {
      const PaintProvider* p = GetPaintProvider();
      if (p && p->paintFrame) p->paintFrame(hWnd, reinterpret_cast<HRGN>(wParam));
      return 0;
    }
    case WM_SETTEXT: {
      Guard g;
      Window* w = Find(hWnd);
      if (!w) return FALSE;
      LPCSTR s = reinterpret_cast<LPCSTR>(lParam);
      w->text = s ? s : "";
      PublishWindow(w);
      bool top = !w->parent && !w->messageOnly;
      bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
      g.unlock();
      const Backend* b = GetBackend();
      if (top && b && b->window_changed)
        b->window_changed(hWnd, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The caption shows the new text at once.
      if (caption && IsWindowVisible(hWnd)) Send(hWnd, WM_NCPAINT, 1, 0);
      return TRUE;
    }
    case WM_SETICON:
    case WM_GETICON: {
      Guard g;
      Window* w = Find(hWnd);
      if (!w) return 0;
      HICON& slot = w->icons[wParam == ICON_BIG ? 0 : 1];
      HICON old = slot;
      if (Msg == WM_GETICON) return reinterpret_cast<LRESULT>(old);
      slot = reinterpret_cast<HICON>(lParam);
      bool top = !w->parent && !w->messageOnly;
      g.unlock();
      const Backend* b = GetBackend();
      if (top && b && b->window_changed)
        b->window_changed(hWnd, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_IME_CHAR:  // a double-byte character arrives as its two bytes, lead byte first
      if (wParam & 0xFF00) Send(hWnd, WM_CHAR, (wParam >> 8) & 0xFF, lParam);
      Send(hWnd, WM_CHAR, wParam & 0xFF, lParam);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // The second press of a double click on a frame button or a scroll bar is one more
      // press there; elsewhere a double click does nothing here.
      if (wParam != HTMINBUTTON && wParam != HTMAXBUTTON && wParam != HTHELP &&
          wParam != HTCLOSE && wParam != HTHSCROLL && wParam != HTVSCROLL)
        return 0;
      [[fallthrough]];
    case WM_NCLBUTTONDOWN:
      if (wParam == HTMINBUTTON || wParam == HTMAXBUTTON || wParam == HTHELP) {
        // The caption's buttons act when released over themselves.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, end;
        if (FollowPress(hWnd, at, false, &end) == PressEnd::kReleased &&
            HitTest(hWnd, end) == LRESULT(wParam)) {
          WPARAM sc = wParam == HTHELP        ? SC_CONTEXTHELP
                      : wParam == HTMINBUTTON ? SC_MINIMIZE
                      : IsZoomed(hWnd)        ? SC_RESTORE
                                              : SC_MAXIMIZE;
          Send(hWnd, WM_SYSCOMMAND, sc, MAKELPARAM(end.x, end.y));
        }
        return 0;
      }
      if (WPARAM sc = FrameCommand(LRESULT(wParam))) Send(hWnd, WM_SYSCOMMAND, sc, lParam);
      return 0;
    case WM_GETTEXT: {
      Guard g;
      Window* w = Find(hWnd);
      if (!w) return 0;
      return CopyText(w->text, reinterpret_cast<LPSTR>(lParam),
                      static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    }
    case WM_GETTEXTLENGTH: {
      Guard g;
      Window* w = Find(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          Send(hWnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hWnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hWnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hWnd, SW_RESTORE);
          break;
        case SC_CONTEXTHELP:
          ContextHelpMode(hWnd);
          break;
        case SC_VSCROLL:
        case SC_HSCROLL:
          TrackWindowScrollBar(hWnd, (wParam & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ,
                               POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
          TrackMenuBar(hWnd, static_cast<UINT>(wParam & 0xFFF0), lParam);
          break;
        case SC_MOVE:
        case SC_SIZE: {
          const Backend* b = GetBackend();
          POINT at;
          GetCursorPos(&at);
          POINT start = at;
          // A press on the caption moves the window only once it is dragged with the button
          // held; a click (or a tap that is down and up at once) moves nothing.
          bool dragged = false;
          if ((wParam & 0xFFF0) == SC_MOVE && (wParam & 0x0F) == HTCAPTION) {
            start = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (FollowPress(hWnd, start, true, &at) != PressEnd::kDragged) break;
            dragged = true;
          }
          HWND top = GetAncestor(hWnd, GA_ROOT);
          // The move is measured from the press (the drag distance is caught up at once).
          if (top == hWnd && b && b->move_size && b->move_size(hWnd, wParam, start)) {
            if (GetCapture() == hWnd) ReleaseCapture();  // the manager has the pointer
          } else {
            MoveSizeLoop(hWnd, wParam, start, dragged);
          }
          break;
        }
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top) Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      // Alt or F10 pressed and released alone: the menu bar, from the keyboard.
      if ((wParam == VK_MENU || wParam == VK_F10) && MenuKeyAlone(wParam)) {
        ForgetMenuKey();
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top) Send(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a character the window did not take: the bar item of that mnemonic (Space:
      // the system menu).
      if (wParam >= 0x20 && (lParam & (1 << 29))) {
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top) Send(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam & 0xFF));
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        Guard g;
        Window* w = Find(hWnd);
        if (!w || !w->cls) return 0;
        brush = w->cls->background;
      }
      if (!brush) return 0;
      const PaintProvider* p = GetPaintProvider();
      if (p && p->eraseBackground)
        return p->eraseBackground(hWnd, reinterpret_cast<HDC>(wParam), brush);
      return 1;
    }
    case WM_WINDOWPOSCHANGING:
      return MinMaxClamp(hWnd, reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT c;
      DWORD style;
      {
        Guard g;
        Window* w = Find(hWnd);
        if (!w) return 0;
        c = w->client;
        style = w->style;
      }
      if (!(wp->flags & kNoClientMove)) Send(hWnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      if (!(wp->flags & kNoClientSize) || (wp->flags & kStateChange)) {
        WPARAM kind = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED;
        Send(hWnd, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hWnd);
      return 0;
    case WM_MOUSEACTIVATE: {
      HWND parent;
      if (ParentOf(hWnd, &parent)) {
        LRESULT r = Send(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      HWND parent;
      if (ParentOf(hWnd, &parent) && Send(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c = nullptr;
        {
          Guard g;
          Window* w = Find(hWnd);
          if (w && w->cls) c = w->cls->cursor;
        }
        if (c) {
          SetCursor(c);
          return TRUE;
        }
      }
      return FALSE;
    }
    case WM_KEYF1:
      return SendHelpForKey(hWnd);
    case WM_HELP:
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
      HWND parent;
      if (ParentOf(hWnd, &parent)) return Send(parent, Msg, wParam, lParam);
      return 0;
    }
    case WM_CANCELMODE:
      if (GetCapture() == hWnd) ReleaseCapture();
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    default:
      return 0;
  }
}
PF_BOUNDARY(0)

// The STATIC class: text (left, centred, right, simple, no word wrap), icons and bitmaps
// (STM_SETIMAGE / STM_SETICON), filled rectangles, frames, etched lines, owner-drawn statics;
// SS_NOTIFY makes clicks reach the parent (STN_CLICKED / STN_DBLCLK). An icon or bitmap
// static created with a text takes the picture of that name ("#n": the number n) from the
// creating module's resources, and an icon static then takes the icon's size.
#include <string>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// The per-window state that StaticProc fetches with Record and passes to Paint, LoadNamedImage and
// SetImage. The handles are stored as given: replacing the font or the image deletes nothing, and
// SetImage returns the previous image to its caller instead.
struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  // Tells how image must be read. Change it together with image: Paint picks the bitmap or the
  // icon drawing code by it, and STM_GETIMAGE and STM_GETICON return 0 when it differs from the
  // type asked for.
  UINT imageType = IMAGE_BITMAP;
};

// StaticProc answers WM_ERASEBKGND without painting, so the filled, picture and text kinds must
// cover the whole client area here. The frame and etched kinds draw edges and leave the pixels
// between them untouched.
void Paint(HWND hwnd, Static* s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  DWORD style = Style(hwnd);
  DWORD kind = style & SS_TYPEMASK;
  RECT rc;
  GetClientRect(hwnd, &rc);
  switch (kind) {
    case SS_BLACKRECT:
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
      break;
    case SS_GRAYRECT:
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
      break;
    case SS_WHITERECT:
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
      break;
    case SS_BLACKFRAME:
      FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
      break;
    case SS_GRAYFRAME:
      FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
      break;
    case SS_WHITEFRAME:
      FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
      break;
    case SS_ETCHEDFRAME:
      DrawEdge(hdc, &rc, EDGE_ETCHED, BF_RECT);
      break;
    case SS_ETCHEDHORZ: {
      // An etched edge is a dark and a light line side by side, so the strip is two pixels high
      // whatever the height of the control.
      RECT r{rc.left, rc.top, rc.right, rc.top + 2};
      DrawEdge(hdc, &r, EDGE_ETCHED, BF_RECT);
      break;
    }
    case SS_ETCHEDVERT: {
      RECT r{rc.left, rc.top, rc.left + 2, rc.bottom};
      DrawEdge(hdc, &r, EDGE_ETCHED, BF_RECT);
      break;
    }
    case SS_OWNERDRAW:
      DrawOwnerItem(hwnd, hdc, ODT_STATIC, 0, IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, rc);
      break;
    case SS_BITMAP:
    case SS_ICON: {
      HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, -1);
      // The picture may be smaller than the control or missing, so the background is filled first.
      FillRect(hdc, &rc, br);
      if (s->image && s->imageType == IMAGE_BITMAP) {
        BITMAP bm{};
        // GetObjectA gives the size that BitBlt needs and returns 0 for a handle that is not a
        // bitmap, in which case the background alone remains.
        if (GetObjectA(s->image, sizeof bm, &bm)) {
          HDC mem = CreateCompatibleDC(hdc);
          HGDIOBJ old = SelectObject(mem, s->image);
          // Without SS_CENTERIMAGE the bitmap sits at the top left. With it, a 40 pixel wide
          // bitmap in a 100 pixel wide control starts at x = 30; a 100 pixel bitmap in a 40 pixel
          // control starts at -30 and is cut equally on both sides.
          int x = (style & SS_CENTERIMAGE) ? (rc.right - bm.bmWidth) / 2 : 0;
          int y = (style & SS_CENTERIMAGE) ? (rc.bottom - bm.bmHeight) / 2 : 0;
          BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
          // The bitmap has to leave the memory DC before the DC goes, since a bitmap can be
          // selected into one DC at a time and the handle stays in use after this paint.
          SelectObject(mem, old);
          DeleteDC(mem);
        }
      }
      if (s->image && (s->imageType == IMAGE_ICON || s->imageType == IMAGE_CURSOR)) {
        HICON icon = static_cast<HICON>(s->image);
        int w = 0, h = 0;
        if (PfGetIconSize(icon, &w, &h, nullptr)) {
          int x = (style & SS_CENTERIMAGE) ? (rc.right - w) / 2 : 0;
          int y = (style & SS_CENTERIMAGE) ? (rc.bottom - h) / 2 : 0;
          // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, which
          // matches the w and h used for centring.
          DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
        }
      }
      break;
    }
    default: {
      HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, -1);
      FillRect(hdc, &rc, br);
      int len = GetWindowTextLengthA(hwnd);
      // One byte more than the text, because the limit passed to GetWindowTextA counts the
      // terminating null.
      std::string text(static_cast<size_t>(len) + 1, '\0');
      GetWindowTextA(hwnd, text.data(), len + 1);
      HGDIOBJ oldFont = s->font ? SelectObject(hdc, s->font) : nullptr;
      UINT fmt = DT_EXPANDTABS;
      // Left, centred and right text wraps at word ends. The remaining kinds that get here, such
      // as SS_SIMPLE and SS_LEFTNOWORDWRAP, end in the last branch and stay on one line.
      if (kind == SS_CENTER)
        fmt |= DT_CENTER | DT_WORDBREAK;
      else if (kind == SS_RIGHT)
        fmt |= DT_RIGHT | DT_WORDBREAK;
      else if (kind == SS_LEFT)
        fmt |= DT_LEFT | DT_WORDBREAK;
      else
        fmt |= DT_LEFT | DT_SINGLELINE;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      // DT_VCENTER works with DT_SINGLELINE alone, so vertical centring gives up word wrap; the
      // horizontal alignment chosen above is kept.
      if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      // The ellipsis styles are values of a two-bit field, not separate flags: SS_WORDELLIPSIS has
      // the bits of both others set. The masked value must therefore be compared as a whole.
      if ((style & SS_ELLIPSISMASK) == SS_ENDELLIPSIS)
        fmt |= DT_END_ELLIPSIS;
      else if ((style & SS_ELLIPSISMASK) == SS_PATHELLIPSIS)
        fmt |= DT_PATH_ELLIPSIS;
      else if ((style & SS_ELLIPSISMASK) == SS_WORDELLIPSIS)
        fmt |= DT_WORD_ELLIPSIS;
      SetBkMode(hdc, TRANSPARENT);
      // Set after ControlBrush has had the DC, so grey wins over a text colour chosen earlier.
      if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
      DrawTextA(hdc, text.c_str(), len, &rc, fmt);
      if (oldFont) SelectObject(hdc, oldFont);
      break;
    }
  }
  // Drawn last, so that the content does not cover the sunken edge.
  if (style & SS_SUNKEN) DrawEdge(hdc, &rc, BDR_SUNKENOUTER, BF_RECT);
  EndPaint(hwnd, &ps);
}

// The picture a template names in the text of an icon or bitmap static.
void LoadNamedImage(HWND hwnd, Static* s, const CREATESTRUCTA* cs) {
  const DWORD kind = cs->style & SS_TYPEMASK;
  // Without a name the image stays null, and Paint shows the plain background until STM_SETIMAGE
  // or STM_SETICON supplies one.
  if ((kind != SS_ICON && kind != SS_BITMAP) || !cs->lpszName || !*cs->lpszName) return;
  if (kind == SS_BITMAP) {
    s->image = LoadImageA(cs->hInstance, cs->lpszName, IMAGE_BITMAP, 0, 0, 0);
    s->imageType = IMAGE_BITMAP;
    return;
  }
  // SS_REALSIZEIMAGE: the icon's own first size, else the system's icon size.
  s->image = (cs->style & SS_REALSIZEIMAGE)
                 ? LoadImageA(cs->hInstance, cs->lpszName, IMAGE_ICON, 0, 0, LR_SHARED)
                 : LoadIconA(cs->hInstance, cs->lpszName);
  s->imageType = IMAGE_ICON;
  int w = 0, h = 0;
  // With SS_CENTERIMAGE the control keeps its created size and Paint centres the icon in it. A
  // failed load also leaves the size alone.
  if (s->image && !(cs->style & SS_CENTERIMAGE) &&
      PfGetIconSize(static_cast<HICON>(s->image), &w, &h, nullptr))
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Serves both STM_SETIMAGE and STM_SETICON. The old handle goes back to the sender, who decides
// what happens to it; the control is repainted but, unlike in LoadNamedImage, not resized.
HANDLE SetImage(HWND hwnd, Static* s, UINT type, HANDLE image) {
  HANDLE old = s->image;
  s->image = image;
  s->imageType = type;
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Static* s = Record<Static>(hwnd);
  LRESULT lifetime = 0;
  // The switch below uses s without a null check, so a message that arrives while there is no
  // record has to be finished here.
  if (RecordLifetime(hwnd, msg, wp, lp, s, &lifetime)) return lifetime;
  switch (msg) {
    case WM_CREATE:
      LoadNamedImage(hwnd, s, reinterpret_cast<const CREATESTRUCTA*>(lp));
      return 0;
    case WM_NCHITTEST:
      // HTTRANSPARENT lets the mouse message go on to a window of the same thread beneath this
      // one. The style is read anew for each message, so setting or clearing SS_NOTIFY later takes
      // effect at once.
      if (!(GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY)
        NotifyParent(hwnd, wp ? STN_ENABLE : STN_DISABLE);
      // Disabled text is drawn in grey and an owner-drawn static receives ODS_DISABLED, so the
      // look changes with the state.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case STM_SETIMAGE:
      return reinterpret_cast<LRESULT>(
          SetImage(hwnd, s, static_cast<UINT>(wp), reinterpret_cast<HANDLE>(lp)));
    case STM_GETIMAGE:
      return s->imageType == wp ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(SetImage(hwnd, s, IMAGE_ICON, reinterpret_cast<HANDLE>(wp)));
    case STM_GETICON:
      return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      // DefWindowProcA stores the text that Paint later reads back with GetWindowTextA, so the
      // control keeps no copy of its own.
      LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: Paint does the filling itself, which avoids a flash
      // between erasing and drawing.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterStaticClass() { RegisterControlClass("STATIC", StaticProc); }

}  // namespace ctl
}  // namespace pf

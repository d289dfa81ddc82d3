// Window device contexts: one 32-bit surface per top-level window (and one for the screen),
// visible regions with child and sibling clipping, the window core's paint provider,
// scrolling, update regions, and window capture.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "gdi/gdi_internal.h"
#include "print/print_internal.h"
#include "user/winsys.h"

namespace pf {
namespace gdi {
namespace {

// Keeps one pixel surface per top-level window, plus one under key 0 for the screen, and hands out
// DCs that draw into them. A DC request measures the window through the window core, finds or
// resizes its surface, and sets an origin and a visible region relative to the DC's area.
// ReleaseDC ends that DC and may store its attributes for the window's next one. The surface map,
// the kept attributes and the damage rectangles are shared and used under Mutex(). Scrolling and
// capture work on the same surfaces, while pending update areas belong to the window core and are
// changed through it.
std::map<uint32_t, std::shared_ptr<Surface>>& Surfaces() {
  static auto* m = new std::map<uint32_t, std::shared_ptr<Surface>>;
  return *m;
}

// Attributes of the DCs of CS_OWNDC / CS_CLASSDC windows, kept from ReleaseDC (or EndPaint)
// to the next GetDC of the same window. Each GetDC still gets a DC of its own, so that threads
// drawing into one window never change each other's origin or clipping.
std::map<uint32_t, DCState>& KeptStates() {
  // Allocated once and not deleted, so the map stays usable while static objects are destroyed at
  // exit.
  static auto* m = new std::map<uint32_t, DCState>;
  return *m;
}

// Atomic because SetSurfaceMemory writes it without taking Mutex(). Null means that bitmaps keep
// the storage NewBitmap gave them.
std::atomic<SurfaceMemory> g_surfaceMemory{nullptr};

// The surface of a top-level window (key 0: the screen), sized w x h, keeping its pixels.
std::shared_ptr<Surface> SurfaceFor(uint32_t key, int w, int h) {
  auto& m = Surfaces();
  // Forget the surfaces and kept DC attributes of destroyed windows.
  for (auto it = m.begin(); it != m.end();) {
    // Key 0 is the screen and has no window to test, so it is exempt from the sweep.
    if (it->first && !IsWindow(win::ToHwnd(it->first)))
      it = m.erase(it);
    else
      ++it;
  }
  auto& kept = KeptStates();
  for (auto it = kept.begin(); it != kept.end();) {
    if (!IsWindow(win::ToHwnd(it->first)))
      it = kept.erase(it);
    else
      ++it;
  }
  // A window of zero width or height still gets a 1 x 1 bitmap, so the DC has something to refer
  // to.
  w = std::max(1, w);
  h = std::max(1, h);
  auto& s = m[key];
  if (!s) {
    s = std::make_shared<Surface>();
    s->hwnd = win::ToHwnd(key);
  }
  // DCs hold the Surface and not its bitmap, so a DC obtained before a resize reaches the new
  // bitmap through the same object.
  if (!s->bmp || s->bmp->width != w || s->bmp->height != h) {
    auto b = NewBitmap(w, h, 32, false, true);
    // The entry stays in the map after a failure, with its old bitmap or none, which is why
    // WithSurface tests bmp.
    if (!b) return nullptr;
    uint8_t* bits = nullptr;
    const size_t bytes = size_t(b->stride) * b->height;
    // External memory is used for window surfaces only, not for the screen. If the allocator
    // returns nothing, the bitmap simply keeps its own storage.
    if (SurfaceMemory alloc = g_surfaceMemory; alloc && key)
      if (auto mem = alloc(bytes, &bits)) {
        std::memset(bits, 0, bytes);
        b->external = std::move(mem);
        b->bits = bits;
        // Swapping with an empty vector frees the storage at once, where clear() could keep the
        // capacity.
        std::vector<uint8_t>().swap(b->store);
        b->large.reset();
      }
    if (s->bmp) {
      // Copies the overlap into whichever memory was chosen above. Going from 100 x 80 to 120 x 60
      // keeps 100 x 60 pixels, at 4 bytes each. Rows are copied singly because the two strides can
      // differ.
      int cw = std::min(w, s->bmp->width), ch = std::min(h, s->bmp->height);
      for (int y = 0; y < ch; ++y) std::memcpy(b->Row(y), s->bmp->Row(y), size_t(cw) * 4);
    }
    s->bmp = b;
    s->Damage(RECT{0, 0, w, h});
  }
  return s;
}

// Result of Measure. The top field is also the key into Surfaces(). With ok true, visible can
// still be empty, as for a hidden window.
struct Geometry {
  bool ok = false;
  uint32_t top = 0;
  RECT topRect{};  // screen
  RECT area{};     // screen: the DC's origin and extent
  Region visible;  // device coordinates
};

// Geometry of a DC on `hwnd` (client area, or the whole window with `window`).
Geometry Measure(HWND hwnd, bool window, DWORD flags) {
  Geometry g;
  win::VisibleArea v;
  if (!win::GetVisibleArea(hwnd, window, (flags & DCX_CLIPCHILDREN) != 0,
                           (flags & DCX_CLIPSIBLINGS) != 0, &v))
    return g;
  g.ok = true;
  g.top = v.top;
  g.topRect = v.topRect;
  g.area = v.area;
  // A hidden window counts as success with an empty region, so the caller gets a DC whose drawing
  // is clipped away rather than an error.
  if (!v.visible) return g;
  Region vis = Region::FromRect(v.area);
  // Every keep rectangle narrows the region and every cut rectangle removes a piece. All of them
  // are in screen coordinates, so the shift to device coordinates has to come last.
  for (const RECT& r : v.keep) vis = Region::Combine(vis, Region::FromRect(r), RGN_AND);
  for (const RECT& r : v.cut) vis = Region::Combine(vis, Region::FromRect(r), RGN_DIFF);
  vis.Offset(-g.area.left, -g.area.top);
  g.visible = std::move(vis);
  return g;
}

// Builds and registers a DC for a window. The extra clip must be in device coordinates, relative
// to the DC's own area; it is subtracted with `exclude` and intersected otherwise. Returns null
// with ERROR_INVALID_WINDOW_HANDLE when the window cannot be measured.
HDC MakeWindowDC(HWND hwnd, bool window, DWORD flags, const Region* extraClip, bool exclude) {
  Geometry g = Measure(hwnd, window, flags);
  if (!g.ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Lock l(Mutex());
  auto s = SurfaceFor(g.top, g.topRect.right - g.topRect.left, g.topRect.bottom - g.topRect.top);
  if (!s) return nullptr;
  auto dc = std::make_shared<DC>();
  dc->hwnd = hwnd;
  dc->surface = s;
  // Offset of the DC's area inside the top-level surface. A client area at screen (104, 73) in a
  // top-level window at (100, 50) gives (4, 23).
  dc->origin = POINT{g.area.left - g.topRect.left, g.area.top - g.topRect.top};
  dc->visible = g.visible;
  if (extraClip)
    dc->visible = Region::Combine(dc->visible, *extraClip, exclude ? RGN_DIFF : RGN_AND);
  // Attributes are kept only for client-area DCs. A whole-window DC or one asked for with
  // DCX_CACHE neither restores nor stores them.
  dc->keepState = !window && !(flags & DCX_CACHE) &&
                  (GetClassLongA(hwnd, GCL_STYLE) & (CS_OWNDC | CS_CLASSDC)) != 0;
  HDC h = NewDC(dc);
  auto it = KeptStates().find(win::FromHwnd(hwnd));
  if (dc->keepState && it != KeptStates().end()) {
    DCState st = it->second;
    // Objects may have been deleted while the attributes were stored, so a handle that no longer
    // resolves is replaced by the stock default.
    auto keep = [](HGDIOBJ o, HGDIOBJ def) { return Find(o) ? o : def; };
    st.pen = keep(st.pen, GetStockObject(BLACK_PEN));
    st.brush = keep(st.brush, GetStockObject(WHITE_BRUSH));
    st.font = keep(st.font, GetStockObject(SYSTEM_FONT));
    st.palette = static_cast<HPALETTE>(keep(st.palette, GetStockObject(DEFAULT_PALETTE)));
    st.bitmap = nullptr;
    st.hasClip = false;
    st.clip = Region{};
    for (HGDIOBJ o : {st.pen, st.brush, st.font, HGDIOBJ(st.palette)}) MarkSelected(o, 1);
    // The DC's present objects must be released while dc->s still names them. After the assignment
    // below, the call would act on the restored ones instead.
    ReleaseDCObjects(*dc);
    dc->s = st;
  }
  return h;
}

// A DC over the whole screen, on the surface with key 0. It has no window, so ReleaseDC stores no
// attributes for it.
HDC ScreenDC() {
  PfScreenInfo scr{};
  PfGetScreen(&scr);
  Lock l(Mutex());
  auto s = SurfaceFor(0, scr.width, scr.height);
  if (!s) return nullptr;
  auto dc = std::make_shared<DC>();
  dc->screen = true;
  dc->surface = s;
  dc->visible = Region::FromRect(RECT{0, 0, scr.width, scr.height});
  return NewDC(dc);
}

// ---- the window core's paint provider --------------------------------------------------------

HDC ProvideBeginPaint(HWND hwnd, const RECT* rects, size_t count) {
  Region update;
  // The union of the update rectangles becomes the clip of the paint DC. With a count of zero the
  // region is empty, and the DC lets no drawing through.
  for (size_t i = 0; i < count; ++i)
    update = Region::Combine(update, Region::FromRect(rects[i]), RGN_OR);
  return MakeWindowDC(hwnd, false, 0, &update, false);
}
void ProvideEndPaint(HWND hwnd, HDC hdc) {
  if (hdc) ReleaseDC(hwnd, hdc);
}
BOOL ProvideErase(HWND hwnd, HDC hdc, HBRUSH brush) {
  RECT rc;
  if (!GetClientRect(hwnd, &rc)) return FALSE;
  // Uses the caller's DC when there is one. Only a DC obtained here is released below, since the
  // caller still needs its own.
  HDC dc = hdc ? hdc : GetDC(hwnd);
  if (!dc) return FALSE;
  FillRect(dc, &rc, brush);
  if (!hdc) ReleaseDC(hwnd, dc);
  return TRUE;
}

// Empty or inverted rectangles are skipped, which lets the frame code pass strips that have shrunk
// to nothing.
void FillColor(HDC dc, const RECT& r, int sysColor) {
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(sysColor));
}

// The default WM_NCPAINT: frame, caption, menu bar strip, client edges and scroll bar areas in
// the classic look, with the same metrics the window core sizes the frame with.
void ProvidePaintFrame(HWND hwnd, HRGN) {
  DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE)),
        ex = DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE));
  RECT wr;
  if (!GetWindowRect(hwnd, &wr)) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // Window coordinates, with (0, 0) at the window's top-left corner. Each part drawn below takes
  // its share off r, so the parts must be drawn from the outside in.
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  bool active = GetForegroundWindow() == hwnd || GetActiveWindow() == hwnd;
  auto ring = [&](int width, int color) {
    for (int i = 0; i < width; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(color));
      InflateRect(&r, -1, -1);
    }
  };
  // The first matching style decides the border. WS_CAPTION contains the WS_DLGFRAME bit, so a
  // captioned window without a thick frame gets the dialog frame.
  if (style & WS_THICKFRAME) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // The raised edge has already taken two pixels off each side of r, so the ring fills the rest.
    // A frame width of 4 leaves two rings.
    ring(GetSystemMetrics(SM_CXFRAME) - 2, active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
  } else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    ring(GetSystemMetrics(SM_CXDLGFRAME) - 2, COLOR_3DFACE);
  } else if (style & WS_BORDER) {
    ring(GetSystemMetrics(SM_CXBORDER), COLOR_WINDOWFRAME);
  }
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. Without the comparison a window
  // with just a border would get a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int ch = GetSystemMetrics((ex & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    RECT cap{r.left, r.top, r.right, r.top + ch - 1};
    FillColor(dc, cap, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    FillColor(dc, RECT{r.left, r.top + ch - 1, r.right, r.top + ch}, COLOR_3DFACE);
    // With a caption height of 19, cap has 18 rows above a one-row line, and a button is 14 high
    // and 16 wide, starting 2 pixels below the top.
    int button = ch - 5;
    RECT text = cap;
    text.left += 4;
    if (style & WS_SYSMENU) {
      RECT b{cap.right - 2 - button - 2, cap.top + 2, cap.right - 2, cap.top + 2 + button};
      DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONCLOSE);
      text.right = b.left - 2;
      // Either style bit brings up both buttons. The help button is considered only when neither
      // bit is set.
      if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        RECT mx{b.left - 2 - button - 2, b.top, b.left - 2, b.bottom};
        DrawFrameControl(dc, &mx, DFC_CAPTION,
                         (style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX);
        RECT mn{mx.left - button - 2, b.top, mx.left, b.bottom};
        DrawFrameControl(dc, &mn, DFC_CAPTION, DFCS_CAPTIONMIN);
        // The title's right limit moves to the left of the last button drawn, so long text ends in
        // an ellipsis before it reaches the buttons.
        text.right = mn.left - 2;
      } else if (ex & WS_EX_CONTEXTHELP) {
        RECT help{b.left - 2 - button - 2, b.top, b.left - 2, b.bottom};
        DrawFrameControl(dc, &help, DFC_CAPTION, DFCS_CAPTIONHELP);
        text.right = help.left - 2;
      }
    }
    char title[256];
    int n = GetWindowTextA(hwnd, title, sizeof title);
    if (n > 0) {
      HFONT f = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                            "ＭＳ Ｐゴシック");
      HGDIOBJ old = SelectObject(dc, f);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      DrawTextA(dc, title, n, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      // The old font goes back in first, because a font must not be deleted while it is selected
      // into a DC.
      SelectObject(dc, old);
      DeleteObject(f);
    }
    r.top += ch;
  }
  // For a child window the menu handle slot holds its control ID, so a nonzero value there does
  // not mean a menu.
  if (!(style & WS_CHILD) && GetMenu(hwnd)) {
    int mh = GetSystemMetrics(SM_CYMENU);
    win::PaintMenuBar(hwnd, dc, RECT{r.left, r.top, r.right, r.top + mh});
    r.top += mh;
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  int sx = GetSystemMetrics(SM_CXVSCROLL), sy = GetSystemMetrics(SM_CYHSCROLL);
  if (style & WS_VSCROLL) {
    // When both bars are present each stops short of the other, and the square left between them
    // is filled at the end.
    RECT bar{r.right - sx, r.top, r.right, r.bottom - ((style & WS_HSCROLL) ? sy : 0)};
    FillColor(dc, bar, COLOR_SCROLLBAR);
    RECT up{bar.left, bar.top, bar.right, bar.top + sx},
        down{bar.left, bar.bottom - sx, bar.right, bar.bottom};
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN);
    int at = 0, size = 0;
    // The thumb position is an offset from the start of the bar, and sx is passed as the arrow
    // length. A size of zero means no thumb is drawn.
    win::WindowScrollThumb(hwnd, SB_VERT, bar.bottom - bar.top, sx, &at, &size);
    RECT thumb{bar.left, bar.top + at, bar.right, bar.top + at + size};
    if (size > 0) DrawFrameControl(dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  if (style & WS_HSCROLL) {
    RECT bar{r.left, r.bottom - sy, r.right - ((style & WS_VSCROLL) ? sx : 0), r.bottom};
    FillColor(dc, bar, COLOR_SCROLLBAR);
    // The arrows are as wide as the bar is high, which makes them square.
    RECT left{bar.left, bar.top, bar.left + sy, bar.bottom},
        right{bar.right - sy, bar.top, bar.right, bar.bottom};
    DrawFrameControl(dc, &left, DFC_SCROLL, DFCS_SCROLLLEFT);
    DrawFrameControl(dc, &right, DFC_SCROLL, DFCS_SCROLLRIGHT);
    int at = 0, size = 0;
    win::WindowScrollThumb(hwnd, SB_HORZ, bar.right - bar.left, sy, &at, &size);
    RECT thumb{bar.left + at, bar.top, bar.left + at + size, bar.bottom};
    if (size > 0) DrawFrameControl(dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL))
    FillColor(dc, RECT{r.right - sx, r.bottom - sy, r.right, r.bottom}, COLOR_3DFACE);
  ReleaseDC(hwnd, dc);
}

const win::PaintProvider kProvider{ProvideBeginPaint, ProvideEndPaint, ProvideErase,
                                   ProvidePaintFrame};

// Registers the paint provider during static initialisation. kProvider has static storage, so the
// pointer handed over stays valid.
struct Installer {
  Installer() { win::SetPaintProvider(&kProvider); }
} g_installer;

// The update area of `hwnd` as a region (client coordinates).
Region UpdateRegionOf(HWND hwnd) {
  std::vector<RECT> rects;
  Region r;
  // With nothing pending the result is an empty region.
  if (!win::GetUpdateRects(hwnd, &rects, nullptr)) return r;
  for (auto& u : rects) r = Region::Combine(r, Region::FromRect(u), RGN_OR);
  return r;
}

}  // namespace

// Affects bitmaps made from now on. A surface that already has one keeps its memory until its size
// changes.
void SetSurfaceMemory(SurfaceMemory alloc) { g_surfaceMemory = alloc; }

// Grows the surface's damage to a single bounding box: (0, 0, 10, 10) followed by (50, 50, 60, 60)
// gives (0, 0, 60, 60).
void Surface::Damage(const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // An empty box is replaced, not merged. Merging with (0, 0, 0, 0) would stretch the damage to
  // the surface's top-left corner.
  if (damage.right <= damage.left || damage.bottom <= damage.top) {
    damage = r;
    return;
  }
  damage = RECT{std::min(damage.left, r.left), std::min(damage.top, r.top),
                std::max(damage.right, r.right), std::max(damage.bottom, r.bottom)};
}

// Runs fn with Mutex() held, so the bitmap cannot be replaced meanwhile. It also runs when the
// damage is empty. Returns false when the window has no surface yet.
bool WithSurface(HWND top, bool take, void (*fn)(Bitmap&, const RECT&, void*), void* ctx) {
  Lock l(Mutex());
  auto it = Surfaces().find(win::FromHwnd(top));
  if (it == Surfaces().end() || !it->second->bmp) return false;
  Surface& s = *it->second;
  // Copied before the reset, so fn still sees the damage that `take` clears.
  RECT damage = s.damage;
  if (take) s.damage = RECT{0, 0, 0, 0};
  fn(*s.bmp, damage, ctx);
  return true;
}

// Collects the handles first, so a caller can act on the windows after the enumeration is over. A
// window may be gone by the time its handle is used.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> tops;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tops));
  return tops;
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;
namespace win = pf::win;

PF_EXTERN_C PF_API HDC GetDC(HWND hWnd) try {
  if (!hWnd) return ScreenDC();
  return MakeWindowDC(hWnd, false, 0, nullptr, false);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags) try {
  if (!hWnd) return ScreenDC();
  Region clip;
  bool useClip = false;
  if (hrgnClip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    // The region is copied under the lock, so later changes to the caller's object have no effect
    // on the new DC. A handle that is not a region is ignored, and the DC gets no extra clip.
    Lock l(Mutex());
    auto r = FindAs<RegionObject>(hrgnClip, OBJ_REGION);
    if (r) {
      clip = r->rgn;
      useClip = true;
    }
  }
  return MakeWindowDC(hWnd, (flags & DCX_WINDOW) != 0, flags, useClip ? &clip : nullptr,
                      (flags & DCX_EXCLUDERGN) != 0);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HDC GetWindowDC(HWND hWnd) try {
  if (!hWnd) return ScreenDC();
  return MakeWindowDC(hWnd, true, 0, nullptr, false);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int ReleaseDC(HWND hWnd, HDC hDC) try {
  Lock l(Mutex());
  auto dc = FindDC(hDC);
  // Memory DCs are refused and stay registered.
  if (!dc || dc->memory) return 0;
  if (dc->keepState && dc->hwnd && IsWindow(dc->hwnd)) {
    // Copied before the objects are released below. The clip is dropped, so the next DC of the
    // window starts with its visible region alone. With several DCs on one window, the last one
    // released sets the kept attributes.
    DCState st = dc->s;
    st.hasClip = false;
    st.clip = Region{};
    KeptStates()[win::FromHwnd(dc->hwnd)] = st;
  }
  ReleaseDCObjects(*dc);
  Unregister(hDC);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* pdm) try {
  auto isDisplay = [](LPCSTR s) { return s && strcasecmp(s, "DISPLAY") == 0; };
  if (driver && strcasecmp(driver, "WINSPOOL") == 0)
    return pf::print::OpenPrinterDC(device, static_cast<const DEVMODEA*>(pdm));
  // The device name matters only without a driver name. A null driver with device "DISPLAY" or
  // null gives the screen, while a null driver with another device fails.
  if ((driver && !isDisplay(driver)) || (device && !isDisplay(device) && !driver)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ScreenDC();
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL ScrollDC(HDC hDC, int dx, int dy, const RECT* lprcScroll,
                                 const RECT* lprcClip, HRGN hrgnUpdate, LPRECT lprcUpdate) try {
  Lock l(Mutex());
  auto dc = FindDC(hDC);
  if (!dc) return FALSE;
  // From here on all regions are in device coordinates, so the caller's rectangles are converted
  // before they are combined.
  Region area = EffectiveClip(*dc);
  Region scroll = lprcScroll ? Region::FromRect(ToDeviceRect(*dc, *lprcScroll))
                             : Region::FromRect(area.Bounds());
  Region clip =
      lprcClip ? Region::FromRect(ToDeviceRect(*dc, *lprcClip)) : Region::FromRect(scroll.Bounds());
  // Source pixels that exist (visible), moved, and kept inside the clip and visible area.
  Region src = Region::Combine(scroll, area, RGN_AND);
  Region moved = src;
  moved.Offset(dx, dy);
  // With 100 visible columns, no rectangles and dx = -10, the source 0..100 moves to -10..90, the
  // destination is 0..90, and 90..100 is reported as uncovered.
  Region dest = Region::Combine(Region::Combine(moved, clip, RGN_AND), area, RGN_AND);
  Target t;
  if (MakeTarget(*dc, t)) {
    // Source and destination can overlap, so pixels are read from a copy. Reading the live bitmap
    // would pick up pixels this loop has already written. Pointing bits at the copied store is
    // what makes Get use the copy.
    Bitmap snapshot = *t.bmp;
    snapshot.store.assign(t.bmp->bits, t.bmp->bits + size_t(t.bmp->stride) * t.bmp->height);
    snapshot.bits = snapshot.store.data();
    for (auto& r : dest.rects)
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          // Goes from destination back to source. For x = 5, dx = -10 and ox = 4, column 19 of the
          // surface is copied to column 9.
          int sx = x - dx + t.ox, sy = y - dy + t.oy, bx = x + t.ox, by = y + t.oy;
          if (sx < 0 || sy < 0 || sx >= snapshot.width || sy >= snapshot.height) continue;
          if (bx < 0 || by < 0 || bx >= t.bmp->width || by >= t.bmp->height) continue;
          t.bmp->Put(bx, by, snapshot.Get(sx, sy));
        }
  }
  // What the scroll uncovered: the scrolled area within the clip that no source pixel reached.
  Region uncovered = Region::Combine(Region::Combine(scroll, clip, RGN_AND), dest, RGN_DIFF);
  uncovered = Region::Combine(uncovered, area, RGN_AND);
  // Subtracts the device position of logical (0, 0), so the result is relative to the logical
  // origin. If that position is (20, 0), device column 120 is reported as 100.
  POINT o = ToDevice(*dc, 0, 0);
  uncovered.Offset(-o.x, -o.y);
  if (hrgnUpdate)
    if (auto r = FindAs<RegionObject>(hrgnUpdate, OBJ_REGION)) r->rgn = uncovered;
  if (lprcUpdate) *lprcUpdate = uncovered.Bounds();
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll,
                                      const RECT* prcClip, HRGN hrgnUpdate, LPRECT prcUpdate,
                                      UINT flags) try {
  RECT client;
  if (!GetClientRect(hWnd, &client)) return ERROR;
  RECT scroll = prcScroll ? *prcScroll : client;
  RECT clip = prcClip ? win::Intersect(*prcClip, client) : client;
  HDC dc = GetDC(hWnd);
  if (!dc) return ERROR;
  // A scratch region is used whether or not the caller passed one, since the return value and the
  // invalidation both depend on it.
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  ScrollDC(dc, dx, dy, &scroll, &clip, update, nullptr);
  ReleaseDC(hWnd, dc);
  // The pending update area moves with the pixels.
  {
    win::Guard g;
    if (win::Window* w = win::Find(hWnd)) {
      // Copied because the list is cleared and refilled while this loop goes through the old
      // rectangles.
      std::vector<RECT> rects = w->update;
      bool erase = w->erase;
      if (!rects.empty()) {
        RECT sc = win::Intersect(scroll, clip);
        win::ClearUpdate(w);
        for (RECT r : rects) {
          // Splits each pending rectangle. The part outside the scrolled area stays where it is,
          // and the part inside moves.
          RECT in = win::Intersect(r, sc);
          Region rest = Region::Combine(Region::FromRect(r), Region::FromRect(in), RGN_DIFF);
          for (auto& k : rest.rects) win::AddUpdate(w, k, erase, g);
          if (in.right > in.left) {
            RECT moved{in.left + dx, in.top + dy, in.right + dx, in.bottom + dy};
            // With a scrolled area of rows 0..100 and dy = -50, pending rows 40..60 move to
            // -10..10, of which 0..10 remain pending.
            RECT m = win::Intersect(moved, sc);
            if (m.right > m.left) win::AddUpdate(w, m, erase, g);
          }
        }
      }
    }
  }
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> kids;
    // The children are listed before any is moved, so moving them cannot disturb the walk.
    for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    for (HWND c : kids) {
      RECT wr;
      GetWindowRect(c, &wr);
      POINT p{wr.left, wr.top};
      ScreenToClient(hWnd, &p);
      RECT cr{p.x, p.y, p.x + (wr.right - wr.left), p.y + (wr.bottom - wr.top)};
      // With a scroll rectangle only the children that touch it move. Without one they all do.
      if (prcScroll) {
        RECT i = win::Intersect(cr, scroll);
        if (i.right <= i.left) continue;
      }
      SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  int result;
  {
    Lock l(Mutex());
    auto r = FindAs<RegionObject>(update, OBJ_REGION);
    result = r ? r->rgn.Complexity() : ERROR;
    if (r && hrgnUpdate)
      if (auto out = FindAs<RegionObject>(hrgnUpdate, OBJ_REGION)) out->rgn = r->rgn;
    if (r && prcUpdate) *prcUpdate = r->rgn.Bounds();
  }
  // Comes after the pending area was moved. Invalidating earlier would shift the newly uncovered
  // strip along with the old updates.
  if (flags & SW_INVALIDATE) InvalidateRgn(hWnd, update, (flags & SW_ERASE) ? TRUE : FALSE);
  DeleteObject(update);
  return result;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect,
                                     const RECT* lpClipRect) try {
  // Children move along only when no rectangle was given. ERROR is 0 and an empty region is
  // NULLREGION, 1, so a scroll that uncovers nothing still succeeds.
  return ScrollWindowEx(hWnd, XAmount, YAmount, lpRect, lpClipRect, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (lpRect ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) try {
  if (!hRgn) return InvalidateRect(hWnd, nullptr, bErase);
  std::vector<RECT> rects;
  {
    // The rectangles are copied so that Mutex() is released before the window core is called.
    Lock l(Mutex());
    auto r = FindAs<RegionObject>(hRgn, OBJ_REGION);
    if (!r) return FALSE;
    rects = r->rgn.rects;
  }
  if (!IsWindow(hWnd)) return FALSE;
  for (auto& rc : rects) InvalidateRect(hWnd, &rc, bErase);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ValidateRgn(HWND hWnd, HRGN hRgn) try {
  if (!hRgn) return ValidateRect(hWnd, nullptr);
  std::vector<RECT> rects;
  {
    Lock l(Mutex());
    auto r = FindAs<RegionObject>(hRgn, OBJ_REGION);
    if (!r) return FALSE;
    rects = r->rgn.rects;
  }
  for (auto& rc : rects) ValidateRect(hWnd, &rc);
  return IsWindow(hWnd);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) try {
  if (!IsWindow(hWnd)) return ERROR;
  // Read before the erase request below, so the caller gets the area as it stood on entry.
  Region u = UpdateRegionOf(hWnd);
  if (bErase) {
    RECT dummy;
    GetUpdateRect(hWnd, &dummy, TRUE);
  }
  Lock l(Mutex());
  auto r = FindAs<RegionObject>(hRgn, OBJ_REGION);
  if (!r) return ERROR;
  r->rgn = u;
  return u.Complexity();
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate,
                                     UINT flags) try {
  if (!hWnd) {
    for (HWND h : TopLevelWindows()) RedrawWindow(h, nullptr, nullptr, flags);
    return TRUE;
  }
  if (!IsWindow(hWnd)) return FALSE;
  BOOL erase = (flags & RDW_ERASE) ? TRUE : FALSE;
  if (flags & RDW_INVALIDATE) {
    // A region takes priority over the rectangle. With neither, the whole client area is
    // invalidated.
    if (hrgnUpdate)
      InvalidateRgn(hWnd, hrgnUpdate, erase);
    else
      InvalidateRect(hWnd, lprcUpdate, erase);
    if (flags & RDW_ALLCHILDREN) {
      std::vector<HWND> kids;
      for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
      // Children are only marked here. Leaving out the two "now" flags keeps the recursion from
      // updating each child separately.
      for (HWND c : kids)
        RedrawWindow(c, nullptr, nullptr, flags & ~UINT(RDW_UPDATENOW | RDW_ERASENOW));
    }
  } else if (flags & RDW_VALIDATE) {
    if (hrgnUpdate)
      ValidateRgn(hWnd, hrgnUpdate);
    else
      ValidateRect(hWnd, lprcUpdate);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hWnd);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- capture ---------------------------------------------------------------------------------

PF_EXTERN_C PF_API HGLOBAL PfCaptureWindow(HWND hwnd, BOOL clientOnly) try {
  // Copies pixels from the window's surface into a movable block holding a 24-bit DIB. The visible
  // region is not applied, so the whole area is read. The caller owns the returned block.
  Geometry g = Measure(hwnd, !clientOnly, 0);
  if (!g.ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Lock l(Mutex());
  auto s = SurfaceFor(g.top, g.topRect.right - g.topRect.left, g.topRect.bottom - g.topRect.top);
  int w = g.area.right - g.area.left, h = g.area.bottom - g.area.top;
  if (!s || w <= 0 || h <= 0) return nullptr;
  // DIB rows are padded to 4 bytes, so a width of 5 takes 15 bytes of pixels and a stride of 16.
  int stride = DibStride(w, 24);
  size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(stride) * h;
  // Zeroed, so pixels that fall outside the surface and are skipped below come out black.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!mem) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(mem));
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof(bih);
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = DWORD(stride) * DWORD(h);
  bih.biXPelsPerMeter = bih.biYPelsPerMeter = 3780;
  std::memcpy(p, &bih, sizeof(bih));
  uint8_t* bits = p + sizeof(bih);
  int ox = g.area.left - g.topRect.left, oy = g.area.top - g.topRect.top;
  Bitmap& b = *s->bmp;
  for (int y = 0; y < h; ++y) {
    // A positive height means a bottom-up DIB, so the top row of the window goes to row h - 1.
    uint8_t* row = bits + size_t(h - 1 - y) * stride;
    int sy = y + oy;
    if (sy < 0 || sy >= b.height) continue;
    for (int x = 0; x < w; ++x) {
      int sx = x + ox;
      if (sx < 0 || sx >= b.width) continue;
      COLORREF c = b.Get(sx, sy);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  GlobalUnlock(mem);
  return mem;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL PfWriteDibFile(LPCSTR path, HGLOBAL hdib) try {
  if (!path || !hdib) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE_T size = GlobalSize(hdib);
  auto* p = static_cast<const uint8_t*>(GlobalLock(hdib));
  if (!p || size < sizeof(BITMAPINFOHEADER)) {
    if (p) GlobalUnlock(hdib);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, p, sizeof(bih));
  // Only depths up to 8 bits carry a colour table, at 4 bytes an entry. BI_BITFIELDS adds three
  // 4-byte masks.
  size_t colors = bih.biBitCount <= 8 ? DibColorCount(bih) : 0;
  size_t header = bih.biSize + colors * 4 + (bih.biCompression == BI_BITFIELDS ? 12 : 0);
  // A negative height marks a top-down image. It is widened to 64 bits before the sign change,
  // since the lowest 32-bit value has no positive counterpart.
  size_t image = size_t(DibStride(bih.biWidth, bih.biBitCount)) *
                 size_t(bih.biHeight < 0 ? -int64_t(bih.biHeight) : bih.biHeight);
  // The header is compared with the block size first, so the subtraction that follows cannot wrap
  // around.
  if (bih.biSize < sizeof(BITMAPINFOHEADER) || header > size || image > size - header) {
    GlobalUnlock(hdib);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  uint8_t fh[14] = {'B', 'M'};
  uint32_t total = uint32_t(14 + header + image), off = uint32_t(14 + header);
  // Writes both numbers in little-endian order, whatever the host's. A 40-byte header without
  // colours gives an offset of 54, stored as the bytes 54, 0, 0, 0.
  for (int i = 0; i < 4; ++i) {
    fh[2 + i] = uint8_t(total >> (8 * i));
    fh[10 + i] = uint8_t(off >> (8 * i));
  }
  HANDLE f =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  BOOL ok = f != INVALID_HANDLE_VALUE;
  DWORD written = 0;
  // A short write counts as failure, so the byte count is checked as well as the result.
  if (ok) ok = WriteFile(f, fh, 14, &written, nullptr) && written == 14;
  if (ok)
    ok = WriteFile(f, p, DWORD(header + image), &written, nullptr) && written == header + image;
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  GlobalUnlock(hdib);
  return ok;
}
PF_BOUNDARY(FALSE)

// Rendering of the view control: the screen picture (zoom with its limit, the shrink to the
// window, the reduction to the display palette), painting, the display filter and palettes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "palettekit.h"
#include "picwindow_view.h"
#include "pixgeometry.h"
#include "pixops.h"
#include "uikit.h"
#include "view_dispatch.h"

namespace {

// Turns the loaded picture into the pixels that are shown and paints them. Render settles zoom and
// target size; when the depth or target differs from the last build, BuildScreen derives s->zoomed
// and s->screen from s->picture, and OnPaint copies the visible part of s->screen to the window.
// The three may share memory when a step is not needed, so freeing one means checking the others.
// The palette handlers keep the colour table current and set displayDepth to 0 to make the next
// Render rebuild.
constexpr int kCubeColours = 216;
constexpr int kTableSize = 256;

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// The cube colour of entry i: entry 215 - (36 r + 6 g + b) holds (51 r, 51 g, 51 b).
RGBQUAD CubeEntry(int i) {
  // Entries count down from white, blue changing fastest. Entry 0 gives v = 215 and (255, 255,
  // 255); entry 1 gives v = 214, where 214 % 6 = 4 lowers blue to 204; entry 215 is black.
  int v = kCubeColours - 1 - i;
  return RGBQUAD{static_cast<BYTE>(51 * (v % 6)), static_cast<BYTE>(51 * (v / 6 % 6)),
                 static_cast<BYTE>(51 * (v / 36)), 0};
}

bool SameColour(const RGBQUAD& a, const RGBQUAD& b) {
  return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// Bits per pixel of a device; above 8 counts as 24.
int DeviceDepth(HDC dc) {
  int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  return depth > 8 ? 24 : depth;
}

int ScreenDepth() {
  HDC dc = GetDC(nullptr);
  int depth = DeviceDepth(dc);
  ReleaseDC(nullptr, dc);
  return depth;
}

bool ReadRunning(const ViewControlState& s) {
  return s.progressWindow &&
         (SendMessageA(s.progressWindow, PRGM_GETSTATE, 0, 0) & PRGM_STATE_RUNNING);
}

// ---- Palettes ----------------------------------------------------------------------------------
LRESULT UpdatePaletteInfo(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) {
  if (!s->palette) return 0;
  bool first = s->colorTable.empty();
  std::vector<RGBQUAD> entries(kTableSize, RGBQUAD{});
  GDI_GetPaletteEntries(s->palette, 0, kTableSize, 4, entries.data());
  bool changed = false;
  if (first) {
    s->colorTableSize = kTableSize;
  } else {
    changed = std::memcmp(entries.data(), s->colorTable.data(), kTableSize * sizeof(RGBQUAD));
    // At 8 bits or less the screen picture may hold indices into the old table, so a depth of 0
    // makes the next Render rebuild it.
    if (changed && ScreenDepth() <= 8) s->displayDepth = 0;
  }
  s->colorTable = entries;
  if (first || changed) {
    // The first match wins, and a missing colour yields 0. In the cube palette white is entry 0
    // and black entry 215; AnimateFrame draws its dashes with these two on 8-bit pictures.
    auto index = [&](RGBQUAD colour) {
      for (int i = 0; i < kTableSize; ++i)
        if (SameColour(entries[i], colour)) return static_cast<WORD>(i);
      return WORD{0};
    };
    s->whiteIndex = index({255, 255, 255, 0});
    s->blackIndex = index({0, 0, 0, 0});
  }
  // Entries 216 to 255 are not compared, so a longer palette that starts with the cube still
  // counts. ReduceForDisplay picks its quantizer by this flag.
  s->cubePalette = 1;
  for (int i = 0; i < kCubeColours; ++i)
    if (!SameColour(entries[i], CubeEntry(i))) s->cubePalette = 0;
  return 1;
}

LRESULT SetPalette(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  auto palette = reinterpret_cast<HPALETTE>(lParam);
  // A palette the control made itself is deleted when replaced, so null is returned for it; one
  // set by a caller is handed back undeleted.
  HPALETTE previous = s->paletteOwned ? nullptr : s->palette;
  if (palette && palette != s->palette) {
    if (s->paletteOwned) DeleteObject(s->palette);
    s->palette = palette;
    s->paletteOwned = 0;
    SendMessageA(hwnd, IVM_UPDATEPALETTEINFO, 0, 0);
    if (ScreenDepth() <= 8) {
      s->displayDepth = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
    }
  }
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT GetPalette(ViewControlState* s, HWND, UINT, WPARAM, LPARAM lParam) {
  if (lParam) *reinterpret_cast<HPALETTE*>(lParam) = s->palette;
  return s->paletteOwned;
}

void MakeCubePalette(ViewControlState* s, HWND hwnd) {
  BYTE entries[kCubeColours * 3];
  for (int i = 0; i < kCubeColours; ++i) {
    RGBQUAD c = CubeEntry(i);
    entries[i * 3] = c.rgbBlue;
    entries[i * 3 + 1] = c.rgbGreen;
    entries[i * 3 + 2] = c.rgbRed;
  }
  s->palette = GDI_CreatePalette(8, kCubeColours, 3, entries);
  // If creation fails the flag stays 0, and the update message returns without touching the colour
  // table.
  s->paletteOwned = s->palette != nullptr;
  SendMessageA(hwnd, IVM_UPDATEPALETTEINFO, 0, 0);
}

LRESULT SetFilter(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  int filter = static_cast<int>(wParam);
  if (filter == s->filter) return 1;
  s->filter = filter;
  // The new value is stored even under IVOPT_NOFILTER, but then there is no repaint and no notice
  // to the parent.
  if (!(s->options & IVOPT_NOFILTER)) {
    SendMessageA(hwnd, IVM_HIDESELFRAME, 0, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    ViewNotifyParent(hwnd, IVN_FILTERCHANGED);
  }
  return 1;
}

LRESULT GetFilter(ViewControlState* s, HWND, UINT, WPARAM, LPARAM) { return s->filter; }

// ---- Render ------------------------------------------------------------------------------------
LONG Scaled(LONG extent, LONG zoom) {
  // Zoom is 16.16 fixed point, 0x10000 being 1:1, and halves round up: 101 pixels at 0x8000 are
  // 50.5 and become 51.
  return static_cast<LONG>(std::trunc(extent * (zoom / 65536.0) + 0.5));
}

// Sets the factor of one axis to `wanted` and scales the other by the same ratio.
void ScaleZoom(POINT* zoom, bool xAxis, double wanted) {
  double fx = zoom->x / 65536.0;
  double fy = zoom->y / 65536.0;
  // The old factor is the divisor and must not be 0. With factors 2.0 and 1.0 and 1.0 wanted for
  // x, the ratio is 0.5 and y becomes 0.5.
  double ratio = wanted / (xAxis ? fx : fy);
  zoom->x = static_cast<LONG>((xAxis ? wanted : fx * ratio) * 65536.0);
  zoom->y = static_cast<LONG>((xAxis ? fy * ratio : wanted) * 65536.0);
}

void ShrinkToWindow(ViewControlState* s, HWND hwnd, SIZE picture) {
  RECT client;
  GetClientRect(hwnd, &client);
  if (Scaled(picture.cx, s->zoom.x) > client.right)
    ScaleZoom(&s->zoom, true, static_cast<double>(client.right) / picture.cx);
  // The height is tested with the zoom the width test left. A 2000 x 1000 picture at 1:1 in an 800
  // x 300 window first gets 0.4; its height of 400 is still too large, so both factors end near
  // 0.3.
  if (Scaled(picture.cy, s->zoom.y) > client.bottom)
    ScaleZoom(&s->zoom, false, static_cast<double>(client.bottom) / picture.cy);
}

void LimitZoom(ViewControlState* s, SIZE picture) {
  if (static_cast<DWORD>(s->zoom.x) <= 0x10000 && static_cast<DWORD>(s->zoom.y) <= 0x10000) return;
  // The limit holds back enlargement but does not push the tested side below its own size. With a
  // limit of 4000, a width of 1000 at 8.0 comes down to 4.0, while a width of 5000 at 2.0 stops at
  // 1.0.
  if (Scaled(picture.cx, s->zoom.x) > s->zoomLimit.cx)
    ScaleZoom(&s->zoom, true,
              static_cast<double>(std::max(s->zoomLimit.cx, picture.cx)) / picture.cx);
  if (Scaled(picture.cy, s->zoom.y) > s->zoomLimit.cy)
    ScaleZoom(&s->zoom, false,
              static_cast<double>(std::max(s->zoomLimit.cy, picture.cy)) / picture.cy);
}

void ComputeTarget(ViewControlState* s, HWND hwnd, SIZE picture) {
  // A preview keeps the target it has and is fitted only when a side is 0.
  if (!ViewIsPreview(hwnd))
    s->target = {Scaled(picture.cx, s->zoom.x), Scaled(picture.cy, s->zoom.y)};
  else if (!s->target.cx || !s->target.cy)
    ViewFitTarget(s, hwnd);
}

// Reduces `source` to the display depth on the display palette: the cube by its own
// quantizer, any other palette by mapping onto the colour table.
bool ReduceForDisplay(const ViewControlState& s, int depth, const DibImage& source, DibImage* out) {
  BITMAPINFOHEADER tmpl;
  DIB_GetHeader(source.header, &tmpl);
  tmpl.biBitCount = static_cast<WORD>(depth);
  // In a DIB header, 0 colours used means the full table for the depth, 256 entries at 8 bits.
  tmpl.biClrUsed = tmpl.biClrImportant = 0;
  if (!DIB_Alloc(&tmpl, 0, &out->header, &out->bits)) return false;
  int count = 0;
  int entrySize = 0;
  BYTE* table = DIB_GetColorTable(out->header, &count, &entrySize);
  int done;
  if (s.cubePalette) {
    done = DIB_Quantizer(source.header, source.bits, QUANTIZE_CUBE_FS, kCubeColours, depth, table,
                         out->bits);
  } else {
    std::memcpy(table, s.colorTable.data(), std::min(count, kTableSize) * sizeof(RGBQUAD));
    done = DIB_Quantizer(source.header, source.bits, QUANTIZE_PALETTE_FS, kTableSize, depth, table,
                         out->bits);
  }
  // On failure the new block is freed, and BuildScreen goes on with the unreduced picture.
  if (done > 0) return true;
  ViewFreeDib(out);
  return false;
}

// The render's last stage, once the target size is known: the zoomed and screen pictures from
// the picture (step 6 of the load in view_load.cpp).
void BuildScreen(ViewControlState* s, HWND hwnd, int depth) {
  // Both start as aliases of the picture, so at 1:1 no pixels are copied and s->zoomed shares the
  // picture's memory.
  DibImage source = s->picture;
  DibImage zoomed = s->picture;
  if (!SameSize(s->target, ViewDibSize(s->picture.header))) {
    if (!ViewZoomPicture(hwnd, *s, s->picture, s->target, &zoomed)) return;
    source = zoomed;
  }
  if (depth < source.header->biBitCount) {
    DibImage reduced{};
    if (ReduceForDisplay(*s, depth, source, &reduced)) source = reduced;
  }
  // ViewZoomPicture delivers 24 bits, so this step serves a picture of fewer bits shown at its own
  // size.
  if (depth == 24 && source.header->biBitCount < 24) {
    DibImage wide{};
    if (DIB_ConvertBitCount1(source.header, source.bits, 24, &wide.header, &wide.bits)) {
      if (source.header != zoomed.header) ViewFreeDib(&source);
      source = wide;
    }
  }
  s->zoomed = zoomed;
  s->screen = source;
  s->zoomedSize = ViewDibSize(s->screen.header);
  s->renderZoom = s->zoom;
  s->renderTarget = s->target;
  // Leaving kLoadRead keeps later renders from shrinking to the window again, as Render does that
  // only in this state.
  s->loadState = kLoadRendered;
  // The frame is saved from and drawn into s->screen, so these messages must follow the
  // assignments above.
  SendMessageA(hwnd, IVM_SHOWSELFRAME, 0, 0);
  SendMessageA(hwnd, IVM_ANIMATESELFRAME, 1, 0);
}

// lParam may carry the device context being painted; without one the window's own is fetched just
// to learn its depth. Returns 1 when a screen picture is ready, and 0 otherwise or while a read
// runs.
LRESULT Render(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (ReadRunning(*s)) return 0;
  // Loading comes first because size, zoom and target below are worked out from s->picture.
  SendMessageA(hwnd, IVM_LOADIMAGE, 0, 0);
  HDC own = lParam ? nullptr : GetDC(hwnd);
  int depth = DeviceDepth(lParam ? reinterpret_cast<HDC>(lParam) : own);
  if (depth <= 8 && !s->palette) MakeCubePalette(s, hwnd);
  SIZE picture = ViewDibSize(s->picture.header);
  bool hasPicture = s->picture.header && s->picture.bits;
  if (s->loadState == kLoadRead && hasPicture && !ViewIsPreview(hwnd) &&
      (s->options & IVOPT_SHRINKTOFIT))
    ShrinkToWindow(s, hwnd, picture);
  if (hasPicture) LimitZoom(s, picture);
  ComputeTarget(s, hwnd, picture);
  LRESULT result = 0;
  bool rebuilt = false;
  if (s->displayDepth != 0 && s->displayDepth == depth && s->zoomed.header &&
      SameSize(s->target, s->renderTarget)) {
    result = 1;
  } else {
    // HideFrame writes saved pixels back into s->screen, which may be the picture itself, so it
    // has to run before the buffers are dropped.
    SendMessageA(hwnd, IVM_HIDESELFRAME, 0, 0);
    SendMessageA(hwnd, IVM_FREEIMAGE, 1, 0);
    s->displayDepth = static_cast<WORD>(depth);
    if (hasPicture) {
      BuildScreen(s, hwnd, depth);
      rebuilt = true;
      result = s->screen.header ? 1 : 0;
    }
  }
  if (own) ReleaseDC(hwnd, own);
  if (!result) {
    s->zoomedSize = {0, 0};
    s->origin = {0, 0};
    s->scroll = {0, 0};
  }
  // After a successful build, the repaint requested here passes the reuse test above and does not
  // build again unless depth or target has changed.
  if (rebuilt) {
    ViewNotifyParent(hwnd, IVN_SIZECHANGED);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return result;
}

// ---- Painting ----------------------------------------------------------------------------------
LRESULT OnEraseBackground(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  auto dc = reinterpret_cast<HDC>(wParam);
  if (ViewIsPreview(hwnd))
    SendMessageA(hwnd, IVM_FITWINDOW, 1, 0);
  else
    SendMessageA(hwnd, IVM_RENDER, 0, reinterpret_cast<LPARAM>(dc));
  SendMessageA(hwnd, IVM_RECALCLAYOUT, 1, 0);
  RECT client;
  GetClientRect(hwnd, &client);
  HRGN area = CreateRectRgnIndirect(&client);
  if (s->screen.header) {
    HRGN picture = CreateRectRgn(s->origin.x, s->origin.y, s->origin.x + s->visible.cx,
                                 s->origin.y + s->visible.cy);
    // Cutting the picture out keeps the brush off pixels OnPaint will cover, which avoids flicker.
    // With origin (100, 50) and 600 x 500 visible in an 800 x 600 window, only a border 100 wide
    // and 50 high is filled.
    CombineRgn(area, area, picture, RGN_DIFF);
    DeleteObject(picture);
  }
  HBRUSH brush = CreateSolidBrush(s->backgroundColor);
  FillRgn(dc, area, brush);
  DeleteObject(brush);
  DeleteObject(area);
  return 0;
}

LRESULT OnPaint(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (!ReadRunning(*s)) SendMessageA(hwnd, IVM_RENDER, 0, reinterpret_cast<LPARAM>(dc));
  if (!s->layoutValid) SendMessageA(hwnd, IVM_RECALCLAYOUT, 0, 0);
  if (s->screen.header) {
    // The palette must be realized before the pixels are sent, or their colours would be matched
    // against whatever palette is active.
    if (s->screen.header->biBitCount < 24 && s->palette) {
      SelectPalette(dc, s->palette, FALSE);
      RealizePalette(dc);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    LONG height = ViewDibSize(s->screen.header).cy;
    // The source row counts from the bottom: with height 1000, scroll 200 and 300 visible rows it
    // is 500, which covers rows 200 to 499 from the top.
    if (!SetDIBitsToDevice(dc, s->origin.x, s->origin.y, s->visible.cx, s->visible.cy, s->scroll.x,
                           height - s->scroll.y - s->visible.cy, 0, height, s->screen.bits,
                           reinterpret_cast<BITMAPINFO*>(s->screen.header), DIB_RGB_COLORS))
      kqAlarm(0);
  }
  EndPaint(hwnd, &paint);
  return 0;
}

LRESULT OnQueryNewPalette(ViewControlState* s, HWND hwnd, UINT, WPARAM, LPARAM) {
  if (!s->palette) return 0;
  InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

LRESULT OnPaletteChanged(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  // A change this window caused is ignored, since repainting realizes the palette again and could
  // repeat without end.
  if (reinterpret_cast<HWND>(wParam) != hwnd && s->palette && s->displayDepth < 9)
    InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

const IvRegister kViewRenderHandlers{
    {IVM_RENDER, &Render},
    {IVM_SETFILTER, &SetFilter},
    {IVM_GETFILTER, &GetFilter},
    {IVM_SETPALETTE, &SetPalette},
    {IVM_GETPALETTE, &GetPalette},
    {IVM_UPDATEPALETTEINFO, &UpdatePaletteInfo},
    {WM_ERASEBKGND, &OnEraseBackground},
    {WM_PAINT, &OnPaint},
    {WM_QUERYNEWPALETTE, &OnQueryNewPalette},
    {WM_PALETTECHANGED, &OnPaletteChanged},
};

}  // namespace

// Makes a new 24-bit picture of the target size in out, which the caller must free unless it
// stores it. On failure the block is freed here.
bool ViewZoomPicture(HWND hwnd, const ViewControlState& state, const DibImage& source, SIZE target,
                     DibImage* out) {
  *out = {};
  SIZE size = ViewDibSize(source.header);
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = sizeof tmpl;
  tmpl.biWidth = target.cx;
  tmpl.biHeight = target.cy;
  tmpl.biPlanes = 1;
  tmpl.biBitCount = 24;
  if (target.cx <= 0 || target.cy <= 0 || !DIB_Alloc(&tmpl, 0, &out->header, &out->bits))
    return false;
  // The reducing filter needs both sides to shrink: 1000 x 800 to 500 x 900 goes through DIB_Zoom.
  bool reduce = target.cx < size.cx && target.cy < size.cy;
  int kind = reduce ? PROGRESS_OP_REDUCE : PROGRESS_OP_ZOOM;
  ViewReportProgress(hwnd, kind, PROGRESS_BEGIN);
  DibImage wide{};
  const DibImage* from = &source;
  bool ok = true;
  // Both scalers are given 24-bit pixels; other depths pass through a temporary that is freed
  // below whether or not the scaling worked.
  if (source.header->biBitCount != 24) {
    ok = DIB_ConvertBitCount1(source.header, source.bits, 24, &wide.header, &wide.bits) > 0;
    from = &wide;
  }
  if (ok) {
    if (reduce)
      ok = DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_MITCHELL, from->header, from->bits, out->header,
                          out->bits) != 0;
    else
      ok = DIB_Zoom(nullptr, from->header, from->bits,
                    (state.options & IVOPT_SMOOTHZOOM) ? ZOOMMETHOD_BILINEAR : ZOOMMETHOD_NEAREST,
                    out->header, out->bits) != 0;
  }
  ViewFreeDib(&wide);
  ViewReportProgress(hwnd, kind, PROGRESS_END);
  if (!ok) ViewFreeDib(out);
  return ok;
}

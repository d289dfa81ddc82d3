// The picture preview window (kqImageOverView_Preview): one picture shown as the desktop
// would show it as wallpaper, on the desktop colour.
#include "preview.h"

#include <stdlib.h>

#include <algorithm>

#include "basekit.h"
#include "core.h"
#include "pixops.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Draws one picture into a window in the way its mode asks: tiled, stretched, or unscaled at a
// computed place. WM_CREATE hangs a PreviewState on the window, WM_USER fills in the picture, and
// WM_PAINT does the drawing, first adapting palette and picture when the display depth has
// changed. The state holds pointers to the caller's header and bits variables, so these must stay
// valid while the window can still paint. The palette messages only cause a repaint, in which the
// palette is realized.
struct PreviewState {
  PreviewPictureParam picture;
  int paintedDepth;  // display depth of the last paint; 0 before the first
};

PreviewState* StateOf(HWND window) {
  return reinterpret_cast<PreviewState*>(GetWindowLongPtrA(window, 0));
}

// On a new display depth: the control's palette again, and on a palette display the
// caller's picture replaced by its 8-bit copy.
void FollowDisplayDepth(PreviewState* s, int depth) {
  // Since the stored depth starts at 0, the first paint gets past this test.
  if (depth == s->paintedDepth) return;
  PreviewPictureParam& p = s->picture;
  p.palette = reinterpret_cast<HPALETTE>(kqSendMsg(p.control, OVM_GETPALETTE, 0, 0));
  if (depth <= 8) {
    // The copy is made before the original is freed, so when it fails the old picture stays in
    // use. Header and bits are written through the caller's own pointers, so the caller holds the
    // 8-bit version from then on.
    DibImage copy = CubeCopy(*p.header, *p.bits);
    if (copy.header) {
      DIB_Free(*p.header, *p.bits);
      *p.header = copy.header;
      *p.bits = copy.bits;
    }
  }
  s->paintedDepth = depth;
}

// Tiles of w x h from the top left corner; a tile cut by an edge shows the picture's top left.
void DrawTiles(HDC dc, const RECT& client, const BITMAPINFOHEADER* h, const BYTE* bits) {
  const int w = h->biWidth, ht = abs(h->biHeight);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(h);
  for (int top = 0; top < client.bottom; top += ht)
    for (int left = 0; left < client.right; left += w) {
      // With a client 1000 wide and a picture 300 wide, the tiles start at 0, 300, 600 and 900,
      // and the last is cut to 100.
      const int cw = std::min(w, client.right - left), ch = std::min(ht, client.bottom - top);
      // A bottom-up picture 200 high cut to 50 rows is read from 150, where its top rows lie.
      const int sourceY = h->biHeight > 0 ? ht - ch : 0;  // DIB coordinates start at the bottom
      StretchDIBits(dc, left, top, cw, ch, 0, sourceY, cw, ch, bits, info, DIB_RGB_COLORS, SRCCOPY);
    }
}

// Where an unscaled picture goes in modes 0, 3 and the placed mode.
POINT PicturePlace(const PreviewPictureParam& p, const RECT& client, int w, int h) {
  // A picture larger than the client gets a negative offset, so its middle shows: (400 - 600) / 2
  // = -100.
  const int cx = (client.right - w) / 2, cy = (client.bottom - h) / 2;
  if (p.mode == 0) return {cx, cy};
  if (p.mode == 3) {
    POINT at{0, 0};
    // The centre bit wins over the far-edge bit on each axis, and neither means left or top.
    // Alignment 0x6 gives the right edge, centred vertically.
    if (p.alignment & 0x1)
      at.x = cx;
    else if (p.alignment & 0x2)
      at.x = client.right - w;
    if (p.alignment & 0x4)
      at.y = cy;
    else if (p.alignment & 0x8)
      at.y = client.bottom - h;
    return at;
  }
  // Each axis is decided alone: one without an entered value is centred.
  return {p.enteredX == 0 ? cx : p.x, p.enteredY == 0 ? cy : p.y};
}

void Paint(HWND window, PreviewState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PreviewPictureParam& p = s->picture;
  if (p.header && *p.header && p.bits && *p.bits) {
    const int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    // Must run before the header is read below, because it may free the picture and put another in
    // its place.
    FollowDisplayDepth(s, depth);
    HPALETTE old = nullptr;
    if (depth <= 8 && p.palette) {
      old = SelectPalette(dc, p.palette, FALSE);
      RealizePalette(dc);
    }
    RECT client;
    GetClientRect(window, &client);
    const BITMAPINFOHEADER* h = *p.header;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(h);
    const int w = h->biWidth, ht = abs(h->biHeight);
    if (p.mode == 1) {
      DrawTiles(dc, client, h, *p.bits);
    } else if (p.mode == 2) {
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, w, ht, *p.bits, info,
                    DIB_RGB_COLORS, SRCCOPY);
    } else {
      const POINT at = PicturePlace(p, client, w, ht);
      if (!SetDIBitsToDevice(dc, at.x, at.y, w, ht, 0, 0, 0, ht, *p.bits, info, DIB_RGB_COLORS))
        kqAlarm(0);
    }
    if (old) SelectPalette(dc, old, FALSE);
  }
  // Reached without a picture too; otherwise the area would stay invalid and WM_PAINT would come
  // again and again.
  EndPaint(window, &ps);
}

}  // namespace

int DisplayBitDepth() {
  HDC screen = GetDC(nullptr);
  // The product counts planar displays correctly: 1 bit on 4 planes gives 4.
  const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return depth;
}

DibImage CubeCopy(const BITMAPINFOHEADER* header, const BYTE* bits) {
  BITMAPINFOHEADER t{};
  DibImage copy{};
  if (!DIB_GetHeader(header, &t)) return copy;
  t.biBitCount = 8;
  // Zero used colours means the full table of 256 entries for an 8-bit picture.
  t.biClrUsed = t.biClrImportant = 0;
  if (DIB_Alloc(&t, 0, &copy.header, &copy.bits) <= 0) return {};
  // Points into the copy itself, so the quantizer fills the copy's colour table in place. The
  // caller owns the finished copy and frees it with DIB_Free.
  BYTE* table = DIB_GetColorTable(copy.header, nullptr, nullptr);
  if (!DIB_Quantizer(header, bits, QUANTIZE_CUBE_FS, 216, 8, table, copy.bits)) {
    DIB_Free(copy.header, copy.bits);
    return {};
  }
  return copy;
}

PF_EXTERN_C PF_API LRESULT CALLBACK kqImageOverView_Preview(HWND window, UINT message,
                                                            WPARAM wParam, LPARAM lParam) try {
  PreviewState* s = StateOf(window);
  switch (message) {
    case WM_CREATE:
      if (!kqAlloc(window, sizeof(PreviewState), &s)) return -1;
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(s));
      return 0;
    case WM_DESTROY:
      // Cleared before the memory goes, so that later messages find a null state.
      SetWindowLongPtrA(window, 0, 0);
      kqFree(s);
      return 0;
    case WM_USER:
      if (!s || !lParam) return 0;
      s->picture = *reinterpret_cast<const PreviewPictureParam*>(lParam);
      InvalidateRect(window, nullptr, TRUE);
      return 1;
    case WM_PAINT:
      if (!s) break;
      Paint(window, s);
      return 0;
    case WM_QUERYNEWPALETTE:
      if (!s || !s->picture.palette) return FALSE;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case WM_PALETTECHANGED:
      // The window that changed the palette gets this message as well; skipping its own change
      // keeps it from repainting in an endless loop.
      if (s && reinterpret_cast<HWND>(wParam) != window && s->picture.palette &&
          DisplayBitDepth() <= 8)
        InvalidateRect(window, nullptr, TRUE);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
PF_BOUNDARY(0)

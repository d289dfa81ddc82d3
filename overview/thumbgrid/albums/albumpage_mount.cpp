// The album page window's mount: opening the page design, the process-wide zoom cache of
// scaled page pictures, the zoomed layout, page painting and showing the linked view.
#include <math.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "albumpage.h"
#include "core.h"
#include "geometry.h"
#include "paint_internal.h"
#include "pixgeometry.h"
#include "uikit.h"

namespace {

// One scaled copy of a mount's pictures, shared by every album page window showing that mount
// at that zoom. The palette-display copies are made by the drawing code when needed.
struct ZoomEntry {
  std::string name;
  DWORD zoom;
  DibImage back, back8, frame, frame8;
};

struct ZoomCache {
  std::mutex lock;
  std::vector<std::unique_ptr<ZoomEntry>> entries;  // only appended while controls live
};

ZoomCache& Cache() {
  static ZoomCache cache;
  return cache;
}

constexpr DWORD kUnscaled = 0x10000;

// The entry of (mount, zoom) as index + 1, or 0. The cache lock is held.
int FindEntry(const ZoomCache& cache, const char* name, DWORD zoom) {
  for (size_t i = 0; i < cache.entries.size(); ++i)
    if (cache.entries[i]->zoom == zoom && lstrcmpiA(cache.entries[i]->name.c_str(), name) == 0)
      return static_cast<int>(i) + 1;
  return 0;
}

// A copy of `source` scaled by f (sides truncated toward zero); a filtered reduction when both
// sides shrink and the source's depth allows it, else the plain zoom.
bool Scaled(const DibImage& source, double f, DibImage* out) {
  *out = {};
  if (!source.header) return true;
  const int w = source.header->biWidth, h = std::abs(source.header->biHeight);
  const int sw = static_cast<int>(w * f), sh = static_cast<int>(h * f);
  if (sw < 1 || sh < 1) return false;
  const WORD depth = source.header->biBitCount;
  const bool filtered = sw < w && sh < h && depth != 32 && depth != 16;
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = sw;
  t.biHeight = sh;
  t.biPlanes = 1;
  t.biBitCount = filtered || depth <= 8 ? 24 : depth;
  if (DIB_Alloc(&t, 0, &out->header, &out->bits) <= 0) return false;
  const int done = filtered ? DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_MITCHELL, source.header,
                                             source.bits, out->header, out->bits)
                            : DIB_Zoom(nullptr, source.header, source.bits, ZOOMMETHOD_BILINEAR,
                                       out->header, out->bits);
  if (done) return true;
  ovpaint::FreeDib(out);
  return false;
}

// The window shows the pictures of cache entry `index` - 1.
void Show(OverviewControl* c, int index, const ZoomEntry& entry) {
  c->sharedPictures = static_cast<WORD>(index);
  c->backPicture = entry.back;
  c->framePicture = entry.frame;
  c->backPicture8 = entry.back8;
  c->framePicture8 = entry.frame8;
}

void FreeEntryPictures(ZoomEntry& e) {
  for (DibImage* p : {&e.back, &e.back8, &e.frame, &e.frame8}) ovpaint::FreeDib(p);
}

int Trunc(double v) { return static_cast<int>(v); }

// The info area beside each cell and the horizontal gap after it, from the frame layout; the
// right and bottom margins become 0. A negative info width counts as 0.
void SetPageInfoArea(OverviewControl* c, HWND window) {
  const int left = c->frameImageRect.left;
  const int width = std::max(c->gapX - left * ((c->styleCopy & OVS_COLUMNMAJOR) ? 5 : 3), 0);
  const int height = c->frameHeight - c->frameImageRect.bottom - c->frameImageRect.top;
  InfoAreaLayout area{INFOAREALAYOUT_SIZE, left, 0, width, 0, height};
  kqImageOverView(window, OVM_SETINFOAREA, 0, reinterpret_cast<LPARAM>(&area));
  thumbgrid::SetGaps(c, c->gapX - (width + left), c->gapY);
  thumbgrid::StoreShared(c->margins, RECT{c->margins.left, c->margins.top, 0, 0});
}

// The layout scaled by f, the label band kept at its size as far as the vertical gap allows.
void ScaleLayout(OverviewControl* c, double f) {
  const RECT& m = c->margins;
  thumbgrid::StoreShared(c->margins, RECT{Trunc(m.left * f), Trunc(m.top * f), Trunc(m.right * f),
                                          Trunc(m.bottom * f)});
  c->thumbWidth = Trunc(c->thumbWidth * f);
  c->thumbHeight = Trunc(c->thumbHeight * f);
  c->frameWidth = Trunc(c->frameWidth * f);
  c->frameHeight = Trunc(c->frameHeight * f);
  const RECT& r = c->frameImageRect;
  thumbgrid::StoreShared(c->frameImageRect, RECT{Trunc(r.left * f), Trunc(r.top * f),
                                                 Trunc(r.right * f), Trunc(r.bottom * f)});
  int gapY = Trunc(c->gapY * f);
  thumbgrid::SetGaps(c, Trunc((c->gapX + c->infoArea[INFO_WIDTH] + c->infoArea[INFO_GAP]) * f),
                     gapY);
  c->pictureSourceX = Trunc(c->pictureSourceX * f);
  c->pictureSourceY = Trunc(c->pictureSourceY * f);
  const int space = c->labelGapAbove + c->labelGapBelow;
  const int band = space + c->labelLineHeight;
  const int d = band - Trunc(band * f);
  if (gapY - d > space) {
    thumbgrid::SetGaps(c, c->gapX, gapY - d);
    return;
  }
  const int half = Trunc(d * 0.5 + 0.5);
  for (WORD* gap : {&c->labelGapAbove, &c->labelGapBelow}) {
    const int left = *gap - half;
    *gap = static_cast<WORD>(std::max(left, 0));
    if (left < 0) gapY += left;
  }
  thumbgrid::SetGaps(c, c->gapX, std::max(gapY, 0));
}

}  // namespace

void ReleaseZoomCache() {
  ZoomCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  for (auto& entry : cache.entries) FreeEntryPictures(*entry);
  cache.entries.clear();
}

namespace albumpage {

LRESULT OpenMount(OverviewControl* c, AlbumPageState* s, HWND window, WPARAM w, LPCSTR path) {
  const SHORT pages = static_cast<SHORT>(LOWORD(w));
  const int lines = static_cast<SHORT>(HIWORD(w));
  if ((pages != 1 && pages != 2) || !path || !path[0]) return 0;
  // A missing mount is not created.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
  // The mount is read into the album window alone: the messages the read sends to the window
  // (deleting its items first) must not reach the linked view.
  const HWND view = c->linkedView;
  c->linkedView = nullptr;
  const LRESULT opened = kqImageOverView(window, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(path));
  if (!LiveControl(window)) return 0;
  c->linkedView = view;
  if (!opened) return 0;
  s->pagesPerSpread = pages;
  if (c->styleCopy & OVS_COLUMNMAJOR) {
    s->rowsPerPage = c->cellsPerLineCol;
    s->columnsPerPage = lines;
  } else {
    s->rowsPerPage = lines;
    s->columnsPerPage = c->cellsPerLineRow;
  }
  if (c->backPicture.header)
    SetPageInfoArea(c, window);
  else
    kqImageOverView(window, OVM_SETINFOAREA, 0, 0);
  return 1;
}

LRESULT SetZoom(OverviewControl* c, HWND window, DWORD zoom) try {
  if (!c->backPicture.header) return 0;
  const double f = zoom / 65536.0;
  ZoomCache& cache = Cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    // The mount's unscaled pictures stay in the cache as its 100 % entry, so that every zoom
    // scales them and never a picture scaled before.
    int unscaled = FindEntry(cache, c->albumPath, kUnscaled);
    if (c->sharedPictures == 0) {
      ovpaint::FreeDib(&c->backPicture8);
      ovpaint::FreeDib(&c->framePicture8);
      if (unscaled) {  // another window holds the same pictures already
        ovpaint::FreeDib(&c->backPicture);
        ovpaint::FreeDib(&c->framePicture);
      } else {
        cache.entries.push_back(std::make_unique<ZoomEntry>(
            ZoomEntry{c->albumPath, kUnscaled, c->backPicture, {}, c->framePicture, {}}));
        unscaled = static_cast<int>(cache.entries.size());
      }
      Show(c, unscaled, *cache.entries[unscaled - 1]);
    }
    if (!unscaled) return 0;
    const ZoomEntry& source = *cache.entries[unscaled - 1];
    int found = FindEntry(cache, c->albumPath, zoom);
    if (!found) {
      DibImage back{}, frame{};
      if (!Scaled(source.back, f, &back) || !Scaled(source.frame, f, &frame)) {
        ovpaint::FreeDib(&back);
        return 0;
      }
      try {
        cache.entries.push_back(
            std::make_unique<ZoomEntry>(ZoomEntry{c->albumPath, zoom, back, {}, frame, {}}));
      } catch (...) {
        ovpaint::FreeDib(&back);
        ovpaint::FreeDib(&frame);
        return 0;
      }
      found = static_cast<int>(cache.entries.size());
    }
    Show(c, found, *cache.entries[found - 1]);
  }
  if (zoom == kUnscaled) return 1;
  ScaleLayout(c, f);
  SetPageInfoArea(c, window);
  thumbgrid::SetViewStateValid(c, false);
  return kqImageOverView(window, OVM_UPDATESCROLLBARS, 0, 0);
}
PF_BOUNDARY(0)

LRESULT PaintPage(OverviewControl* c, HWND window, HDC dc) {
  if (!dc) return 0;
  RECT client{};
  GetClientRect(window, &client);
  const bool palette = c->displayDepth > 0 && c->displayDepth <= 8;
  const DibImage& picture = palette ? c->backPicture8 : c->backPicture;
  if (!picture.header) {
    HBRUSH brush = CreateSolidBrush(c->backColor);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    return 1;
  }
  const POINT origin = thumbgrid::Origin(c);
  const int pw = picture.header->biWidth, ph = std::abs(picture.header->biHeight);
  if (pw < 1 || ph < 1) return 1;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  const int columns = (cw + pw + origin.x - 1) / pw, rows = (ch + ph + origin.y - 1) / ph;
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(picture.header);
  SetStretchBltMode(dc, COLORONCOLOR);
  for (int r = 0; r < rows; ++r) {
    const int y = r * ph - origin.y, th = std::min(ph, ch - y);
    if (th < 1) break;
    for (int k = 0; k < columns; ++k) {
      const int x = k * pw - origin.x, tw = std::min(pw, cw - x);
      if (tw < 1) break;
      // The picture's top rows: a bottom-up picture counts its rows from the bottom.
      StretchDIBits(dc, x, y, tw, th, 0, ph - th, tw, th, picture.bits, info, DIB_RGB_COLORS,
                    SRCCOPY);
    }
  }
  return 1;
}

void ShowView(OverviewControl* c, AlbumPageState* s, HWND window) {
  const HWND view = c->linkedView;
  OverviewControl* vc = view ? LiveControl(view) : nullptr;
  if (!vc) return;
  if (!IsWindowVisible(view)) {
    const int perSpread = std::max(ItemsPerSpread(*s), 1);
    const RECT& m = vc->margins;
    const int cellWidth = vc->metrics.cellWidth, cellHeight = vc->metrics.cellHeight;
    const DWORD style = static_cast<DWORD>(GetWindowLongA(view, GWL_STYLE));
    int width, height;
    if (style & OVS_COLUMNMAJOR) {
      width = m.left + m.right + cellWidth;
      height = m.top + m.bottom + cellHeight * perSpread + GetSystemMetrics(SM_CYHSCROLL) +
               vc->gapY * (perSpread - 1);
    } else {
      width = cellWidth * perSpread + GetSystemMetrics(SM_CXVSCROLL) + m.left + m.right +
              vc->gapX * (perSpread - 1);
      height = m.top + m.bottom + cellHeight;
    }
    RECT frame{0, 0, width + 1, height + 1};
    AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongA(view, GWL_EXSTYLE)));
    width = std::min<int>(frame.right - frame.left, GetSystemMetrics(SM_CXMAXIMIZED));
    height = std::min<int>(frame.bottom - frame.top, GetSystemMetrics(SM_CYMAXIMIZED));
    SetWindowPos(view, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    kqLayoutWindow(view, nullptr, KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
    int target = vc->focusItem;
    if (target < 0 && kqImageAlbum(window, OVM_ALBUM_GETSPREADITEMCOUNT, -1, 0) > 0)
      target = static_cast<int>(kqImageAlbum(window, OVM_ALBUM_SPREADTOITEM, 0, -1));
    if (target >= 0) kqSendMsg(view, OVM_SCROLLTOITEM, static_cast<WPARAM>(target), 0x10030);
  }
  ShowWindow(view, SW_SHOWNORMAL);
}

}  // namespace albumpage

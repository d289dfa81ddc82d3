// Image lists and mapped bitmaps. A list keeps its pictures one above the other in a 32-bit
// top-down DIB section (picture i in rows i*cy .. i*cy+cy-1) and, with ILC_MASK, a mask of the
// same shape (white where transparent, black where opaque); transparent pixels of the picture
// are black, so a masked draw is the mask ANDed onto the target, then the picture ORed.
// Handles are values of a table, never pointers: a destroyed list is refused.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

constexpr uint32_t kTransparent = 0x00FFFFFF;  // a mask pixel that lets the target through

// A COLORREF of a DIB pixel.
COLORREF Colour(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// A 32-bit top-down DIB section selected into a memory DC of its own.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  // The bitmap the DC came with. It goes back in before the DC is deleted, so that bmp is no
  // longer selected when Reset deletes it.
  HGDIOBJ old = nullptr;
  // Points into the memory of bmp, so it is valid only until Reset or Swap.
  uint32_t* bits = nullptr;
  int width = 0, height = 0;

  Surface() = default;
  // A copy would own the same DC and bitmap, and both destructors would free them; ownership moves
  // only through Swap.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() { Reset(); }

  bool Create(int w, int h) {
    Reset();
    BITMAPINFO bi = TopDownInfo(w, h);
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    if (!bmp || !dc || !p) {
      Reset();
      return false;
    }
    old = SelectObject(dc, bmp);
    bits = static_cast<uint32_t*>(p);
    width = w;
    height = h;
    return true;
  }
  void Swap(Surface& o) {
    std::swap(dc, o.dc);
    std::swap(bmp, o.bmp);
    std::swap(old, o.old);
    std::swap(bits, o.bits);
    std::swap(width, o.width);
    std::swap(height, o.height);
  }
  void Reset() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bmp) DeleteObject(bmp);
    dc = nullptr;
    bmp = nullptr;
    bits = nullptr;
    width = height = 0;
  }
};

struct List {
  // Guards count, capacity, bk and the surfaces. The methods below do not take it themselves; the
  // exported functions hold it around each call.
  std::mutex lock;
  int cx, cy;
  UINT flags;
  int grow;
  int count = 0;
  // Pictures the surfaces have room for, so image is capacity * cy rows high. Rows from count on
  // may hold stale pixels and are never drawn.
  int capacity = 0;
  COLORREF bk = CLR_NONE;
  Surface image, mask, cell;  // cell: one picture, for blended draws

  bool Masked() const { return (flags & ILC_MASK) != 0; }
  uint32_t* Row(Surface& s, int index, int y) {
    // A picture is a contiguous run of cx * cy pixels, because the surface is exactly cx wide.
    // With cx = cy = 16, row 3 of picture 2 starts at pixel (2 * 16 + 3) * 16 = 560.
    return s.bits + (static_cast<size_t>(index) * cy + y) * cx;
  }

  // Room for `more` pictures after the existing ones.
  bool Reserve(int more) {
    if (count + more <= capacity) return true;
    // Grows by at least `grow` pictures, so that single additions do not reallocate each time.
    // With count 4, capacity 4 and grow 4, Reserve(1) gives max(5, 8) = 8.
    int cap = std::max(count + more, capacity + std::max(grow, 1));
    Surface img, msk;
    // Both new surfaces must exist before anything is replaced; on failure the list keeps its old
    // pictures and capacity.
    if (!img.Create(cx, cap * cy) || (Masked() && !msk.Create(cx, cap * cy))) return false;
    size_t used = static_cast<size_t>(count) * cx * cy;
    if (used) {
      memcpy(img.bits, image.bits, used * 4);
      if (Masked()) memcpy(msk.bits, mask.bits, used * 4);
    }
    // The old surfaces move into the locals and are freed when these go out of scope. In an
    // unmasked list both mask surfaces are empty and the swap changes nothing.
    image.Swap(img);
    mask.Swap(msk);
    capacity = cap;
    return true;
  }

  // Stores the picture at column `col` of `src` (w x h pixels) as picture `index`; a pixel is
  // transparent where `maskPixels` (same shape) is non-black, or where it equals `key`.
  void Store(int index, const std::vector<uint32_t>& src, int w, int h, int col,
             const std::vector<uint32_t>* maskPixels, const uint32_t* key) {
    for (int y = 0; y < cy; ++y) {
      uint32_t* out = Row(image, index, y);
      uint32_t* m = Masked() ? Row(mask, index, y) : nullptr;
      for (int x = 0; x < cx; ++x) {
        // A source smaller than the cell is padded: positions outside it become transparent in a
        // masked list and black in an unmasked one. `at` may lie past the end there, so src and
        // maskPixels are read only when `inside` is true.
        bool inside = y < h && col * cx + x < w;
        size_t at = static_cast<size_t>(y) * w + col * cx + x;
        uint32_t p = inside ? src[at] : 0;
        // In a list without a mask this is always false, so a key or mask passed by the caller has
        // no effect and the pixel is stored as it is.
        bool clear =
            Masked() && (!inside || (maskPixels && (*maskPixels)[at] != 0) || (key && p == *key));
        // Transparent pixels are stored black whatever their source colour, since the final OR in
        // Draw would otherwise add that colour to the target.
        out[x] = clear ? 0 : p;
        if (m) m[x] = clear ? kTransparent : 0;
      }
    }
  }

  int Add(const std::vector<uint32_t>& src, int w, int h, const std::vector<uint32_t>* maskPixels,
          const uint32_t* key) {
    // A wide bitmap is a strip of pictures side by side, and leftover columns are dropped: 40
    // pixels with cx = 16 give 2 pictures. A strip narrower than cx adds nothing and returns -1.
    int n = w / cx;
    if (n <= 0) return -1;
    if (!Reserve(n)) return -1;
    int first = count;
    for (int i = 0; i < n; ++i) Store(first + i, src, w, h, i, maskPixels, key);
    count += n;
    return first;
  }

  void Draw(int i, HDC dst, int x, int y, int w, int h, COLORREF bkColour, COLORREF fg,
            UINT style) {
    // The index must be valid, and w and h no larger than cx and cy, or the blits would run into
    // the picture below; ImageList_DrawEx ensures both.
    int top = i * cy;
    // Draws the mask itself instead of the picture. An unmasked list is opaque throughout, which
    // the mask convention shows as black.
    if (style & ILD_MASK) {
      if (Masked())
        BitBlt(dst, x, y, w, h, mask.dc, 0, top, SRCCOPY);
      else
        PatBlt(dst, x, y, w, h, BLACKNESS);
      return;
    }
    HDC src = image.dc;
    int srcTop = top;
    if (style & (ILD_BLEND25 | ILD_BLEND50)) {
      // Created at the first blended draw and then reused. The list's lock keeps two draws from
      // mixing their pixels in it.
      if (!cell.bits && !cell.Create(cx, cy)) return;
      int percent = (style & ILD_BLEND50) ? 50 : 25;
      uint32_t with =
          DibPixel(fg == CLR_DEFAULT || fg == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : fg);
      for (int yy = 0; yy < cy; ++yy) {
        const uint32_t* in = Row(image, i, yy);
        const uint32_t* m = Masked() ? Row(mask, i, yy) : nullptr;
        uint32_t* out = cell.bits + static_cast<size_t>(yy) * cx;
        for (int xx = 0; xx < cx; ++xx) {
          if (m && m[xx]) {
            // Transparent pixels stay black rather than being tinted, so that the OR below leaves
            // the target alone there.
            out[xx] = 0;
            continue;
          }
          uint32_t r = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            uint32_t a = (in[xx] >> shift) & 0xFF, b = (with >> shift) & 0xFF;
            // Weighted average of one channel: a picture value of 200 and a blend value of 100 at
            // 25 percent give (200 * 75 + 100 * 25) / 100 = 175.
            r |= ((a * (100 - percent) + b * percent) / 100) << shift;
          }
          out[xx] = r;
        }
      }
      src = cell.dc;
      // The cell holds a single picture at its top, while the mask is still read at `top` in the
      // full surface.
      srcTop = 0;
    }
    if (!Masked()) {
      BitBlt(dst, x, y, w, h, src, 0, srcTop, SRCCOPY);
      return;
    }
    // The fill covers the whole rectangle, but the AND below then blackens it under opaque pixels,
    // so it remains only where the picture is transparent. With ILD_TRANSPARENT or CLR_NONE the
    // target's own pixels show there instead.
    if (!(style & ILD_TRANSPARENT) && bkColour != CLR_NONE) {  // the background colour first
      HBRUSH br = CreateSolidBrush(bkColour);
      RECT rc{x, y, x + w, y + h};
      FillRect(dst, &rc, br);
      DeleteObject(br);
    }
    BitBlt(dst, x, y, w, h, mask.dc, 0, top, SRCAND);
    BitBlt(dst, x, y, w, h, src, 0, srcTop, SRCPAINT);
  }
};

// ---- the handle table ----------------------------------------------------------------------
std::mutex g_tableLock;
// The table holds one reference to each list and Find hands out another, so a list erased during a
// call lives until that call returns. Guarded by g_tableLock.
std::map<uintptr_t, std::shared_ptr<List>> g_lists;
// Goes up by 4 for each list created and is not wound back on destroy, so an old handle does not
// come to name a newer list.
uintptr_t g_next = 0x7E0000;

// The table lock is released on return, so a long draw on one list does not block lookups of
// others. Callers must still take the list's own lock before using its count or pixels.
std::shared_ptr<List> Find(HIMAGELIST h) {
  std::lock_guard<std::mutex> g(g_tableLock);
  auto it = g_lists.find(reinterpret_cast<uintptr_t>(h));
  if (it != g_lists.end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Call it with the list's lock held and keep holding the lock while using the index, as another
// thread could otherwise shrink count in between.
bool ValidIndex(const List& l, int i) {
  if (i >= 0 && i < l.count) return true;
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

// Reads the bitmap resource `name` of `hi`.
bool ReadResource(HINSTANCE hi, LPCSTR name, std::vector<uint32_t>& px, int& w, int& h) {
  HBITMAP bmp = LoadBitmapA(hi, name);
  if (!bmp) return false;
  bool ok = ReadBitmapPixels(bmp, px, w, h);
  // The loaded bitmap is only a temporary source, and is freed whether or not its pixels could be
  // read.
  DeleteObject(bmp);
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  return ok;
}

}  // namespace

// Converts a bitmap of any colour depth to w * h pixels, top row first. The outputs may already
// have been overwritten when it returns false.
bool ReadBitmapPixels(HBITMAP hbm, std::vector<uint32_t>& out, int& w, int& h) {
  BITMAP bm{};
  if (!hbm || !GetObjectA(hbm, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight == 0) return false;
  w = bm.bmWidth;
  // The height may be negative, so its absolute value is used.
  h = std::abs(static_cast<int>(bm.bmHeight));
  BITMAPINFO bi = TopDownInfo(w, h);
  out.assign(static_cast<size_t>(w) * h, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = GetDIBits(dc, hbm, 0, static_cast<UINT>(h), out.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  // Clears the unused top byte, so that comparisons with a colour key and tests for a non-black
  // mask pixel see only the colour.
  for (auto& p : out) p &= 0x00FFFFFF;
  return lines == h;
}

// px must hold w * h pixels, as its whole length is copied into the new bitmap. The caller owns
// the result, which is null if creation fails.
HBITMAP BitmapFromPixels(const std::vector<uint32_t>& px, int w, int h) {
  BITMAPINFO bi = TopDownInfo(w, h);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) memcpy(bits, px.data(), px.size() * 4);
  return bmp;
}

}  // namespace ctl
}  // namespace pf

using namespace pf::ctl;

PF_EXTERN_C PF_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial,
                                               int cGrow) try {
  // Sizes must be positive, since Add divides by cx; the upper limit is 16384 pixels each way.
  if (cx <= 0 || cy <= 0 || cInitial < 0 || cx > 0x4000 || cy > 0x4000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto l = std::make_shared<List>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = std::max(cGrow, 1);
  // With cInitial 0 no surface is made here; the first addition creates it through Reserve.
  if (cInitial > 0 && !l->Reserve(cInitial)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Taken only after the pixel memory is allocated, so that other lists stay reachable meanwhile.
  std::lock_guard<std::mutex> g(g_tableLock);
  uintptr_t h = g_next;
  g_next += 4;
  g_lists.emplace(h, std::move(l));
  return reinterpret_cast<HIMAGELIST>(h);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL ImageList_Destroy(HIMAGELIST himl) try {
  // Declared before the lock guard below, so that the guard unlocks the mutex before the last
  // reference can free the list containing it. The other functions keep the same order.
  std::shared_ptr<List> l;
  {
    std::lock_guard<std::mutex> g(g_tableLock);
    auto it = g_lists.find(reinterpret_cast<uintptr_t>(himl));
    if (it == g_lists.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    l = std::move(it->second);
    g_lists.erase(it);
  }
  std::lock_guard<std::mutex> g(l->lock);  // a draw running on another thread ends first
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int ImageList_GetImageCount(HIMAGELIST himl) try {
  auto l = Find(himl);
  if (!l) return -1;
  std::lock_guard<std::mutex> g(l->lock);
  return l->count;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) try {
  // No list lock is needed: cx and cy are set before the list enters the table and do not change
  // afterwards.
  auto l = Find(himl);
  if (!l || !cx || !cy) {
    // For a bad handle Find has already set ERROR_INVALID_HANDLE, which is kept.
    if (l) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) try {
  auto l = Find(himl);
  if (!l) return -1;
  std::vector<uint32_t> px, mk;
  int w, h, mw = 0, mh = 0;
  if (!ReadBitmapPixels(hbmImage, px, w, h)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A mask that cannot be read or differs in size from the image is ignored, and the image's own
  // pixels are then stored as opaque.
  bool useMask = hbmMask && ReadBitmapPixels(hbmMask, mk, mw, mh) && mw == w && mh == h;
  // The bitmaps are read before this, so the list is locked only while its own storage changes.
  std::lock_guard<std::mutex> g(l->lock);
  return l->Add(px, w, h, useMask ? &mk : nullptr, nullptr);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) try {
  auto l = Find(himl);
  if (!l) return -1;
  std::vector<uint32_t> px;
  int w, h;
  if (!ReadBitmapPixels(hbmImage, px, w, h)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Put into pixel layout because Store compares it with whole pixels. It applies to every picture
  // in the strip.
  uint32_t key = DibPixel(crMask);
  std::lock_guard<std::mutex> g(l->lock);
  return l->Add(px, w, h, nullptr, &key);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) try {
  auto l = Find(himl);
  if (!l) return -1;
  std::lock_guard<std::mutex> g(l->lock);
  // -1 appends a new picture; any other index must name an existing one, which is overwritten in
  // place.
  if (i != -1 && !ValidIndex(*l, i)) return -1;
  // The icon drawn at the list's size: its image over black, its mask over white.
  Surface img, msk;
  if (!img.Create(l->cx, l->cy) || !msk.Create(l->cx, l->cy)) return -1;
  if (!DrawIconEx(img.dc, 0, 0, hicon, l->cx, l->cy, 0, nullptr, DI_IMAGE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // White means transparent, so whatever the mask drawing does not touch lets the target through.
  std::fill(msk.bits, msk.bits + static_cast<size_t>(l->cx) * l->cy, kTransparent);
  DrawIconEx(msk.dc, 0, 0, hicon, l->cx, l->cy, 0, nullptr, DI_MASK);
  std::vector<uint32_t> px(img.bits, img.bits + static_cast<size_t>(l->cx) * l->cy);
  std::vector<uint32_t> mk(msk.bits, msk.bits + px.size());
  for (auto& p : px) p &= 0x00FFFFFF;
  // Store treats any nonzero mask value as transparent, so a black pixel with a leftover top byte
  // would wrongly count as clear.
  for (auto& p : mk) p &= 0x00FFFFFF;
  // The pixels are exactly one cell in size, so Add stores one picture and returns its index.
  if (i == -1) return l->Add(px, l->cx, l->cy, &mk, nullptr);
  l->Store(i, px, l->cx, l->cy, 0, &mk, nullptr);
  return i;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL ImageList_Remove(HIMAGELIST himl, int i) try {
  auto l = Find(himl);
  if (!l) return FALSE;
  std::lock_guard<std::mutex> g(l->lock);
  if (i == -1) {
    // Only the count is reset; the surfaces and capacity stay for later additions.
    l->count = 0;
    return TRUE;
  }
  if (!ValidIndex(*l, i)) return FALSE;
  size_t picture = static_cast<size_t>(l->cx) * l->cy;
  // Later pictures move up one place and their indexes drop by one: removing index 1 of 5 moves 3
  // pictures. For the last picture this is 0 and nothing is moved.
  size_t after = (l->count - i - 1) * picture;
  // The ranges overlap when more than one picture follows, hence memmove.
  memmove(l->Row(l->image, i, 0), l->Row(l->image, i + 1, 0), after * 4);
  if (l->Masked()) memmove(l->Row(l->mask, i, 0), l->Row(l->mask, i + 1, 0), after * 4);
  --l->count;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags) try {
  (void)flags;
  auto l = Find(himl);
  if (!l) return nullptr;
  std::lock_guard<std::mutex> g(l->lock);
  if (!ValidIndex(*l, i)) return nullptr;
  size_t n = static_cast<size_t>(l->cx) * l->cy;
  std::vector<uint32_t> colour(l->Row(l->image, i, 0), l->Row(l->image, i, 0) + n);
  // The AND mask as a monochrome bitmap: rows of whole 16-bit words, 1 = transparent.
  int stride = (l->cx + 15) / 16 * 2;
  // Starts as all opaque, and stays so for an unmasked list. With cx = 20 the stride is (20 + 15)
  // / 16 * 2 = 4 bytes, and pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
  std::vector<BYTE> bits(static_cast<size_t>(stride) * l->cy, 0);
  if (l->Masked())
    for (int y = 0; y < l->cy; ++y)
      for (int x = 0; x < l->cx; ++x)
        if (l->Row(l->mask, i, y)[x]) bits[y * stride + x / 8] |= 0x80 >> (x % 8);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = BitmapFromPixels(colour, l->cx, l->cy);
  ii.hbmMask = CreateBitmap(l->cx, l->cy, 1, 1, bits.data());
  HICON icon = ii.hbmColor && ii.hbmMask ? CreateIconIndirect(&ii) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are freed here even on success. The icon
  // belongs to the caller.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return icon;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) try {
  auto l = Find(himl);
  if (!l) return CLR_NONE;
  std::lock_guard<std::mutex> g(l->lock);
  COLORREF old = l->bk;
  // Stored pixels are not touched; the colour takes effect in later draws that pass CLR_DEFAULT as
  // background.
  l->bk = clrBk;
  return old;
}
PF_BOUNDARY(CLR_NONE)

PF_EXTERN_C PF_API COLORREF ImageList_GetBkColor(HIMAGELIST himl) try {
  auto l = Find(himl);
  if (!l) return CLR_NONE;
  std::lock_guard<std::mutex> g(l->lock);
  return l->bk;
}
PF_BOUNDARY(CLR_NONE)

PF_EXTERN_C PF_API BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx,
                                         int dy, COLORREF rgbBk, COLORREF rgbFg, UINT fStyle) try {
  auto l = Find(himl);
  if (!l) return FALSE;
  std::lock_guard<std::mutex> g(l->lock);
  if (!ValidIndex(*l, i)) return FALSE;
  // A size of zero or less means the whole picture, and a larger one is cut to the cell: dx = 40
  // with cx = 16 draws 16 columns. Nothing is stretched.
  int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
  int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
  l->Draw(i, hdcDst, x, y, w, h, rgbBk == CLR_DEFAULT ? l->bk : rgbBk, rgbFg, fStyle);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y,
                                       UINT fStyle) {
  // Zero sizes select the full picture, and the CLR_DEFAULT values select the list's background
  // and the highlight colour for blending.
  return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

PF_EXTERN_C PF_API HIMAGELIST ImageList_LoadImageA(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow,
                                                   COLORREF crMask, UINT uType, UINT uFlags) try {
  if (uType != IMAGE_BITMAP || (uFlags & LR_LOADFROMFILE) || cx <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint32_t> px;
  int w, h;
  if (!ReadResource(hi, lpbmp, px, w, h)) return nullptr;
  // CLR_DEFAULT takes the top left pixel as the transparent colour. px is not empty here, because
  // ReadBitmapPixels refuses a bitmap without width or height.
  if (crMask == CLR_DEFAULT) crMask = Colour(px[0]);
  UINT flags = ILC_COLOR32 | (crMask != CLR_NONE ? ILC_MASK : 0);
  // The bitmap's full height becomes the picture height, and its width sets the initial room: 100
  // pixels with cx = 16 reserve 6 pictures.
  HIMAGELIST himl = ImageList_Create(cx, h, flags, std::max(w / cx, 1), cGrow);
  if (!himl) return nullptr;
  auto l = Find(himl);
  uint32_t key = DibPixel(crMask);
  std::lock_guard<std::mutex> g(l->lock);
  if (l->Add(px, w, h, nullptr, crMask != CLR_NONE ? &key : nullptr) < 0) {
    ImageList_Destroy(himl);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return himl;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBITMAP CreateMappedBitmap(HINSTANCE hInstance, INT_PTR idBitmap, UINT wFlags,
                                              LPCOLORMAP lpColorMap, int iNumMaps) try {
  (void)wFlags;
  std::vector<uint32_t> px;
  int w, h;
  if (!ReadResource(hInstance, MAKEINTRESOURCEA(idBitmap), px, w, h)) return nullptr;
  const COLORMAP defaults[] = {
      {RGB(0, 0, 0), GetSysColor(COLOR_BTNTEXT)},
      {RGB(128, 128, 128), GetSysColor(COLOR_BTNSHADOW)},
      {RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)},
      {RGB(255, 255, 255), GetSysColor(COLOR_BTNHIGHLIGHT)},
  };
  const COLORMAP* map = lpColorMap ? lpColorMap : defaults;
  // iNumMaps counts only for a caller's map; a negative value is taken as an empty map, which
  // leaves the pixels unchanged.
  int n = lpColorMap ? std::max(iNumMaps, 0) : 4;
  for (auto& p : px)
    for (int k = 0; k < n; ++k)
      if (p == DibPixel(map[k].from)) {
        p = DibPixel(map[k].to);
        // The first matching entry wins, and the new colour is not looked up again: with A to B
        // and B to C in the map, a pixel of A ends as B, not C.
        break;
      }
  return BitmapFromPixels(px, w, h);
}
PF_BOUNDARY(nullptr)

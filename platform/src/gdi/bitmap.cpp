// Bitmaps: device-dependent bitmaps (32 bits or monochrome), DIB sections, reading caller
// DIBs, GetDIBits/SetDIBits and the colour tables.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi/gdi_internal.h"

namespace pf {
namespace gdi {

namespace {

// Unpacks a pixel into red, green and blue, with the masks in that order. Each field is shifted
// down to bit 0 and widened from its own width: under the 5-5-5 masks, 0x7C00 leaves 31 in a 5-bit
// red field and 0 in the other two.
COLORREF FromMasks(uint32_t p, const DWORD masks[3]) {
  int s, w;
  uint8_t c[3];
  for (int i = 0; i < 3; ++i) {
    MaskShift(masks[i], s, w);
    c[i] = ExpandField((p & masks[i]) >> s, w);
  }
  return RGB(c[0], c[1], c[2]);
}

// The reverse of FromMasks: scales each 8-bit channel to the width of its field and ORs the three
// together. Narrow fields drop the low bits, so the round trip can lose precision.
uint32_t ToMasks(COLORREF c, const DWORD masks[3]) {
  uint8_t v[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  uint32_t p = 0;
  int s, w;
  for (int i = 0; i < 3; ++i) {
    MaskShift(masks[i], s, w);
    // A channel with an empty mask has no bits to fill, and a width of zero would also make the
    // shift below meaningless.
    if (w <= 0) continue;
    // For a 5-bit field 255 becomes 255 >> 3 = 31, and a shift of 10 puts it at 0x7C00. Fields
    // wider than eight bits are filled from the top, so 255 in ten bits becomes 1020.
    uint32_t x = w >= 8 ? uint32_t(v[i]) << (w - 8) : uint32_t(v[i]) >> (8 - w);
    p |= (x << s) & masks[i];
  }
  return p;
}

// Entries are in RGBQUAD order, blue first, so {0, 0, 128, 0} is dark red. The position is the
// pixel value a 4-bit DIB stores, so the order must not change.
const RGBQUAD kVga16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

// The colour table GetDIBits writes for an indexed format of `bpp` bits.
std::vector<RGBQUAD> DefaultTable(int bpp, const Bitmap& src) {
  // With equal depths the bitmap's own table goes out, so its colours can be matched exactly.
  if (src.Indexed() && src.bpp == bpp) return src.colors;
  std::vector<RGBQUAD> t;
  if (bpp == 1) {
    t = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4) {
    t.assign(kVga16, kVga16 + 16);
  } else {
    // The 8-bit table is borrowed from a temporary palette object. Its entries are copied with red
    // and blue exchanged, because PALETTEENTRY starts with red and RGBQUAD with blue, and the
    // handle is deleted before the table is padded to 256 entries.
    HPALETTE h = CreateHalftonePalette(nullptr);
    auto p = FindAs<Palette>(h, OBJ_PAL);
    for (auto& e : p->entries) t.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    DeleteObject(h);
    t.resize(256, RGBQUAD{0, 0, 0, 0});
  }
  return t;
}

// Expands RLE4 or RLE8 data into one byte per pixel, whatever the source depth, with row 0 of
// `out` as the bottom row. Pixels the stream skips stay index 0. False means that an escape was
// cut short by the end of the data; a stream that just stops without an end mark is accepted.
bool DecodeRle(const uint8_t* in, size_t n, int width, int height, bool rle4,
               std::vector<uint8_t>& out) {
  out.assign(size_t(width) * height, 0);
  int x = 0, y = 0;  // y counts from the bottom
  size_t i = 0;
  auto put = [&](uint8_t v) {
    // Pixels past the right edge are dropped, but x still advances, so an overlong run does not
    // wrap into the next row.
    if (x < width && y < height) out[size_t(y) * width + x] = v;
    ++x;
  };
  while (i + 1 < n) {
    uint8_t a = in[i], b = in[i + 1];
    i += 2;
    if (a > 0) {
      // An encoded run repeats one byte. In RLE4 that byte holds two alternating pixels, high
      // nibble first: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
      for (int k = 0; k < a; ++k) put(rle4 ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
      continue;
    }
    // A zero count is an escape: 0 ends the row, 1 ends the bitmap, 2 moves the position right and
    // up, and larger values announce that many literal pixels.
    if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      if (i + 1 >= n) return false;
      x += in[i];
      y += in[i + 1];
      i += 2;
    } else {
      // Five literal RLE4 pixels take (5 + 1) / 2 = 3 bytes. Literals are padded to a 16-bit
      // boundary, so the input position then moves on by 4.
      size_t bytes = rle4 ? (size_t(b) + 1) / 2 : b;
      if (i + bytes > n) return false;
      for (int k = 0; k < b; ++k)
        put(rle4 ? ((k & 1) ? (in[i + k / 2] & 0x0F) : (in[i + k / 2] >> 4)) : in[i + k]);
      i += (bytes + 1) & ~size_t(1);
    }
    // Above the top row nothing more can be stored, so the rest of the stream is left unread.
    if (y >= height) return true;
  }
  return true;
}

}  // namespace

// Returns a table index for depths up to 8 and a COLORREF for deeper ones; ToRgb turns either into
// a colour. The coordinates are not checked here, so callers must keep them inside the bitmap.
uint32_t Bitmap::Get(int x, int y) {
  const uint8_t* r = Row(y);
  switch (bpp) {
    case 1:
    case 4:
    case 8:
      return ReadIndex(r, x, bpp);
    case 16: {
      // The bytes are joined by hand, low byte first, so the result depends neither on alignment
      // nor on the byte order of the machine.
      uint32_t p = uint32_t(r[2 * x]) | uint32_t(r[2 * x + 1]) << 8;
      return FromMasks(p, masks);
    }
    case 24:
      return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    default: {
      const uint8_t* p = r + 4 * size_t(x);
      // Without explicit masks a 32-bit pixel is blue, green, red and a fourth byte that is
      // ignored, so the masks need not be consulted.
      if (!bitfields) return RGB(p[2], p[1], p[0]);
      uint32_t v =
          uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      return FromMasks(v, masks);
    }
  }
}

// Stores what Get returns: an index for depths up to 8, otherwise a COLORREF. Callers holding a
// colour for an indexed bitmap must pass it through Nearest first.
void Bitmap::Put(int x, int y, uint32_t v) {
  uint8_t* r = Row(y);
  switch (bpp) {
    case 1:
    case 4:
    case 8:
      WriteIndex(r, x, bpp, v);
      break;
    case 16: {
      uint32_t p = ToMasks(v, masks);
      r[2 * x] = uint8_t(p);
      r[2 * x + 1] = uint8_t(p >> 8);
      break;
    }
    case 24:
      r[3 * x] = GetBValue(v);
      r[3 * x + 1] = GetGValue(v);
      r[3 * x + 2] = GetRValue(v);
      break;
    default: {
      uint8_t* p = r + 4 * size_t(x);
      if (!bitfields) {
        p[0] = GetBValue(v);
        p[1] = GetGValue(v);
        p[2] = GetRValue(v);
        // The unused byte is kept at zero, as CopyRun in the blit engine does, so both ways of
        // writing leave identical memory.
        p[3] = 0;
      } else {
        uint32_t q = ToMasks(v, masks);
        p[0] = uint8_t(q);
        p[1] = uint8_t(q >> 8);
        p[2] = uint8_t(q >> 16);
        p[3] = uint8_t(q >> 24);
      }
      break;
    }
  }
}

// Indices beyond a short colour table read as black instead of reaching past the vector.
COLORREF Bitmap::ToRgb(uint32_t v) const {
  if (!Indexed()) return v & 0xFFFFFF;
  return v < colors.size() ? FromQuad(colors[v]) : 0;
}

// Linear search for the entry with the smallest distance. The strict comparison lets the lowest
// index win a tie, an exact match ends the search, and an empty table gives 0.
uint32_t Bitmap::Nearest(COLORREF c) const {
  if (!Indexed()) return Rgb(c);
  uint32_t best = 0, bd = UINT32_MAX;
  for (size_t i = 0; i < colors.size(); ++i) {
    uint32_t d = Dist(Rgb(c), FromQuad(colors[i]));
    if (d < bd) {
      bd = d;
      best = uint32_t(i);
      if (!d) break;
    }
  }
  return best;
}

// From this size on, a bitmap's pixels are a global block of their own (memory.h), which the
// layer maps with huge pages.
constexpr size_t kLargePixels = size_t(2) << 20;
// From this size on, a bitmap's pixels come from calloc, which clears only memory used before:
// blocks this large mostly come from fresh mappings (malloc's and the sanitizers' allocators
// alike), whose pages are zero, and pages never drawn are then never touched.
constexpr size_t kMappedPixels = size_t(128) << 10;

// Builds an unregistered, zero-filled bitmap, or returns null for an empty size, one over the DIB
// limit, or a failed pixel allocation. It leaves the last error to its callers. `bits` is a plain
// pointer into either `large` or `store`, so whoever copies a Bitmap must point the copy's `bits`
// at its own pixels.
std::shared_ptr<Bitmap> NewBitmap(int w, int h, int bpp, bool dib, bool topDown) {
  if (w <= 0 || h <= 0) return nullptr;
  int64_t stride = DibStride(w, bpp);
  if (!FitsDibBytes(stride, h)) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->type = OBJ_BITMAP;
  b->width = w;
  b->height = h;
  b->bpp = bpp;
  b->dib = dib;
  b->topDown = topDown;
  b->stride = stride;
  const size_t bytes = size_t(stride) * h;
  // At 32 bits, 200 x 100 pixels are 80,000 bytes and go into the vector, 400 x 300 are 480,000
  // and come from calloc, and 1920 x 1080 are 8,294,400 and take a global block.
  if (bytes >= kLargePixels) {
    // A large bitmap (a screen, a window's surface, a picture) is a zeroed global block: a
    // fresh mapping whose pages the kernel zeroes as they are first touched, so pixels never
    // drawn cost nothing.
    void* pixels = GlobalAlloc(GPTR, bytes);
    if (!pixels) return nullptr;
    b->large = std::shared_ptr<void>(pixels, [](void* p) { GlobalFree(p); });
    b->bits = static_cast<uint8_t*>(pixels);
  } else if (bytes > kMappedPixels) {
    void* pixels = calloc(1, bytes);
    if (!pixels) return nullptr;
    try {
      b->large = std::shared_ptr<void>(pixels, free);
    } catch (const std::bad_alloc&) {
      return nullptr;  // the block is freed by the shared pointer's constructor
    }
    b->bits = static_cast<uint8_t*>(pixels);
  } else {
    try {
      b->store.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    b->bits = b->store.data();
  }
  // Default layouts: five bits per channel at 16 bits, one byte per channel at 32.
  // CreateDIBSection overwrites them when the caller brings its own masks.
  if (bpp == 16) {
    b->masks[0] = 0x7C00;
    b->masks[1] = 0x03E0;
    b->masks[2] = 0x001F;
  } else if (bpp == 32) {
    b->masks[0] = 0xFF0000;
    b->masks[1] = 0x00FF00;
    b->masks[2] = 0x0000FF;
  }
  if (bpp == 1)
    b->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  else if (bpp <= 8)
    b->colors.assign(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biWidth = w;
  // The header keeps the row order in the sign of the height, as DIB headers do, while b->height
  // stays positive.
  b->header.biHeight = topDown ? -h : h;
  b->header.biPlanes = 1;
  b->header.biBitCount = WORD(bpp);
  b->header.biSizeImage = DWORD(stride) * DWORD(h);
  return b;
}

bool DibSource::Init(const BITMAPINFO* bmi, const void* data, UINT usage,
                     const std::vector<PALETTEENTRY>* pal) {
  // The caller passes no buffer length, so SIZE_MAX is given as the size of the header block, and
  // bmi has to be as long as its own header says.
  if (!data || !ReadDib(bmi, SIZE_MAX, usage, DibPart::kInfo, *this)) return false;
  bits = static_cast<const uint8_t*>(data);
  colors = Palette(pal);
  if (header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) {
    bool rle4 = header.biCompression == BI_RLE4;
    // For RLE, biSizeImage is the length of the compressed data. DecodeRle must run before `bits`
    // is redirected, since it reads the caller's bytes through it.
    if (!DecodeRle(bits, header.biSizeImage, width, height, rle4, decoded)) return false;
    // From here on the image is an ordinary 8-bit DIB without row padding. `bits` points into
    // `decoded`, which also tells the callers that the image was compressed.
    bpp = 8;
    stride = width;
    bits = decoded.data();
  }
  return true;
}

// Gives the row size and total size in the WORD-aligned layout of Get/SetBitmapBits. The product
// is formed in 64 bits, because 20,000 x 30,000 pixels at 32 bits are 2,400,000,000 bytes, too
// many for a LONG.
bool WordRows(const Bitmap& b, LONG& stride, LONG& total) {
  int64_t row = WordStride(b.width, b.bpp), all = row * b.height;
  if (all > INT32_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return false;
  }
  stride = LONG(row);
  total = LONG(all);
  return true;
}

// The palette entries DIB_PAL_COLORS indices refer to: the DC's selected palette.
std::vector<PALETTEENTRY> DcPaletteEntries(HDC hdc) {
  auto dc = hdc ? FindDC(hdc) : nullptr;
  std::shared_ptr<Palette> p;
  if (dc) p = FindAs<Palette>(dc->s.palette, OBJ_PAL);
  // A null or unknown DC, or one whose palette can't be found, uses the default palette, so the
  // result can be read without a null check.
  if (!p) p = DefaultPaletteObject();
  return p->entries;
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

namespace {

// Looks up a bitmap handle and sets the last error on failure, so callers can simply return their
// failure value.
std::shared_ptr<Bitmap> Bmp(HBITMAP h) {
  auto b = FindAs<Bitmap>(h, OBJ_BITMAP);
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

// Copies DIB rows [start, start + lines) (scan numbering of the DIB: from the bottom of a
// bottom-up DIB) into the bitmap; returns the lines copied.
int CopyDibRows(Bitmap& b, const DibSource& src, int start, int lines) {
  int copied = 0;
  for (int k = 0; k < lines; ++k) {
    int scan = start + k;
    if (scan < 0 || scan >= src.height || scan >= b.height) break;
    // Scan `scan` of the source buffer (which holds `lines` scans starting at `start`).
    const uint8_t* row = src.bits + size_t(k) * src.stride;
    // In a bottom-up DIB scan 0 is the lowest row, so for a bitmap of height 10 it lands in row 9.
    int yTop = src.topDown ? scan : b.height - 1 - scan;
    if (yTop < 0 || yTop >= b.height) continue;
    // Columns beyond the narrower of the two widths keep their old content.
    int w = std::min(b.width, src.width);
    for (int x = 0; x < w; ++x) {
      COLORREF c = src.Pixel(row, x);
      b.Put(x, yTop, b.Indexed() ? b.Nearest(c) : c);
    }
    ++copied;
  }
  return copied;
}

}  // namespace

PF_EXTERN_C PF_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                        const void* lpBits) try {
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || !KnownDepth(int(nBitCount))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock l(Mutex());
  // GDI answers a zero extent with its default bitmap rather than an error, so this test must come
  // before NewBitmap, which refuses such sizes.
  if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(DefaultBitmap());
  int bpp = nBitCount == 1 ? 1 : 32;  // colour bitmaps take the surface format
  auto b = NewBitmap(nWidth, nHeight, bpp, false, true);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpBits) {
    // The caller's rows are WORD-aligned, in its own bit depth.
    int64_t srcStride = WordStride(nWidth, int(nBitCount));
    // The input goes through a temporary bitmap of the caller's depth, so that Get can unpack any
    // supported format. Its rows are DWORD-aligned and so at least as long as the caller's: ten
    // monochrome pixels take 2 bytes there and 4 here.
    auto tmp = NewBitmap(nWidth, nHeight, int(nBitCount), false, true);
    if (tmp) {
      for (int y = 0; y < nHeight; ++y)
        std::memcpy(tmp->Row(y), static_cast<const uint8_t*>(lpBits) + size_t(y) * srcStride,
                    size_t(srcStride));
      // Raw indices carry no colours of their own, so 4- and 8-bit input is read through the
      // default palette; table entries past its end stay black.
      if (nBitCount > 1 && nBitCount <= 8) {
        auto p = DefaultPaletteObject();
        for (size_t i = 0; i < tmp->colors.size() && i < p->entries.size(); ++i)
          tmp->colors[i] =
              RGBQUAD{p->entries[i].peBlue, p->entries[i].peGreen, p->entries[i].peRed, 0};
      }
      for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
          uint32_t v = tmp->Get(x, y);
          // A monochrome target takes the bit itself. Otherwise the value is resolved to a colour
          // for the 32-bit surface.
          b->Put(x, y, bpp == 1 ? v : tmp->ToRgb(v));
        }
    }
  }
  return static_cast<HBITMAP>(Register(b));
}
// The body is a function try block, so a handler has to follow it; the macro takes the value this
// function reports on failure.
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBITMAP CreateBitmapIndirect(const BITMAP* pbm) try {
  if (!pbm) return nullptr;
  // bmWidthBytes is not passed on: CreateBitmap works out the row length from width and depth.
  return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || cx < 0 || cy < 0) return nullptr;
  bool mono = false;
  if (dc->memory) {
    auto cur = FindAs<Bitmap>(dc->s.bitmap, OBJ_BITMAP);
    // Only a monochrome device-dependent bitmap selected into a memory DC makes the result
    // monochrome. A 1-bit DIB section still gives a 32-bit one.
    mono = cur && cur->bpp == 1 && !cur->dib;
  }
  if (cx == 0 || cy == 0) return static_cast<HBITMAP>(DefaultBitmap());
  auto b = NewBitmap(cx, cy, mono ? 1 : 32, false, true);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HBITMAP>(Register(b));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                          const void* pjBits, const BITMAPINFO* pbmi,
                                          UINT iUsage) try {
  if (!pbmih) return nullptr;
  Lock l(Mutex());
  int w = pbmih->biWidth, h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  if (w <= 0 || h <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = NewBitmap(w, h, 32, false, true);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Registered before the pixels are set, because SetDIBits works on a handle. That call takes the
  // lock again while it is held here, so the mutex must allow re-entry by the same thread.
  HBITMAP hb = static_cast<HBITMAP>(Register(b));
  if ((flInit & CBM_INIT) && pjBits && pbmi) SetDIBits(hdc, hb, 0, UINT(h), pjBits, pbmi, iUsage);
  return hb;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage,
                                            void** ppvBits, HANDLE hSection, DWORD offset) try {
  // Cleared first, so every failure below leaves the caller a null pointer.
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi || hSection) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock l(Mutex());
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  int bpp = h.biBitCount;
  // INT32_MIN is refused because its negation below would overflow. RLE is refused too, since the
  // caller draws directly into the pixels.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN || !KnownDepth(bpp) ||
      !(h.biCompression == BI_RGB ||
        (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto b = NewBitmap(h.biWidth, height, bpp, true, h.biHeight < 0);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->header.biCompression = h.biCompression;
  b->header.biXPelsPerMeter = h.biXPelsPerMeter;
  b->header.biYPelsPerMeter = h.biYPelsPerMeter;
  b->header.biClrUsed = h.biClrUsed;
  b->header.biClrImportant = h.biClrImportant;
  DibSource src;
  std::vector<PALETTEENTRY> pal = DcPaletteEntries(hdc);
  // Init is used here only to read the colour table and masks from the header. The pixels passed
  // in are the new bitmap's own and are not examined.
  if (!src.Init(pbmi, b->bits, usage, &pal)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bpp <= 8) {
    b->colors.clear();
    for (COLORREF c : src.colors) b->colors.push_back(ToQuad(c));
  }
  if (h.biCompression == BI_BITFIELDS) {
    // The flag makes Get and Put use the masks at 32 bits; at 16 bits they use them anyway.
    b->bitfields = true;
    std::memcpy(b->masks, src.masks, sizeof(b->masks));
  }
  // The pointer leads straight into the bitmap's storage and is valid only as long as the bitmap
  // exists.
  if (ppvBits) *ppvBits = b->bits;
  return static_cast<HBITMAP>(Register(b));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                                 LPBITMAPINFO lpbmi, UINT usage) try {
  Lock l(Mutex());
  auto b = Bmp(hbm);
  if (!b || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  // Without a buffer, a bit count of zero asks for the bitmap's format. A nonzero one asks for the
  // colour table and image size, and returns below before any pixel is copied.
  if (!lpvBits && h.biBitCount == 0) {
    h.biWidth = b->width;
    // Only a top-down DIB section reports a negative height. Device-dependent bitmaps are stored
    // top-down as well but report a positive one.
    h.biHeight = b->dib && b->topDown ? -b->height : b->height;
    h.biPlanes = 1;
    h.biBitCount = WORD(b->bpp);
    h.biCompression = b->bitfields ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = DWORD(DibStride(b->width, b->bpp)) * DWORD(b->height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    // The masks follow the 40-byte header directly, so the caller must have 12 more bytes there.
    if (b->bitfields && h.biSize == sizeof(BITMAPINFOHEADER))
      std::memcpy(reinterpret_cast<uint8_t*>(lpbmi) + 40, b->masks, 12);
    return 1;
  }
  int bpp = h.biBitCount;
  if (!KnownDepth(bpp) || h.biWidth <= 0 ||
      !(h.biCompression == BI_RGB ||
        (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Colour table and masks of the requested format.
  std::vector<RGBQUAD> table;
  if (bpp <= 8) {
    table = DefaultTable(bpp, *b);
    table.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    // The table starts behind the header, whatever its size, and the full 1 << bpp entries are
    // written: at 8 bits 1,024 bytes of colours, or 512 of palette indices.
    uint8_t* dst = reinterpret_cast<uint8_t*>(lpbmi) + h.biSize;
    for (size_t i = 0; i < table.size(); ++i) {
      if (usage == DIB_PAL_COLORS) {
        WORD idx = WORD(i);
        std::memcpy(dst + 2 * i, &idx, 2);
      } else {
        std::memcpy(dst + 4 * i, &table[i], 4);
      }
    }
    h.biClrUsed = 0;
  }
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (height == 0) height = b->height;
  // Rewritten even when pixels are requested, so the caller gets the size of the whole image and
  // not of the lines copied.
  h.biSizeImage = DWORD(DibStride(h.biWidth, bpp)) * DWORD(height);
  if (!lpvBits) return 1;
  bool outTopDown = h.biHeight < 0;
  Bitmap out;  // describes one row of the caller's buffer at a time
  out.width = h.biWidth;
  out.height = 1;
  out.bpp = bpp;
  out.stride = DibStride(h.biWidth, bpp);
  out.topDown = true;
  out.colors = table;
  // Plain 32-bit output needs no masks here, because Put writes its bytes directly unless
  // `bitfields` is set.
  if (bpp == 16) {
    out.masks[0] = 0x7C00;
    out.masks[1] = 0x03E0;
    out.masks[2] = 0x001F;
  }
  if (h.biCompression == BI_BITFIELDS) {
    out.bitfields = true;
    std::memcpy(out.masks, reinterpret_cast<uint8_t*>(lpbmi) + 40, 12);
  }
  int copied = 0;
  for (UINT k = 0; k < cLines; ++k) {
    int scan = int(start + k);
    // Stops at the shorter of the two images, so the return value can be less than cLines.
    if (scan < 0 || scan >= height || scan >= b->height) break;
    int yTop = outTopDown ? scan : b->height - 1 - scan;
    // Points the one-row bitmap at the next row of the caller's buffer. The buffer begins with
    // line `start`, hence k and not scan.
    out.bits = static_cast<uint8_t*>(lpvBits) + size_t(k) * out.stride;
    int w = std::min(out.width, b->width);
    for (int x = 0; x < w; ++x) {
      COLORREF c = b->ToRgb(b->Get(x, yTop));
      // Every pixel passes through a COLORREF, which lets any source depth be written in any
      // output depth.
      out.Put(x, 0, out.Indexed() ? out.Nearest(c) : c);
    }
    ++copied;
  }
  return copied;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                                 const BITMAPINFO* lpbmi, UINT ColorUse) try {
  Lock l(Mutex());
  auto b = Bmp(hbm);
  if (!b || !lpBits || !lpbmi) return 0;
  DibSource src;
  std::vector<PALETTEENTRY> pal = DcPaletteEntries(hdc);
  if (!src.Init(lpbmi, lpBits, ColorUse, &pal)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!src.decoded.empty()) {  // RLE: the whole image
    // Decoding always yields every row, so a partial range would no longer match the buffer
    // CopyDibRows steps through.
    start = 0;
    cLines = UINT(src.height);
  }
  return CopyDibRows(*b, src, int(start), int(cLines));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) try {
  Lock l(Mutex());
  auto b = Bmp(hbit);
  if (!b) return 0;
  LONG ws, total;
  if (!WordRows(*b, ws, total)) return 0;
  // Without a buffer the answer is the size needed.
  if (!lpvBits) return total;
  LONG n = std::min(cb, total);
  // The last row may be partial: with 40-byte rows and n = 100, rows 0 and 1 are copied whole and
  // row 2 gives 20 bytes.
  for (int y = 0; y < b->height && LONG(y) * ws < n; ++y)
    std::memcpy(static_cast<uint8_t*>(lpvBits) + size_t(y) * ws, b->Row(y),
                size_t(std::min<LONG>(ws, n - LONG(y) * ws)));
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits) try {
  Lock l(Mutex());
  auto b = Bmp(hbm);
  if (!b || !pvBits) return 0;
  LONG ws, total;
  if (!WordRows(*b, ws, total)) return 0;
  LONG n = std::min<LONG>(LONG(cb), total);
  // Rows arrive top first in the same packed layout GetBitmapBits produces, so its output can be
  // written back unchanged. Padding at the end of the stored rows is left alone.
  for (int y = 0; y < b->height && LONG(y) * ws < n; ++y)
    std::memcpy(b->Row(y), static_cast<const uint8_t*>(pvBits) + size_t(y) * ws,
                size_t(std::min<LONG>(ws, n - LONG(y) * ws)));
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || !prgbq) return 0;
  auto b = FindAs<Bitmap>(dc->s.bitmap, OBJ_BITMAP);
  // The test on iStart also keeps the subtraction below from wrapping: from entry 250 of 256, a
  // request for 20 gives 6.
  if (!b || !b->dib || !b->Indexed() || iStart >= b->colors.size()) return 0;
  UINT n = std::min<UINT>(cEntries, UINT(b->colors.size()) - iStart);
  std::memcpy(prgbq, b->colors.data() + iStart, n * sizeof(RGBQUAD));
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries,
                                         const RGBQUAD* prgbq) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || !prgbq) return 0;
  auto b = FindAs<Bitmap>(dc->s.bitmap, OBJ_BITMAP);
  if (!b || !b->dib || !b->Indexed() || iStart >= b->colors.size()) return 0;
  UINT n = std::min<UINT>(cEntries, UINT(b->colors.size()) - iStart);
  // Pixels hold indices and ToRgb looks them up when read, so this recolours the image without
  // touching its pixels.
  std::memcpy(b->colors.data() + iStart, prgbq, n * sizeof(RGBQUAD));
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize) try {
  Lock l(Mutex());
  auto b = Bmp(hbit);
  // Any valid bitmap answers 0 by 0, which is what GDI reports while no dimensions have been set.
  if (!b || !lpsize) return FALSE;
  *lpsize = SIZE{0, 0};
  return TRUE;
}
PF_BOUNDARY(FALSE)

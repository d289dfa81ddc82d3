// Art frame (the brush-stroke mask resource) and canvas (the grain tile).
#include <cstring>

#include "fx_internal.h"
#include "pixcore.h"
#include "pixeffects.h"
#include "pixgeometry.h"

// The two fixed pictures made by data/make_assets.py, built into the library as they are.
// The mask file starts 2 bytes past a 16-byte boundary, so that its BITMAPINFOHEADER (at
// byte 14) and its rows (at byte 1078) are aligned.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".skip 2\n"
    ".globl pixeffects_mask_data\n"
    ".hidden pixeffects_mask_data\n"
    "pixeffects_mask_data:\n"
    ".incbin \"" PIXEFFECTS_DATA_DIR
    "/eft_mask1.bmp\"\n"
    ".balign 16\n"
    ".globl pixeffects_canvas_tile\n"
    ".hidden pixeffects_canvas_tile\n"
    "pixeffects_canvas_tile:\n"
    ".incbin \"" PIXEFFECTS_DATA_DIR
    "/canvas_tile.bin\"\n"
    ".popsection\n");
extern "C" const BYTE pixeffects_mask_data[];
extern "C" const signed char pixeffects_canvas_tile[];

namespace {

constexpr DWORD kMaskBytes = 80712;  // the BMP file as its header states it
constexpr int kTile = 128;

const PF_RESOURCE_ENTRY kResources[] = {
    {MAKEINTRESOURCE(1000), "EFT_MASK1", pixeffects_mask_data, kMaskBytes},
};
PF_RESOURCE_TABLE(kResources);

// The mask's header and pixels from the library's own resource; false when missing.
bool LoadMask(const BITMAPINFOHEADER** header, const BYTE** bits) {
  HMODULE module = LoadLibraryA("pixeffects");  // kept: the library stays loaded
  if (module == nullptr) return false;
  HRSRC found = FindResourceA(module, "EFT_MASK1", MAKEINTRESOURCE(1000));
  const BYTE* data = found != nullptr
                         ? static_cast<const BYTE*>(LockResource(LoadResource(module, found)))
                         : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
  if (data == nullptr || size < 14 + 40) return false;
  DWORD offset;
  std::memcpy(&offset, data + 10, 4);
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(data + 14);
  if (offset > size || size - offset < DWORD(pixview::RowBytes(8, h->biWidth) * h->biHeight))
    return false;
  *header = h;
  *bits = data + offset;
  return true;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_ArtFrame(HWND context, int type, const ArtFrameParam* record,
                                    const BITMAPINFOHEADER* header, const BYTE* bits,
                                    BYTE* dstBits) {
  fx::Pic src;
  if (!src.Open(header, bits) || bits == nullptr || dstBits == nullptr) return 0;
  const BITMAPINFOHEADER* maskHeader;
  const BYTE* maskBits;
  if (!LoadMask(&maskHeader, &maskBits)) return 0;
  if (type == ARTFRAME_BLEND) {
    static constexpr BYTE kMagenta[3] = {255, 0, 255};
    const BYTE* colour = record != nullptr ? &record->colour.rgbBlue : kMagenta;
    return kqImgAlphaBlend(context, nullptr, colour, nullptr, header, bits, maskHeader, maskBits,
                           dstBits);
  }
  BITMAPINFOHEADER t;
  DIB_GetHeader(maskHeader, &t);
  t.biWidth = src.width;
  t.biHeight = src.height;
  BITMAPINFOHEADER* scaledHeader = nullptr;
  BYTE* scaled = nullptr;
  if (!DIB_Alloc(&t, 0, &scaledHeader, &scaled) || scaled == nullptr) return 0;
  int result = 0;
  if (DIB_Zoom(nullptr, maskHeader, maskBits, 0, scaledHeader, scaled))
    result = kqImgTransparent3(context, scaled, record != nullptr ? &record->colour : nullptr,
                               header, bits, dstBits);
  DIB_Free(scaledHeader, scaled);
  return result;
}

PF_EXTERN_C PF_API int DIB_Canvas(HWND, int orientation, const CanvasParam* record,
                                  const BITMAPINFOHEADER* header, const BYTE* bits,
                                  const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  fx::Pic src, dst;
  if (header == nullptr || bits == nullptr || dstHeader == nullptr || dstBits == nullptr ||
      !src.Open(header, bits) || !dst.Open(dstHeader, dstBits) || dst.depth != 24 ||
      !dst.SameSize(src))
    return 0;
  const int k =
      record != nullptr && record->strength >= 1 && record->strength <= 50 ? record->strength : 4;
  // channel + t x k / 4 + 0.5, truncated toward zero: (4 channel + t k + 2) / 4 exactly.
  for (int y = 0; y < src.height; ++y) {
    // The tile entries of this row: base[c x step] for the column counter c.
    const int r = y % kTile;
    const signed char* base = pixeffects_canvas_tile;
    int step = 1;
    switch (orientation) {
      case CANVAS_MIRROR:
        base += r * kTile + kTile - 1, step = -1;
        break;
      case CANVAS_TRANSPOSE:
        base += r, step = kTile;
        break;
      case CANVAS_TRANSPOSE_MIRROR:
        base += kTile - 1 - r, step = kTile;
        break;
      default:
        base += r * kTile;
        break;
    }
    const BYTE* in = src.Row(src.height - 1 - y);
    BYTE* out = dst.Row(dst.height - 1 - y);
    for (int x = 0; x < src.width; ++x, out += 3) {
      const int tk = base[(x % kTile) * step] * k + 2;
      const BYTE* p = src.Colour(in, x);
      for (int ch = 0; ch < 3; ++ch) out[ch] = fx::ClampByte((4 * p[ch] + tk) / 4);
    }
  }
  return 1;
}

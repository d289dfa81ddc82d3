// Colour counting, colour reduction and depth conversion.
#include <cstring>

#include "colorquant.h"
#include "pixops_internal.h"
#include "uikit.h"

using namespace pixops;

namespace {

// Counts the colours of a picture, reduces them to a palette and converts pictures between depths.
// The count and lists from DIB_CountColor can be handed to DIB_Convert, which picks a path from
// them: if the colours fit, it fills the destination table itself and lets DIB_ConvertBits write
// the rows, otherwise it calls DIB_Quantizer. DIB_Quantizer brings the source to 8 or 24 bits,
// runs a library quantizer into 8-bit rows and packs these down for depths 1 and 4. The caller
// provides the output header and rows, and no state is kept between calls.
typedef int (*QuantizerProc)(const BITMAPINFOHEADER*, const BYTE*, int, int, BITMAPINFOHEADER*,
                             BYTE*);

// The largest colour cube (2 to 6 levels a channel) not above n; 8 below 27.
int CubeSize(int n) {
  // The sizes must stay in falling order, because the first one that fits is taken: 100 passes 216
  // and 125 and gives 64.
  for (int size : {216, 125, 64, 27})
    if (n >= size) return size;
  return 8;
}

bool IsCubeMethod(int method) {
  return method >= QUANTIZE_CUBE_FS && method <= QUANTIZE_CUBE_ORDERED;
}

// Bytes of one colour-table entry: 3 after a core header, 4 otherwise.
int EntrySize(const BITMAPINFOHEADER* h) { return h->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4; }

BYTE* TableOf(const BITMAPINFOHEADER* h) {
  return const_cast<BYTE*>(reinterpret_cast<const BYTE*>(h)) + h->biSize;
}

// Copies `count` entries (blue, green, red; reserved 0) between tables of the given entry sizes.
void CopyEntries(int count, const BYTE* src, int srcSize, BYTE* dst, int dstSize) {
  for (int i = 0; i < count; ++i) {
    // Both entry forms begin with blue, green and red, so three bytes suffice whichever sizes are
    // paired.
    std::memcpy(dst + i * dstSize, src + i * srcSize, 3);
    // A 3-byte table has no reserved byte; this write would land in a later entry there.
    if (dstSize == 4) dst[i * 4 + 3] = 0;
  }
}

// Writes `count` entries (blue, green, red, reserved 0) of `table` from `first` on as black.
void BlackEntries(int first, int count, BYTE* table, int size) {
  // `count` is the end index, not a number of entries: first 12 and count 16 clear four entries.
  // The test also keeps a negative difference from becoming a huge size_t.
  if (count > first)
    std::memset(table + first * size, 0, static_cast<size_t>(count - first) * size);
}

}  // namespace

PF_EXTERN_C PF_API int DIB_CountColor(const BITMAPINFOHEADER* header, const BYTE* bits, int maximum,
                                      RGBQUAD* colours, int* counts) {
  BITMAPINFOHEADER h;
  if (!DIB_GetHeader(header, &h) || maximum <= 0) return 0;
  // For palette pictures `colours` is not filled. The resulting `counts` can go to DIB_Convert,
  // which reads them by palette index.
  if (h.biBitCount <= 8) return DIB_CountColorIndex(header, bits, nullptr, 0, maximum, counts);
  if (h.biBitCount < 24) return 0;
  RGBQUAD* own = nullptr;
  if (colours == nullptr) {
    // The product is formed in 64 bits because an int would overflow from a maximum of 536870912
    // on.
    if (int64_t{maximum} * 4 > 0x7FFFFFFF || !kqAlloc(nullptr, maximum * 4, &own)) return 0;
    colours = own;
  }
  const int n = DIB_CountColorRGB(header, bits, nullptr, 0, maximum, colours, counts);
  // `own` is still null when the caller passed a list, so the caller's memory is not released
  // here.
  kqFree(own);
  return n;
}

// `palette` is both input and output: its entries are put into the destination table before the
// quantizer runs and are written back only on success. Its entry size follows the source header,
// so a caller with a core header must pass 3-byte entries. The result is the quantizer's count, or
// 0 for a refusal or failure.
PF_EXTERN_C PF_API int DIB_Quantizer(const BITMAPINFOHEADER* header, const BYTE* bits, int method,
                                     int colours, int depth, void* palette, BYTE* outBits) try {
  static constexpr struct {
    QuantizerProc proc;
    int variant;
  } kMethods[] = {{DIB_OnePassQuantizer, 1}, {DIB_OnePassQuantizer, 2}, {DIB_OnePassQuantizer, 3},
                  {DIB_TwoPassQuantizer, 1}, {DIB_TwoPassQuantizer, 2}, {DIB_CustomQuantizer, 1},
                  {DIB_CustomQuantizer, 2}};
  if (colours < 2 || header == nullptr || bits == nullptr || palette == nullptr ||
      outBits == nullptr || method < 1 || method > 7)
    return 0;
  if (depth != 1 && depth != 4 && depth != 8) return 0;
  BITMAPINFOHEADER sh;
  if (!DIB_GetHeader(header, &sh)) return 0;
  // This must be read before `header` is pointed at the normalised copy, whose size would hide
  // that the caller's palette has 3-byte entries.
  const int paletteEntry = EntrySize(header);
  // The quantizers read a 40-byte header: a core header is given to them in that form.
  const pixview::InfoHeader normal(header);
  header = normal.get();

  // The quantizers read 8- or 24-bit pictures.
  Pic copy;
  const BITMAPINFOHEADER* src = header;
  const BYTE* srcBits = bits;
  // 32 bits become 24, and 1 or 4 bits become 8; a 16-bit source is refused below. `copy` owns the
  // converted picture until the function returns.
  if (sh.biBitCount == 32 || sh.biBitCount == 1 || sh.biBitCount == 4) {
    if (!DIB_ConvertBitCount1(header, bits, sh.biBitCount == 32 ? 24 : 8, &copy.h, &copy.b))
      return 0;
    src = copy.h;
    srcBits = copy.b;
  } else if (sh.biBitCount != 8 && sh.biBitCount != 24) {
    return 0;
  }

  Pic out;  // header only: the rows are the caller's
  BITMAPINFOHEADER t = sh;
  t.biBitCount = static_cast<WORD>(depth);
  t.biCompression = BI_RGB;
  if (!DIB_Alloc(&t, 0, &out.h, nullptr)) return 0;
  const int maxColours = 1 << depth;
  // The table limit comes before the cube size: 200 colours at depth 4 become 16, and a cube
  // method then works with 8.
  if (colours > maxColours) colours = maxColours;
  const int count = IsCubeMethod(method) ? CubeSize(colours) : colours;
  BYTE* table = TableOf(out.h);
  // `colours` entries travel here and back, not `count`, so entries beyond the cube also reach the
  // caller.
  CopyEntries(colours, static_cast<const BYTE*>(palette), paletteEntry, table, 4);

  // Depths 1 and 4 are quantized into an 8-bit work picture that carries the same palette.
  Pic work;
  BITMAPINFOHEADER* dst = out.h;
  BYTE* dstBits = outBits;
  if (depth < 8) {
    if (!work.Alloc(sh, sh.biWidth, sh.biHeight, 8)) return 0;
    std::memcpy(TableOf(work.h), table, static_cast<size_t>(maxColours) * 4);
    dst = work.h;
    dstBits = work.b;
  }
  int result =
      kMethods[method - 1].proc(src, srcBits, count, kMethods[method - 1].variant, dst, dstBits);
  // The quantizer's 8-bit indices are packed into the caller's rows here. A failed packing clears
  // the result, which also keeps the palette from being written back.
  if (result > 0 && dst != out.h && !DIB_ConvertBuff(work.h, work.b, out.h, outBits)) result = 0;
  if (result > 0) CopyEntries(colours, TableOf(dst), 4, static_cast<BYTE*>(palette), paletteEntry);
  return result > 0 ? result : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Convert(const BITMAPINFOHEADER* header, const BYTE* bits, int method,
                                   int colours, int forceQuantize, int usedCount,
                                   const RGBQUAD* usedColours, const int* usedIndexCounts,
                                   BITMAPINFOHEADER* outHeader, BYTE* outBits) try {
  // The caller must set the depth and header size in `outHeader` beforehand, as both are read from
  // it; the dimensions then come from the source. Failure is -1, while 0 is a success for which no
  // used count was given.
  BITMAPINFOHEADER sh, dh;
  if (bits == nullptr || outBits == nullptr || !DIB_GetHeader(header, &sh) ||
      !DIB_GetHeader(outHeader, &dh))
    return -1;
  const int sd = sh.biBitCount, dd = dh.biBitCount;
  if (dd != 1 && dd != 4 && dd != 8 && dd != 24) return -1;
  BITMAPINFOHEADER t = sh;
  t.biBitCount = static_cast<WORD>(dd);
  DIB_SetHeader(&t, outHeader);

  // Every method keeps the count within the destination's table.
  const int maxColours = dd <= 8 ? 1 << dd : 1 << 24;
  if (colours > maxColours) colours = maxColours;
  if (IsCubeMethod(method)) colours = CubeSize(colours);

  enum { kQuantize, kBlackWhite, kTrueColour, kPaletteCopy, kUsedColours } path;
  if (dd == 1) {
    path = kBlackWhite;
  } else if (dd == 24) {
    path = kTrueColour;
  } else if (forceQuantize != 0 && IsCubeMethod(method)) {
    // `forceQuantize` has an effect only with the cube methods, and not for 1-bit or 24-bit
    // destinations, which are decided earlier.
    path = kQuantize;
  } else if (usedCount <= 0) {
    // Without a used count, 8 bits to 8 bits copies the palette when 256 colours are asked for,
    // but quantizes when 16 are.
    path = dd < sd || colours < maxColours ? kQuantize : kPaletteCopy;
  } else {
    // From 8 to 4 bits `colours` is at most 16, so 100 used colours are quantized while 12 are
    // carried over exactly.
    path = colours < usedCount ? kQuantize : dd >= sd ? kPaletteCopy : kUsedColours;
  }

  const int dstEntry = EntrySize(outHeader);
  BYTE* dstTable = TableOf(outHeader);
  const int dstEntries = dd <= 8 ? maxColours : 0;
  if (path == kQuantize) {
    if (method == QUANTIZE_PALETTE_FS || method == QUANTIZE_PALETTE) return -1;
    const int srcEntry = EntrySize(header);
    BYTE* own = nullptr;
    BYTE* buffer = dstTable;
    // DIB_Quantizer writes entries of the source header's size. If the destination's differ, they
    // go through a buffer: 768 bytes for 256 entries of a core header source.
    if (srcEntry != dstEntry) {
      if (!kqAlloc(nullptr, srcEntry * dstEntries, &own)) return -1;
      buffer = own;
    }
    int result = DIB_Quantizer(header, bits, method, colours, dd, buffer, outBits);
    if (result != 0) CopyEntries(colours, buffer, srcEntry, dstTable, dstEntry);
    kqFree(own);
    return result != 0 ? result : -1;
  }

  int result = usedCount > 0 ? usedCount : 0;
  switch (path) {
    case kBlackWhite:
      BlackEntries(0, 2, dstTable, dstEntry);
      std::memset(dstTable + dstEntry, 255, 3);
      // A picture with one used colour keeps the result 1, although both table entries are
      // written.
      if (usedCount != 1) result = 2;
      break;
    case kPaletteCopy: {
      const int srcEntries = sd <= 8 ? 1 << sd : 0;
      // Entries keep their positions, so the source indices stay valid: 4 to 8 bits copies 16
      // entries and blackens the other 240.
      const int n = srcEntries < dstEntries ? srcEntries : dstEntries;
      CopyEntries(n, TableOf(header), EntrySize(header), dstTable, dstEntry);
      BlackEntries(n, dstEntries, dstTable, dstEntry);
      break;
    }
    case kUsedColours: {
      int n = 0;
      if (sd > 8) {
        if (usedColours == nullptr) return -1;
        // This fits the table, because the path is taken only when usedCount is not above
        // `colours`, which was limited to the table size.
        n = usedCount;
        CopyEntries(n, reinterpret_cast<const BYTE*>(usedColours), 4, dstTable, dstEntry);
      } else {
        if (usedIndexCounts == nullptr) return -1;
        const BYTE* srcTable = TableOf(header);
        const int srcEntry = EntrySize(header);
        // Used entries are packed together in index order: if only 0, 3 and 6 are used, they
        // become 0, 1 and 2. The old indices no longer match, so the rows depend on the conversion
        // below.
        for (int i = 0; i < (1 << sd) && n < usedCount; ++i)
          if (usedIndexCounts[i] > 0)
            CopyEntries(1, srcTable + i * srcEntry, srcEntry, dstTable + n++ * dstEntry, dstEntry);
      }
      BlackEntries(n, dstEntries, dstTable, dstEntry);
      break;
    }
    default:
      break;
  }

  // The destination table has to be complete by now, since the parameters give the converter no
  // other source for the destination's colours.
  ConvertBitsParam p;
  std::memset(&p, 0, sizeof p);
  p.srcHeader = header;
  p.srcColorTable = TableOf(header);
  p.dstHeader = outHeader;
  if (!DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr)) return -1;
  DIB_ConvertBits(CONVERTBITS_LINES, &p, sh.biHeight, bits, outBits);
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
  return result;
}
PF_BOUNDARY(-1)

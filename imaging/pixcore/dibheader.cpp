// The image object: header normalisation, allocation and release, colour-table queries and
// the process-wide last error.
#include "pixcore.h"
#include "pixcore_internal.h"

#include <uikit.h>

#include <atomic>
#include <cstring>

namespace pixcore {

namespace {

// Turns caller-supplied DIB headers into one normal 40-byte form and derives from it row lengths,
// block sizes, table positions and bit positions. DIB_GetHeader comes first on the allocation
// path: DIB_Alloc normalises the template, has ImageBlockBytes check it and fix depth and row
// length, then writes the result with DIB_SetHeader. The table functions work on the memory after
// the header, and DIB_GetColorTable is the base of the bits-pointer and entry functions. Apart
// from the atomic last error, which the other functions here do not touch, no state is kept
// between calls.
bool Covers(DWORD size, size_t end) { return size >= end; }

}  // namespace

// The first matching flag decides even when it changes nothing: EXPAND4 with FORCE24 leaves a
// 1-bit template at 1 bit.
int AdjustBitCount(int bits, int flags) {
  if (flags & DIBALLOC_ATLEAST8) return bits < 8 ? 8 : bits;
  if (flags & DIBALLOC_EXPAND4) return bits == 4 ? 8 : bits;
  if (flags & DIBALLOC_FORCE24) return 24;
  if (flags & DIBALLOC_FORCE32) return 32;
  return bits;
}

int64_t RowBytes(int64_t bits, int64_t width, int64_t planes, bool byteRows) {
  // Byte rows round up to whole bytes before the planes multiply: 10 pixels of 1 bit take (10 + 7)
  // / 8 = 2 bytes per plane.
  return (byteRows ? (bits * width + 7) / 8 : pixview::RowBytes(bits, width)) * planes;
}

DWORD SizeImage(const BITMAPINFOHEADER& h) {
  // The field holds 32 bits: the product is taken modulo 2^32, with the sign of biHeight.
  const uint64_t row = static_cast<uint64_t>(pixview::RowBytes(h.biBitCount, h.biWidth));
  // Going through int64_t sign-extends a negative height, and unsigned arithmetic makes the wrap
  // well defined. One plane, a 4-byte row and height -2 give 0xFFFFFFF8.
  return static_cast<DWORD>(row * h.biPlanes * static_cast<uint64_t>(int64_t{h.biHeight}));
}

// Entries are counted at 4 bytes because new images get a 40-byte header: 4 bits need 64 bytes, 8
// bits 1024, and 16 bits or more none.
int64_t TableBytes(int bits) { return bits <= 8 ? (int64_t{1} << bits) * 4 : 0; }

int64_t ImageBlockBytes(const BITMAPINFOHEADER& normal, int flags, int* bitsOut, int64_t* rowOut) {
  int bits = AdjustBitCount(normal.biBitCount, flags);
  if (normal.biPlanes == 0 || normal.biWidth < 0 || !pixview::KnownDepth(bits)) return -1;
  int64_t row = RowBytes(bits, normal.biWidth, normal.biPlanes, (flags & DIBALLOC_BYTEROWS) != 0);
  // The row is bounded before it is multiplied, since the row count can reach 2^31.
  if (row > DIBALLOC_MAXBYTES) return -1;
  // The height is widened before it is negated, because -2147483648 has no positive 32-bit
  // counterpart.
  int64_t rows = normal.biHeight < 0 ? -static_cast<int64_t>(normal.biHeight) : normal.biHeight;
  int64_t total = 40 + TableBytes(bits) + rows * row;
  if (total > DIBALLOC_MAXBYTES) return -1;
  // The outputs are written only on success, so a refused image leaves the caller's variables as
  // they were.
  if (bitsOut) *bitsOut = bits;
  if (rowOut) *rowOut = row;
  return total;
}

}  // namespace pixcore

using namespace pixcore;

PF_EXTERN_C PF_API int DIB_GetHeader(const BITMAPINFOHEADER* tmpl, BITMAPINFOHEADER* out) {
  if (tmpl == nullptr || out == nullptr) return 0;
  BITMAPINFOHEADER h;
  std::memset(&h, 0, sizeof h);
  DWORD size = tmpl->biSize;
  if (size == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER core;
    std::memcpy(&core, tmpl, sizeof core);
    // Core fields are unsigned 16-bit values, so a height from a core header never comes out
    // negative.
    h.biWidth = core.bcWidth;
    h.biHeight = core.bcHeight;
    h.biPlanes = core.bcPlanes;
    h.biBitCount = core.bcBitCount;
  } else {
    // Only the fields that the template's own size covers are read.
    BITMAPINFOHEADER in;
    std::memset(&in, 0, sizeof in);
    std::memcpy(&in, tmpl, size < sizeof in ? size : sizeof in);
    h.biWidth = in.biWidth;
    h.biHeight = in.biHeight;
    h.biPlanes = in.biPlanes;
    h.biBitCount = in.biBitCount;
    // A field that biSize cuts in half counts as absent: at size 18 only two bytes of
    // biCompression are covered, so it stays 0.
    if (Covers(size, 20)) h.biCompression = in.biCompression;
    if (Covers(size, 28)) h.biXPelsPerMeter = in.biXPelsPerMeter;
    if (Covers(size, 32)) h.biYPelsPerMeter = in.biYPelsPerMeter;
    if (Covers(size, 36)) h.biClrUsed = in.biClrUsed;
    if (Covers(size, 40)) h.biClrImportant = in.biClrImportant;
  }
  h.biSize = sizeof(BITMAPINFOHEADER);
  // The template's own biSizeImage is ignored; the value is always recomputed from the normalised
  // fields.
  h.biSizeImage = SizeImage(h);
  std::memcpy(out, &h, sizeof h);
  return 1;
}

// The caller must set out->biSize beforehand: it selects the core or the info layout and limits
// how much is written.
PF_EXTERN_C PF_API int DIB_SetHeader(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  if (in == nullptr || out == nullptr) return 0;
  BITMAPINFOHEADER src;
  std::memset(&src, 0, sizeof src);
  std::memcpy(&src, in, in->biSize < sizeof src ? in->biSize : sizeof src);
  DWORD inSize = in->biSize;
  DWORD outSize = out->biSize;
  if (outSize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER core;
    core.bcSize = outSize;
    core.bcWidth = static_cast<WORD>(src.biWidth);
    core.bcHeight = static_cast<WORD>(src.biHeight);
    core.bcPlanes = src.biPlanes;
    core.bcBitCount = src.biBitCount;
    std::memcpy(out, &core, sizeof core);
    return 1;
  }
  BITMAPINFOHEADER dst;
  // This length bounds both the load and the store back, which starts after biSize. A 20-byte
  // destination thus receives 16 bytes, ending with biCompression, and keeps its own size field.
  size_t n = outSize < sizeof dst ? outSize : sizeof dst;
  std::memcpy(&dst, out, n);
  dst.biWidth = src.biWidth;
  dst.biHeight = src.biHeight;
  dst.biPlanes = src.biPlanes;
  dst.biBitCount = src.biBitCount;
  // Optional fields that the source is too short to hold are written as 0, so old values in the
  // destination do not survive.
  dst.biCompression = Covers(inSize, 20) ? src.biCompression : 0;
  dst.biSizeImage = SizeImage(src);
  dst.biXPelsPerMeter = Covers(inSize, 28) ? src.biXPelsPerMeter : 0;
  dst.biYPelsPerMeter = Covers(inSize, 32) ? src.biYPelsPerMeter : 0;
  dst.biClrUsed = Covers(inSize, 36) ? src.biClrUsed : 0;
  dst.biClrImportant = Covers(inSize, 40) ? src.biClrImportant : 0;
  // Only the fields that the destination's own size covers are written.
  std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(DWORD),
              reinterpret_cast<const BYTE*>(&dst) + sizeof(DWORD),
              n > sizeof(DWORD) ? n - sizeof(DWORD) : 0);
  return 1;
}

PF_EXTERN_C PF_API int DIB_GetLineLength(const BITMAPINFOHEADER* header, int flags) {
  BITMAPINFOHEADER h;
  if (!DIB_GetHeader(header, &h) || h.biWidth < 0) return 0;
  int bits = AdjustBitCount(h.biBitCount, flags);
  int64_t row = RowBytes(bits, h.biWidth, h.biPlanes, (flags & DIBALLOC_BYTEROWS) != 0);
  // A result of 0 means refusal, but it is also the computed length for a header without planes.
  return row > DIBALLOC_MAXBYTES ? 0 : static_cast<int>(row);
}

PF_EXTERN_C PF_API int DIB_Alloc(const BITMAPINFOHEADER* tmpl, int flags, BITMAPINFOHEADER** header,
                                 BYTE** bits) {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  BITMAPINFOHEADER h;
  if (!DIB_GetHeader(tmpl, &h)) return 0;
  int bitCount = 0;
  int64_t row = 0;
  // The limit applies to header, table and rows together, even when only one of the two pointers
  // is requested.
  if (ImageBlockBytes(h, flags, &bitCount, &row) < 0) return 0;
  // With both out-pointers null the call is a dry run that reports whether the image would be
  // accepted.
  if (header == nullptr && bits == nullptr) return 1;

  int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  int64_t table = TableBytes(bitCount);
  // The adjusted depth must be in place before DIB_SetHeader runs, because biSizeImage is computed
  // from it.
  h.biBitCount = static_cast<WORD>(bitCount);
  if (header != nullptr) {
    int64_t total = 40 + table + (bits != nullptr ? rows * row : 0);
    BYTE* block = nullptr;
    if (!kqAlloc(nullptr, static_cast<int>(total), &block)) return 0;
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(block);
    out->biSize = sizeof(BITMAPINFOHEADER);
    DIB_SetHeader(&h, out);
    // The table is allocated at full size for its depth. A count of 0 says so, which makes
    // DIB_GetBitsPtrEx agree with DIB_GetBitsPtr on a new image.
    out->biClrUsed = 0;
    out->biClrImportant = 0;
    *header = out;
    if (bits != nullptr) *bits = block + 40 + table;
    return 1;
  }
  BYTE* block = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(rows * row), &block)) return 0;
  *bits = block;
  return 1;
}

// The length covers the rows as well, as when DIB_Alloc is asked for both pointers. A 10 by 2
// template of 4 bits and one plane, with EXPAND4 and BYTEROWS, gives 40 + 1024 + 20 = 1084.
PF_EXTERN_C PF_API int DIB_GetAllocLength(const BITMAPINFOHEADER* header, int flags) {
  if (header == nullptr || header->biSize != sizeof(BITMAPINFOHEADER)) return 0;
  // Table and rows both follow the flag-adjusted bit count, exactly as DIB_Alloc lays out.
  int64_t total = ImageBlockBytes(*header, flags, nullptr, nullptr);
  return total < 0 ? 0 : static_cast<int>(total);
}

PF_EXTERN_C PF_API void DIB_Free(BITMAPINFOHEADER* header, BYTE* bits) {
  if (header == nullptr) {
    kqFree(bits);
    return;
  }
  bool separate = false;
  if (bits != nullptr) {
    // The header's block tells whether the bits live inside it; the header's fields are
    // not trusted for that, since a caller may have changed them after allocating.
    SIZE_T blockSize = 0;
    if (HGLOBAL h = GlobalHandle(header)) blockSize = GlobalSize(h);
    if (blockSize != 0) {
      auto* start = reinterpret_cast<BYTE*>(header);
      // An address equal to the block's end still counts as inside: an image with no row bytes can
      // have its bits pointer exactly there.
      separate = bits < start || bits > start + blockSize;
    } else {
      // Without a block size, the bits are taken as part of the header's block only if they sit
      // right after the full table, where DIB_Alloc puts them.
      separate = bits != DIB_GetBitsPtr(header);
    }
  }
  if (separate) kqFree(bits);
  kqFree(header);
}

PF_EXTERN_C PF_API BYTE* DIB_GetColorTable(const BITMAPINFOHEADER* header, int* count,
                                           int* entrySize) {
  if (count) *count = 0;
  if (entrySize) *entrySize = 0;
  if (header == nullptr) return nullptr;
  BYTE* table = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(header)) + header->biSize;
  // A caller that wants only the address gets it without the depth being read.
  if (count == nullptr && entrySize == nullptr) return table;
  bool core = header->biSize == sizeof(BITMAPCOREHEADER);
  int bits =
      core ? reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcBitCount : header->biBitCount;
  int n = 0;
  int size = core ? 3 : 4;
  // Depth 16 reports 2-byte entries and a count of 0, so the index colour functions refuse it and
  // the bits follow the header directly.
  if (bits == 16) {
    size = 2;
  } else if (bits <= 8) {
    n = 1 << bits;
  }
  if (count) *count = n;
  if (entrySize) *entrySize = size;
  return table;
}

PF_EXTERN_C PF_API BYTE* DIB_GetColorTableEx(const BITMAPINFOHEADER* header, int* count,
                                             int* entrySize) {
  int n = 0;
  int size = 0;
  BYTE* table = DIB_GetColorTable(header, &n, &size);
  if (table == nullptr) return nullptr;
  // A core header has no biBitCount or biClrUsed: its table is the full one of its depth.
  if (header->biSize == sizeof(BITMAPINFOHEADER) && header->biBitCount != 16) {
    const int bits = header->biBitCount;
    // biClrUsed counts when it fits the depth's table; above 8 bits at most 256 entries
    // (a true-colour header never carries a longer optional palette).
    DWORD limit = bits <= 8 ? (DWORD{1} << bits) : 256;
    DWORD used = header->biClrUsed;
    // A count that does not fit is dropped, not clamped: 300 at 8 bits falls back to 256 entries,
    // and 300 at 24 bits means no table.
    n = (used != 0 && used <= limit) ? static_cast<int>(used) : 0;
    if (n == 0 && bits <= 8) n = 1 << bits;
  }
  if (count) *count = n;
  if (entrySize) *entrySize = size;
  return table;
}

PF_EXTERN_C PF_API BYTE* DIB_GetBitsPtr(const BITMAPINFOHEADER* header) {
  int n = 0;
  int size = 0;
  BYTE* table = DIB_GetColorTable(header, &n, &size);
  return table == nullptr ? nullptr : table + static_cast<ptrdiff_t>(n) * size;
}

// Use this where the stored table may be shorter than its depth allows: with a 40-byte header, 8
// bits and biClrUsed 16, the bits start at 104, while DIB_GetBitsPtr gives 1064.
PF_EXTERN_C PF_API BYTE* DIB_GetBitsPtrEx(const BITMAPINFOHEADER* header) {
  int n = 0;
  int size = 0;
  BYTE* table = DIB_GetColorTableEx(header, &n, &size);
  return table == nullptr ? nullptr : table + static_cast<ptrdiff_t>(n) * size;
}

PF_EXTERN_C PF_API COLORREF DIB_GetIndexColor(const BITMAPINFOHEADER* header, int index) {
  int n = 0;
  int size = 0;
  BYTE* table = DIB_GetColorTable(header, &n, &size);
  if (table == nullptr || index < 0 || index >= n || size < 3) return static_cast<COLORREF>(-1);
  const BYTE* e = table + static_cast<ptrdiff_t>(index) * size;
  // Table entries hold blue first, while a COLORREF holds red in its lowest byte, hence the
  // reversed order.
  return RGB(e[2], e[1], e[0]);
}

PF_EXTERN_C PF_API int DIB_SetIndexColor(BITMAPINFOHEADER* header, int index, COLORREF colour) {
  int n = 0;
  int size = 0;
  BYTE* table = DIB_GetColorTable(header, &n, &size);
  if (table == nullptr || index < 0 || index >= n || size < 3) return 0;
  BYTE* e = table + static_cast<ptrdiff_t>(index) * size;
  e[0] = GetBValue(colour);
  e[1] = GetGValue(colour);
  e[2] = GetRValue(colour);
  return 1;
}

PF_EXTERN_C PF_API int DIB_SetColorTable(int count, int srcEntrySize, const void* src, int zeroRest,
                                         const BITMAPINFOHEADER* header, void* dstTable) {
  int n = 0;
  int dstSize = 0;
  if (header == nullptr || dstTable == nullptr) return 0;
  DIB_GetColorTable(header, &n, &dstSize);
  // Two-byte entries can only be copied to two-byte entries; 3-byte and 4-byte colours mix freely.
  if ((srcEntrySize == 2 || dstSize == 2) && srcEntrySize != dstSize) return 0;
  if (src == nullptr && count > 0) return 0;
  auto* s = static_cast<const BYTE*>(src);
  auto* d = static_cast<BYTE*>(dstTable);
  int copied = 0;
  // The header's depth sets the bound, so source entries beyond it are ignored: 300 offered to an
  // 8-bit table copy 256.
  for (int i = 0; i < n; ++i) {
    BYTE* e = d + static_cast<ptrdiff_t>(i) * dstSize;
    if (i < count) {
      const BYTE* f = s + static_cast<ptrdiff_t>(i) * srcEntrySize;
      e[0] = f[0];
      e[1] = f[1];
      if (dstSize > 2) e[2] = f[2];
      if (dstSize > 3) e[3] = srcEntrySize > 3 ? f[3] : 0;
      ++copied;
    } else if (zeroRest) {
      std::memset(e, 0, dstSize);
    }
  }
  return copied;
}

PF_EXTERN_C PF_API int DIB_CompareColorTable(int count, int entrySizeA, const void* tableA,
                                             int entrySizeB, const void* tableB) {
  if (count <= 0) return 1;
  if (tableA == nullptr || tableB == nullptr) return 0;
  // At most three bytes per entry are compared, so the fourth byte never matters and a 3-byte
  // table can equal a 4-byte one.
  int width = 3;
  if (entrySizeA < width) width = entrySizeA;
  if (entrySizeB < width) width = entrySizeB;
  auto* a = static_cast<const BYTE*>(tableA);
  auto* b = static_cast<const BYTE*>(tableB);
  for (int i = 0; i < count; ++i) {
    if (std::memcmp(a + static_cast<ptrdiff_t>(i) * entrySizeA,
                    b + static_cast<ptrdiff_t>(i) * entrySizeB, width) != 0)
      return 0;
  }
  return 1;
}

namespace {
// One value for the whole process, as the image core defines it; atomic so that workers
// reading and writing it concurrently never tear it.
std::atomic<int> g_lastError{DIBERR_NONE};
}  // namespace

PF_EXTERN_C PF_API int DIB_SetLastError(int value) {
  // Relaxed order suffices for the value alone; it does not publish other data written before it.
  g_lastError.store(value, std::memory_order_relaxed);
  return value;
}

PF_EXTERN_C PF_API int DIB_GetLastError(void) {
  return g_lastError.load(std::memory_order_relaxed);
}

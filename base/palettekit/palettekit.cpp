// Logical palettes made from, written from and read into colour tables.
#include "palettekit.h"

#include <cstring>

#include "uikit.h"

namespace {

// Only an entry size of 3 means packed entries; 0, 4 or any other value gives a 4-byte step. The
// writers and the reader both take their step from here, so a table is walked the same way in both
// directions.
size_t EntryBytes(int entrySize) { return entrySize == 3 ? 3 : 4; }

// Table entries are stored blue, green, red, so the first and third bytes swap places here. The
// table's fourth byte is never read, which lets the same code serve 3-byte entries. PC_RESERVED is
// what lets AnimatePalette change the entry later.
void ToPaletteEntry(const BYTE* entry, PALETTEENTRY* pe) {
  pe->peRed = entry[2];
  pe->peGreen = entry[1];
  pe->peBlue = entry[0];
  pe->peFlags = PC_RESERVED;
}

// For a palette GetObjectA delivers a WORD holding the number of entries. A null or refused handle
// gives 0, which callers treat as failure.
int PaletteSize(HPALETTE palette) {
  WORD n = 0;
  if (palette == nullptr) return 0;
  if (GetObjectA(palette, sizeof n, &n) == 0) return 0;
  return n;
}

// The procedure SetPaletteEntries and AnimatePalette share; `animate` picks the platform call.
int WriteEntries(HPALETTE palette, int first, int count, int entrySize, const void* table, int grow,
                 bool animate) {
  if (count <= 0 || first < 0 || table == nullptr) return 0;
  int size = PaletteSize(palette);
  if (size == 0) return 0;
  // Growing happens only when the range passes the end: 256 entries with first 250 and count 10
  // become 260. Without grow the platform clips the write, and the result is 6.
  if (grow != 0 && first + count > size) {
    if (!ResizePalette(palette, static_cast<UINT>(first + count))) return 0;
  }
  PALETTEENTRY* work = nullptr;
  if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(PALETTEENTRY)), &work)) return 0;
  const BYTE* src = static_cast<const BYTE*>(table);
  for (int i = 0; i < count; ++i) ToPaletteEntry(src + i * EntryBytes(entrySize), &work[i]);
  int result;
  if (animate) {
    result = AnimatePalette(palette, static_cast<UINT>(first), static_cast<UINT>(count), work);
  } else {
    result = static_cast<int>(
        SetPaletteEntries(palette, static_cast<UINT>(first), static_cast<UINT>(count), work));
  }
  kqFree(work);
  return result;
}

}  // namespace

// The header is built in a local copy and stored only at the end, so a failing call leaves the
// caller's header as it was.
PF_EXTERN_C PF_API int GDI_GetHeaderDIB(HBITMAP bitmap, BITMAPINFOHEADER* header) {
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  if (header == nullptr || bitmap == nullptr) return 0;
  if (GetObjectA(bitmap, sizeof bm, &bm) == 0) return 0;
  BITMAPINFOHEADER h;
  std::memset(&h, 0, sizeof h);
  h.biSize = 40;
  h.biWidth = bm.bmWidth;
  h.biHeight = bm.bmHeight;
  h.biPlanes = bm.bmPlanes;
  h.biBitCount = bm.bmBitsPixel;
  h.biCompression = 0;
  // Rows are rounded up to whole DWORDs: 33 pixels of 1 bit give (33 + 31) / 32 = 2 DWORDs, so 8
  // bytes a row and 56 for 7 rows.
  long long row = (static_cast<long long>(bm.bmBitsPixel) * bm.bmWidth + 31) / 32;
  h.biSizeImage = static_cast<DWORD>(row * bm.bmPlanes * 4 * bm.bmHeight);
  *header = h;
  return 1;
}

PF_EXTERN_C PF_API HPALETTE GDI_CreatePalette(int kind, int count, int entrySize,
                                              const void* table) {
  int n;
  switch (kind) {
    case 0:
      // Only the low 16 bits count, as palNumEntries is a WORD: 0x10005 gives 5 entries, and
      // 0x10000 gives 0, hence null.
      n = static_cast<WORD>(count);
      break;
    case 1:
      n = 2;
      break;
    case 4:
      n = 16;
      break;
    case 8:
      n = 256;
      break;
    default:
      return nullptr;
  }
  if (n == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(n) * 4 + 8);
  if (block == nullptr) return nullptr;
  LOGPALETTE* lp = static_cast<LOGPALETTE*>(GlobalLock(block));
  if (lp == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(n);
  const BYTE* src = static_cast<const BYTE*>(table);
  for (int i = 0; i < n; ++i) {
    PALETTEENTRY* pe = &lp->palPalEntry[i];
    // Entries past count become black PC_EXPLICIT ones, and with a null table all of them do. A
    // count above n is harmless because the loop stops at n.
    if (i < count && src != nullptr) {
      ToPaletteEntry(src + i * EntryBytes(entrySize), pe);
    } else {
      pe->peRed = pe->peGreen = pe->peBlue = 0;
      pe->peFlags = PC_EXPLICIT;
    }
  }
  HPALETTE palette = CreatePalette(lp);
  // CreatePalette makes its own copy of the entries, so the block can go whether or not it
  // succeeded.
  GlobalUnlock(block);
  GlobalFree(block);
  return palette;
}

PF_EXTERN_C PF_API int GDI_SetPaletteEntries(HPALETTE palette, int first, int count, int entrySize,
                                             const void* table, int grow) {
  return WriteEntries(palette, first, count, entrySize, table, grow, false);
}

PF_EXTERN_C PF_API int GDI_AnimatePalette(HPALETTE palette, int first, int count, int entrySize,
                                          const void* table, int grow) {
  return WriteEntries(palette, first, count, entrySize, table, grow, true);
}

PF_EXTERN_C PF_API int GDI_GetPaletteEntries(HPALETTE palette, int first, int count, int entrySize,
                                             void* table) {
  int n = PaletteSize(palette);
  // A null table turns the call into a size query, answered before first and count are looked at.
  if (n == 0 || table == nullptr) return n;
  if (first < 0 || first >= n) return 0;
  // Clipped to the palette's end before the buffer is allocated: 256 entries read from 250 with
  // count 10 give 6.
  if (count > n - first) count = n - first;
  if (count < 1) return 0;
  PALETTEENTRY* work = nullptr;
  if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(PALETTEENTRY)), &work)) return 0;
  int got = static_cast<int>(
      GetPaletteEntries(palette, static_cast<UINT>(first), static_cast<UINT>(count), work));
  BYTE* dst = static_cast<BYTE*>(table);
  size_t step = EntryBytes(entrySize);
  for (int i = 0; i < got; ++i) {
    BYTE* e = dst + i * step;
    e[0] = work[i].peBlue;
    e[1] = work[i].peGreen;
    e[2] = work[i].peRed;
    if (step == 4) e[3] = 0;
  }
  kqFree(work);
  return got;
}

/*
 * Carries pictures and files between format code and its callers. A picture is built in a NewDib,
 * which owns its header and pixels until HandOut passes them on, converted if the flags ask for
 * another depth, or frees them on failure. OpenRows goes the other way: it checks a caller's DIB
 * and fills a DibRows view that the row and palette helpers read. The file half copies one
 * accepted file byte for byte under a new name, with NewFiles remembering what it created so that
 * a failure can be undone.
 */
#include "adapter_support.h"

#include <cstring>

#include "uikit.h"

namespace adapt {

namespace {
constexpr int kDepthFlags =
    DIBALLOC_ATLEAST8 | DIBALLOC_EXPAND4 | DIBALLOC_FORCE24 | DIBALLOC_FORCE32;
constexpr double kMetresPerInch = 0.0254;
}  // namespace

// The 64-bit sizes are checked before they are narrowed to LONG, so an oversized value is refused
// instead of wrapping. A refused size leaves *out empty.
bool AllocDib(int64_t width, int64_t height, int bitCount, NewDib* out) {
  *out = NewDib{};
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = static_cast<LONG>(width);
  t.biHeight = static_cast<LONG>(height);
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bitCount);
  if (!DIB_Alloc(&t, 0, &out->header, &out->bits)) return false;
  out->stride = DIB_GetLineLength(out->header, 0);
  return true;
}

// Needs a count of at least 2, because the step divides by count - 1. With 16 entries, entry 1
// becomes 255 / 15 = 17 and entry 15 becomes 255.
void GreyTable(const NewDib& dib, int count) {
  RGBQUAD* t = dib.Table();
  for (int i = 0; i < count; ++i) {
    const BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
    t[i] = RGBQUAD{v, v, v, 0};
  }
}

// The inputs are dots per inch in 16.16 fixed point. 0x480000 is 72 dpi: 72 / 0.0254 = 2834.6, and
// adding 0.5 before the cast truncates gives 2835.
void SetHeaderResolution(const NewDib& dib, LONG xDpi16, LONG yDpi16) {
  dib.header->biXPelsPerMeter = static_cast<LONG>(xDpi16 / 65536.0 / kMetresPerInch + 0.5);
  dib.header->biYPelsPerMeter = static_cast<LONG>(yDpi16 / 65536.0 / kMetresPerInch + 0.5);
}

int HandOutPicture(NewDib* dib, int flags, DibResolution* resolution, BITMAPINFOHEADER** header,
                   BYTE** bits) {
  // Set before HandOut, which copies these two fields into the new header when it converts.
  SetHeaderResolution(*dib, DIBRESOLUTION_DEFAULT, DIBRESOLUTION_DEFAULT);
  if (resolution) *resolution = DibResolution{DIBRESOLUTION_DEFAULT, DIBRESOLUTION_DEFAULT};
  return HandOut(dib, flags, header, bits);
}

void FreeDib(NewDib* dib) {
  DIB_Free(dib->header, dib->bits);
  *dib = NewDib{};
}

// Takes the picture over in every outcome: *dib is empty afterwards, and on -1 both outputs are
// null.
int HandOut(NewDib* dib, int flags, BITMAPINFOHEADER** header, BYTE** bits) {
  *header = nullptr;
  *bits = nullptr;
  if (flags & kDepthFlags) {
    // The depth the flags ask for, from a header alone: the rows are allocated (and the picture
    // converted) only when it differs.
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    if (!DIB_Alloc(dib->header, flags & kDepthFlags, &h, nullptr)) {
      FreeDib(dib);
      return -1;
    }
    const bool convert = h->biBitCount != dib->header->biBitCount;
    DIB_Free(h, nullptr);
    h = nullptr;
    if (convert && !DIB_Alloc(dib->header, flags & kDepthFlags, &h, &b)) {
      FreeDib(dib);
      return -1;
    }
    if (convert) {
      h->biXPelsPerMeter = dib->header->biXPelsPerMeter;
      h->biYPelsPerMeter = dib->header->biYPelsPerMeter;
      const int ok = DIB_ConvertBuff(dib->header, dib->bits, h, b);
      FreeDib(dib);
      if (!ok) {
        DIB_Free(h, b);
        return -1;
      }
      *header = h;
      *bits = b;
      return 1;
    }
  }
  *header = dib->header;
  *bits = dib->bits;
  *dib = NewDib{};
  return 1;
}

// The view borrows the caller's memory, so header and bits must outlive it. A refusal leaves *out
// untouched.
bool OpenRows(const BITMAPINFOHEADER* header, const BYTE* bits, DibRows* out) {
  if (header == nullptr || bits == nullptr || header->biSize < sizeof(BITMAPINFOHEADER))
    return false;
  const int depth = header->biBitCount;
  if (header->biCompression != BI_RGB || header->biPlanes != 1 || header->biWidth <= 0 ||
      header->biHeight <= 0 || !pixview::KnownDepth(depth))
    return false;
  out->bits = bits;
  out->width = header->biWidth;
  out->height = header->biHeight;
  out->depth = depth;
  out->stride = pixview::RowBytes(depth, header->biWidth);
  // 4 bits give 16 colours. Above 8 bits the count is 0, which the palette methods take as having
  // no table.
  out->colours = depth <= 8 ? 1 << depth : 0;
  out->table =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
  return true;
}

bool DibRows::GreyRamp() const {
  // Without this test the loop would not run and a picture with no palette would pass as a ramp.
  if (colours == 0) return false;
  for (int i = 0; i < colours; ++i) {
    const int v = i * 255 / (colours - 1);
    if (table[i].rgbRed != v || table[i].rgbGreen != v || table[i].rgbBlue != v) return false;
  }
  return true;
}

bool DibRows::PaletteAlpha() const {
  for (int i = 0; i < colours; ++i)
    if (table[i].rgbReserved != 0) return true;
  return false;
}

// Writes 3 * width bytes without row padding. Rows must be 16-bit or have a colour table, since
// every depth but 16 goes through the lookup.
void RowToBGR(const DibRows& rows, int y, BYTE* out) {
  const BYTE* row = rows.Row(y);
  for (int x = 0; x < rows.width; ++x, out += 3) {
    if (rows.depth == 16) {
      // 5-5-5: each channel's five bits widened to eight.
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
      // Repeating the top bits at the bottom lets full intensity reach 255: 31 gives 248 | 7 =
      // 255, and 16 gives 128 | 4 = 132.
      out[0] = static_cast<BYTE>((b << 3) | (b >> 2));
      out[1] = static_cast<BYTE>((g << 3) | (g >> 2));
      out[2] = static_cast<BYTE>((r << 3) | (r >> 2));
    } else {
      const RGBQUAD& c = rows.table[pixview::Index(row, x, rows.depth)];
      out[0] = c.rgbBlue;
      out[1] = c.rgbGreen;
      out[2] = c.rgbRed;
    }
  }
}

bool ReadWholeFile(const char* path, std::vector<BYTE>* out) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  // A non-zero high half means 4 GB or more, which the single DWORD-sized read below cannot cover.
  bool ok = size != INVALID_FILE_SIZE && high == 0;
  if (ok) {
    out->resize(size);
    DWORD got = 0;
    // An empty file succeeds without a read; a short read counts as failure.
    ok = size == 0 || (ReadFile(h, out->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(h);
  return ok;
}

int NewFiles::Create(const std::string& path, const void* data, DWORD size) {
  // The name is taken exclusively first, so an existing file is never replaced; the
  // contents then arrive through the atomic replacement.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // The handle was opened without sharing, so it has to be closed before the replacement can open
  // the same path.
  CloseHandle(h);
  // Recorded before the contents are written, so Abandon also removes the empty file left by a
  // failed replacement. A name that already existed returned earlier and is never listed.
  made_.push_back(path);
  return PfReplaceFileContents(path.c_str(), data, size, TRUE) ? 1 : -1;
}

void NewFiles::Abandon() {
  for (const std::string& p : made_) DeleteFileA(p.c_str());
  made_.clear();
}

// For source "C:\in\scan.tif", folder "D:\out", n 0 and ext "bmp" the result is
// "D:\out\scan_0.bmp".
std::string PartName(const char* source, const char* folder, int n, const char* ext) {
  const char* part = source;  // after the last separator, stepping by characters
  for (const char* p = source; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  std::string name = part;
  const size_t dot = name.rfind('.');
  // A dot in first place is kept, so ".scan" does not shrink to an empty name.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string out = folder;
  // CharPrevA finds the last whole character, as the trail byte of a double-byte character can
  // equal a backslash. An empty folder gets no separator, leaving a relative name.
  const char* last = out.empty() ? nullptr : CharPrevA(out.c_str(), out.c_str() + out.size());
  if (last && *last != '\\' && *last != '/') out += '\\';
  return out + name + "_" + std::to_string(n) + "." + ext;
}

// Returns 1 when the copy is written, 0 for null arguments or bytes that accept turns down, and -1
// when reading or creating fails.
int SeparateSingle(const char* path, const char* folder, const char* ext,
                   bool (*accept)(const std::vector<BYTE>&)) {
  if (path == nullptr || folder == nullptr) return 0;
  std::vector<BYTE> bytes;
  if (!ReadWholeFile(path, &bytes)) return -1;
  if (!accept(bytes)) return 0;
  NewFiles files;
  if (files.Create(PartName(path, folder, 0, ext), bytes.data(), DWORD(bytes.size())) < 0) {
    files.Abandon();
    return -1;
  }
  return 1;
}

// Has the same results as SeparateSingle, and any count but 1 gives 0. An existing destination is
// kept and gives -1.
int CombineSingle(int count, const char* const* paths, const char* destination,
                  bool (*accept)(const std::vector<BYTE>&)) {
  if (count != 1 || paths == nullptr || paths[0] == nullptr || destination == nullptr) return 0;
  std::vector<BYTE> bytes;
  if (!ReadWholeFile(paths[0], &bytes)) return -1;
  if (!accept(bytes)) return 0;
  NewFiles files;
  if (files.Create(destination, bytes.data(), DWORD(bytes.size())) < 0) {
    files.Abandon();
    return -1;
  }
  return 1;
}

}  // namespace adapt

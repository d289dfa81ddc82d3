// links: platform
// Treats the input as a packed DIB as a program hands it to the GDI after reading an image
// file (header, colour table or masks, bits; RLE data sized by biSizeImage): drawing it with
// StretchDIBits and SetDIBitsToDevice, making a DIB section and a pattern brush from it, and
// writing it into a bitmap with SetDIBits must stay within the bytes given.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize != sizeof h) return 0;
  // Keep the picture small: the caller owns the bits, so the harness gives as many as the
  // header needs (the part past the input is zero).
  int64_t w = h.biWidth, rows = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  if (w <= 0 || w > 256 || rows <= 0 || rows > 256 || h.biBitCount > 32) return 0;
  // Colour entries as a packed DIB holds them (biClrUsed when set, else a full table below 16
  // bits); the harness gives at most 256 of them.
  size_t declared = h.biClrUsed ? h.biClrUsed : h.biBitCount <= 8 ? size_t(1) << h.biBitCount : 0;
  size_t colors = std::min<size_t>(declared, 256);
  size_t header = sizeof h + (h.biCompression == BI_BITFIELDS ? 12 : 0) + colors * 4;
  size_t stride = size_t((w * (h.biBitCount ? h.biBitCount : 1) + 31) / 32) * 4;
  std::vector<uint8_t> info(header + 4, 0);
  std::memcpy(info.data(), data, std::min(size, header));
  size_t avail = size > header ? size - header : 0;
  bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
  std::vector<uint8_t> bits(std::max(stride * size_t(rows), avail) + 4, 0);
  if (avail) std::memcpy(bits.data(), data + header, avail);
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  if (rle) bih->biSizeImage = DWORD(std::min<size_t>(bih->biSizeImage, avail));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 64, 64);
  HGDIOBJ old = SelectObject(dc, target);
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, 0, 0, 64, 64, 0, 0, int(w), int(rows), bits.data(), bmi, DIB_RGB_COLORS,
                SRCCOPY);
  StretchDIBits(dc, 60, 60, -20, 30, 1, 1, int(w) - 1, int(rows) - 1, bits.data(), bmi,
                DIB_PAL_COLORS, SRCINVERT);
  SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(rows), 0, 0, 0, UINT(rows), bits.data(), bmi,
                    DIB_RGB_COLORS);
  SetDIBits(dc, target, 0, UINT(rows), bits.data(), bmi, DIB_RGB_COLORS);
  void* sectionBits = nullptr;
  HBITMAP section = CreateDIBSection(dc, bmi, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  if (section) DeleteObject(section);
  if (!rle && h.biSizeImage == 0 && declared == colors) {
    std::vector<uint8_t> packed(info.begin(), info.end() - 4);
    packed.insert(packed.end(), bits.begin(), bits.end());
    HBRUSH b = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
    if (b) DeleteObject(b);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return 0;
}

// Writing an image as a Windows or OS/2 2.x bitmap file, uncompressed or run-length
// compressed.
#include <cstring>

#include "bmp_internal.h"

using namespace bmpcodec;

namespace {

// Writes an image as a bitmap file: headers, colour table, then the rows in memory order, each
// converted to the output depth where needed and run-length encoded if asked. Put16 and Put32
// store fields low byte first, and Writer holds on to the first bad result so that later writes do
// nothing. The compressed size is known only after the last row, so BMP_WriteDIB then goes back,
// writes the headers again and returns to the end.
void Put16(BYTE* p, DWORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}
void Put32(BYTE* p, DWORD v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// The file header and info header (54 bytes in the Windows form, 78 in the OS/2 2.x form):
// the number of bytes written into `out`.
int Headers(bool windowsForm, const BITMAPINFOHEADER& h, int entries, BYTE out[78]) {
  // Fields not set below, among them the last 24 bytes of the 64-byte info header, are written as
  // zero.
  std::memset(out, 0, 78);
  const DWORD headers = windowsForm ? 54 : 78;
  // An 8-bit Windows file has its pixels at 4 * 256 + 54 = 1078, a 4-bit OS/2 one at 4 * 16 + 78 =
  // 142.
  const DWORD dataAt = 4 * entries + headers;
  out[0] = 'B';
  out[1] = 'M';
  Put32(out + 2, windowsForm ? h.biSizeImage + dataAt : 78);
  Put32(out + 10, dataAt);
  Put32(out + 14, windowsForm ? 40 : 64);
  Put32(out + 18, DWORD(h.biWidth));
  Put32(out + 22, DWORD(h.biHeight));
  Put16(out + 26, h.biPlanes);
  Put16(out + 28, h.biBitCount);
  Put32(out + 30, h.biCompression);
  Put32(out + 34, h.biSizeImage);
  Put32(out + 38, DWORD(h.biXPelsPerMeter));
  Put32(out + 42, DWORD(h.biYPelsPerMeter));
  return int(headers);
}

// 16.16 dots per inch to pixels per metre.
LONG PixelsPerMetre(LONG dpi) { return LONG(dpi / 1664.6144 + 0.5); }

// One row of palette indices as runs of equal values (1 to 255 pixels) and an end of line;
// RLE4 repeats the index in both nibbles. The bytes written into `out`.
size_t EncodeRow(const BYTE* index, int width, bool rle4, BYTE* out) {
  // Every pixel may be a run of its own, so out needs 2 * width + 2 bytes. A row of 300 equal
  // pixels becomes runs of 255 and 45.
  size_t n = 0;
  for (int x = 0; x < width;) {
    int run = 1;
    while (x + run < width && run < 255 && index[x + run] == index[x]) ++run;
    out[n++] = BYTE(run);
    // Times 17 repeats a 4-bit index in both halves of the byte: 10 becomes 170, which is 0xAA.
    out[n++] = BYTE(rle4 ? index[x] * 17 : index[x]);
    x += run;
  }
  out[n++] = 0;
  out[n++] = 0;
  return n;
}

class Writer {
 public:
  explicit Writer(MemFile* file) : file_(file) {}
  // 1 written, 0 short, -1 failure; after a failure nothing more is written.
  int Write(const void* data, size_t n) {
    if (result_ == 1) result_ = kqWriteFileMem(file_, data, DWORD(n), nullptr, nullptr);
    return result_;
  }
  int result() const { return result_; }

 private:
  MemFile* file_;
  int result_ = 1;
};

}  // namespace

PF_EXTERN_C PF_API int BMP_WriteDIB(HWND window, MemFile* file, int bitCount,
                                    const DibResolution* resolution, const BmpFileParam* param,
                                    const BITMAPINFOHEADER* header, const BYTE* bits) try {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return 0;
  DWORD start = 0;
  // The bitmap may begin anywhere in the memory file, so the second header write needs this
  // position.
  if (!kqGetFilePosMem(file, &start)) return -1;
  UINT message;
  if (!RegisterProgress(window, &message)) return -1;
  BITMAPINFOHEADER src{};
  src.biSize = sizeof src;
  if (header == nullptr || bits == nullptr || !DIB_GetHeader(header, &src) || src.biWidth <= 0 ||
      src.biHeight <= 0 || !pixview::KnownDepth(src.biBitCount))
    return 0;
  const int width = src.biWidth, height = src.biHeight;
  const BmpFileParam form = param != nullptr ? *param : BmpFileParam{1, 0};
  const bool windowsForm = form.format != 0;
  // A request to compress 1- or 24-bit output is ignored and the rows are written plain.
  const bool compress = form.compress == 1 && (bitCount == 8 || bitCount == 4);
  const int64_t srcStride = DIB_GetLineLength(header, 0);
  const int64_t outStride = pixview::RowBytes(bitCount, width) * src.biPlanes;
  // Checked in 64 bits before the size is narrowed to a DWORD for the header.
  if (int64_t(outStride) * height > DIBALLOC_MAXBYTES) return -1;

  HeaderWithTable out{};
  BITMAPINFOHEADER& h = out.header;
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = src.biPlanes;
  h.biBitCount = WORD(bitCount);
  h.biCompression = compress ? (bitCount == 8 ? BI_RLE8 : BI_RLE4) : BI_RGB;
  h.biSizeImage = DWORD(outStride * height);
  h.biXPelsPerMeter = resolution ? PixelsPerMetre(resolution->x) : src.biXPelsPerMeter;
  h.biYPelsPerMeter = resolution ? PixelsPerMetre(resolution->y) : src.biYPelsPerMeter;
  const int entries = bitCount <= 8 ? 1 << bitCount : 0;
  if (entries > 0 && src.biBitCount == 24)
    DIB_CountColorRGB(header, bits, nullptr, 0, entries, reinterpret_cast<RGBQUAD*>(out.table),
                      nullptr);
  int srcCount = 0, srcSize = 0;
  const BYTE* srcTable = DIB_GetColorTable(header, &srcCount, &srcSize);
  // Stops at the smaller count: an 8-bit source written with 4 bits passes on its first 16
  // entries. Source entries may have another size than the four bytes stored here.
  for (int i = 0; i < srcCount && i < entries; ++i) {
    std::memcpy(out.table + 4 * i, srcTable + srcSize * i, 3);
    out.table[4 * i + 3] = 0;
  }

  BYTE head[78];
  Writer w(file);
  // For compressed output biSizeImage still holds the uncompressed size; this write puts the table
  // and rows in their places, and the size is corrected at the end.
  w.Write(head, size_t(Headers(windowsForm, h, entries, head)));
  w.Write(out.table, size_t(entries) * 4);

  // Rows of the output depth (uncompressed, with the plain compression field for the
  // converter), then for compressed output one index per pixel.
  BITMAPINFOHEADER plain = h;
  plain.biCompression = BI_RGB;
  // A copy, so that h keeps its compression field for the second header write while the colour
  // table still lies right behind the header given to Prepare.
  HeaderWithTable target = out;
  target.header = plain;
  RowConverter converter;
  // Equal depths still need conversion when the source rows are padded differently from the
  // file's.
  const bool convert = src.biBitCount != bitCount || srcStride != outStride;
  if (convert && !converter.Prepare(header, nullptr, &target.header)) return -1;
  std::vector<BYTE> row(convert ? size_t(outStride) : 0);
  std::vector<BYTE> index(compress ? size_t(width) : 0);
  std::vector<BYTE> encoded(compress ? size_t(width) * 2 + 2 : 0);
  Progress progress(window, message, PROGRESS_OP_WRITE, height);
  progress.Begin();
  uint64_t encodedBytes = 0;
  for (int y = 0; y < height && w.result() == 1; ++y) {
    const BYTE* line = bits + y * srcStride;
    if (convert) {
      converter.Row(line, row.data());
      line = row.data();
    }
    if (!compress) {
      w.Write(line, size_t(outStride));
    } else {
      // EncodeRow compares whole bytes, so packed pixels are first spread out to one index per
      // byte.
      for (int x = 0; x < width; ++x) index[x] = BYTE(pixview::Index(line, x, bitCount));
      size_t n = EncodeRow(index.data(), width, bitCount == 4, encoded.data());
      w.Write(encoded.data(), n);
      encodedBytes += n;
    }
    progress.Row();
  }
  if (w.result() != 1) return w.result();
  progress.End();
  if (compress) {
    // The end of bitmap code; its two bytes count in the image size below.
    static const BYTE kEnd[2] = {0, 1};
    if (w.Write(kEnd, 2) != 1) return w.result();
    h.biSizeImage = DWORD(encodedBytes + 2);
    DWORD end = 0;
    if (!kqGetFilePosMem(file, &end) || !kqSetFilePosMem(file, start)) return -1;
    // The headers have the same length as before, so the colour table behind them is not touched.
    if (w.Write(head, size_t(Headers(windowsForm, h, entries, head))) != 1) return w.result();
    // Leaves the position after the bitmap, as uncompressed output does.
    if (!kqSetFilePosMem(file, end)) return -1;
  }
  return 1;
}
PF_BOUNDARY(-1)

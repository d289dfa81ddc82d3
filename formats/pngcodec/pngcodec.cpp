// PNG reading and writing over a memory file with libpng. libpng reports errors by a
// longjmp to the setjmp of the C-style frame that called it (ReadHeader, ReadRows, Encode):
// those frames hold no object with a destructor; buffers live in the callers' frames.
#include "pngcodec.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "adapter_support.h"
#include "file_reader.h"

namespace {

// Both directions use it: reading multiplies pixels per metre by it to get dpi, writing divides
// dpi by it, so 72 dpi is stored as 2835 and comes back as 72.009.
constexpr double kMetresPerInch = 0.0254;

// What the callbacks and the C-style frames share. libpng keeps its address as both error and io
// pointer, so it must stay in place while `png` lives. The callbacks record the cause in `failure`
// before they jump, and the frame that catches the jump returns it when reading.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemFile* file = nullptr;
  adapt::FileReader* reader = nullptr;  // a read takes the file through it (libpng reads each
                                        // chunk's length, type, data and check on their own)
  int failure = 0;  // what a jump answers: 0 (not PNG, cut short) or -1 (memory, file)
};

// Must not return, since libpng relies on the error handler leaving by a jump. Only a message
// starting with "Out of memory" changes the answer here; a bad checksum or broken data keeps the 0
// already in `failure`.
void OnError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  if (std::strncmp(message, "Out of memory", 13) == 0) s->failure = -1;
  png_longjmp(png, 1);
}
// Empty on purpose: with a null handler libpng prints its warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

// libpng takes no byte count back, so anything but a full read has to end in png_error. A negative
// result is a file failure (-1); other short reads leave `failure` as it is, and the picture
// counts as cut short (0).
void ReadBytes(png_structp png, png_bytep data, size_t count) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  DWORD got = 0;
  const int r = s->reader->Read(data, static_cast<DWORD>(count), &got);
  if (r < 0) s->failure = -1;
  if (r != 1) png_error(png, "cut short");
}

void WriteBytes(png_structp png, png_bytep data, size_t count) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (kqWriteFileMem(s->file, data, static_cast<DWORD>(count), nullptr, nullptr) != 1) {
    s->failure = -1;
    png_error(png, "write");
  }
}
// Passed because a null flush function makes libpng fall back to its stdio one, which would treat
// the PngState pointer as a FILE*.
void FlushBytes(png_structp) {}

// ---- Reading ----------------------------------------------------------------------------------

struct ReadInfo {
  png_uint_32 width = 0, height = 0;
  int depth = 0;     // depth of the image handed out
  int greyBits = 0;  // greyscale: the file's bit depth (for the grey table), else 0
  int palette = 0;   // entries of a palette file
  // Copied out of libpng's info structure; only the first `palette` entries are set.
  png_color colours[256];
  BYTE marks[256];  // suite marks of the palette (or the grey key)
  size_t rowBytes = 0;
  LONG dpiX = DIBRESOLUTION_DEFAULT, dpiY = DIBRESOLUTION_DEFAULT;
};

// Reads up to the image data and sets the transformations: 1, or the failure.
int ReadHeader(PngState* s, ReadInfo* r) {
  if (setjmp(png_jmpbuf(s->png))) return s->failure;
  png_set_read_fn(s->png, s, ReadBytes);
  // PNG_ReadDIB has already taken the 8 signature bytes from the reader. Without this call libpng
  // would look for the signature in the IHDR chunk and refuse the file.
  png_set_sig_bytes(s->png, 8);
#ifdef PNG_IGNORE_ADLER32
  // A wrong Adler-32 in the compressed image data is let through; the CRC of the chunks is still
  // checked.
  png_set_option(s->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(s->png, s->info);
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(s->png, s->info, &r->width, &r->height, &bitDepth, &colourType, nullptr, nullptr,
               nullptr);
  if (bitDepth == 16) png_set_strip_16(s->png);
  std::memset(r->marks, 0, sizeof r->marks);
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  png_color_16p key = nullptr;
  const bool hasKey = png_get_tRNS(s->png, s->info, &alpha, &alphaCount, &key) != 0;
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY: {
      // A DIB has no 2-bit form here, so those files go to 8 bits. Packing spreads them to one
      // sample per byte without scaling: values stay 0 to 3 and still index the palette or a
      // 4-level grey table.
      r->depth = bitDepth == 2 ? 8 : bitDepth > 8 ? 8 : bitDepth;
      if (bitDepth == 2) png_set_packing(s->png);
      if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        if (!png_get_PLTE(s->png, s->info, &plte, &r->palette)) png_error(s->png, "no palette");
        if (r->palette > (1 << r->depth)) r->palette = 1 << r->depth;
        std::memcpy(r->colours, plte, sizeof(png_color) * r->palette);
        // tRNS may list fewer entries than the palette has. The rest keep mark 0 from the memset,
        // which means opaque; a PNG alpha of 0 becomes mark 255.
        for (int i = 0; hasKey && i < alphaCount && i < 256; ++i)
          r->marks[i] = static_cast<BYTE>(255 - alpha[i]);
      } else {
        r->greyBits = bitDepth > 8 ? 8 : bitDepth;
        if (hasKey && key) {
          // The key has to be cut down like the samples to name a table entry: with 16 bits, key
          // 0x1234 marks entry 0x12. The limit keeps a key larger than the table from writing past
          // `marks`.
          const unsigned level = bitDepth == 16 ? key->gray >> 8 : key->gray;
          if (level < 256) r->marks[level] = 255;
        }
      }
      break;
    }
    default:
      if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s->png);
      if (colourType == PNG_COLOR_TYPE_RGB && hasKey) png_set_tRNS_to_alpha(s->png);
      png_set_bgr(s->png);
      // A colour key counts as alpha: png_set_tRNS_to_alpha adds the fourth byte, so an RGB file
      // with a key needs 32 bits, and one without needs 24.
      r->depth = (colourType & PNG_COLOR_MASK_ALPHA) || hasKey ? 32 : 24;
      if (r->depth == 32) png_set_invert_alpha(s->png);
      break;
  }
  png_set_interlace_handling(s->png);
  // All transformations have to be set before this call. Only after it does png_get_rowbytes give
  // the size of the converted rows, which Read compares with the DIB's stride.
  png_read_update_info(s->png, s->info);
  r->rowBytes = png_get_rowbytes(s->png, s->info);
  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  // Without a metre unit the two numbers give only an aspect ratio, so the defaults in ReadInfo
  // stay, as they do when either value is zero.
  if (png_get_pHYs(s->png, s->info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER &&
      xRes != 0 && yRes != 0) {
    r->dpiX = adapt::ToDpi16(xRes * kMetresPerInch);
    r->dpiY = adapt::ToDpi16(yRes * kMetresPerInch);
  }
  return 1;
}

// Reads every row (all passes) and the chunks up to IEND: 1, or the failure.
int ReadRows(PngState* s, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s->png))) return s->failure;
  png_read_image(s->png, rows);
  png_read_end(s->png, nullptr);
  return 1;
}

// Runs in two libpng steps with the allocation between them: ReadHeader settles size and depth,
// the DIB and its table are made, then ReadRows decodes straight into the DIB. From the allocation
// on, each failure has to free the DIB before returning.
int Read(PngState* s, int flags, DibResolution* resolution, BITMAPINFOHEADER** header,
         BYTE** bits) {
  ReadInfo info;
  int result = ReadHeader(s, &info);
  if (result <= 0) return result;
  adapt::NewDib dib;
  if (!adapt::AllocDib(info.width, info.height, info.depth, &dib)) return -1;
  // libpng writes rowBytes into each row without knowing the stride, so a longer row would run
  // over its neighbour or the end of the buffer.
  if (info.rowBytes > static_cast<size_t>(dib.stride)) {
    adapt::FreeDib(&dib);
    return 0;
  }
  RGBQUAD* table = dib.Table();
  if (info.greyBits) adapt::GreyTable(dib, 1 << info.greyBits);
  for (int i = 0; i < info.palette; ++i)
    table[i] = RGBQUAD{info.colours[i].blue, info.colours[i].green, info.colours[i].red, 0};
  // Comes after the colours, because the loop above sets rgbReserved to 0. It covers the whole
  // table, so entries past the file's palette get mark 0.
  if (info.depth <= 8)
    for (int i = 0; i < (1 << info.depth); ++i) table[i].rgbReserved = info.marks[i];
  std::vector<png_bytep> rows(info.height);
  for (png_uint_32 y = 0; y < info.height; ++y) rows[y] = dib.RowFromTop(y);
  result = ReadRows(s, rows.data());
  if (result <= 0) {
    adapt::FreeDib(&dib);
    return result;
  }
  adapt::SetHeaderResolution(dib, info.dpiX, info.dpiY);
  if (resolution) *resolution = DibResolution{info.dpiX, info.dpiY};
  return adapt::HandOut(&dib, flags, header, bits);
}

// ---- Writing ----------------------------------------------------------------------------------

struct WriteInfo {
  int width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
  int level = 0, filter = 0;
  bool bgr = false, invertAlpha = false;
  // Counts, where 0 means that no PLTE or tRNS chunk is written; `colours` and `alpha` are filled
  // only for palette pictures.
  int palette = 0, marks = 0;
  png_color colours[256];
  BYTE alpha[256];
  png_uint_32 ppmX = 0, ppmY = 0;
};

int Encode(PngState* s, const WriteInfo& w, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s->png))) return -1;
  png_set_write_fn(s->png, s, WriteBytes, FlushBytes);
  // Level 0 leaves libpng's own default in force, it does not ask for uncompressed data.
  if (w.level) png_set_compression_level(s->png, w.level);
  // Indexed directly by w.filter, which Write has already limited to 0 to 5.
  static const int kFilters[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB,
                                 PNG_FILTER_UP,   PNG_FILTER_AVG,  PNG_FILTER_PAETH};
  png_set_filter(s->png, PNG_FILTER_TYPE_BASE, kFilters[w.filter]);
  png_set_IHDR(s->png, s->info, w.width, w.height, w.bitDepth, w.colourType,
               w.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (w.palette) png_set_PLTE(s->png, s->info, w.colours, w.palette);
  if (w.marks) png_set_tRNS(s->png, s->info, w.alpha, w.marks, nullptr);
  png_set_pHYs(s->png, s->info, w.ppmX, w.ppmY, PNG_RESOLUTION_METER);
  png_write_info(s->png, s->info);
  // Set after png_write_info because they change the pixel rows, not the chunks written before
  // them.
  if (w.bgr) png_set_bgr(s->png);
  if (w.invertAlpha) png_set_invert_alpha(s->png);
  if (w.interlace) png_set_interlace_handling(s->png);
  png_write_image(s->png, rows);
  png_write_end(s->png, s->info);
  return 1;
}

// Takes 16.16 dpi and rounds to the nearest whole number: 300 dpi gives 11811.02 + 0.5, so 11811.
// The range is tested before the cast, as converting a negative double to an unsigned type is
// undefined.
png_uint_32 PixelsPerMetre(LONG dpi16) {
  const double v = dpi16 / 65536.0 / kMetresPerInch + 0.5;
  return v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<png_uint_32>(v);
}

int Write(PngState* s, const adapt::DibRows& dib, const DibResolution* resolution,
          const FileParam* param) {
  WriteInfo w;
  w.width = dib.width;
  w.height = dib.height;
  const PngFileParam p = param ? param->png : PngFileParam{1, {0, 0, 0}};
  w.interlace = p.interlace == 1;
  // Values out of range fall back to 0, the default level and the adaptive filter, instead of
  // failing the write.
  w.level = p.values[0] >= 1 && p.values[0] <= 9 ? p.values[0] : 0;
  w.filter = p.values[1] >= 0 && p.values[1] <= 5 ? p.values[1] : 0;
  w.ppmX = PixelsPerMetre(adapt::DpiX(resolution));
  w.ppmY = PixelsPerMetre(adapt::DpiY(resolution));

  // `rows` points into this buffer for 16-bit pictures, so it must live until Encode returns. It
  // is sized once, before the first pointer is taken.
  std::vector<BYTE> converted;
  std::vector<png_bytep> rows(dib.height);
  // The cast only satisfies libpng's signature: it copies each row into its own buffer before
  // swapping or inverting, so the caller's picture is not changed.
  for (int y = 0; y < dib.height; ++y) rows[y] = const_cast<png_bytep>(dib.Row(y));
  if (dib.depth <= 8) {
    w.bitDepth = dib.depth;
    // A greyscale tRNS holds a single key level and cannot carry a mark per entry, so a marked
    // grey ramp goes out as a palette file.
    if (dib.GreyRamp() && !dib.PaletteAlpha()) {
      w.colourType = PNG_COLOR_TYPE_GRAY;
    } else {
      w.colourType = PNG_COLOR_TYPE_PALETTE;
      w.palette = dib.colours;
      for (int i = 0; i < dib.colours; ++i) {
        const RGBQUAD& q = dib.table[i];
        w.colours[i] = png_color{q.rgbRed, q.rgbGreen, q.rgbBlue};
        w.alpha[i] = static_cast<BYTE>(255 - q.rgbReserved);
        // Ends as the last marked entry plus one, since tRNS may stop early. Marks on entries 0
        // and 3 give a count of 4, with alpha 255 for entries 1 and 2.
        if (q.rgbReserved) w.marks = i + 1;
      }
    }
  } else {
    w.bitDepth = 8;
    w.bgr = true;
    w.colourType = dib.depth == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    w.invertAlpha = dib.depth == 32;
    if (dib.depth == 16) {
      // Rows are packed without DIB padding, as libpng expects: 5 pixels take 15 bytes.
      const size_t line = static_cast<size_t>(dib.width) * 3;
      converted.resize(line * dib.height);
      for (int y = 0; y < dib.height; ++y) {
        rows[y] = converted.data() + line * y;
        adapt::RowToBGR(dib, y, rows[y]);
      }
    }
  }
  return Encode(s, w, rows.data());
}

// The size is tested first because png_sig_cmp reads all 8 bytes.
bool IsPng(const std::vector<BYTE>& b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }

// One libpng read or write structure with its info, destroyed with it.
class PngHandle {
 public:
  PngHandle(MemFile* file, adapt::FileReader* reader, bool write) : write_(write) {
    state_.file = file;
    state_.reader = reader;
    state_.png = write ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &state_, OnError, OnWarning)
                       : png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, OnError, OnWarning);
    if (state_.png) state_.info = png_create_info_struct(state_.png);
    // Covers both failures, as `info` also stays null when `png` could not be made. Destroy is
    // called by hand because a constructor that throws gets no destructor call.
    if (state_.info == nullptr) {
      Destroy();
      throw std::bad_alloc();
    }
  }
  ~PngHandle() { Destroy(); }
  // A copy would free the same structures twice, and libpng would still point at the first
  // object's state.
  PngHandle(const PngHandle&) = delete;
  PngHandle& operator=(const PngHandle&) = delete;
  PngState* state() { return &state_; }

 private:
  void Destroy() {
    if (state_.png == nullptr) return;
    if (write_)
      png_destroy_write_struct(&state_.png, &state_.info);
    else
      png_destroy_read_struct(&state_.png, &state_.info, nullptr);
  }
  PngState state_;
  bool write_;
};

}  // namespace

PF_EXTERN_C PF_API int PNG_ReadDIB(HWND window, MemFile* file, int image, int flags,
                                   DibResolution* resolution, FileParam* param,
                                   BITMAPINFOHEADER** header, BYTE** bits) try {
  // Cleared before any check, so a caller with valid pointers finds null after every failure.
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (file == nullptr || header == nullptr || bits == nullptr || image != 0) return 0;
  // Puts the file back where it was on each early return, until Release is called once the picture
  // has been handed out.
  adapt::KeepPosition start(file);
  if (!start.ok()) return -1;
  adapt::FileReader reader(file);
  BYTE signature[8];
  const int r = reader.Read(signature, sizeof signature);
  if (r != 1) return r < 0 ? -1 : 0;
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) return 0;
  PngHandle png(file, &reader, false);
  const int result = Read(png.state(), flags, resolution, header, bits);
  if (result <= 0) return result;
  start.Release();
  // Taken from the header because `flags` can change the depth in HandOut: a 4-bit file read with
  // DIBALLOC_FORCE24 answers 24.
  return (*header)->biBitCount;  // like the other readers: the depth of the picture read
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int PNG_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                                    const FileParam* param, const BITMAPINFOHEADER* header,
                                    const BYTE* bits) try {
  adapt::DibRows dib;
  if (file == nullptr || !adapt::OpenRows(header, bits, &dib)) return 0;
  // Needs no reader: WriteBytes sends the data straight to the memory file.
  PngHandle png(file, nullptr, true);
  return Write(png.state(), dib, resolution, param);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int PNG_SeparateFile(LPCSTR path, LPCSTR destination, int value) try {
  return adapt::SeparateSingle(path, destination, "png", IsPng);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int PNG_CombineFile(int count, LPCSTR* paths, LPCSTR destination) try {
  return adapt::CombineSingle(count, paths, destination, IsPng);
}
PF_BOUNDARY(-1)

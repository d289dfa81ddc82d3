// JPEG reading and writing over a memory file with libjpeg-turbo. libjpeg reports errors by
// calling error_exit, which must not return: it jumps back to the setjmp of the one C-style
// frame that drives the library (Decode, Encode), which holds no object with a destructor.
// Scratch rows come from the library's own pools, so a jump leaks nothing.
#include "jpegcodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// The platform declares INT32 already; libjpeg-turbo's own API does not use it.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

#include "adapter_support.h"
#include "jpegstego.h"

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// Memory libjpeg may take for one picture beyond the image itself (progressive coefficients).
constexpr long kMaxLibraryMemory = 512L << 20;
// More scans than any encoder writes: a file with more is refused rather than decoded slowly.
constexpr int kMaxScans = 500;
// The parameters of a write without a FileParam: quality 75, progressive.
constexpr JpegFileParam kDefaults = {75, 0, 0, 1, {0, 0, 0}, 0, 0, {0, 0}};

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  int result;  // what the jump answers: 0 (not JPEG, cut short) or -1 (memory, file)
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (err->pub.msg_code == JERR_OUT_OF_MEMORY) err->result = -1;
  longjmp(err->jump, 1);
}
void OutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
  err->result = 0;
}

// ---- Reading ----------------------------------------------------------------------------------

// The first read asks for this much; each later one for twice the last, while the buffer
// holds everything from the picture's start (a small picture costs one small read and its
// bytes stay at hand for the hidden-stream search). Once the buffer is full, reads restart at
// its beginning, a whole buffer each.
constexpr DWORD kFirstRead = 4 * 1024;

struct Source {
  jpeg_source_mgr pub;
  MemFile* file;
  ErrorManager* err;
  bool ended;      // the data ran out and an end marker was made up
  bool wrapped;    // the buffer was refilled from its beginning: it no longer holds the start
  DWORD filled;    // bytes in the buffer
  DWORD ask;       // the next read's size while the buffer is not full
  JOCTET* buffer;  // kBufferBytes, not cleared: only the bytes read are looked at
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (src->filled == kBufferBytes) {
    src->filled = 0;
    src->wrapped = true;
  }
  const DWORD room = static_cast<DWORD>(kBufferBytes) - src->filled;
  const DWORD want = src->wrapped ? room : (src->ask < room ? src->ask : room);
  src->ask = src->ask < kBufferBytes / 2 ? src->ask * 2 : static_cast<DWORD>(kBufferBytes);
  JOCTET* at = src->buffer + src->filled;
  DWORD got = 0;
  if (kqReadFileMem(src->file, at, want, &got, nullptr) < 0) {
    src->err->result = -1;
    longjmp(src->err->jump, 1);
  }
  if (got == 0) {
    if (room < 2) {
      at = src->buffer;
      src->filled = 0;
      src->wrapped = true;
    }
    src->ended = true;
    at[0] = 0xFF;
    at[1] = JPEG_EOI;
    got = 2;
  }
  src->filled += got;
  src->pub.next_input_byte = at;
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInput(cinfo);
    if (src->ended) return;  // only the made-up end marker is left
  }
  if (count > 0) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= count;
  }
}

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) longjmp(reinterpret_cast<ErrorManager*>(d->err)->jump, 1);
}

struct ReadState {
  JpegReadParam* request;  // the caller's box and full-size output, or null
  bool reduced;            // decoded below full size
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  Source src;
  adapt::NewDib dib;
  LONG dpiX, dpiY;
  // The picture's bytes when the source's buffer held all of them from the start (the end
  // marker read), else empty.
  const BYTE* whole;
  DWORD wholeSize;
};

// Adobe CMYK as stored (inverted): each colour channel times black, as djpeg writes it.
inline BYTE CmykChannel(int c, int k) { return static_cast<BYTE>(c * k / 255.0 + 0.5); }

// The smallest DCT scale n (of n/8) whose picture still covers the picture fitted into the
// box: n/8 is at least the fit factor min(box width / width, box height / height). 8 when there
// is no box.
unsigned DctScale(JDIMENSION width, JDIMENSION height, const JpegReadParam* request) {
  if (request == nullptr || request->thumbSize[0] <= 0 || request->thumbSize[1] <= 0) return 8;
  const uint64_t boxW = static_cast<uint64_t>(request->thumbSize[0]) * 8;
  const uint64_t boxH = static_cast<uint64_t>(request->thumbSize[1]) * 8;
  unsigned n = 1;
  while (n < 8 && uint64_t{n} * width < boxW && uint64_t{n} * height < boxH) ++n;
  return n;
}

// Decodes one picture into s->dib: 1, 0 (not JPEG, cut short) or -1.
int Decode(ReadState* s) {
  jpeg_decompress_struct* c = &s->cinfo;
  if (setjmp(s->err.jump)) {
    jpeg_destroy_decompress(c);
    adapt::FreeDib(&s->dib);
    return s->err.result;
  }
  jpeg_create_decompress(c);
  c->mem->max_memory_to_use = kMaxLibraryMemory;
  s->progress.progress_monitor = LimitScans;
  c->progress = &s->progress;
  s->src.pub.init_source = InitSource;
  s->src.pub.fill_input_buffer = FillInput;
  s->src.pub.skip_input_data = SkipInput;
  s->src.pub.resync_to_restart = jpeg_resync_to_restart;
  s->src.pub.term_source = TermSource;
  c->src = &s->src.pub;
  if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) longjmp(s->err.jump, 1);
  c->scale_num = DctScale(c->image_width, c->image_height, s->request);
  c->scale_denom = 8;
  s->reduced = c->scale_num != c->scale_denom;
  if (s->request) {
    s->request->fullSize[0] = static_cast<INT>(c->image_width);
    s->request->fullSize[1] = static_cast<INT>(c->image_height);
  }

  int depth = 24;
  bool cmyk = false;
  switch (c->jpeg_color_space) {
    case JCS_GRAYSCALE:
      c->out_color_space = JCS_GRAYSCALE;
      depth = 8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      c->out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      c->out_color_space = JCS_EXT_BGR;
      break;
  }
  jpeg_start_decompress(c);
  if (s->src.ended) longjmp(s->err.jump, 1);
  if (!adapt::AllocDib(c->output_width, c->output_height, depth, &s->dib)) {
    s->err.result = -1;
    longjmp(s->err.jump, 1);
  }
  if (depth == 8) adapt::GreyTable(s->dib, 256);

  // Rows go straight into the image, as many at once as the library produces (its
  // upsampler writes two rows at a time for 2x2 sampling); CMYK rows pass through scratch.
  const JDIMENSION width = c->output_width;
  const int group = c->rec_outbuf_height;
  auto common = reinterpret_cast<j_common_ptr>(c);
  JSAMPARRAY rows = static_cast<JSAMPARRAY>(
      (*c->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(JSAMPROW) * group));
  JSAMPARRAY scratch =
      cmyk ? (*c->mem->alloc_sarray)(common, JPOOL_IMAGE, width * 4, group) : nullptr;
  while (c->output_scanline < c->output_height) {
    const JDIMENSION first = c->output_scanline;
    for (int i = 0; i < group; ++i)
      rows[i] =
          cmyk ? scratch[i] : s->dib.RowFromTop(first + i < c->output_height ? first + i : first);
    const JDIMENSION got = jpeg_read_scanlines(c, rows, group);
    if (got == 0 || s->src.ended) longjmp(s->err.jump, 1);
    for (JDIMENSION i = 0; cmyk && i < got; ++i) {
      const JSAMPLE* p = scratch[i];
      BYTE* row = s->dib.RowFromTop(first + i);
      for (JDIMENSION x = 0; x < width; ++x, p += 4, row += 3) {
        row[0] = CmykChannel(p[2], p[3]);
        row[1] = CmykChannel(p[1], p[3]);
        row[2] = CmykChannel(p[0], p[3]);
      }
    }
  }

  s->dpiX = s->dpiY = DIBRESOLUTION_DEFAULT;
  if (c->saw_JFIF_marker && (c->density_unit == 1 || c->density_unit == 2) && c->X_density != 0 &&
      c->Y_density != 0) {
    const double scale = c->density_unit == 2 ? 2.54 : 1.0;
    s->dpiX = adapt::ToDpi16(c->X_density * scale);
    s->dpiY = adapt::ToDpi16(c->Y_density * scale);
  }
  adapt::SetHeaderResolution(s->dib, s->dpiX, s->dpiY);
  jpeg_finish_decompress(c);
  // Leave the file just after the picture.
  const DWORD unread = static_cast<DWORD>(s->src.pub.bytes_in_buffer);
  if (!s->src.wrapped && !s->src.ended) {
    s->whole = s->src.buffer;
    s->wholeSize = s->src.filled - unread;
  }
  if (unread != 0)
    kqSetFilePointerMem(s->src.file, -static_cast<LONG>(unread), nullptr, FILE_CURRENT);
  jpeg_destroy_decompress(c);
  return 1;
}

// ---- Writing ----------------------------------------------------------------------------------

struct Destination {
  jpeg_destination_mgr pub;
  MemFile* file;
  ErrorManager* err;
  JOCTET buffer[kBufferBytes];
};

void Flush(Destination* d, size_t count) {
  if (count != 0 &&
      kqWriteFileMem(d->file, d->buffer, static_cast<DWORD>(count), nullptr, nullptr) != 1) {
    d->err->result = -1;
    longjmp(d->err->jump, 1);
  }
}

void InitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferBytes;
}

boolean EmptyOutput(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  Flush(d, kBufferBytes);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  Flush(d, kBufferBytes - d->pub.free_in_buffer);
}

struct WriteState {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  Destination dest;
  adapt::DibRows rows;
  JpegFileParam param;
  LONG dpiX, dpiY;
};

bool GreyPalette(const adapt::DibRows& rows) {
  for (int i = 0; i < rows.colours; ++i) {
    const RGBQUAD& q = rows.table[i];
    if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
  }
  return rows.colours != 0;
}

WORD Density(LONG dpi16) {
  const LONG dpi = (dpi16 + 0x8000) >> 16;
  return static_cast<WORD>(dpi < 1 ? 1 : dpi > 65535 ? 65535 : dpi);
}

// Encodes s->rows: 1 or -1.
int Encode(WriteState* s) {
  jpeg_compress_struct* c = &s->cinfo;
  if (setjmp(s->err.jump)) {
    jpeg_destroy_compress(c);
    return -1;
  }
  jpeg_create_compress(c);
  s->dest.pub.init_destination = InitDestination;
  s->dest.pub.empty_output_buffer = EmptyOutput;
  s->dest.pub.term_destination = TermDestination;
  c->dest = &s->dest.pub;

  const adapt::DibRows& rows = s->rows;
  const bool grey = GreyPalette(rows);
  c->image_width = static_cast<JDIMENSION>(rows.width);
  c->image_height = static_cast<JDIMENSION>(rows.height);
  if (rows.depth == 24 || rows.depth == 32) {
    c->in_color_space = rows.depth == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    c->input_components = rows.depth / 8;
  } else {
    c->in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    c->input_components = grey ? 1 : 3;
  }
  jpeg_set_defaults(c);
  const JpegFileParam& p = s->param;
  if (p.reserved == 1) jpeg_set_colorspace(c, JCS_GRAYSCALE);
  jpeg_set_quality(c, p.quality > 100 ? 100 : p.quality, TRUE);
  c->smoothing_factor = p.smoothing > 100 ? 100 : p.smoothing;
  c->optimize_coding = p.optimize != 0;
  c->restart_interval = static_cast<unsigned>(p.libOptions[0] > 65535 ? 65535 : p.libOptions[0]);
  c->dct_method = p.libOptions[1] == 1   ? JDCT_IFAST
                  : p.libOptions[1] == 2 ? JDCT_FLOAT
                                         : JDCT_ISLOW;
  c->arith_code = p.libOptions[2] != 0;
  if (c->num_components == 3) {
    c->comp_info[0].h_samp_factor = p.sampling >= 2 ? 1 : 2;
    c->comp_info[0].v_samp_factor = p.sampling >= 1 ? 1 : 2;
  }
  if (p.progressive) jpeg_simple_progression(c);
  c->density_unit = 1;
  c->X_density = Density(s->dpiX);
  c->Y_density = Density(s->dpiY);

  jpeg_start_compress(c, TRUE);
  const bool direct = rows.depth >= 24;
  JSAMPARRAY scratch = direct
                           ? nullptr
                           : (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                                     static_cast<JDIMENSION>(rows.width) * 3, 1);
  while (c->next_scanline < c->image_height) {
    const int y = static_cast<int>(c->next_scanline);
    JSAMPROW row;
    if (direct) {
      row = const_cast<JSAMPROW>(rows.Row(y));
    } else if (grey) {
      row = scratch[0];
      const BYTE* in = rows.Row(y);
      for (int x = 0; x < rows.width; ++x)
        row[x] = rows.table[pixview::Index(in, x, rows.depth)].rgbRed;
    } else {
      row = scratch[0];
      adapt::RowToBGR(rows, y, row);
    }
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  jpeg_destroy_compress(c);
  return 1;
}

bool IsJpeg(const std::vector<BYTE>& b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

}  // namespace

namespace jpegcodec {

int ReadPicture(MemFile* file, int flags, DibResolution* resolution, BITMAPINFOHEADER** header,
                BYTE** bits, int* restored, JpegReadParam* request) {
  adapt::KeepPosition start(file);
  if (!start.ok()) return -1;
  auto* s = new ReadState{};
  std::unique_ptr<JOCTET[]> buffer(new JOCTET[kBufferBytes]);
  s->request = request;
  s->src.file = file;
  s->src.err = &s->err;
  s->src.buffer = buffer.get();
  s->src.ask = kFirstRead;
  InitErrors(&s->err);
  s->cinfo.err = &s->err.pub;
  int result = Decode(s);
  if (result > 0) {
    start.Release();
    // A hidden stream belongs to the full picture: a reduced one does not carry it.
    const int stream = s->reduced
                           ? 0
                           : jpegstego::RestoreFromFile(file, start.position(), s->dib.header,
                                                        s->dib.bits, s->whole, s->wholeSize);
    if (restored) *restored = stream;
    if (resolution) *resolution = DibResolution{s->dpiX, s->dpiY};
    result = adapt::HandOut(&s->dib, flags, header, bits);
  }
  delete s;
  return result;
}

}  // namespace jpegcodec

PF_EXTERN_C PF_API int JPEG_StegoReadDIB(HWND window, MemFile* file, int image, int flags,
                                         DibResolution* resolution, FileParam* param,
                                         BITMAPINFOHEADER** header, BYTE** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (file == nullptr || header == nullptr || bits == nullptr || image != 0) return 0;
  return jpegcodec::ReadPicture(file, flags, resolution, header, bits, nullptr,
                                param ? &param->jpegRead : nullptr);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int JPEG_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                                     const FileParam* param, const BITMAPINFOHEADER* header,
                                     const BYTE* bits) try {
  if (file == nullptr) return 0;
  auto* s = new WriteState{};
  int result = 0;
  if (adapt::OpenRows(header, bits, &s->rows)) {
    s->param = param ? param->jpeg : kDefaults;
    s->dpiX = adapt::DpiX(resolution);
    s->dpiY = adapt::DpiY(resolution);
    s->dest.file = file;
    s->dest.err = &s->err;
    InitErrors(&s->err);
    s->cinfo.err = &s->err.pub;
    result = Encode(s);
  }
  delete s;
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int JPEG_SeparateFile(LPCSTR path, LPCSTR destination, int value) try {
  return adapt::SeparateSingle(path, destination, "jpg", IsJpeg);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int JPEG_CombineFile(int count, LPCSTR* paths, LPCSTR destination) try {
  return adapt::CombineSingle(count, paths, destination, IsJpeg);
}
PF_BOUNDARY(-1)

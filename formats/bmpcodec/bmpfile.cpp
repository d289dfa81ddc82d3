// Bitmap file headers, channel masks, row conversion and progress.
#include <cstring>

#include "bmp_internal.h"
#include "platform/byteorder.h"

namespace bmpcodec {

namespace {

// Turns the start of a bitmap stream into a BmpFile and supplies the row conversion and progress
// steps used around it. ReadHeaders finds the info header, TakeInfo checks its fields, and the
// masks and colour table are then read at offsets that depend on the header's size. Channels and
// RowConverter need a successful Set or Prepare before their Row methods run. Progress counts rows
// and reports full steps, and End closes whatever remains.
bool KnownSignature(const BYTE* p) {
  for (const char* s : {"BM", "BA", "IC", "CI", "PT", "CP"})
    if (p[0] == s[0] && p[1] == s[1]) return true;
  return false;
}

// Stored sizes of the info headers read: OS/2 1.x, OS/2 2.x (16 to 64 bytes, the 40-byte
// Windows header and its 52- and 56-byte forms among them) and the Windows V4 and V5 forms.
bool KnownInfoSize(DWORD size) {
  return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

// Sizes 40, 52 and 56 also fall within the 16 to 64 range, so the exact size decides whether
// ReadHeaders may take masks from byte 40.
bool WindowsForm(DWORD size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The info header's fields (the buffer holds its first min(size, 64) bytes, the rest zero).
bool TakeInfo(const BYTE* info, DWORD size, BmpFile* f) {
  int64_t width, height;
  int planes;
  // The 12-byte header has unsigned 16-bit sizes and no compression or resolution fields, so it is
  // never top-down and those members keep their zeros.
  if (size == 12) {
    width = PfReadLE16(info + 4);
    height = PfReadLE16(info + 6);
    planes = PfReadLE16(info + 8);
    f->bitCount = PfReadLE16(info + 10);
  } else {
    width = LONG(PfReadLE32(info + 4));
    height = LONG(PfReadLE32(info + 8));
    planes = PfReadLE16(info + 12);
    f->bitCount = PfReadLE16(info + 14);
    f->compression = PfReadLE32(info + 16);
    f->ppmX = LONG(PfReadLE32(info + 24));
    f->ppmY = LONG(PfReadLE32(info + 28));
  }
  f->topDown = height < 0;
  // Done in 64 bits: -2147483648 becomes 2147483648 without overflow and is then refused by the
  // INT32_MAX test.
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || height > INT32_MAX || planes != 1 ||
      !pixview::KnownDepth(f->bitCount))
    return false;
  f->width = int(width);
  f->height = int(height);
  switch (f->compression) {
    case BI_RGB:
      break;
    case BI_RLE8:
      if (f->bitCount != 8 || f->topDown) return false;
      break;
    case BI_RLE4:
      if (f->bitCount != 4 || f->topDown) return false;
      break;
    case BI_BITFIELDS:
      if (f->bitCount != 16 && f->bitCount != 32) return false;
      break;
    default:
      return false;
  }
  return true;
}

// Expects a mask shifted down so that bit 0 is set: 0x1F gives 5, while 0x5 stops after one bit
// with 2 left over and gives -1.
int Width(DWORD mask) {
  int w = 0;
  while (mask & 1) {
    ++w;
    mask >>= 1;
  }
  return mask == 0 ? w : -1;  // -1: holes above the run
}

}  // namespace

// ---- Channels -------------------------------------------------------------------------------

bool Channels::Set(const DWORD masks[3], int bitCount) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    DWORD m = masks[c];
    if (m == 0) return false;
    int low = __builtin_ctz(m);
    int w = Width(m >> low);
    if (w < 0) return false;
    sum += w;
    int kept = w > 8 ? 8 : w;  // a wider channel keeps its top 8 bits
    mask[c] = m;
    // Brings the kept bits down to an index of at most 255. Mask 0x7C00 starts at bit 10 with 5
    // bits and gets shift 10; a 10-bit mask starting at bit 14 loses its low 2 bits and gets shift
    // 16.
    shift[c] = low + (w - kept);
    int max = (1 << kept) - 1;
    // Rounded scaling in which the largest value reaches 255: with 5 bits, 16 gives (4080 + 15) /
    // 31 = 132 and 31 gives 255.
    for (int i = 0; i <= max; ++i) level[c][i] = BYTE((i * 255 + max / 2) / max);
  }
  return sum <= (bitCount == 16 ? 16 : 24);
}

void Channels::Row(const BYTE* src, int bitCount, int width, BYTE* dst) const {
  if (bitCount == 16) {
    for (int x = 0; x < width; ++x, src += 2, dst += 3) Put(PfReadLE16(src), dst);
  } else {
    for (int x = 0; x < width; ++x, src += 4, dst += 3) Put(PfReadLE32(src), dst);
  }
}

// ---- headers --------------------------------------------------------------------------------

BITMAPINFOHEADER BmpFile::Header() const {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bitCount > 8 ? 24 : bitCount);
  h.biCompression = BI_RGB;
  h.biXPelsPerMeter = ppmX;
  h.biYPelsPerMeter = ppmY;
  return h;
}

int ReadHeaders(Stream& s, bool allowHeaderless, BmpFile* f) {
  BYTE info[64] = {};
  DWORD got = 0;
  int r = s.Read(info, 40, &got);
  if (r < 0) return -1;
  uint64_t infoAt;
  // A signature such as BM cannot read as 40 here, so the two forms are not confused.
  if (allowHeaderless && got >= 4 && PfReadLE32(info) == 40) {
    if (got < 40) return 0;
    f->headerless = true;
    f->infoSize = 40;
    infoAt = 0;
  } else {
    BYTE head[18];
    r = s.ReadAt(0, head, 18);
    if (r != 1) return r;
    if (!KnownSignature(head)) return 0;
    f->infoSize = PfReadLE32(head + 14);
    if (!KnownInfoSize(f->infoSize)) return 0;
    f->fileSize = PfReadLE32(head + 2);
    f->dataOffset = PfReadLE32(head + 10);
    // The first read left the stream's opening bytes here. A short header must leave the fields it
    // lacks at zero, because TakeInfo and the colour count below read them regardless.
    std::memset(info, 0, sizeof info);
    std::memcpy(info, head + 14, 4);
    // At most 64 bytes are kept, which still covers the masks at bytes 40 to 51 of the longer
    // headers.
    DWORD stored = f->infoSize < 64 ? f->infoSize : 64;
    r = s.Read(info + 4, stored - 4);
    if (r != 1) return r;
    infoAt = 14;
  }
  if (!TakeInfo(info, f->infoSize, f)) return 0;
  f->windowsForm = WindowsForm(f->infoSize);

  if (f->bitCount == 16 || f->bitCount == 32) {
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (f->bitCount == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
    }
    if (f->compression == BI_BITFIELDS && f->infoSize == 40) {
      BYTE m[12];
      r = s.ReadAt(infoAt + 40, m, 12);
      if (r != 1) return r;
      for (int c = 0; c < 3; ++c) masks[c] = PfReadLE32(m + 4 * c);
    } else if (f->compression == BI_BITFIELDS && f->windowsForm) {
      for (int c = 0; c < 3; ++c) masks[c] = PfReadLE32(info + 40 + 4 * c);
    }
    if (!f->channels.Set(masks, f->bitCount)) return 0;
  }

  int tableSize = f->bitCount <= 8 ? 1 << f->bitCount : 0;
  DWORD used = f->infoSize == 12 ? 0 : PfReadLE32(info + 32);
  // A count of zero or one too large means the full table: at 8 bits, 16 gives 16 entries, while 0
  // and 300 both give 256. The cap also keeps the reads within raw and table.
  f->entries = used != 0 && used < DWORD(tableSize) ? int(used) : tableSize;
  int entrySize = f->infoSize == 12 ? 3 : 4;
  if (f->entries > 0) {
    BYTE raw[256 * 4];
    r = s.ReadAt(infoAt + f->infoSize, raw, DWORD(f->entries * entrySize));
    if (r != 1) return r;
    // Three- and four-byte file entries both land on a four-byte step.
    for (int i = 0; i < f->entries; ++i) std::memcpy(f->table + 4 * i, raw + entrySize * i, 3);
  }
  if (f->headerless) {
    f->dataOffset = 40 + 4 * uint64_t(tableSize);
    f->fileSize = PfReadLE32(info + 20) + f->dataOffset;
  }
  f->rowBytes = pixview::RowBytes(f->bitCount, f->width);
  return 1;
}

void ReportHeaders(const BmpFile& f, DibResolution* resolution, BmpFileParam* param) {
  // If either value is zero, the caller's resolution is left as it was.
  if (resolution != nullptr && f.ppmX != 0 && f.ppmY != 0) {
    // Pixels per metre (unsigned) to 16.16 dots per inch: 0.0254 x 65536 = 1664.6144.
    auto dpi = [](LONG ppm) { return LONG(int64_t(DWORD(ppm) * 1664.6144 + 0.5)); };
    // For example, 2835 pixels per metre give 4719182, about 72.01 dots per inch.
    resolution->x = dpi(f.ppmX);
    resolution->y = dpi(f.ppmY);
  }
  if (param != nullptr) {
    param->format = f.windowsForm ? 1 : 0;
    param->compress = f.Compressed() ? 1 : 0;
  }
}

// ---- rows -----------------------------------------------------------------------------------

RowConverter::~RowConverter() {
  if (prepared_) DIB_ConvertBits(CONVERTBITS_RELEASE, &param_, 0, nullptr, nullptr);
}

// param_ keeps these pointers and is passed on again by Row and the destructor, so the headers and
// the colour table must outlive this object.
bool RowConverter::Prepare(const BITMAPINFOHEADER* src, const void* srcTable,
                           const BITMAPINFOHEADER* dst) {
  param_ = ConvertBitsParam{};
  param_.srcHeader = src;
  param_.srcColorTable = srcTable;
  param_.dstHeader = dst;
  narrow_.clear();
  // The size is tested first because a 12-byte header does not hold its bit count at this offset.
  if (dst->biSize >= sizeof(BITMAPINFOHEADER) && dst->biBitCount == 32) {
    wide_ = *dst;
    wide_.biSize = sizeof(BITMAPINFOHEADER);
    wide_.biBitCount = 24;
    wide_.biCompression = BI_RGB;
    param_.dstHeader = &wide_;
    // A non-empty narrow_ is also what sends Row through the 24-bit step.
    narrow_.resize(size_t(pixview::RowBytes(24, dst->biWidth)));
  }
  prepared_ = DIB_ConvertBits(CONVERTBITS_PREPARE, &param_, 0, nullptr, nullptr) != 0;
  return prepared_;
}

bool RowConverter::Row(const BYTE* src, BYTE* dst) {
  if (narrow_.empty()) return DIB_ConvertBits(CONVERTBITS_LINES, &param_, 1, src, dst) != 0;
  if (!DIB_ConvertBits(CONVERTBITS_LINES, &param_, 1, src, narrow_.data())) return false;
  for (LONG x = 0; x < wide_.biWidth; ++x) {
    std::memcpy(dst + 4 * x, narrow_.data() + 3 * x, 3);
    dst[4 * x + 3] = 0;
  }
  return true;
}

// ---- progress -------------------------------------------------------------------------------

bool RegisterProgress(HWND window, UINT* message) {
  *message = 0;
  if (window == nullptr) return true;
  *message = RegisterWindowMessageA(IPD_PROGRESS_NAME);
  return *message != 0;
}

Progress::Progress(HWND window, UINT message, WPARAM operation, int rows)
    : window_(window), message_(message), operation_(operation) {
  int range = WORD(DIB_GetProgressRange());
  // Integer division can give more steps than the range: 255 rows with a range of 100 make 2 rows
  // a step and 128 steps, the last being a single row that only End reports. With fewer rows than
  // the range, every row is a step.
  perStep_ = range > 0 ? rows / range : 0;
  if (perStep_ == 0) {
    total_ = rows;
    perStep_ = 1;
  } else {
    total_ = rows / perStep_;
    if (perStep_ * total_ < rows) ++total_;
  }
}

// The total goes in the high word and the current step in the low word. SendMessageA returns only
// after the window has handled the message, so its handler runs in the middle of the read or
// write.
void Progress::Send() {
  if (window_ != nullptr)
    SendMessageA(window_, message_, operation_, LPARAM(DWORD(total_) << 16 | WORD(step_)));
}

void Progress::Row() {
  if (++rows_ % perStep_ == 0) {
    ++step_;
    Send();
  }
}

void Progress::End() {
  if (step_ < total_) {
    step_ = total_;
    Send();
  }
}

}  // namespace bmpcodec

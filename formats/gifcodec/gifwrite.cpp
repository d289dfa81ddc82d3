// Writing GIF streams: header, blocks, trailer and the LZW image data.
#include <cstdint>
#include <memory>
#include <vector>

#include "gif_internal.h"
#include "pixview.h"

namespace gifcodec {

// Turns palette DIBs and parameter structs into GIF bytes on a MemFile. The writers for a whole
// picture fill zero extents from the DIB header, use Fits to check that the largest index suits
// the code size, then send their blocks in order while each write returns 1. WriteImageBlock emits
// the descriptor and local table; WriteImageData feeds pixels to Encoder, whose codes BitWriter
// packs into sub-blocks. Table sizes are adjusted in the caller's structs, so frames without a
// local table rely on the screen as GIF_WriteHeader left it.
int LargestIndex(const BITMAPINFOHEADER* header, const BYTE* bits) {
  pixview::View v;
  // -1 means no usable picture and stays distinct from 0, the result when every pixel has index 0.
  if (!v.Open(header, bits) || v.depth > 8 || bits == nullptr) return -1;
  int largest = 0;
  for (int y = 0; y < v.height; ++y) {
    const BYTE* row = v.Row(y);
    if (v.depth == 8) {
      // Sixteen running maxima, which the compiler keeps in one vector register.
      BYTE most[16] = {};
      int x = 0;
      // For a width of 37, x stops at 32 and pixels 32 to 36 take the scalar loop below. Testing x
      // + 16 keeps a group from reading past the row.
      for (; x + 16 <= v.width; x += 16)
        for (int k = 0; k < 16; ++k) most[k] = row[x + k] > most[k] ? row[x + k] : most[k];
      for (; x < v.width; ++x) largest = row[x] > largest ? row[x] : largest;
      for (int k = 0; k < 16; ++k) largest = most[k] > largest ? most[k] : largest;
    } else {
      for (int x = 0; x < v.width; ++x) {
        int i = v.Index(row, x);
        largest = i > largest ? i : largest;
      }
    }
  }
  return largest;
}

// With count 4 a largest index of 15 passes and 16 fails. The -1 of an unusable picture fails too,
// so callers need no depth check of their own.
bool Fits(const BITMAPINFOHEADER* header, const BYTE* bits, int count) {
  const int largest = LargestIndex(header, bits);
  return largest >= 0 && count >= 0 && largest < (1 << count);
}

namespace {

constexpr int kCodes = 4096;
// Over four times the number of codes, so the probing loop in Pixel is sure to meet an empty slot.
constexpr int kSlots = 17777;

// Collects codes into 255-byte sub-blocks and writes each as it fills.
class BitWriter {
 public:
  explicit BitWriter(MemFile* file) : file_(file) {}
  // Appends a code least significant bit first. A 12-bit code starting at bit 7 of a byte ends
  // within 19 bits, so three bytes are enough. Bits are ORed in, which needs the bytes ahead to be
  // zero.
  bool Emit(int code, int width) {
    BYTE* p = buffer_ + (bitPos_ >> 3);
    const uint32_t v = uint32_t(code) << (bitPos_ & 7);
    p[0] |= BYTE(v);
    p[1] |= BYTE(v >> 8);
    p[2] |= BYTE(v >> 16);
    bitPos_ += width;
    if (bitPos_ < 2040) return true;
    bool ok = Write(255);
    // A code can run past the 255 bytes just written. A 9-bit code placed at bit 2036 ends at
    // 2045, so its top 5 bits sit in byte 255; they move to the front and bitPos_ becomes 5.
    buffer_[0] = buffer_[255];
    buffer_[1] = buffer_[256];
    std::memset(buffer_ + 2, 0, sizeof buffer_ - 2);
    bitPos_ -= 2040;
    return ok;
  }
  // The remaining bytes as one sub-block, then the terminator.
  bool Finish() {
    // A partly filled byte is rounded up, its unused bits being zero. An empty rest is skipped
    // because a length of 0 is itself the terminator.
    const int rest = (bitPos_ + 7) / 8;
    if (rest && !Write(rest)) return false;
    BYTE zero = 0;
    return WriteBytes(file_, &zero, 1) == 1;
  }

 private:
  bool Write(int n) {
    BYTE length = BYTE(n);
    return WriteBytes(file_, &length, 1) == 1 && WriteBytes(file_, buffer_, DWORD(n)) == 1;
  }
  MemFile* file_;
  int bitPos_ = 0;
  BYTE buffer_[255 + 2 + 1] = {};
};

// A string is stored as the code of everything but its last pixel, plus that pixel. The node's
// index is the string's own code.
struct Node {
  int32_t prefix;
  BYTE suffix;
};

// The LZW encoder: strings in a node table, found through an open-addressing hash table.
class Encoder {
 public:
  Encoder(MemFile* file, int bits) : out_(file) {
    // GIF requires a minimum code size of 2 even for two colours, so bits 1 gives width 3, clear
    // code 4 and end code 5. Bits 8 gives 9, 256 and 257.
    initialWidth_ = bits == 1 ? 3 : bits + 1;
    clear_ = 1 << (initialWidth_ - 1);
    end_ = clear_ + 1;
  }
  int MinimumCodeSize() const { return initialWidth_ - 1; }

  // Must run before the first Pixel, as it sets the width and empties the table.
  bool Start() {
    Restart();
    return out_.Emit(clear_, width_);
  }

  // Extends the current string while the table knows the result; otherwise emits the known part,
  // stores the longer string and restarts from p. With bits 2, pixels 1 2 3 1 2 3 emit 1, 2, 3
  // while adding 6, 7, 8; the second 1 2 is then found as 6 and emitted, and the last 3 waits for
  // Finish.
  bool Pixel(int p) {
    if (length_ == 0) {
      Begin(p);
      return true;
    }
    ++length_;
    // The hash grows with the string, so no walk back through the nodes is needed. Different
    // strings may share a hash, hence the comparison of prefix and suffix below.
    hash_ = (hash_ * uint32_t(p + length_ + 4)) % kSlots;
    uint32_t slot = hash_;
    // 0 can mark an empty slot because stored strings have codes from clear_ + 2 upwards, which is
    // at least 6.
    while (int node = slots_[slot]) {
      if (nodes_[node].prefix == current_ && nodes_[node].suffix == p) {
        current_ = node;
        return true;
      }
      if (++slot == kSlots) slot = 0;
    }
    if (!out_.Emit(current_, width_)) return false;
    ++next_;
    nodes_[next_] = {current_, BYTE(p)};
    // The probe ended on this empty slot, so a later search for the same string takes the same
    // path to it.
    slots_[slot] = uint16_t(next_);
    Begin(p);
    // The width grows when the code just added no longer fits: with bits 2, adding code 8 makes
    // the next code 4 bits wide.
    if (next_ >= limit_) {
      limit_ *= 2;
      ++width_;
    } else if (next_ >= kCodes - 2) {
      // The table is dropped at 4094, before codes could need 13 bits. The string just begun is
      // sent ahead of the clear code, and Restart zeroes length_ so that it is not sent again.
      if (!out_.Emit(current_, width_) || !out_.Emit(clear_, width_)) return false;
      Restart();
    }
    return true;
  }

  bool Finish() {
    if (length_ && !out_.Emit(current_, width_)) return false;
    return out_.Emit(end_, width_) && out_.Finish();
  }

 private:
  void Begin(int p) {
    current_ = p;
    hash_ = uint32_t(p + 3) * 301;
    length_ = 1;
  }
  void Restart() {
    width_ = initialWidth_;
    limit_ = 1 << width_;
    // next_ is the last code taken, here the end code, so the first new string gets clear_ + 2.
    next_ = clear_ + 1;
    length_ = 0;
    std::memset(slots_, 0, sizeof slots_);
  }

  BitWriter out_;
  int initialWidth_, clear_, end_;
  int width_ = 0, limit_ = 0, next_ = 0;
  int current_ = 0, length_ = 0;
  uint32_t hash_ = 0;
  Node nodes_[kCodes] = {};
  uint16_t slots_[kSlots] = {};
};

// Writes the minimum code size and the LZW sub-blocks, returning 1 or -1. The picture is checked
// before the first byte, so a refused one adds nothing to the file here.
int WriteImageData(HWND window, MemFile* file, int interlace, int bits,
                   const BITMAPINFOHEADER* header, const BYTE* pixels) {
  pixview::View v;
  if (!v.Open(header, pixels) || pixels == nullptr || v.depth > 8) return -1;
  auto encoder = std::make_unique<Encoder>(file, bits);
  const int clear = 1 << encoder->MinimumCodeSize();
  // A pixel at or above the clear code would be decoded as a clear, an end or a string.
  if (LargestIndex(header, pixels) >= clear) return -1;
  UINT message;
  if (!RegisterProgress(window, &message)) return -1;
  Progress progress(window, message, PROGRESS_OP_WRITE, v.height);
  progress.Begin();
  BYTE size = BYTE(encoder->MinimumCodeSize());
  bool ok = WriteBytes(file, &size, 1) == 1 && encoder->Start();
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  // Interlaced rows take four passes; otherwise pass 3 alone runs, with start 0 and step 1. A
  // height of 10 gives the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  for (int pass = interlace ? 0 : 3; pass < 4 && ok; ++pass) {
    const int start = interlace ? kStart[pass] : 0, step = interlace ? kStep[pass] : 1;
    for (int y = start; y < v.height && ok; y += step) {
      // GIF rows run from the top down, while the DIB stores its bottom row first.
      const BYTE* row = v.Row(v.height - 1 - y);
      for (int x = 0; x < v.width && ok; ++x) ok = encoder->Pixel(v.Index(row, x));
      progress.Row();
    }
  }
  ok = ok && encoder->Finish();
  progress.End();
  return ok ? 1 : -1;
}

// count entries of a 4-byte table as red, green, blue, the colour at `index` replaced.
void PutTriples(BYTE* out, const BYTE* table, int count, int index, LONG colour) {
  for (int i = 0; i < count; ++i, out += 3) {
    const BYTE* e = table + 4 * i;
    if (i == index && colour != -1) {
      out[0] = BYTE(colour);
      out[1] = BYTE(colour >> 8);
      out[2] = BYTE(colour >> 16);
    } else {
      out[0] = e[2];
      out[1] = e[1];
      out[2] = e[0];
    }
  }
}

// A text as sub-blocks of at most 255 bytes and the terminator.
void PutText(std::vector<BYTE>& out, const char* text) {
  // A null text gives just the terminator; 600 characters give parts of 255, 255 and 90.
  size_t n = text ? std::strlen(text) : 0;
  for (size_t at = 0; at < n; at += 255) {
    const size_t part = n - at < 255 ? n - at : 255;
    out.push_back(BYTE(part));
    out.insert(out.end(), text + at, text + at + part);
  }
  out.push_back(0);
}

int WriteImageBlock(HWND window, MemFile* file, const GifScreenInfo* screen,
                    const LONG* transparency, GifFrameInfo& f, const DibImage* image) {
  if (image == nullptr || image->header == nullptr || image->bits == nullptr) return 0;
  int entries = 0;
  const BYTE* table = DIB_GetColorTable(image->header, &entries, nullptr);
  // The descriptor stores a table size as an exponent, so the count becomes a power of two, also
  // in the caller's block. A count above the DIB's own entries is refused, since PutTriples would
  // read past them.
  if (f.colors > 0) {
    f.bits = BitsFor(f.colors);
    f.colors = 1 << f.bits;
    if (f.colors > entries || table == nullptr) return 0;
  }
  BYTE head[10 + 256 * 3];
  head[0] = 0x2C;
  BYTE* p = PutU16(PutU16(PutU16(PutU16(head + 1, f.left), f.top), f.width), f.height);
  *p = BYTE(f.interlace ? 0x40 : 0);
  // An unsorted local table of 16 colours without interlacing gives 0x80 | 3, which is 0x83.
  if (f.colors > 0) *p |= BYTE(0x80 | (f.bits - 1) | (f.sort ? 0x20 : 0));
  ++p;
  if (f.colors > 0) {
    PutTriples(p, table, f.colors, transparency ? transparency[0] : -1,
               transparency ? transparency[1] : -1);
    p += 3 * f.colors;
  }
  int r = WriteBytes(file, head, DWORD(p - head));
  if (r != 1) return r;
  // The code size follows the table that the pixels refer to: the local one first, then the global
  // one.
  const int bits = f.colors > 0 ? f.bits : screen ? screen->bits : f.bits;
  return WriteImageData(window, file, f.interlace, bits, image->header, image->bits);
}

// The code bits a frame is written with (the writers raise counts the same way).
int CodeBits(const GifScreenInfo& s, const GifFrameInfo& f) {
  // Callers ask before GIF_WriteHeader has brought s.bits into line with s.colors, so the bits are
  // derived from the count again.
  return f.colors > 0 ? BitsFor(f.colors) : s.colors > 0 ? BitsFor(s.colors) : s.bits;
}

}  // namespace

}  // namespace gifcodec

using namespace gifcodec;

PF_EXTERN_C PF_API int GIF_WriteHeader(HWND window, MemFile* file, GifScreenInfo* s) {
  (void)window;
  if (file == nullptr || s == nullptr) return 0;
  BYTE out[13 + 256 * 3];
  std::memcpy(out, s->version ? "GIF89a" : "GIF87a", 6);
  PutU16(PutU16(out + 6, s->width), s->height);
  // Resolution is stored minus one in three bits: 8 gives 0x70.
  out[10] = BYTE(((s->colorResolution - 1) & 7) << 4);
  if (s->colors > 0) {
    s->bits = BitsFor(s->colors);
    s->colors = 1 << s->bits;
    out[10] |= BYTE(0x80 | (s->bits - 1) | (s->sort ? 0x08 : 0));
  }
  out[11] = BYTE(s->backgroundIndex < 0 ? 0 : s->backgroundIndex);
  out[12] = BYTE(s->aspect);
  DWORD n = 13;
  if (s->colors > 0) {
    PutTriples(out + 13, s->table, s->colors, s->backgroundIndex, s->backgroundColor);
    n += DWORD(3 * s->colors);
  }
  return WriteBytes(file, out, n);
}

PF_EXTERN_C PF_API int GIF_WriteBlock(HWND window, MemFile* file, GifScreenInfo* screen,
                                      const LONG* transparency, GifBlockInfo* block,
                                      const DibImage* image) try {
  if (file == nullptr || block == nullptr) return 0;
  const pixview::InfoHeader normal(image != nullptr ? image->header : nullptr);
  // A private DibImage carries the normalised header, leaving the caller's struct as it was.
  DibImage own{const_cast<BITMAPINFOHEADER*>(normal.get()), image ? image->bits : nullptr};
  if (image != nullptr) image = &own;
  std::vector<BYTE> out;
  switch (block->kind) {
    case GIFBLOCK_APPLICATION: {
      static const BYTE head[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C',
                                  'A',  'P',  'E',  '2', '.', '0', 0x03};
      out.assign(head, head + sizeof head);
      // The low byte is the loop count: 259 is 0x0103 and gives 1, 3, 0 and the terminator. 256
      // gives count 0, which repeats without end.
      out.insert(out.end(), {BYTE(block->application >> 8), BYTE(block->application), 0, 0});
      break;
    }
    case GIFBLOCK_CONTROL: {
      const GifControlInfo& c = block->control;
      // Disposal 2 with a transparent index and no user input gives 2 << 2 | 1, which is 9.
      const BYTE packed =
          BYTE((c.userInput ? 2 : 0) | (c.disposal & 7) << 2 | (c.transparentIndex >= 0 ? 1 : 0));
      out = {0x21,
             0xF9,
             0x04,
             packed,
             BYTE(c.delay),
             BYTE(c.delay >> 8),
             BYTE(c.transparentIndex < 0 ? 0 : c.transparentIndex),
             0};
      break;
    }
    case GIFBLOCK_COMMENT:
      out = {0x21, 0xFE};
      PutText(out, block->comment);
      break;
    case GIFBLOCK_PLAINTEXT: {
      const GifPlainText& t = block->plainText;
      // Three introducing bytes and the 12 that the length 0x0C announces; the text follows as
      // separate sub-blocks.
      out.resize(15);
      out[0] = 0x21;
      out[1] = 0x01;
      out[2] = 0x0C;
      PutU16(PutU16(PutU16(PutU16(&out[3], t.left), t.top), t.width), t.height);
      out[11] = BYTE(t.cellWidth);
      out[12] = BYTE(t.cellHeight);
      out[13] = BYTE(t.foreground);
      out[14] = BYTE(t.background);
      PutText(out, t.text);
      break;
    }
    case GIFBLOCK_IMAGE:
      return WriteImageBlock(window, file, screen, transparency, block->frame, image);
    default:
      return 0;
  }
  return WriteBytes(file, out.data(), DWORD(out.size()));
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_WriteTerminator(HWND window, MemFile* file) {
  (void)window;
  if (file == nullptr) return 0;
  const BYTE trailer = 0x3B;
  return WriteBytes(file, &trailer, 1);
}

PF_EXTERN_C PF_API int GIF_Write89aTerminator(HWND window, MemFile* file) {
  return GIF_WriteTerminator(window, file);
}

// Writes bare image data without a descriptor. A null file gives -1 here, where the header and
// block writers give 0.
PF_EXTERN_C PF_API int GIF_WriteImage(HWND window, MemFile* file, int interlace, int bits,
                                      const BITMAPINFOHEADER* header, const BYTE* pixels) try {
  if (file == nullptr) return -1;
  const pixview::InfoHeader normal(header);
  return WriteImageData(window, file, interlace, bits, normal.get(), pixels);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_GetColorTable(int bits, const BITMAPINFOHEADER* header,
                                         int transparentIndex, LONG transparentColor, BYTE* table) {
  const pixview::InfoHeader normal(header);
  header = normal.get();
  if (header == nullptr || bits > 8 || bits < 1 || header->biBitCount > 8 ||
      bits > header->biBitCount)
    return 0;
  const int count = 1 << bits;
  // A null table asks for the entry count, so the caller can provide 4 bytes for each.
  if (table == nullptr) return count;
  int entries = 0;
  const BYTE* own = DIB_GetColorTable(header, &entries, nullptr);
  std::memset(table, 0, size_t(count) * 4);
  // If the DIB has fewer entries than count, the others stay black from the clearing above.
  if (own) std::memcpy(table, own, size_t(entries < count ? entries : count) * 4);
  if (transparentIndex >= 0 && transparentIndex < count && transparentColor != -1)
    SetEntryColour(table + 4 * transparentIndex, transparentColor);
  return count;
}

PF_EXTERN_C PF_API int GIF_Write87a(HWND window, MemFile* file, GifScreenInfo* screen,
                                    GifControlInfo* control, GifFrameInfo* frame,
                                    const DibImage* image) try {
  if (file == nullptr || image == nullptr || image->header == nullptr || image->bits == nullptr)
    return 0;
  const pixview::InfoHeader normal(image->header);
  const DibImage own{const_cast<BITMAPINFOHEADER*>(normal.get()), image->bits};
  image = &own;
  GifBlockInfo c, f;
  GIF_InitBlock(GIFBLOCK_CONTROL, &c);
  GIF_InitBlock(GIFBLOCK_IMAGE, &f);
  auto s = std::make_unique<GifScreenInfo>();
  s->backgroundIndex = -1;
  s->backgroundColor = -1;
  // This replaces the -1 defaults as well, so a given screen must carry its own values for an
  // unset background.
  if (screen) *s = *screen;
  if (control) c.control = *control;
  if (frame) f.frame = *frame;
  const BITMAPINFOHEADER* h = image->header;
  // Transparency needs a control extension, so a transparent index switches the signature to
  // GIF89a.
  s->version = c.control.transparentIndex >= 0 ? 1 : 0;
  if (s->width == 0) s->width = h->biWidth;
  if (s->height == 0) s->height = h->biHeight;
  // With no count for either table, the DIB's palette becomes the global table: a 4-bit picture
  // gives 16 entries.
  if (s->colors == 0 && f.frame.colors == 0) {
    s->bits = s->colorResolution = h->biBitCount;
    s->colors = 1 << s->bits;
    GIF_GetColorTable(s->bits, h, -1, -1, s->table);
  }
  if (f.frame.width == 0) f.frame.width = h->biWidth;
  if (f.frame.height == 0) f.frame.height = h->biHeight;
  // Checked before any output, because WriteImageData would notice a misfit only after the header
  // was in the file.
  if (!Fits(image->header, image->bits, CodeBits(*s, f.frame))) return 0;
  const LONG pair[2] = {c.control.transparentIndex, c.control.transparentColor};
  int r = GIF_WriteHeader(window, file, s.get());
  if (r == 1 && s->version == 1) r = GIF_WriteBlock(window, file, s.get(), nullptr, &c, nullptr);
  if (r == 1) r = GIF_WriteBlock(window, file, s.get(), pair, &f, image);
  if (r == 1) r = GIF_WriteTerminator(window, file);
  // The adjusted structs go back even when a write failed, but not after the early returns above.
  if (screen) *screen = *s;
  if (control) *control = c.control;
  if (frame) *frame = f.frame;
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_Write89aHeader(HWND window, MemFile* file, GifScreenInfo* screen,
                                          const int* application) try {
  if (file == nullptr || screen == nullptr) return 0;
  screen->version = 1;
  int r = GIF_WriteHeader(window, file, screen);
  if (r != 1) return r;
  GifBlockInfo a;
  GIF_InitBlock(GIFBLOCK_APPLICATION, &a);
  a.application = application ? *application : 256;
  return GIF_WriteBlock(window, file, screen, nullptr, &a, nullptr);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_Write89aImage(HWND window, MemFile* file, GifScreenInfo* screen,
                                         GifControlInfo* control, GifFrameInfo* frame,
                                         const DibImage* image) try {
  // Adds one frame and no trailer, so it can be repeated between GIF_Write89aHeader and the
  // terminator, with the same screen each time.
  if (file == nullptr || image == nullptr || image->header == nullptr || image->bits == nullptr)
    return 0;
  const pixview::InfoHeader normal(image->header);
  const DibImage own{const_cast<BITMAPINFOHEADER*>(normal.get()), image->bits};
  image = &own;
  GifBlockInfo c, f;
  GIF_InitBlock(GIFBLOCK_CONTROL, &c);
  GIF_InitBlock(GIFBLOCK_IMAGE, &f);
  if (control) c.control = *control;
  if (frame) f.frame = *frame;
  if (f.frame.width == 0) f.frame.width = image->header->biWidth;
  if (f.frame.height == 0) f.frame.height = image->header->biHeight;
  GifScreenInfo none{};
  if (!Fits(image->header, image->bits, CodeBits(screen ? *screen : none, f.frame))) return 0;
  const LONG pair[2] = {c.control.transparentIndex, c.control.transparentColor};
  // The control block is written even without transparency, since it also carries the delay and
  // disposal of the image after it.
  int r = GIF_WriteBlock(window, file, screen, nullptr, &c, nullptr);
  if (r == 1) r = GIF_WriteBlock(window, file, screen, pair, &f, image);
  if (control) *control = c.control;
  if (frame) *frame = f.frame;
  return r;
}
PF_BOUNDARY(-1)

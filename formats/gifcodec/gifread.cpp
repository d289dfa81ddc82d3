// Reading GIF streams: header, blocks, data sub-blocks and the LZW image data.
#include <strings.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gif_internal.h"

namespace gifcodec {

// Parses a GIF stream into caller-owned structures: the screen header first, then one block per
// call, with frames decoded into a bottom-up DIB. Control runs from the exported GIF_ functions
// through ReadBlock to an extension or image reader, and on to the LZW decoder, which pulls
// sub-blocks itself as its bits run out. All readers share the file position, so each must leave
// it just behind what it consumed. Nothing is remembered between calls: the caller hands the
// screen and control data back in for the frame they apply to. Results are mostly 1 for success, 0
// for unusable or cut short data and -1 for failure.
Progress::Progress(HWND window, UINT message, WPARAM operation, int rows)
    : window_(window), message_(message), operation_(operation) {
  if (window_ == nullptr) return;
  int range = DIB_GetProgressRange();
  // The quotient is narrowed to SHORT, so a value above 32767 can turn negative; that case joins
  // the zero case below and gets one step per row.
  int perStep = range > 0 ? SHORT(rows / range) : 0;
  if (perStep <= 0) {
    total_ = rows;
    perStep_ = 1;
  } else {
    perStep_ = perStep;
    // Rounds up so that a last, partial group of rows has a step: 251 rows over a range of 100
    // give perStep 2 and 126 steps.
    total_ = rows / perStep + (perStep * (rows / perStep) < rows ? 1 : 0);
  }
}

void Progress::Send(int step) {
  step_ = step;
  // The total goes in the high word and the current step in the low word of the LPARAM.
  SendMessageA(window_, message_, operation_, LPARAM(DWORD(total_) << 16 | DWORD(step & 0xFFFF)));
}

bool RegisterProgress(HWND window, UINT* message) {
  *message = 0;
  // Without a window there is nobody to notify; that counts as success with message 0.
  if (window == nullptr) return true;
  *message = RegisterWindowMessageA(IPD_PROGRESS_NAME);
  return *message != 0;
}

namespace {

// One sub-block: 1 with *length (0 for the terminator), 0 cut short, -1 when the file fails.
int ReadSub(FileReader* file, BYTE* buffer, int* length) {
  *length = 0;
  BYTE n;
  int r = ReadBytes(file, &n, 1);
  if (r != 1) return r;
  if (n != 0) {
    // The length is one byte, so the buffer must have room for 255 bytes whatever the caller
    // expects.
    r = ReadBytes(file, buffer, n);
    if (r != 1) return r;
  }
  *length = n;
  return 1;
}

// Reads sub-blocks up to the terminator, keeping the last one (missing bytes 0) and calling
// `each` with every sub-block. 1, 0 cut short, -1.
template <typename Each>
int ReadSubs(FileReader* file, BYTE* last, int* lastLength, Each each) {
  BYTE buffer[255];
  *lastLength = 0;
  std::memset(last, 0, 255);
  for (;;) {
    int n;
    int r = ReadSub(file, buffer, &n);
    if (r != 1) return r;
    if (n == 0) return 1;
    // Clearing before each copy keeps bytes of a longer, earlier sub-block from showing behind a
    // shorter one. The terminator returns before this point, so the last data survives it.
    std::memset(last, 0, 255);
    std::memcpy(last, buffer, size_t(n));
    *lastLength = n;
    if (!each(buffer, n)) return -1;
  }
}

// The bytes of the file from the reader's position to its end: no text read from there can be
// longer. SIZE_MAX when the file cannot tell.
size_t BytesLeft(FileReader* file) {
  // Both unknown size and unknown position give SIZE_MAX, which Text takes as no limit.
  DWORD at = 0;
  const DWORD size = file->Size();
  if (size == 0xFFFFFFFF || file->GetPos(&at) != 1) return SIZE_MAX;
  return size > at ? size - at : 0;
}

// A kqAlloc text grown from sub-blocks: the block doubles when it is full, so that joining n
// bytes costs O(n), and never grows past the bytes the file has left for it. The text ends at
// its first NUL, as a C text does; the bytes of a sub-block behind a NUL are dropped and the
// next sub-block follows the NUL.
class Text {
 public:
  // The pointer behind text must be null at first, as GIF_InitBlock leaves it. The memory belongs
  // to the block, not to this object, and is released by GIF_FreeBlock. With no sub-blocks nothing
  // is allocated and the pointer stays null.
  Text(char** text, size_t most) : text_(text), most_(most) {}

  // false when memory fails.
  bool Append(const BYTE* data, int n) {
    if (!Reserve(length_ + size_t(n) + 1)) return false;
    std::memcpy(*text_ + length_, data, size_t(n));
    const void* nul = std::memchr(data, 0, size_t(n));
    // The whole sub-block was copied, but the length counts only up to its first NUL, and the next
    // sub-block is written from there, over the NUL. For example "ab", NUL, "cd" followed by "ef"
    // gives "abef".
    length_ += nul ? size_t(static_cast<const BYTE*>(nul) - data) : size_t(n);
    (*text_)[length_] = 0;
    return true;
  }

 private:
  // Full sub-blocks of 255 bytes show the growth: the first needs 256 bytes and gets 256, the
  // second needs 511 and gets 512, the third needs 766 and gets 1024.
  bool Reserve(size_t bytes) {
    if (*text_ != nullptr && bytes <= capacity_) return true;
    if (bytes > 0x7FFFFFFF) return false;  // an allocator block's size is a signed int
    size_t grown = capacity_ < 256 ? 256 : 2 * capacity_;
    // The extra byte is for the closing NUL.
    if (most_ < SIZE_MAX && grown > most_ + 1) grown = most_ + 1;
    if (grown > 0x7FFFFFFF) grown = 0x7FFFFFFF;
    // The caps above must never leave the block smaller than this append needs.
    if (grown < bytes) grown = bytes;
    void* p = *text_;
    if (p == nullptr ? !kqAlloc(nullptr, int(grown), &p) : !kqRealloc(nullptr, int(grown), &p))
      return false;
    *text_ = static_cast<char*>(p);
    capacity_ = grown;
    return true;
  }

  char** text_;
  size_t most_;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

constexpr int kCodes = 4096;
constexpr int kStack = 8192;

// The LZW decoder of one frame, reading sub-blocks as it needs them.
class Decoder {
 public:
  Decoder(FileReader* file, int size)
      : file_(file), size_(size), clear_(1 << size), end_(clear_ + 1) {}

  // The next pixel value, or a negative value when decoding stops.
  int Next() {
    // Step pushes a string's values last to first, so popping yields them in image order.
    if (top_ > 0) return stack_[--top_];
    int r = Step();
    return r < 0 ? r : stack_[--top_];
  }

  // Up to n next values into out, those at or above `entries` as 0: the count delivered, fewer
  // when decoding stopped.
  int Fill(BYTE* out, int n, int entries) {
    // Values left on the stack when the row is full stay there for the next call, since a string
    // may run across row ends.
    int done = 0;
    while (done < n) {
      if (top_ == 0 && Step() < 0) break;
      const int k = top_ < n - done ? top_ : n - done;
      for (int i = 0; i < k; ++i) {
        const int v = stack_[--top_];
        out[done + i] = BYTE(v < entries ? v : 0);
      }
      done += k;
    }
    return done;
  }

 private:
  int Code() {
    // The decoder acts as if a clear code came first, so the tables are set up even when the
    // stream does not begin with one. A real leading clear code is swallowed by the loop in Step.
    if (atStart_) {
      atStart_ = false;
      return clear_;
    }
    while (bitPos_ + width_ > valid_) {
      // Both results end decoding: -1 means some bits were left over, too few for a code, and -999
      // that none were.
      if (endOfData_) return bitPos_ < valid_ ? -1 : -999;
      Load();
    }
    const BYTE* p = buffer_ + (bitPos_ >> 3);
    // Codes are packed from the lowest bit up. A code has at most 12 bits and starts at most 7
    // bits into a byte, so three bytes always cover it. At bit 13 with width 9, p is byte 1, the
    // shift is 5 and the mask 0x1FF.
    uint32_t v = uint32_t(p[0] | p[1] << 8 | p[2] << 16) >> (bitPos_ & 7);
    bitPos_ += width_;
    return int(v & ((1u << width_) - 1));
  }

  void Load() {
    // Fewer than 12 unread bits remain when this runs, so carrying the last two bytes over to the
    // front is enough to join a code split between sub-blocks.
    if (valid_ >= 16) {
      buffer_[0] = buffer_[valid_ / 8 - 2];
      buffer_[1] = buffer_[valid_ / 8 - 1];
    }
    int n;
    int r = ReadSub(file_, buffer_ + 2, &n);
    // Remembers that the terminator itself has been read, so that Step does not skip sub-blocks a
    // second time and eat into the next block.
    lastEmpty_ = r == 1 && n == 0;
    if (r != 1 || n == 0) {
      endOfData_ = true;
      return;
    }
    // Moves the bit position along with the two carried bytes. At bit 2050 of 2056, six bits are
    // unread; the new position is 10, six bits before the new data at 16. On the first load valid_
    // is 0, so reading starts at 16, past the empty carry bytes.
    bitPos_ -= valid_ - 16;
    valid_ = 8 * (2 + n);
  }

  bool Push(int v) {
    if (top_ >= kStack) return false;
    stack_[top_++] = uint16_t(v);
    return true;
  }

  // Handles one code and leaves its string on the stack; a positive result means at least one
  // value is there. Fill and Next call it only with an empty stack.
  int Step() {
    int c = Code();
    if (c < 0) return c;
    if (c == clear_) {
      for (int i = 0; i < kCodes; ++i) {
        prefix_[i] = 0;
        suffix_[i] = uint16_t(i < clear_ ? i : 0);
      }
      // With size 2 the clear code is 4 and the end code 5, so codes start 3 bits wide, the first
      // free entry is 6 and the width grows when entry 8 is due.
      width_ = size_ + 1;
      limit_ = 2 * clear_;
      next_ = clear_ + 2;
      top_ = 0;
      do c = Code();
      while (c == clear_);
      if (c < 0) return c;
      // The first code after a clear has no predecessor, so it adds no table entry and only seeds
      // prev_ and first_.
      first_ = prev_ = c;
      Push(c);
      return 1;
    }
    if (c == end_) {
      // Consumes the rest of the image's sub-blocks so that the reader stands at the next block,
      // unless the terminator was already read.
      if (!lastEmpty_) SkipSubBlocks(file_);
      endOfData_ = lastEmpty_ = true;
      return -2;
    }
    const int incoming = c;
    // The code may name the entry that is only about to be made: the previous string plus its own
    // first value. That value is pushed first because it comes out last. With size 2, the codes 1,
    // 6 after a clear give 1 and then 1, 1.
    if (c >= next_) {
      Push(first_);
      c = prev_;
    }
    while (c >= clear_) {
      // A damaged stream can build an entry that points to itself or a longer loop; the self test
      // and the stack limit end the walk.
      if (!Push(suffix_[c]) || prefix_[c] == c) return -999;
      c = prefix_[c];
    }
    first_ = suffix_[c];
    if (!Push(first_)) return -999;
    // A full table is kept as it is until the next clear code, while decoding goes on with 12-bit
    // codes.
    if (next_ < kCodes) {
      prefix_[next_] = uint16_t(prev_);
      suffix_[next_] = uint16_t(first_);
      // The width grows as soon as the next free entry no longer fits, but stops at 12 bits
      // because limit_ is then 4096.
      if (++next_ >= limit_ && limit_ < kCodes) {
        limit_ *= 2;
        ++width_;
      }
    }
    prev_ = incoming;
    return 1;
  }

  FileReader* file_;
  int size_, clear_, end_;
  int width_ = 0, limit_ = 0, next_ = 0;
  int first_ = 0, prev_ = 0;
  int top_ = 0;
  int bitPos_ = 0, valid_ = 0;
  bool endOfData_ = false, atStart_ = true, lastEmpty_ = false;
  // The tables are left unset here; the clear code that Code delivers first fills them before any
  // lookup.
  uint16_t prefix_[kCodes];
  uint16_t suffix_[kCodes];
  uint16_t stack_[kStack];
  // Two carried bytes, a full sub-block, and slack so that the three-byte read in Code stays
  // inside the buffer at the very end.
  BYTE buffer_[2 + 255 + 3] = {};
};

// Decodes the image data into rows of `stride` bytes (the bottom row first in memory).
int DecodeImage(HWND window, FileReader* file, int interlace, const BYTE* table, int width,
                int height, int bitCount, BYTE* bits, int64_t stride, UINT message) {
  BYTE size;
  int r = ReadBytes(file, &size, 1);
  if (r != 1) return r;
  if (size < 2 || size > 9) return 0;
  Progress progress(window, message, PROGRESS_OP_READ, height);
  progress.Begin();
  auto decoder = std::make_unique<Decoder>(file, size);
  // Deeper pixels are looked up in a table of 256 entries; at 8 bits or less the value is stored
  // itself and must fit the depth.
  const int entries = bitCount <= 8 ? 1 << bitCount : 256;
  bool stopped = false;
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  // At 8 bits the decoder writes straight into the row, so no line buffer is needed.
  std::vector<BYTE> values(bitCount == 8 ? 0 : size_t(width));
  // Interlaced rows come in four passes. For height 10 they are 0, 8, then 4, then 2, 6, then 1,
  // 3, 5, 7, 9. Other images run only the last pass, with start 0 and step 1.
  for (int pass = interlace ? 0 : 3; pass < 4 && !stopped; ++pass) {
    const int start = interlace ? kStart[pass] : 0, step = interlace ? kStep[pass] : 1;
    for (int y = start; y < height && !stopped; y += step) {
      BYTE* row = bits + int64_t(height - 1 - y) * stride;
      const int n = decoder->Fill(bitCount == 8 ? row : values.data(), width, entries);
      // A short row means the data ended. Its decoded pixels are still stored, the remaining rows
      // are left untouched, and the function still returns 1.
      stopped = n < width;
      const BYTE* v = values.data();
      switch (bitCount) {
        case 32:
          for (int x = 0; x < n; ++x) std::memcpy(row + 4 * x, table + 4 * v[x], 4);
          break;
        case 24:
          for (int x = 0; x < n; ++x) std::memcpy(row + 3 * x, table + 4 * v[x], 3);
          break;
        case 4:
          // The even pixel overwrites the whole byte, clearing the low half, and the odd one is
          // added to it: 3 then 10 gives 0x30, then 0x3A.
          for (int x = 0; x < n; ++x) row[x >> 1] = BYTE((x & 1) ? row[x >> 1] + v[x] : v[x] << 4);
          break;
        case 1:
          // Bits are only ever set here, so the rows must be zero on entry.
          for (int x = 0; x < n; ++x)
            if (v[x]) row[x >> 3] |= BYTE(0x80 >> (x & 7));
          break;
        default:
          break;
      }
      if (!stopped) progress.Row();
    }
  }
  // With the stack empty, this reads one code beyond the last pixel, normally the end code, which
  // makes Step move the reader past the terminator.
  decoder->Next();
  progress.End();
  return 1;
}

// The table in force for a frame (4-byte entries) and its entry count.
struct Table {
  BYTE entries[256 * 4];
  int count = 0;
  int bits = 0;
};

// Turns the file's red, green, blue triples into the blue, green, red, zero order of DIB colour
// tables. The table needs 4 * count bytes.
void TakeTriples(const BYTE* rgb, int count, BYTE* table) {
  for (int i = 0; i < count; ++i) {
    table[4 * i] = rgb[3 * i + 2];
    table[4 * i + 1] = rgb[3 * i + 1];
    table[4 * i + 2] = rgb[3 * i];
    table[4 * i + 3] = 0;
  }
}

// Starts just behind the 0x2C byte. A frame uses its own colour table, else the screen's, else a
// grey ramp. After a failure the image may be partly set up; ReadBlock frees it.
int ReadImageBlock(HWND window, FileReader* file, const GifScreenInfo* screen, int flags, int alpha,
                   const GifControlInfo* control, GifBlockInfo* block, DibImage* image,
                   UINT message) {
  BYTE d[9];
  int r = ReadBytes(file, d, 9);
  if (r != 1) return r;
  GIF_InitBlock(GIFBLOCK_IMAGE, block);
  GifFrameInfo& f = block->frame;
  f.left = PfReadLE16(d);
  f.top = PfReadLE16(d + 2);
  f.width = PfReadLE16(d + 4);
  f.height = PfReadLE16(d + 6);
  const int q = d[8];
  f.interlace = (q & 0x40) ? 1 : 0;
  if (q & 0x80) {
    f.sort = (q & 0x20) ? 1 : 0;
    f.bits = (q & 7) + 1;
    f.colors = 1 << f.bits;
  }
  // A caller that wants only the frame's data passes no image; the pixels are skipped, so the next
  // call still finds the next block.
  if (image == nullptr) {
    BYTE skip[256 * 3];
    if (f.colors && (r = ReadBytes(file, skip, DWORD(3 * f.colors))) != 1) return r;
    BYTE size;
    if ((r = ReadBytes(file, &size, 1)) != 1) return r;
    return SkipSubBlocks(file) < 0 ? -1 : 1;
  }
  Table t;
  if (f.colors) {
    BYTE rgb[256 * 3];
    if ((r = ReadBytes(file, rgb, DWORD(3 * f.colors))) != 1) return r;
    TakeTriples(rgb, f.colors, t.entries);
    t.count = f.colors;
    t.bits = f.bits;
  } else if (screen && screen->colors > 0) {
    // The screen data comes from the caller, so the count is held to what the local table can
    // take.
    t.count = screen->colors > 256 ? 256 : screen->colors;
    t.bits = screen->bits;
    std::memcpy(t.entries, screen->table, size_t(t.count) * 4);
  } else {
    for (int i = 0; i < 256; ++i)
      t.entries[4 * i] = t.entries[4 * i + 1] = t.entries[4 * i + 2] = BYTE(i);
    t.count = 256;
    t.bits = 8;
  }
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = sizeof tmpl;
  tmpl.biWidth = f.width;
  tmpl.biHeight = f.height;
  tmpl.biPlanes = 1;
  // DIBs have no 2, 3, 5, 6 or 7 bit depths, so 2 to 4 bits become 4 and 5 to 8 become 8.
  tmpl.biBitCount = WORD(t.bits == 1 ? 1 : t.bits <= 4 ? 4 : 8);
  if (!DIB_Alloc(&tmpl, flags, &image->header, &image->bits)) return -1;
  // Read back from the allocated header, since the depth there decides how the rows are written.
  const int bitCount = image->header->biBitCount;
  int count = 0;
  BYTE* own = DIB_GetColorTable(image->header, &count, nullptr);
  std::vector<BYTE> temporary;
  BYTE* table = own;
  // Without a usable table in the DIB, the colours go to a temporary one that serves just for
  // converting pixels.
  if (bitCount > 8 || own == nullptr) {
    temporary.assign(256 * 4, 0);
    table = temporary.data();
    count = 256;
  }
  std::memset(table, 0, size_t(count) * 4);
  // The two tables may differ in size: 8 file colours in a 16-entry table leave the last 8 entries
  // zero.
  const int copied = count < t.count ? count : t.count;
  std::memcpy(table, t.entries, size_t(copied) * 4);
  int index = control ? control->transparentIndex : -1;
  const LONG colour = control ? control->transparentColor : -1;
  if (index >= 0 && index < copied) {
    if (colour != -1) SetEntryColour(table + 4 * index, colour);
    // The fourth byte of an entry is copied along into 32-bit pixels, which is how the
    // transparency mark reaches them.
    if (alpha) table[4 * index + 3] = DIBALPHA_TRANSPARENT;
  }
  const int64_t stride = DIB_GetLineLength(image->header, flags & DIBALLOC_BYTEROWS);
  return DecodeImage(window, file, f.interlace, table, f.width, f.height, bitCount, image->bits,
                     stride, message);
}

// Sets done to false when the extension yields no block for the caller, so that ReadBlock goes on
// to the next one. A text read before a failure stays in the block, to be released with
// GIF_FreeBlock.
int ReadExtension(FileReader* file, GifBlockInfo* block, bool* done) {
  BYTE label;
  int r = ReadBytes(file, &label, 1);
  if (r != 1) return r;
  BYTE last[255];
  int n = 0;
  auto none = [](const BYTE*, int) { return true; };
  *done = true;
  switch (label) {
    case 0xF9: {
      GIF_InitBlock(GIFBLOCK_CONTROL, block);
      if ((r = ReadSubs(file, last, &n, none)) != 1) return r;
      // A shorter sub-block leaves the defaults from GIF_InitBlock, with no transparent index. A
      // first byte of 0x09 means disposal 2 with a transparent index.
      if (n >= 4) {
        GifControlInfo& c = block->control;
        c.disposal = (last[0] >> 2) & 7;
        c.userInput = (last[0] >> 1) & 1;
        c.delay = PfReadLE16(last + 1);
        c.transparentIndex = (last[0] & 1) ? last[3] : -1;
      }
      return 1;
    }
    case 0xFE: {
      GIF_InitBlock(GIFBLOCK_COMMENT, block);
      // The limit is taken before the first sub-block is read, while all of the text still lies
      // ahead.
      Text text(&block->comment, BytesLeft(file));
      return ReadSubs(file, last, &n,
                      [&](const BYTE* data, int length) { return text.Append(data, length); });
    }
    case 0x01: {
      BYTE head[255] = {};
      if ((r = ReadSub(file, head, &n)) != 1) return r;
      // The terminator came at once and has been consumed, so there is nothing to skip and the
      // block stays untouched.
      if (n == 0) {
        *done = false;
        return 1;
      }
      GIF_InitBlock(GIFBLOCK_PLAINTEXT, block);
      GifPlainText& p = block->plainText;
      p.left = PfReadLE16(head);
      p.top = PfReadLE16(head + 2);
      p.width = PfReadLE16(head + 4);
      p.height = PfReadLE16(head + 6);
      p.cellWidth = head[8];
      p.cellHeight = head[9];
      p.foreground = head[10];
      p.background = head[11];
      Text text(&p.text, BytesLeft(file));
      return ReadSubs(file, last, &n,
                      [&](const BYTE* data, int length) { return text.Append(data, length); });
    }
    case 0xFF:
      GIF_InitBlock(GIFBLOCK_APPLICATION, block);
      if ((r = ReadSubs(file, last, &n, none)) != 1) return r;
      // The number comes from the last sub-block, high byte first: 1, 2 gives 258. It stays -1
      // when there was no sub-block.
      if (n > 0) block->application = 256 * last[0] + last[1];
      return 1;
    default:
      *done = false;
      return SkipSubBlocks(file);
  }
}

}  // namespace

int SkipSubBlocks(FileReader* file) {
  BYTE buffer[255];
  for (;;) {
    int n;
    int r = ReadSub(file, buffer, &n);
    if (r != 1 || n == 0) return r;
  }
}

// The signature is matched without regard to case, and an unknown version is recorded as -1 rather
// than refused.
int ReadHeader(FileReader* file, GifScreenInfo* s) {
  std::memset(s, 0, sizeof *s);
  BYTE h[13];
  int r = ReadBytes(file, h, 6);
  if (r != 1) return r;
  if (strncasecmp(reinterpret_cast<const char*>(h), "GIF", 3) != 0) return 0;
  const char* v = reinterpret_cast<const char*>(h + 3);
  s->version = strncasecmp(v, "87a", 3) == 0 ? 0 : strncasecmp(v, "89a", 3) == 0 ? 1 : -1;
  if ((r = ReadBytes(file, h + 6, 7)) != 1) return r;
  s->width = PfReadLE16(h + 6);
  s->height = PfReadLE16(h + 8);
  const int p = h[10];
  s->colorResolution = ((p >> 4) & 7) + 1;
  s->sort = (p >> 3) & 1;
  s->bits = (p & 7) + 1;
  s->colors = (p & 0x80) ? 1 << s->bits : 0;
  s->backgroundIndex = h[11];
  s->backgroundColor = -1;
  s->aspect = h[12];
  if (s->colors) {
    BYTE rgb[256 * 3];
    if ((r = ReadBytes(file, rgb, DWORD(3 * s->colors))) != 1) return r;
    TakeTriples(rgb, s->colors, s->table);
  }
  // Without a global table colors is 0, so any index ends up as -1 and the table is not read.
  if (s->backgroundIndex >= s->colors)
    s->backgroundIndex = -1;
  else
    s->backgroundColor = EntryColour(s->table + 4 * s->backgroundIndex);
  return 1;
}

// Returns 1 with one block filled in, or 2 when the stream is over. Unknown bytes between blocks
// and extensions without a result are passed over in the loop.
int ReadBlock(HWND window, FileReader* file, GifScreenInfo* screen, int flags, int alpha,
              GifControlInfo* control, GifBlockInfo* block, DibImage* image) try {
  GIF_InitImage(image);
  if (file->file() == nullptr || block == nullptr) return 0;
  UINT message;
  if (!RegisterProgress(window, &message)) return -1;
  for (;;) {
    BYTE b;
    int r = ReadBytes(file, &b, 1);
    // A file that ends without its trailer byte is treated like one that has it.
    if (r == 0 || (r == 1 && b == 0x3B)) return 2;
    if (r < 0) return -1;
    if (b == 0x21) {
      bool done;
      r = ReadExtension(file, block, &done);
      if (r != 1) return r;
      if (done) return 1;
    } else if (b == 0x2C) {
      r = ReadImageBlock(window, file, screen, flags, alpha, control, block, image, message);
      // A failed frame must not leave a half-filled DIB with the caller.
      if (r != 1) GIF_FreeImage(image);
      return r;
    }
  }
} catch (...) {
  GIF_FreeImage(image);
  return -1;
}

}  // namespace gifcodec

using namespace gifcodec;

// Overwrites the block without freeing its text, so a block that is reused must go through
// GIF_FreeBlock first. An unknown kind is still stored, but gives 0.
PF_EXTERN_C PF_API int GIF_InitBlock(int kind, GifBlockInfo* block) {
  if (block == nullptr) return 0;
  std::memset(block, 0, sizeof *block);
  block->kind = kind;
  if (kind == GIFBLOCK_CONTROL)
    block->control.transparentIndex = block->control.transparentColor = -1;
  if (kind == GIFBLOCK_APPLICATION) block->application = -1;
  return kind >= GIFBLOCK_COMMENT && kind <= GIFBLOCK_IMAGE ? 1 : 0;
}

// The kind decides which text pointer is freed. Clearing the block afterwards makes a second call
// harmless.
PF_EXTERN_C PF_API int GIF_FreeBlock(GifBlockInfo* block) {
  if (block == nullptr) return 0;
  if (block->kind == GIFBLOCK_COMMENT && block->comment) kqFree(block->comment);
  if (block->kind == GIFBLOCK_PLAINTEXT && block->plainText.text) kqFree(block->plainText.text);
  std::memset(block, 0, sizeof *block);
  return 1;
}

PF_EXTERN_C PF_API int GIF_InitImage(DibImage* image) {
  if (image == nullptr) return 0;
  image->header = nullptr;
  image->bits = nullptr;
  return 1;
}

// Resets the pointers after freeing, so calling it again does nothing more.
PF_EXTERN_C PF_API int GIF_FreeImage(DibImage* image) {
  if (image == nullptr) return 0;
  if (image->header) DIB_Free(image->header, image->bits);
  return GIF_InitImage(image);
}

PF_EXTERN_C PF_API int GIF_ReadHeader(HWND window, MemFile* file, GifScreenInfo* s) try {
  (void)window;
  if (file == nullptr || s == nullptr) return 0;
  FileReader reader(file);
  return ReadHeader(&reader, s);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_ReadBlock(HWND window, MemFile* file, GifScreenInfo* screen, int flags,
                                     int alpha, GifControlInfo* control, GifBlockInfo* block,
                                     DibImage* image) {
  // Done before the argument checks, so that the caller may call GIF_FreeImage after any result.
  GIF_InitImage(image);
  if (file == nullptr || block == nullptr) return 0;
  FileReader reader(file);
  return ReadBlock(window, &reader, screen, flags, alpha, control, block, image);
}

// Returns the length of one sub-block; the buffer must hold 255 bytes. The terminator gives 0 with
// empty set to 1, while cut short data and failures both give -1.
PF_EXTERN_C PF_API int GIF_ReadDataBlock(MemFile* file, BYTE* buffer, int* empty) try {
  int n = 0;
  int r = -1;
  if (file && buffer) {
    FileReader reader(file);
    r = ReadSub(&reader, buffer, &n);
  }
  if (empty) *empty = r == 1 && n == 0;
  return r == 1 ? n : -1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_ReadImage(HWND window, MemFile* file, int interlace, const BYTE* table,
                                     int width, int height, int bitCount, BYTE* bits,
                                     UINT message) try {
  // The file must stand at the code size byte, just behind any local colour table.
  FileReader reader(file);
  // Rows are padded to 32 bits: 10 pixels of 24 bits make 240 bits, or 32 bytes. The bits must
  // have room for height such rows.
  return DecodeImage(window, &reader, interlace, table, width, height, bitCount, bits,
                     ((int64_t(bitCount) * width + 31) / 32) * 4, message);
}
PF_BOUNDARY(-1)

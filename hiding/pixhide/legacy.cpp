// The kqImg functions of the oldest interface: a bit plane as a picture, the quality measure,
// and the legacy hiding methods 1 (luminance planes), 2 (a whole picture), 3 (a file) and 4
// (complex 8x8 blocks). None shares a format with the DIB_ or STG_ streams.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "bpcs_internal.h"
#include "colorspace.h"

namespace pixhide {

namespace {

// The check words of methods 2 and 3 ("2K", "3K"): a deciphered header is taken only with its
// method's word.
constexpr WORD kCheckWord2 = 0x4B32;
constexpr WORD kCheckWord3 = 0x4B33;

bool Take24(const BITMAPINFOHEADER* h, const BYTE* b, Picture* p) {
  return TakePicture(h, b, p) && p->bitCount == 24;
}

// Uses one number both as the recorded error and as the return value: 0 for a refusal, -1 for a
// failed operation.
int Fail(int result) {
  DIB_SetLastError(result);
  return result;
}

// The table holds three runs of 256 entries, for red, green and blue, while pixels are stored blue
// first, hence the reversed indexes. The entries carry 16 fraction bits: a sum of 8388608 shifts
// down to 128.
int Luminance(const int32_t* f, const BYTE* px) {
  return (f[px[2]] + f[256 + px[1]] + f[512 + px[0]]) >> 16;
}

// The cover's bits buffer as one byte sequence; every hidden bit in bit 0 of a byte.
class ByteStream {
 public:
  // The size is taken from the stride, so the padding bytes at the end of each row carry hidden
  // bits too.
  explicit ByteStream(const Picture& p)
      : bits_(p.bits), size_(static_cast<uint64_t>(p.stride) * p.height) {}
  uint64_t size() const { return size_; }
  // Hidden bytes left from the cursor.
  uint64_t room() const { return (size_ - pos_) / 8; }
  // Lowest bit first: 5 sets bit 0 of the next eight bytes to 1, 0, 1, 0, 0, 0, 0, 0. Neither Put
  // nor Get checks the end of the buffer, so callers must compare with room() or a capacity
  // beforehand.
  void Put(BYTE v) {
    for (int i = 0; i < 8; ++i, ++pos_)
      bits_[pos_] = static_cast<BYTE>((bits_[pos_] & ~1) | ((v >> i) & 1));
  }
  BYTE Get() {
    BYTE v = 0;
    for (int i = 0; i < 8; ++i, ++pos_) v |= static_cast<BYTE>((bits_[pos_] & 1) << i);
    return v;
  }
  // Stores each word low byte first, so 0x4B32 goes out as 0x32, then 0x4B. A block takes up 64
  // bytes of the cover.
  void PutBlock(const WORD w[4]) {
    for (int i = 0; i < 4; ++i) Put(static_cast<BYTE>(w[i])), Put(static_cast<BYTE>(w[i] >> 8));
  }
  void GetBlock(WORD w[4]) {
    for (int i = 0; i < 4; ++i) {
      // Read in a statement of its own because the operands of | have no fixed order of
      // evaluation; with both calls in one expression the bytes could be swapped.
      const BYTE lo = Get();
      w[i] = static_cast<WORD>(lo | Get() << 8);
    }
  }

 private:
  BYTE* bits_;
  uint64_t size_, pos_ = 0;
};

// The IDEA schedules of a password (the 8-byte key rule), wiped after use.
struct LegacyIdea {
  WORD encrypt[IDEA_SUBKEY_WORDS], decrypt[IDEA_SUBKEY_WORDS];
  LegacyIdea(int length, const BYTE* password) {
    WORD key[IDEA_KEY_WORDS] = {};
    // The key starts as zeros, and a null password counts as length 0, so it gives the same key as
    // an empty one.
    IDEA_GetUserkey(password != nullptr ? length : 0, reinterpret_cast<LPCSTR>(password), key);
    en_key_idea(key, encrypt);
    de_key_idea(encrypt, decrypt);
    // The volatile access keeps the compiler from dropping writes to an array that is not read
    // again; the destructor does the same for the schedules.
    volatile WORD* k = key;
    for (int i = 0; i < IDEA_KEY_WORDS; ++i) k[i] = 0;
  }
  ~LegacyIdea() {
    volatile WORD* e = encrypt;
    volatile WORD* d = decrypt;
    for (int i = 0; i < IDEA_SUBKEY_WORDS; ++i) {
      e[i] = 0;
      d[i] = 0;
    }
  }
};

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
// 4, giving 16 bytes. The 64-bit width keeps the product from overflowing.
uint64_t RowBytes(int bits, int64_t width) {
  return static_cast<uint64_t>((bits * width + 31) / 32 * 4);
}

int ColourEntries(int bits) { return bits <= 8 ? 1 << bits : 0; }

bool LegacyBitCount(int b) { return b == 1 || b == 4 || b == 8 || b == 24; }

// Hidden bytes of a method-2 stream: header, colour entries, bits.
uint64_t Method2Bytes(int bits, int64_t width, int64_t height) {
  // For an 8-bit picture of 10 by 10 this is 8 + 3 * 256 + 12 * 10 = 896. Writer and reader both
  // rely on this layout, so a change to either must be matched here.
  return 8 + 3ull * ColourEntries(bits) + RowBytes(bits, width) * static_cast<uint64_t>(height);
}

// Whole 8-byte blocks after the header; -1 when the header itself does not fit.
int64_t Method3Capacity(const Picture& p) {
  // A cover of 3000 bytes holds 375 hidden bytes; less the 8-byte header that is 367, cut to 360.
  // Whole blocks are needed because a short last piece of the file is still enciphered as 8 bytes.
  const int64_t k = static_cast<int64_t>(p.stride) * p.height / 8 - 8;
  return k < 0 ? -1 : k - k % 8;
}

// ---- Method 4 ---------------------------------------------------------------------------

bool ComplexAt(const BlockGrid& g, int64_t pos) {
  Block b;
  g.Read(pos, b);
  return IsComplex(CountBlockBorders(b), kComplexityThreshold);
}

// 32 bits of length plus one bit per piece, rounded up to blocks of 64: 32 pieces need 1 block, 33
// need 2, and 100 need 3.
int64_t MapBlocks(uint64_t pieces) { return static_cast<int64_t>((pieces + 32 + 63) / 64); }

// Carriers after the map area, counted up to `pieces` (marked in `map` when given).
uint64_t CountCarriers(const BlockGrid& g, int64_t first, uint64_t pieces, const BYTE* given,
                       BYTE* mark) {
  // Stops as soon as enough carriers are found, so a result below `pieces` means the picture is
  // too small, and no more than `pieces` positions are marked. A given map replaces the complexity
  // measurement.
  uint64_t count = 0;
  for (int64_t pos = first; pos < g.positions() && count < pieces; ++pos)
    if (given != nullptr ? given[pos] != 0 : ComplexAt(g, pos)) {
      if (mark != nullptr) mark[pos] = 1;
      ++count;
    }
  return count;
}

}  // namespace

}  // namespace pixhide

using namespace pixhide;

PF_EXTERN_C PF_API int kqImgBitPlane(INT reserved, INT mode, INT plane,
                                     const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                     BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Picture s, d;
  if (!Take24(srcHeader, srcBits, &s) || !Take24(dstHeader, dstBits, &d) || s.width != d.width ||
      s.height != d.height)
    return Fail(0);
  // Out-of-range planes are pulled to the nearest one: -3 shows plane 0 and 9 shows plane 7.
  plane = std::clamp(plane, 0, 7);
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  for (int y = 0; y < s.height; ++y) {
    const BYTE* in = s.Row(y);
    BYTE* out = d.Row(y);
    for (int x = 0; x < s.width; ++x, in += 3, out += 3) {
      // Modes 1, 2 and 4 pick red, green and blue; any other value means luminance. The value is
      // taken before the output pixel is written, so source and destination may be the same
      // picture.
      const int v = mode == 1 ? in[2] : mode == 2 ? in[1] : mode == 4 ? in[0] : Luminance(f, in);
      // With v = 200, binary 11001000, plane 3 gives white and plane 0 black.
      out[0] = out[1] = out[2] = (v >> plane) & 1 ? 255 : 0;
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgPictureQuality(const BITMAPINFOHEADER* headerA, const BYTE* bitsA,
                                           const BITMAPINFOHEADER* headerB, const BYTE* bitsB,
                                           double* rms, double* snr, double* psnr) {
  // Zeroed ahead of the checks, so a refused call leaves 0.0 in the outputs.
  for (double* out : {rms, snr, psnr})
    if (out != nullptr) *out = 0.0;
  Picture a, b;
  if (!TakePicture(headerA, bitsA, &a) || !TakePicture(headerB, bitsB, &b) ||
      !LegacyBitCount(a.bitCount) || !LegacyBitCount(b.bitCount) || a.width != b.width ||
      a.height != b.height)
    return Fail(0);
  // Without outputs the call only tells whether the two pictures are comparable, and for that
  // question 1, 4 and 8 bits are accepted as well.
  if (rms == nullptr && snr == nullptr && psnr == nullptr) return 1;
  if (a.bitCount != 24 || b.bitCount != 24) return Fail(0);
  double sa = 0, sd = 0, peak = 0;
  for (int y = 0; y < a.height; ++y) {
    const BYTE* pa = a.Row(y);
    const BYTE* pb = b.Row(y);
    for (int x = 0; x < a.width; ++x, pa += 3, pb += 3) {
      const double ya = 0.299 * pa[2] + 0.587 * pa[1] + 0.114 * pa[0];
      const double yb = 0.299 * pb[2] + 0.587 * pb[1] + 0.114 * pb[0];
      // Signal energy and peak come from the first picture alone, so it acts as the reference;
      // swapping the two can change snr and psnr but not rms.
      sa += ya * ya;
      sd += (ya - yb) * (ya - yb);
      peak = std::max(peak, ya);
    }
  }
  const double n = static_cast<double>(a.width) * a.height;
  if (rms != nullptr) *rms = sqrt(sd / n);
  if (snr != nullptr) *snr = 10 * log10(sa / sd);
  // This is 20 * log10(peak / rms) written out, with the brightest luminance found in the first
  // picture as peak, not a fixed 255. A peak of 200 and an rms of 2 give 40 dB.
  if (psnr != nullptr) *psnr = 10 * log10(n) + 20 * log10(peak) - 10 * log10(sd);
  return 1;
}

PF_EXTERN_C PF_API int kqImgSteganography1(INT reserved, const BITMAPINFOHEADER* secretHeader,
                                           const BYTE* secretBits, BITMAPINFOHEADER* coverHeader,
                                           BYTE* coverBits) {
  Picture s, c;
  if (!Take24(secretHeader, secretBits, &s) || !Take24(coverHeader, coverBits, &c)) return Fail(0);
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  const uint64_t pixels = static_cast<uint64_t>(s.width) * s.height;
  uint64_t t = 0;
  for (int y = 0; y < c.height; ++y) {
    BYTE* row = c.Row(y);
    for (int i = 0; i < 3 * c.width; ++i, ++t) {
      // Whole planes follow one another, highest first, and start over when the cover is larger
      // than needed. With 100 secret pixels, byte 250 takes pixel 50 of plane 5, and byte 850 is
      // back at pixel 50 of plane 7. A small cover loses the lowest planes.
      const uint64_t k = t % (8 * pixels), pixel = k % pixels;
      const int plane = 7 - static_cast<int>(k / pixels);
      const int v = Luminance(f, s.Row(static_cast<int>(pixel / s.width)) + 3 * (pixel % s.width));
      row[i] = static_cast<BYTE>((row[i] & ~1) | ((v >> plane) & 1));
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgExtractStego1(INT reserved, const BITMAPINFOHEADER* stegoHeader,
                                          const BYTE* stegoBits, BITMAPINFOHEADER* outHeader,
                                          BYTE* outBits) {
  Picture s, o;
  if (!Take24(stegoHeader, stegoBits, &s) || !Take24(outHeader, outBits, &o)) return Fail(0);
  // No size is stored in the cover, so the output picture must have the secret's width and height
  // or the bits land on the wrong pixels.
  const uint64_t pixels = static_cast<uint64_t>(o.width) * o.height;
  uint64_t t = 0;
  for (int y = 0; y < s.height; ++y) {
    const BYTE* row = s.Row(y);
    for (int i = 0; i < 3 * s.width; ++i, ++t) {
      const uint64_t k = t % (8 * pixels), pixel = k % pixels;
      const int plane = 7 - static_cast<int>(k / pixels);
      BYTE* px = o.Row(static_cast<int>(pixel / o.width)) + 3 * (pixel % o.width);
      const BYTE bit = static_cast<BYTE>((row[i] & 1) << plane);
      // Bits are ORed onto what is already there and nothing here clears the picture, so the
      // caller has to supply it zeroed. The three equal channels make a grey result.
      px[0] |= bit, px[1] |= bit, px[2] |= bit;
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgIsHidingStego2(const BITMAPINFOHEADER* secretHeader,
                                           const BITMAPINFOHEADER* coverHeader) {
  BITMAPINFOHEADER s, c;
  if (secretHeader == nullptr || coverHeader == nullptr || !DIB_GetHeader(secretHeader, &s) ||
      !DIB_GetHeader(coverHeader, &c) || !LegacyBitCount(s.biBitCount) || c.biBitCount != 24 ||
      s.biWidth <= 0 || s.biHeight <= 0 || c.biWidth <= 0 || c.biHeight <= 0)
    return 0;
  // Counts pixel bytes without row padding, whereas kqImgSteganography2 uses the padding too. A
  // row of 5 pixels counts as 15 bytes here and 16 there, so this answer is the stricter one.
  const uint64_t capacity = static_cast<uint64_t>(c.biWidth) * c.biHeight * 3 / 8;
  return capacity >= Method2Bytes(s.biBitCount, s.biWidth, s.biHeight);
}

PF_EXTERN_C PF_API int kqImgSteganography2(INT reserved, const BITMAPINFOHEADER* secretHeader,
                                           const BYTE* secretBits, INT passwordLength,
                                           const BYTE* password, BITMAPINFOHEADER* coverHeader,
                                           BYTE* coverBits) {
  Picture s, c;
  if (!TakePicture(secretHeader, secretBits, &s) || !LegacyBitCount(s.bitCount) ||
      !Take24(coverHeader, coverBits, &c))
    return Fail(0);
  ByteStream out(c);
  // The whole picture must fit: nothing is cut.
  if (out.room() < Method2Bytes(s.bitCount, s.width, s.height)) return Fail(0);
  const LegacyIdea idea(passwordLength, password);
  WORD w[4] = {static_cast<WORD>(s.width), static_cast<WORD>(s.height),
               static_cast<WORD>(s.bitCount), kCheckWord2};
  // The header is exactly one IDEA block of four words, enciphered in place before it is stored.
  cipher_idea(w, w, idea.encrypt);
  out.PutBlock(w);
  int count = 0, entrySize = 4;
  const BYTE* table = DIB_GetColorTable(s.header, &count, &entrySize);
  // Writes the full number of entries for the depth, 16 for 4 bits, filling up with zeros if the
  // table is shorter, because the reader expects that fixed count. The fourth byte of an entry is
  // not stored.
  for (int i = 0; i < ColourEntries(s.bitCount); ++i)
    for (int k = 0; k < 3; ++k)
      out.Put(i < count && table != nullptr ? table[i * entrySize + k] : 0);
  const uint64_t n = static_cast<uint64_t>(s.stride) * s.height;
  for (uint64_t i = 0; i < n; ++i) out.Put(s.bits[i]);
  return 1;
}

PF_EXTERN_C PF_API int kqImgExtractStego2(INT reserved, const BITMAPINFOHEADER* stegoHeader,
                                          const BYTE* stegoBits, INT passwordLength,
                                          const BYTE* password, INT reserved2,
                                          BITMAPINFOHEADER** outHeader, BYTE** outBits) {
  if (outHeader != nullptr) *outHeader = nullptr;
  if (outBits != nullptr) *outBits = nullptr;
  Picture p;
  if (!Take24(stegoHeader, stegoBits, &p) || reserved2 != 0 || outHeader == nullptr ||
      outBits == nullptr)
    return Fail(0);
  ByteStream in(p);
  if (in.room() < 8) return Fail(0);
  const LegacyIdea idea(passwordLength, password);
  WORD w[4];
  in.GetBlock(w);
  cipher_idea(w, w, idea.decrypt);
  // A wrong password normally yields a header that fails the tests below. They add 8 to room()
  // because the header has already been read, while Method2Bytes includes it.
  const int bits = w[2];
  // The stored size must be one the picture can carry.
  if (!LegacyBitCount(bits) || w[3] != kCheckWord2 || w[0] == 0 || w[1] == 0 ||
      in.room() + 8 < Method2Bytes(bits, w[0], w[1]))
    return Fail(0);
  BITMAPINFOHEADER t = {};
  t.biSize = sizeof t;
  t.biWidth = w[0];
  t.biHeight = w[1];
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bits);
  // Owns the new bitmap until Release, so the exits in between need no explicit clean-up.
  OwnedDib out;
  if (!DIB_Alloc(&t, 0, &out.header, &out.bits)) return Fail(-1);
  int count = 0, entrySize = 4;
  BYTE* table = DIB_GetColorTable(out.header, &count, &entrySize);
  if (table != nullptr) memset(table, 0, static_cast<size_t>(count) * entrySize);
  for (int i = 0; i < ColourEntries(bits); ++i)
    for (int k = 0; k < 3; ++k) {
      // Read even when there is no entry to put it in, because the cursor must reach the pixel
      // data.
      const BYTE v = in.Get();
      if (i < count && table != nullptr) table[i * entrySize + k] = v;
    }
  Picture o;
  TakePicture(out.header, out.bits, &o);
  const uint64_t n = static_cast<uint64_t>(o.stride) * o.height;
  for (uint64_t i = 0; i < n; ++i) out.bits[i] = in.Get();
  *outHeader = out.header;
  *outBits = out.bits;
  out.Release();
  // Success is reported as the depth of the recovered picture, 1, 4, 8 or 24, not as a plain 1.
  return bits;
}

PF_EXTERN_C PF_API int kqImgGetHideDataLength3(const BITMAPINFOHEADER* coverHeader) {
  BITMAPINFOHEADER h;
  if (coverHeader == nullptr || !DIB_GetHeader(coverHeader, &h) || h.biBitCount != 24 ||
      h.biWidth <= 0 || h.biHeight <= 0)
    return 0;
  // The same sum as Method3Capacity, worked out from the header so that no bits are needed. The
  // upper limit is the largest multiple of 8 that fits an int.
  const int64_t k = static_cast<int64_t>(RowBytes(24, h.biWidth)) * h.biHeight / 8 - 8;
  return static_cast<int>(std::min<int64_t>(k - k % 8, 0x7FFFFFF8));
}

PF_EXTERN_C PF_API int kqImgSteganography3(INT reserved, HANDLE file, INT passwordLength,
                                           const BYTE* password, BITMAPINFOHEADER* coverHeader,
                                           BYTE* coverBits) {
  Picture c;
  if (file == nullptr || file == INVALID_HANDLE_VALUE || !Take24(coverHeader, coverBits, &c))
    return Fail(0);
  DWORD high = 0;
  // INVALID_FILE_SIZE can also be the low half of a real size, so the last error is cleared first
  // and then tells the two cases apart.
  SetLastError(NO_ERROR);
  const DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return Fail(-1);
  // The whole file must fit: nothing is cut.
  const int64_t capacity = Method3Capacity(c);
  // The header keeps the length in one 16-bit word, so 65535 bytes is the limit however large the
  // cover is.
  if (capacity < 0 || high != 0 || size > 65535 || size > capacity) return Fail(0);
  ByteStream out(c);
  const LegacyIdea idea(passwordLength, password);
  WORD w[4] = {static_cast<WORD>(size), 0, 0, kCheckWord3};
  cipher_idea(w, w, idea.encrypt);
  out.PutBlock(w);
  bool ended = false;
  // Reads from the file's current position. A size of 20 makes three blocks, the last with 4 file
  // bytes and 4 zeros. If the file ends early, zeros fill the blocks the header has already
  // promised.
  for (DWORD done = 0; done < size; done += 8) {
    BYTE b[8] = {};
    for (int i = 0; i < 8 && !ended; ++i) {
      DWORD got = 0;
      const int r = kqReadFile(file, b + i, 1, &got, nullptr);
      if (r < 0) return Fail(-1);
      if (r == 0 || got != 1) ended = true, b[i] = 0;
    }
    // File bytes are paired high byte first, unlike the low-first order of PutBlock;
    // kqImgExtractStego3 has to undo both orders.
    for (int i = 0; i < 4; ++i) w[i] = static_cast<WORD>(b[2 * i] << 8 | b[2 * i + 1]);
    cipher_idea(w, w, idea.encrypt);
    out.PutBlock(w);
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgExtractStego3(INT reserved, const BITMAPINFOHEADER* stegoHeader,
                                          const BYTE* stegoBits, INT passwordLength,
                                          const BYTE* password, HANDLE file) {
  Picture p;
  if (!Take24(stegoHeader, stegoBits, &p) || file == nullptr || file == INVALID_HANDLE_VALUE ||
      Method3Capacity(p) < 0)
    return Fail(0);
  ByteStream in(p);
  const LegacyIdea idea(passwordLength, password);
  WORD w[4];
  in.GetBlock(w);
  cipher_idea(w, w, idea.decrypt);
  const DWORD length = w[0];
  if (length == 0 || w[3] != kCheckWord3 || length > Method3Capacity(p)) return Fail(0);
  // The inner loop advances the count and stops inside a block: for a length of 20 the third block
  // gives 4 bytes and its padding is dropped.
  for (DWORD done = 0; done < length;) {
    in.GetBlock(w);
    cipher_idea(w, w, idea.decrypt);
    for (int i = 0; i < 8 && done < length; ++i, ++done) {
      const BYTE b = static_cast<BYTE>(i % 2 == 0 ? w[i / 2] >> 8 : w[i / 2]);
      DWORD put = 0;
      const int r = kqWriteFile(file, &b, 1, &put, nullptr);
      if (r <= 0) return Fail(r);
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgIsHidingStego4(DWORD length, const BITMAPINFOHEADER* header,
                                           const BYTE* bits, BYTE** map) {
  if (map != nullptr) *map = nullptr;
  Picture p;
  if (length == 0 || !Take24(header, bits, &p)) return 0;
  const BlockGrid g(p);
  const uint64_t pieces = CeilDiv8(length);
  KqBlock<BYTE> marks;
  if (map != nullptr) {
    // Asks for at least one byte, so a picture without any whole block does not lead to an empty
    // allocation.
    if (!marks.Allocate(nullptr, std::max<int64_t>(g.positions(), 1))) return 0;
    memset(marks.get(), 0, static_cast<size_t>(g.positions()));
  }
  if (CountCarriers(g, MapBlocks(pieces), pieces, nullptr, marks.get()) < pieces) return 0;
  // The caller now owns the map, one byte per block position. It fits this picture and this length
  // only, since the map area in front grows with the length.
  if (map != nullptr) *map = marks.Release();
  return 1;
}

PF_EXTERN_C PF_API int kqImgSteganography4(INT reserved, DWORD length, const BYTE* data,
                                           const BYTE* map, BITMAPINFOHEADER* header, BYTE* bits) {
  Picture p;
  if (length == 0 || data == nullptr || !Take24(header, bits, &p)) return Fail(0);
  const BlockGrid g(p);
  const uint64_t pieces = CeilDiv8(length);
  const int64_t first = MapBlocks(pieces);
  // Every piece must find its carrier: nothing is cut.
  if (first > g.positions() || CountCarriers(g, first, pieces, map, nullptr) < pieces)
    return Fail(0);
  // Indexed by piece, but with room for every bit of the map area, so the fill loop below can read
  // past the last piece and find zeros.
  std::vector<BYTE> conj(pieces + 64 * static_cast<size_t>(first), 0);
  Block b;
  uint64_t piece = 0;
  for (int64_t pos = first; pos < g.positions() && piece < pieces; ++pos) {
    // The extractor has no map and goes by complexity, so a supplied map must mark the same blocks
    // that the measurement would choose.
    if (map != nullptr ? map[pos] == 0 : !ComplexAt(g, pos)) continue;
    const uint64_t off = 8 * piece;
    // The last piece may be short: a length of 20 gives pieces of 8, 8 and 4 bytes.
    EncodeBlockPlain(static_cast<int>(std::min<uint64_t>(8, length - off)), data + off, b);
    // Data that forms a simple block would be skipped by the extractor. Conjugation makes it
    // complex, and the flag records that it must be reversed.
    if (!IsComplex(CountBlockBorders(b), kComplexityThreshold)) {
      ConjugateBlock(b);
      conj[piece] = 1;
    }
    g.Write(pos, b);
    ++piece;
  }
  // The map area: N in bits 0-31 of block 0, then one bit per piece.
  for (int64_t k = 0; k < first; ++k) {
    memset(b, 0, sizeof b);
    for (int i = 0; i < 64; ++i) {
      const int64_t bit = 64 * k + i;
      // Bit 40 lies in block 0 and holds the flag of piece 8; the first bit of block 1 is bit 64,
      // for piece 32. The flags are known only once the pieces are written, so this area comes
      // last.
      b[i] = static_cast<BYTE>(bit < 32 ? (length >> bit) & 1 : conj[bit - 32]);
    }
    g.Write(k, b);
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgExtractStego4(INT reserved, const BITMAPINFOHEADER* header,
                                          const BYTE* bits, DWORD* length, BYTE** data) {
  if (length == nullptr || data == nullptr) return Fail(0);
  *length = 0;
  *data = nullptr;
  Picture p;
  if (!Take24(header, bits, &p)) return Fail(0);
  const BlockGrid g(p);
  if (g.positions() == 0) return Fail(0);
  Block b;
  g.Read(0, b);
  DWORD n = 0;
  // In a picture with no stream this is an arbitrary number, which is why it is checked against
  // the block count before anything is allocated.
  for (int i = 0; i < 32; ++i) n |= static_cast<DWORD>(b[i] & 1) << i;
  const uint64_t pieces = CeilDiv8(n);
  const int64_t first = MapBlocks(pieces);
  // The stored length must fit the blocks after the map area.
  if (first > g.positions() || pieces > static_cast<uint64_t>(g.positions() - first))
    return Fail(0);
  std::vector<BYTE> conj(64 * static_cast<size_t>(first), 0);
  for (int64_t k = 0; k < first; ++k) {
    // Block 0 is still in b from reading the length. Here conj includes the 32 length bits, so
    // piece flags start at index 32, unlike in the writer.
    if (k != 0) g.Read(k, b);
    for (int i = 0; i < 64; ++i) conj[64 * k + i] = b[i] & 1;
  }
  KqBlock<BYTE> out;
  // A length of 0 still allocates one byte, so success comes with a non-null buffer for the caller
  // to release.
  if (!out.Allocate(nullptr, std::max<DWORD>(n, 1))) return Fail(0);
  memset(out.get(), 0, std::max<DWORD>(n, 1));
  uint64_t piece = 0;
  for (int64_t pos = first; pos < g.positions() && piece < pieces; ++pos) {
    g.Read(pos, b);
    // Test the block as stored, before reversing the conjugation; afterwards a piece that had been
    // conjugated would look simple and be passed over.
    if (!IsComplex(CountBlockBorders(b), kComplexityThreshold)) continue;
    if (conj[32 + piece]) ConjugateBlock(b);
    const uint64_t off = 8 * piece;
    DecodeBlockPlain(static_cast<int>(std::min<uint64_t>(8, n - off)), out.get() + off, b);
    ++piece;
  }
  *length = n;
  *data = out.Release();
  return 1;
}

// Methods 41-43 and 81-87: a palette picture reduced to n base colours whose colour table
// holds every base colour in 2^d variants; each pixel's variant carries d stream bits in the
// low colour bits, readable from the palette or from the pixels of a true-colour copy.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "colormap_channel.h"
#include "pixops.h"

namespace pixhide {

namespace {

// Turns a picture into a palette picture whose variant colours carry a byte stream, and finds and
// reads such streams again. InitColorMapContext must run first: it reduces the colours, builds the
// variants and leaves the working picture in the StegoContext, which ExitColorMapContext frees.
// Embedding writes header, name record and payload through one ColorMapChannel, whose cursor fixes
// their order, and then converts the working picture into the result. Reading needs no context: it
// tries each method code on the picture and goes on with the one found.
int Log2(int n) {
  int l = 0;
  while ((1 << l) < n) ++l;
  return l;
}

// Rebuilds the colour table into variants and re-indexes every pixel to the variant that
// shows its own colour.
int BuildColorMapPalette(int n, const Picture& p) {
  // With n = 64 and 256 entries, bits is 6 and d is 2, so the mask covers the lowest bit of blue
  // and of green. That d is at least 1 rests on the caller's check of n against the depth.
  const int bits = Log2(n);
  const Palette pal(p);
  if (bits < 1 || bits > 7 || (1 << bits) != n || (pal.count != 256 && pal.count != 16)) return 0;
  const int d = Log2(pal.count) - bits;
  const DWORD mask = Spread((1 << d) - 1, d);
  // A copy is needed because the first round below overwrites the base colours that later rounds
  // and the pixel loop still read.
  std::vector<DWORD> old(static_cast<size_t>(pal.count));
  for (int i = 0; i < pal.count; ++i) old[static_cast<size_t>(i)] = pal.Colour(i);
  for (int j = 0; j < pal.count / n; ++j)
    for (int b = 0; b < n; ++b)
      pal.SetColour(j * n + b, (old[static_cast<size_t>(b)] & ~mask) | Spread(j, d));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int i = PixelIndex(p.Row(y), x, p.bitCount);
      // With n = 64, a pixel of index 5 whose colour has the blue bit set and the green bit clear
      // gets variant 1, index 69. That entry holds exactly the old colour 5, so the picture looks
      // the same.
      SetPixelIndex(p.Row(y), x, p.bitCount,
                    i % n + n * Gather(old[static_cast<size_t>(i)] & mask, d));
    }
  return 1;
}

struct ColorMapContext {
  int n;
  Picture work;
  int code;
};

// Borrows the working picture from the context. The code joins depth and colour count: 8 bits with
// 64 colours give 86, 4 bits with 8 colours give 43.
ColorMapContext View(const StegoContext* c) {
  ColorMapContext m{static_cast<int>(c->field[0]), {}, 0};
  TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(c->field[1]),
              reinterpret_cast<BYTE*>(c->field[2]), &m.work);
  m.code = m.work.bitCount * 10 + Log2(m.n);
  return m;
}

// Writes the stream into the working picture and hands it to the result picture.
int WriteColorMapStream(const ColorMapContext& m, const std::vector<BYTE>& head, const BYTE* stored,
                        size_t n, const Picture& result) {
  // The writes land in the context's own picture, even though the context is passed as const.
  // Callers check the capacity beforehand.
  ColorMapChannel ch(m.work, m.code);
  ch.Write(head.data(), head.size());
  if (n != 0) ch.Write(stored, n);
  return DIB_ConvertBuff(m.work.header, m.work.bits, result.header, result.bits) ? 1 : 0;
}

// The code (87 .. 81, 43 .. 41) whose header the picture carries; a candidate whose
// password check accepts ends the search, else the last valid one.
int ProbeColorMapMethod(const Picture& p, DWORD passwordLength, const BYTE* password) {
  static const int kCodes[] = {87, 86, 85, 84, 83, 82, 81, 43, 42, 41};
  int found = 0;
  for (int m : kCodes) {
    // A fresh channel per candidate puts the cursor back at the first pixel.
    ColorMapChannel ch(p, m);
    StegoHeader h;
    // Codes with the same number of data bits, such as 86 and 42, read identical bits, so only the
    // method field tells them apart. The version is not tested here, which lets ProbeColorMap
    // report a newer stream.
    if (!ReadHeader(ch, &h) || h.headerSize != STEGO_HEADER_SIZE ||
        h.signature != STEGO_SIGNATURE || h.method != m || h.auxLength != 0 || h.passwordMode > 1 ||
        h.cipher > 2 || !PayloadFits(h, ch.CarrierBits() / 8))
      continue;
    // Recorded before the password check, so a wrong password still yields a code.
    found = m;
    StegoNameRecord name;
    ReadNameRecord(ch, h, &name);
    const bool accepted =
        VerifyStegoPassword(h.passwordMode, name.digest, passwordLength, password, name.name);
    // Each candidate's name is released here, after the password check that uses it.
    if (name.name != nullptr) kqFree(name.name);
    if (accepted) break;
  }
  return found;
}

}  // namespace

HeaderState ProbeColorMap(const Picture& p, StegoHeader* h, StegoNameRecord* name) {
  const int code = ProbeColorMapMethod(p, 0, nullptr);
  if (code == 0) return HeaderState::kOther;
  ColorMapChannel ch(p, code);
  ReadHeader(ch, h);
  // Tested before the name record is read, so nothing past the header of a newer stream is
  // interpreted.
  if (h->version > 0) return HeaderState::kNewer;
  if (name != nullptr) ReadNameRecord(ch, *h, name);
  return HeaderState::kValid;
}

int InitColorMapContext(const Picture& p, int code, StegoContext* c) {
  // Cleared first, so that ExitColorMapContext finds nothing to free after a failure.
  memset(c, 0, sizeof *c);
  // Code 86 gives depth 8 and n = 64. A code ending in 0 gives n = 1, which passes the test below
  // and is turned down by BuildColorMapPalette.
  const int depth = code / 10, n = 1 << (code % 10);
  const int b = p.bitCount;
  if ((depth != 4 && depth != 8) || n >= (1 << depth) ||
      (b != 32 && b != 24 && b != 8 && b != 4 && b != 1))
    return 0;
  BITMAPINFOHEADER t;
  DIB_GetHeader(p.header, &t);
  t.biBitCount = static_cast<WORD>(depth);
  // Zero stands for a full colour table of 16 or 256 entries, the only sizes BuildColorMapPalette
  // accepts.
  t.biClrUsed = t.biClrImportant = 0;
  OwnedDib work;
  if (!DIB_Alloc(&t, 0, &work.header, &work.bits)) {
    DIB_SetLastError(DIBERR_EXTERNAL);
    return -1;
  }
  // Colours are counted and reduced on a 24-bit copy, so that a picture with at most n
  // colours keeps exactly those, in counted order, as the first n entries.
  OwnedDib src24;
  const BITMAPINFOHEADER* sh = p.header;
  const BYTE* sb = p.bits;
  if (b != 24 || sh->biSize != sizeof(BITMAPINFOHEADER)) {
    if (!DIB_ConvertBitCount1(p.header, p.bits, 24, &src24.header, &src24.bits)) {
      DIB_SetLastError(DIBERR_EXTERNAL);
      return -1;
    }
    sh = src24.header;
    sb = src24.bits;
  }
  RGBQUAD list[256];
  int counts[256];
  int count = DIB_CountColor(sh, sb, n, list, counts);
  // With more than n colours the list cannot serve as the palette, so it is passed on as empty.
  if (count > n) count = 0;
  Picture w;
  if (DIB_Convert(sh, sb, QUANTIZE_OPTIMAL_FS, n, 0, count, list, counts, work.header, work.bits) <
          0 ||
      !TakePicture(work.header, work.bits, &w)) {
    DIB_SetLastError(DIBERR_EXTERNAL);
    return -1;
  }
  const int built = BuildColorMapPalette(n, w);
  if (built != 1) return built;
  c->field[0] = n;
  c->field[1] = reinterpret_cast<LONG_PTR>(work.header);
  c->field[2] = reinterpret_cast<LONG_PTR>(work.bits);
  // Gives up ownership only once the context holds both pointers; every earlier return frees the
  // picture.
  work.Release();
  return 1;
}

void ExitColorMapContext(StegoContext* c) {
  if (c->field[1] != 0)
    DIB_Free(reinterpret_cast<BITMAPINFOHEADER*>(c->field[1]),
             reinterpret_cast<BYTE*>(c->field[2]));
  // Clearing the fields makes a second call do nothing.
  c->field[0] = c->field[1] = c->field[2] = 0;
}

DWORD GetColorMapHidingLength(int mode, int cipher, const char* name, const StegoContext* c) {
  const ColorMapContext m = View(c);
  return kqImgGetHidingLengthC(static_cast<WORD>(mode), static_cast<WORD>(cipher), name, m.n,
                               m.work.bitCount, m.work.width, m.work.height);
}

int EmbedColorMap(const EmbedRequest& r, const StegoContext* c, const Picture& result) {
  const ColorMapContext m = View(c);
  const int mode = r.passwordLength != 0 ? r.mode : 0;
  const DWORD capacity = GetColorMapHidingLength(mode, r.cipher, r.name, c);
  if (capacity == 0 || r.length > capacity || result.width != m.work.width ||
      result.height != m.work.height) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  StegoHeader h;
  StegoNameRecord name;
  ComposeFields(m.code, r, &h, &name);
  const PayloadCipher cipher(r.cipher, m.code, r.passwordLength, r.password);
  const std::vector<BYTE> stored = StoredPayload(cipher, r.payload, r.length);
  return WriteColorMapStream(m, StreamHead(h, name), stored.data(), stored.size(), result);
}

int SetColorMapHipBuffer(const HipParts& hip, const StegoContext* c, const Picture& result) {
  const ColorMapContext m = View(c);
  const DWORD capacity =
      GetColorMapHidingLength(hip.header.passwordMode, hip.header.cipher, hip.name.name, c);
  // Sizes must match because the whole working picture is converted into the result.
  if (capacity == 0 || result.width != m.work.width || result.height != m.work.height) return 0;
  const int written = WriteColorMapStream(m, StreamHead(hip.header, hip.name), hip.stored,
                                          std::min<size_t>(capacity, hip.storedLength), result);
  if (written <= 0) return written;
  return hip.storedLength > capacity ? 2 : 1;
}

int ExtractColorMap(const Picture& p, const ExtractRequest& r) {
  ClearOutputs(r);
  const int code = ProbeColorMapMethod(p, r.passwordLength, r.password);
  if (code == 0) return 0;
  ColorMapChannel ch(p, code);
  StegoHeader h;
  ReadHeader(ch, &h);
  StegoNameRecord name;
  // Must follow ReadHeader on the same channel, as it leaves the cursor where ExtractPayload goes
  // on.
  ReadNameRecord(ch, h, &name);
  return ReportOutcome(ExtractPayload(ch, code, h, &name, r));
}

}  // namespace pixhide

using namespace pixhide;

PF_EXTERN_C PF_API DWORD kqImgGetHidingLengthC(WORD passwordMode, WORD cipher, LPCSTR name,
                                               INT colors, INT depth, INT width, INT height) {
  if (width <= 0 || height <= 0) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  if ((depth != 8 && depth != 4) || colors < 1) return 0;
  // For 64 colours at depth 8 and 100 by 100 pixels this is 2 * 10000 = 20000 bits, or 2500 bytes
  // before the stream's own overhead. Working in double keeps width times height from overflowing
  // an int.
  const double bits = (depth - log2(static_cast<double>(colors))) * width * height;
  // Also catches the negative result of more colours than the depth can hold, which must not reach
  // the unsigned conversion below.
  if (!(bits >= 8)) return 0;
  return SequentialCapacity(static_cast<uint64_t>(bits), passwordMode, cipher, name);
}

// Embedding a payload into a picture through the steganography engine, measuring a picture's
// capacity (with the automatic choice of a method), probing for and extracting this
// container's streams, and converting the oldest payload layout to an item stream.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "picwindow_stego.h"
#include "pixops.h"  // DIB_Convert
#include "platform/byteorder.h"
#include "stego_internal.h"
#include "stego_testing.h"
#include "uikit.h"

namespace {

// These methods work on a 24-bit copy in kqStego_Embed. For 11 to 18 the last digit, 1 to 8, is a
// parameter of its own, which kqStego_GetMaxEmbedSize passes on as m % 10.
bool IsWholeImageMethod(int m) { return m == 0 || m == 1 || m == 2 || (m >= 11 && m <= 18); }
// These methods need an 8-bit picture. The number packs two values: m % 10 is the power of two of
// the colour count and m / 10 the kind, so 43 means 8 colours of kind 4 and 87 means 128 colours
// of kind 8.
bool IsColorMapMethod(int m) { return (m >= 41 && m <= 43) || (m >= 81 && m <= 87); }

// A picture the container owns (freed with it unless released).
struct OwnedDib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  OwnedDib() = default;
  // Two owners of the same blocks would free them twice, so ownership moves only by taking the
  // pointers and nulling the fields, as kqStego_Embed does.
  OwnedDib(const OwnedDib&) = delete;
  OwnedDib& operator=(const OwnedDib&) = delete;
  ~OwnedDib() { DIB_Free(header, bits); }
};

// An engine context ended when it goes out of scope (harmless when never prepared).
struct Context {
  // Kept beside the context because DIB_ExitStego must be given the method the context was
  // prepared for.
  WORD method;
  StegoContext context{};
  explicit Context(WORD m) : method(m) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() { DIB_ExitStego(method, &context); }
};

// A copy of the picture at `bitCount` bits; for a colour-map method, a deeper picture is
// reduced to 2^(method mod 10) colours.
bool WorkingCopy(const BITMAPINFOHEADER* header, const BYTE* bits, int bitCount, int method,
                 OwnedDib* out) {
  // Plain conversion is enough for a 24-bit copy and for sources that already have 8 bits or
  // fewer. Only a deeper source headed for 8 bits goes on to the colour reduction below.
  if (bitCount == 24 || header->biBitCount <= 8)
    return DIB_ConvertBitCount1(header, bits, bitCount, &out->header, &out->bits) == 1;
  BITMAPINFOHEADER t;
  if (!DIB_GetHeader(header, &t)) return false;
  t.biBitCount = 8;
  // A colour count of 0 in an 8-bit header stands for the full table of 256 entries, so the table
  // is allocated whole even though method 43, for example, reduces the picture to 1 << 3 = 8
  // colours.
  t.biClrUsed = t.biClrImportant = 0;
  // A block allocated before a failure already belongs to *out, whose destructor frees it.
  if (!DIB_Alloc(&t, 0, &out->header, &out->bits) ||
      DIB_Convert(header, bits, QUANTIZE_OPTIMAL_FS, 1 << (method % 10), 0, 0, nullptr, nullptr,
                  out->header, out->bits) < 0)
    return false;
  // The converted header takes the source's colour count; the copy keeps its whole table.
  out->header->biClrUsed = out->header->biClrImportant = 0;
  return true;
}

// The height is negative in a top-down picture, hence labs; the product is taken in size_t so that
// large pictures do not overflow an int.
size_t PixelBytes(const BITMAPINFOHEADER* header) {
  return (size_t)DIB_GetLineLength(header, 0) * (size_t)labs(header->biHeight);
}

// Copies the header, colour table and pixels of `from` into the caller's picture when both
// have the same layout; false when they do not.
bool CopyBack(const OwnedDib& from, BITMAPINFOHEADER* header, BYTE* bits) {
  int fromCount = 0, fromEntry = 0, toCount = 0, toEntry = 0;
  BYTE* fromTable = DIB_GetColorTable(from.header, &fromCount, &fromEntry);
  BYTE* toTable = DIB_GetColorTable(header, &toCount, &toEntry);
  // These comparisons must all pass before anything is written, since the copies below rely on the
  // caller's blocks having the same sizes. An 8-bit picture embedded with method 13 fails here,
  // its working copy being 24-bit, and the caller then swaps pictures instead.
  if (from.header->biBitCount != header->biBitCount || fromCount != toCount ||
      fromEntry != toEntry || PixelBytes(from.header) != PixelBytes(header))
    return false;
  *header = *from.header;
  if (fromCount > 0 && fromTable && toTable)
    memcpy(toTable, fromTable, (size_t)fromCount * fromEntry);
  memcpy(bits, from.bits, PixelBytes(header));
  return true;
}

// The capacity of one method on a prepared context.
DWORD MethodCapacity(int method, int passwordMode, int cipher, const BITMAPINFOHEADER* header,
                     StegoContext* context) {
  if (!IsWholeImageMethod(method) && !IsColorMapMethod(method)) return 0;
  // Method 1's answer depends on the payload length asked about, so no single call gives the
  // capacity. The other methods are asked once, with length 0.
  if (method == 1) {
    if (!header) return 0;
    // Bisection for the largest payload whose own bookkeeping still leaves room for it.
    long long lo = 0, hi = (long long)header->biWidth * labs(header->biHeight) * 3;
    // The engine takes the length as a DWORD, so the search must not go past what one can hold.
    // The starting bound is three bytes a pixel: 100 by 50 gives 15000.
    if (hi > 0xFFFFFFFFLL) hi = 0xFFFFFFFFLL;
    while (lo <= hi) {
      const long long mid = (lo + hi) / 2;
      const long long got = DIB_GetHidingLength(1, (DWORD)mid, (SHORT)passwordMode, (WORD)cipher,
                                                STEGO_TAG_V3, context);
      if (got == mid) return (DWORD)mid;
      // An answer below mid means that mid does not fit: with hi at 15000, mid is 7500, and an
      // answer of 6000 moves hi to 7499. A larger answer moves lo up instead.
      if (got < mid)
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    // Without an exact match the loop ends with hi one below lo, on the last length that still
    // fitted, or at -1 when none did.
    return hi < 0 ? 0 : (DWORD)hi;
  }
  const DWORD got = DIB_GetHidingLength((WORD)method, 0, (SHORT)passwordMode, (WORD)cipher,
                                        STEGO_TAG_V3, context);
  // Method 2 is reported at three quarters, so 1000 becomes 750; kqStego_Embed scales the figure
  // up again. The product is taken in 64 bits because got * 3 can exceed a DWORD.
  return method == 2 ? (DWORD)((unsigned long long)got * 3 / 4) : got;
}

// ---- The oldest payload layout -----------------------------------------------------------

constexpr size_t kOldestTableBudget = size_t{16} << 20;

// Converts a payload of the oldest layout into an item stream: the stream's length, 0 when
// the payload does not hold together, -1 out of memory.
int ConvertOldest(const BYTE* data, DWORD size, BYTE** payload) {
  // The layout is a little-endian table length h, h bytes of deflated table, then the items'
  // stored bytes one after another.
  if (size < 4) return 0;
  const DWORD h = PfReadLE32(data);
  // Compared with size - 4 rather than as h + 4 > size, because that sum could wrap for a huge h.
  if (h > size - 4) return 0;
  std::string table;
  int z = stego::InflateBounded(data + 4, h, kOldestTableBudget, table);
  if (z != 1) return z == 2 ? 0 : z;
  if (table.size() < 8) return 0;
  const BYTE* t = (const BYTE*)table.data();
  const size_t n = t[2] | t[3] << 8;
  // The table has an 8-byte head with the item count at offset 2, then 16 bytes an item, then the
  // names. Three items need at least 8 + 48 = 56 bytes.
  if (8 + 16 * n > table.size()) return 0;
  StegoFileHeader list{};
  if (n > 0 && !kqAlloc(nullptr, (int)(n * sizeof(StegoFileInfo)), &list.items)) return -1;
  list.count = (int)n;
  // Two cursors advance item by item: names through the inflated table and stored through the
  // payload. Neither passes the end of its buffer, which keeps the subtractions in the loop's
  // bounds check from wrapping.
  size_t names = 8 + 16 * n;  // where the next name starts
  size_t stored = 4 + (size_t)h;
  size_t unpacked = 0;
  int result = 1;
  std::string bytes;
  for (size_t i = 0; i < n && result == 1; ++i) {
    const BYTE* d = t + 8 + 16 * i;
    const DWORD nameLength = PfReadLE32(d), flags = PfReadLE32(d + 4),
                dataLength = PfReadLE32(d + 8), storedLength = PfReadLE32(d + 12);
    StegoFileInfo& item = list.items[i];
    // The low 16 bits of flags are the type, bits 16 to 19 the level, and bit 24 marks deflated
    // data: 0x01060000 is type 0, level 6, deflated.
    item.type = flags & 0xFFFF;
    item.level = (flags >> 16) & 0xF;
    if (nameLength > STEGO_MAX_TEXT || nameLength > table.size() - names ||
        storedLength > size - stored) {
      // Leaves the loop rather than the function, so that the items built so far are freed at the
      // end.
      result = 0;
      break;
    }
    if (nameLength > 0) {
      if (!kqAlloc(nullptr, (int)nameLength + 1, &item.name)) {
        result = -1;
        break;
      }
      memcpy(item.name, t + names, nameLength);
    }
    names += nameLength;
    bytes.clear();
    if (flags & (1u << 24)) {
      // The deflated items share one budget. Each may take what is left of it, but no more than
      // its declared length, so an item that inflates further stops with 2 and the payload is
      // refused.
      const size_t left = stego::UnpackBudget() - unpacked;
      z = stego::InflateBounded(data + stored, storedLength, dataLength < left ? dataLength : left,
                                bytes);
      unpacked += bytes.size();
      if (z != 1) {
        result = z == 2 ? 0 : z;
        break;
      }
    } else {
      bytes.assign((const char*)data + stored, storedLength);
    }
    stored += storedLength;
    // Catches data shorter than declared and, for items stored as they are, any difference between
    // the two lengths.
    if (bytes.size() != dataLength) {
      result = 0;
      break;
    }
    if (!stego::ToBlock(bytes.data(), bytes.size(), &item.data)) {
      result = -1;
      break;
    }
    item.dataLength = dataLength;
  }
  // The finished list is packed into a new stream whose length becomes the result. The list itself
  // is freed next, whether or not this worked.
  if (result == 1) result = (int)kqStego_AddEmbedData(&list, 0, 0, payload, nullptr);
  kqStego_FreeFileHeader(&list);
  return result;
}

}  // namespace

// Gives tests a way to ConvertOldest, which is local to this source.
PF_EXTERN_C PF_API int StegoTest_ConvertOldest(const BYTE* data, DWORD size, BYTE** payload) try {
  *payload = nullptr;
  return ConvertOldest(data, size, payload);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_GetMaxEmbedSize(const BITMAPINFOHEADER* header, const BYTE* bits,
                                               int passwordMode, int* method) try {
  // The picture's bits are checked only further down, because the colour-map methods and 11 to 18
  // are measured from the dimensions alone.
  if (!method || !header) return 0;
  const int m = *method;
  const int width = header->biWidth, height = abs(header->biHeight);
  if (IsColorMapMethod(m))
    return (int)kqImgGetHidingLengthC((WORD)passwordMode, stgSecurityCAST, STEGO_TAG_V3,
                                      1 << (m % 10), m / 10, width, height);
  if (m >= 11 && m <= 18)
    return (int)kqImgGetHidingLengthD((WORD)passwordMode, stgSecurityCAST, STEGO_TAG_V3, m % 10,
                                      width, height);
  if (!(m == 0 || m == 1 || m == 2 || m == STEGO_METHOD_AUTO) || !bits) return 0;
  OwnedDib copy;
  // h and b stand for the picture to measure: the caller's own when it is already 24-bit,
  // otherwise the copy.
  BITMAPINFOHEADER* h = const_cast<BITMAPINFOHEADER*>(header);
  BYTE* b = const_cast<BYTE*>(bits);
  if (header->biBitCount != 24) {
    if (!WorkingCopy(header, bits, 24, m, &copy)) return 0;
    h = copy.header;
    b = copy.bits;
  }
  if (m != STEGO_METHOD_AUTO) {
    Context c((WORD)m);
    const int init = DIB_InitializeStego((WORD)m, h, b, &c.context);
    return init != 1 ? init : (int)MethodCapacity(m, passwordMode, stgSecurityCAST, h, &c.context);
  }
  DWORD capacity[3] = {};
  const int candidates[3] = {2, 13, 14};
  for (int i = 0; i < 3; ++i) {
    Context c((WORD)candidates[i]);
    const int init = DIB_InitializeStego((WORD)candidates[i], h, b, &c.context);
    // One candidate that cannot be prepared ends the measurement with the engine's result, whereas
    // kqStego_Embed counts such a candidate as capacity 0 and goes on.
    if (init != 1) return init;
    capacity[i] = MethodCapacity(candidates[i], passwordMode, stgSecurityCAST, h, &c.context);
  }
  // Method 13 wins a tie; 900 for method 2 against 1000 for method 13 gives 13 and 1000.
  const bool lsb = capacity[1] >= capacity[0];
  *method = lsb ? 13 : 2;
  return (int)capacity[lsb ? 1 : 0];
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqStego_Embed(BITMAPINFOHEADER** header, BYTE** bits, const void* data,
                                     DWORD length, int passwordMode, DWORD passwordLength,
                                     LPCSTR password, int cipher, int* method, int verify) try {
  if (!method || !header || !bits || !*header || !*bits || !data ||
      (passwordMode == 1 && passwordLength == 0))
    return 0;
  const int m = *method;
  int bitCount = 0;
  if (m == STEGO_METHOD_AUTO || IsWholeImageMethod(m))
    bitCount = 24;
  else if (IsColorMapMethod(m))
    bitCount = 8;
  else
    return 0;
  // The engine always works on a copy, so that a failure leaves the caller's picture as it was.
  OwnedDib work;
  if (!WorkingCopy(*header, *bits, bitCount, m, &work)) return 0;
  const BYTE* payload = (const BYTE*)data;
  // The context passed in must have been prepared on this same working copy, and must still be
  // alive.
  auto hide = [&](int chosen, StegoContext* context) {
    return DIB_Steganography(nullptr, (WORD)chosen, 0, length, payload, (WORD)passwordMode,
                             passwordLength, (const BYTE*)password, (WORD)cipher, STEGO_TAG_V3,
                             context, work.header, work.bits);
  };
  int result = 0;
  if (m == STEGO_METHOD_AUTO) {
    // All the contexts live until the end of this branch, so the chosen one is still prepared when
    // hide uses it.
    Context contexts[3] = {Context(2), Context(13), Context(14)};
    DWORD capacity[3] = {};
    for (int i = 0; i < 3; ++i) {
      Context& c = contexts[i];
      if (DIB_InitializeStego(c.method, work.header, work.bits, &c.context) == 1)
        capacity[i] = MethodCapacity(c.method, passwordMode, cipher, work.header, &c.context);
    }
    const bool lsb = capacity[1] >= capacity[0];
    *method = lsb ? 13 : 2;
    // Method 2's capacity is measured at 0.75 of the whole; the automatic path takes the whole.
    const unsigned long long room = lsb ? capacity[1] : (unsigned long long)capacity[0] * 4 / 3;
    // With a measured 750 for method 2 the room is 1000: a payload of 1000 bytes goes in and 1001
    // is too large. *method is already set by then, even when the payload is refused.
    result = room < length ? STEGO_TOO_LARGE : hide(*method, &contexts[lsb ? 1 : 0].context);
  } else {
    Context c((WORD)m);
    result = DIB_InitializeStego((WORD)m, work.header, work.bits, &c.context);
    if (result == 1) {
      unsigned long long room = MethodCapacity(m, passwordMode, cipher, work.header, &c.context);
      // When method 2 is asked for by number, the room is 8/7 of the measured figure, so 750
      // becomes 857.
      if (m == 2) room = room * 8 / 7;
      result = room < length ? STEGO_TOO_LARGE : hide(m, &c.context);
    }
  }
  // The read-back uses the working copy before anything reaches the caller's picture, so a
  // mismatch costs the caller nothing.
  if (verify && result > 0) {
    const bool withPassword = passwordMode == 1;
    DWORD value = 0, got = 0xFFFFFFFF;
    BYTE* back = nullptr;
    char* name = nullptr;
    result = DIB_ExtractStego(0, work.header, work.bits, withPassword ? passwordLength : 0,
                              withPassword ? (const BYTE*)password : nullptr, &value, &got, &back,
                              &name);
    // The lengths are compared first, which keeps memcmp inside both blocks.
    if (result > 0 && (got != length || memcmp(back, payload, length) != 0))
      result = STEGO_VERIFY_FAILED;
    kqFree(back);
    kqFree(name);
  }
  if (result != 1) return result;
  if (!CopyBack(work, *header, *bits)) {
    DIB_Free(*header, *bits);
    *header = work.header;
    *bits = work.bits;
    // Ownership has passed to the caller; without these nulls the destructor of work would free
    // the picture just handed out.
    work.header = nullptr;
    work.bits = nullptr;
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqStego_IsEmbededEx(const BITMAPINFOHEADER* header, const BYTE* bits,
                                           StegoInfo* info, int* flags) {
  if (flags) *flags = 0;
  if (!header || !bits) return 0;
  char* name = nullptr;
  int found = DIB_IsHidedStegoEx(header, bits, &name, info);
  int result = 0;
  if ((found & STEGO_FOUND) && !(found & STEGO_NEWER_VERSION)) {
    // A stream with a foreign tag is not counted as embedded, but the flags then report it as a
    // newer version, so the caller can tell it from a picture with nothing hidden.
    if (StegoIsSuiteTag(name))
      result = 1;
    else
      found |= STEGO_NEWER_VERSION;
  }
  kqFree(name);
  if (flags) *flags = found;
  return result;
}

PF_EXTERN_C PF_API int kqStego_IsEmbeded(const BITMAPINFOHEADER* header, const BYTE* bits,
                                         int* flags) {
  return kqStego_IsEmbededEx(header, bits, nullptr, flags);
}

PF_EXTERN_C PF_API int kqStego_Extract(const BITMAPINFOHEADER* header, const BYTE* bits,
                                       DWORD passwordLength, LPCSTR password, BYTE** payload) try {
  if (payload) *payload = nullptr;
  if (!header || !bits || !payload) return 0;
  char* name = nullptr;
  const int flags = DIB_IsHidedStego(header, bits, &name);
  const bool ours =
      (flags & STEGO_FOUND) && !(flags & STEGO_NEWER_VERSION) && StegoIsSuiteTag(name);
  kqFree(name);
  if (!ours) return 0;
  // A password given for an unprotected picture is ignored instead of making the extraction fail.
  if (!(flags & STEGO_HAS_PASSWORD)) passwordLength = 0;
  DWORD value = 0, length = 0xFFFFFFFF;
  BYTE* data = nullptr;
  name = nullptr;
  const int got = DIB_ExtractStego(0, header, bits, passwordLength, (const BYTE*)password, &value,
                                   &length, &data, &name);
  int result = 0;
  // The length is returned as an int, so a longer payload counts as nothing found. An engine
  // failure also leaves the result at 0.
  if (got > 0 && length <= 0x7FFFFFFF) {
    // Payloads with these two tags are item streams already, so the block goes to the caller
    // uncopied, and data is nulled to keep it from the kqFree below. Any other suite tag goes
    // through ConvertOldest.
    if (name && (strcmp(name, STEGO_TAG_V3) == 0 || strcmp(name, STEGO_TAG_V2) == 0)) {
      *payload = data;
      data = nullptr;
      result = (int)length;
    } else {
      result = ConvertOldest(data, length, payload);
    }
  }
  kqFree(data);
  kqFree(name);
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_GetFileHeaderFromDIB(const BITMAPINFOHEADER* header,
                                                    const BYTE* bits, DWORD passwordLength,
                                                    LPCSTR password, StegoFileHeader* list) {
  if (list) *list = StegoFileHeader{};
  if (!header || !bits || !list) return 0;
  BYTE* payload = nullptr;
  const int length = kqStego_Extract(header, bits, passwordLength, password, &payload);
  if (length <= 0) return length;
  const int result = kqStego_GetFileHeader(payload, (DWORD)length, list);
  kqFree(payload);
  return result;
}

// Whole pictures of any depth over the STG_ functions: conversion to the method's depth, the
// automatic choice between methods 2 and 13, verification, and the fall-back to the DIB_
// generation, whose name record then plays the tag.
#include <limits.h>
#include <string.h>

#include "colormap_channel.h"
#include "pixops.h"
#include "stg_internal.h"

namespace pixhide {

namespace {

// A new picture of the picture's size at `bitCount` bits, with a normalised header.
bool AllocLike(const Picture& p, int bitCount, OwnedDib* out) {
  // The header keeps the source's size but becomes uncompressed at the new depth. A colour count
  // of 0 means the full table for that depth, 256 entries at 8 bits, so a short palette in the
  // source doesn't shorten the new one.
  BITMAPINFOHEADER t;
  if (!DIB_GetHeader(p.header, &t)) return false;
  t.biSize = sizeof t;
  t.biBitCount = static_cast<WORD>(bitCount);
  t.biCompression = BI_RGB;
  t.biClrUsed = t.biClrImportant = 0;
  return DIB_Alloc(&t, 0, &out->header, &out->bits) != 0;
}

// A copy of the picture at `bitCount` bits.
bool CopyAt(const Picture& p, int bitCount, OwnedDib* out) {
  return AllocLike(p, bitCount, out) && DIB_ConvertBuff(p.header, p.bits, out->header, out->bits);
}

// The copy an embedding works on: 24 bits for methods -1, 2 and 11-18; 8 bits for the
// colour-map methods, a deeper picture reduced to 2^(method mod 10) colours.
bool WorkingCopy(const Picture& p, int method, OwnedDib* out) {
  // Method -1 takes this branch too, because both candidates of the automatic choice, 2 and 13,
  // work on 24 bits.
  if (!IsColorMapMethod(method)) return CopyAt(p, 24, out);
  if (p.bitCount <= 8) return CopyAt(p, 8, out);
  // Method 87 reduces the picture to 1 << 7 = 128 colours, which leaves room in a 256-entry table
  // for variants that carry data. Any result of DIB_Convert from 0 up counts as success.
  if (!AllocLike(p, 8, out) ||
      DIB_Convert(p.header, p.bits, QUANTIZE_OPTIMAL_FS, 1 << (method % 10), 0, 0, nullptr, nullptr,
                  out->header, out->bits) < 0)
    return false;
  // The converted header takes the source's colour count; the copy keeps its whole table.
  out->header->biClrUsed = out->header->biClrImportant = 0;
  return true;
}

// Checked before a method number reaches the conversion or the contexts; DIB_Embed answers 0 for
// anything else and leaves *method as it was.
bool IsWholeImageMethod(int m) {
  return m == STEGO_METHOD_AUTO || m == 2 || IsLsbMethod(m) || IsColorMapMethod(m);
}

// The tag equals the DIB_ generation's name record (a null tag and no name: length 0).
bool TagIsName(const StgKeyRecord* tag, const char* name) {
  // The match is byte for byte over the whole length, so a prefix doesn't count. With both lengths
  // 0 the memcmp is skipped, and a tag without a value matches a stream without a name.
  const size_t n = NameLength(name);
  const size_t t = HasValue(tag) ? tag->length : 0;
  return n == t && (n == 0 || memcmp(tag->bytes, name, n) == 0);
}

// Contexts for the method (or for 2 and 13 when automatic, the larger capacity winning and
// ties going to 13) on a 24-bit picture.
class Contexts {
 public:
  // A single method uses slot 0 only; the 0 in slot 1 makes the loop skip it. An automatic choice
  // opens both slots on the same picture and keeps both open until destruction, the losing one
  // included.
  Contexts(int method, BITMAPINFOHEADER* header, BYTE* bits, DWORD filler) {
    const bool automatic = method == STEGO_METHOD_AUTO;
    methods_[0] = automatic ? 2 : method;
    methods_[1] = automatic ? STEGO_METHOD_LSB3 : 0;
    DWORD capacity[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const WORD m = static_cast<WORD>(methods_[i]);
      if (m == 0) continue;
      ready_[i] = STG_Initialize(m, header, bits, &c_[i]);
      // A slot that fails to open keeps capacity 0, so it can't beat one that opened with room to
      // spare.
      if (ready_[i] == 1) capacity[i] = STG_GetHidingLength(m, filler, &c_[i]);
    }
    // Capacities of 900 for method 2 and 700 for 13 choose slot 0; 700 and 700, or 0 and 0, choose
    // slot 1.
    chosen_ = automatic && capacity[1] >= capacity[0] ? 1 : 0;
    capacity_ = capacity[chosen_];
    result_ = automatic ? 1 : ready_[0];
  }
  // Closes exactly the slots whose STG_Initialize returned 1, on early returns from DIB_Embed as
  // well.
  ~Contexts() {
    for (int i = 0; i < 2; ++i)
      if (ready_[i] == 1) STG_Exit(static_cast<WORD>(methods_[i]), &c_[i]);
  }
  // A copy would pass the same context to STG_Exit twice.
  Contexts(const Contexts&) = delete;
  Contexts& operator=(const Contexts&) = delete;
  // 1, or the failing STG_Initialize result of a single method.
  int ready() const { return result_; }
  int method() const { return methods_[chosen_]; }
  DWORD capacity() const { return capacity_; }
  StegoContext* context() { return &c_[chosen_]; }

 private:
  int methods_[2] = {0, 0};
  int ready_[2] = {0, 0};
  StegoContext c_[2] = {};
  int chosen_ = 0, result_ = 0;
  DWORD capacity_ = 0;
};

// Capacities are unsigned or 64 bits wide while the interface returns int: 3000000000 comes back
// as 2147483647 instead of turning negative.
int ClampInt(uint64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

}  // namespace

}  // namespace pixhide

using namespace pixhide;

// The low-bit and colour-map methods are answered from the header's dimensions alone, without
// reading the pixels. Method 2 and the automatic choice need the picture itself, converted to 24
// bits if necessary. Only the automatic choice writes *method, and only once both capacities are
// known.
PF_EXTERN_C PF_API int DIB_GetValidHidingLength(const BITMAPINFOHEADER* header, const BYTE* bits,
                                                DWORD fillerBytes, int* method) try {
  BITMAPINFOHEADER h;
  if (method == nullptr || header == nullptr || !DIB_GetHeader(header, &h)) return 0;
  const int m = *method;
  if (IsLsbMethod(m)) return ClampInt(StgLsbCapacity(fillerBytes, m % 10, h.biWidth, h.biHeight));
  if (IsColorMapMethod(m))
    return ClampInt(StgColorMapCapacity(fillerBytes, 1 << (m % 10), m / 10, h.biWidth, h.biHeight));
  if (m != 2 && m != STEGO_METHOD_AUTO) return 0;
  Picture p;
  if (!TakePicture(header, bits, &p)) return 0;
  OwnedDib copy;
  // From here p refers to the copy, which therefore has to stay alive until STG_Exit.
  if (p.bitCount != 24) {
    if (!CopyAt(p, 24, &copy) || !TakePicture(copy.header, copy.bits, &p)) return 0;
  }
  StegoContext c = {};
  const int ready = STG_Initialize(2, p.header, p.bits, &c);
  if (ready != 1) return ready;
  // Reports three quarters of what the context offers: 1000 bytes become 750. DIB_Embed checks
  // against the full figure, so it still accepts a payload between the two.
  const DWORD bpcs = static_cast<DWORD>(STG_GetHidingLength(2, fillerBytes, &c) * 0.75);
  STG_Exit(2, &c);
  if (m == 2) return ClampInt(bpcs);
  // The automatic choice here weighs the reduced figure, whereas DIB_Embed weighs the full one.
  // With 1000 for method 2 and 800 for 13, this function picks 13 (750 against 800) and DIB_Embed
  // picks 2.
  const DWORD lsb = StgLsbCapacity(fillerBytes, 3, p.width, p.height);
  *method = bpcs > lsb ? 2 : STEGO_METHOD_LSB3;
  return ClampInt(bpcs > lsb ? bpcs : lsb);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Embed(const StgKeyRecord* tag, const StgKeyRecord* identity,
                                 const StgKeyRecord* password, const StgKeyRecord* secondKey,
                                 DWORD accessFlags, WORD cipher, DWORD fillerBytes, DWORD length,
                                 const BYTE* data, BITMAPINFOHEADER** header, BYTE** bits,
                                 int* method, int verify) try {
  // `caller` describes the picture passed in, `work` the copy that is embedded into and verified;
  // `caller` is written only after both steps succeed.
  Picture caller, work;
  if (method == nullptr || data == nullptr || header == nullptr || bits == nullptr ||
      !TakePicture(*header, *bits, &caller) || !IsWholeImageMethod(*method))
    return 0;
  // Every embedding goes into a working copy, handed over only on success.
  OwnedDib copy;
  if (!WorkingCopy(caller, *method, &copy) || !TakePicture(copy.header, copy.bits, &work)) return 0;
  int result;
  {
    // The inner scope closes the contexts before verification and hand-over, while the pixels they
    // were opened on still belong to the copy.
    Contexts contexts(*method, work.header, work.bits, fillerBytes);
    if (contexts.ready() != 1) return contexts.ready();
    *method = contexts.method();
    // *method is already set here, so a caller refused for size still learns which method was
    // chosen.
    if (contexts.capacity() < length) return DIBEMBED_TOOLARGE;
    result = STG_Embed(static_cast<WORD>(contexts.method()), tag, identity, password, secondKey,
                       accessFlags, cipher, fillerBytes, length, data, 0, contexts.context(),
                       work.header, work.bits);
    // STG_Embed signals lack of room with 2. Turning it into the negative code keeps it from
    // passing the result > 0 test below and being verified as a success.
    if (result == 2) result = DIBEMBED_TOOLARGE;
  }
  if (result > 0 && verify != 0) {
    int got = -1;
    BYTE* back = nullptr;
    // Reads the payload back from the copy with the same keys and access flags, so a failure here
    // costs the caller nothing.
    const int r = STG_Extract(work.header, work.bits, tag, identity, password, secondKey,
                              accessFlags, nullptr, &got, &back, nullptr);
    // A failed extraction passes on its own result. The lengths are compared before the bytes, so
    // memcmp never runs past a shorter payload.
    if (r <= 0)
      result = r;
    else if (static_cast<DWORD>(got) != length || memcmp(back, data, length) != 0)
      result = DIBEMBED_MISMATCH;
    if (back != nullptr) kqFree(back);
  }
  if (result != 1) return result;
  // Equal depths, 24 to 24 or 8 to 8, keep the caller's pointers valid. With any other depth both
  // pointers are replaced, and old copies of them must no longer be used.
  if (caller.bitCount == work.bitCount) {
    // The caller's picture takes the pixels, and a palette picture the colours, in place.
    const Palette from(work), to(caller);
    for (int i = 0; i < from.count; ++i) to.SetColour(i, from.Colour(i));
    // Same width and depth give the same stride, so one block copy covers all rows. The cast makes
    // the product a size_t before it can overflow an int.
    memcpy(caller.bits, work.bits, static_cast<size_t>(work.stride) * work.height);
  } else {
    // The old picture is freed first, then the caller's pointers take over the copy. Release must
    // follow, or the copy would still be owned here as well.
    DIB_Free(*header, *bits);
    *header = copy.header;
    *bits = copy.bits;
    copy.Release();
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_IsEmbededEx(const BITMAPINFOHEADER* header, const BYTE* bits,
                                       const StgKeyRecord* tag, int identityCount,
                                       const StgKeyRecord* const* identities, int* matched,
                                       StgHideInfo* info, DWORD* flags) try {
  // Cleared first so that the early return also leaves a defined value.
  if (flags != nullptr) *flags = 0;
  if (header == nullptr || bits == nullptr) return 0;
  int found = STG_GetHideInfoEx(header, bits, tag, identityCount, identities, matched, info);
  int result = 0;
  if (found & STG_FOUND) {
    // A stream of a newer version gives result 0, but its flags still reach the caller, who can
    // tell it from an empty picture.
    result = (found & STG_NEWER_VERSION) == 0;
  } else {
    char* name = nullptr;
    StegoInfo si = {};
    found = DIB_IsHidedStegoEx(header, bits, &name, &si);
    if ((found & STEGO_FOUND) && TagIsName(tag, name)) {
      // No identity is compared for this generation; index 0 is reported whatever the list holds.
      if (matched != nullptr) *matched = 0;
      if (info != nullptr) {
        // Fields without a counterpart in the older record stay 0. The signature tells the caller
        // which generation filled the record.
        memset(info, 0, sizeof *info);
        info->signature = STEGO_SIGNATURE;
        info->method = si.method;
        info->cipher = si.cipher;
        info->userValue = si.auxLength;
        info->payloadLength = si.payloadLength;
      }
      result = (found & STEGO_NEWER_VERSION) == 0;
    } else {
      // A stream under another name is reported as nothing at all, flags included.
      found = 0;
    }
    if (name != nullptr) kqFree(name);
  }
  if (flags != nullptr) *flags = static_cast<DWORD>(found);
  return result;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_IsEmbeded(const BITMAPINFOHEADER* header, const BYTE* bits,
                                     const StgKeyRecord* tag, const StgKeyRecord* identity,
                                     StgHideInfo* info, DWORD* flags) {
  // A null identity still counts as one entry, so the list is never empty.
  const StgKeyRecord* identities[1] = {identity};
  return DIB_IsEmbededEx(header, bits, tag, 1, identities, nullptr, info, flags);
}

PF_EXTERN_C PF_API int DIB_Extract(const BITMAPINFOHEADER* header, const BYTE* bits,
                                   const StgKeyRecord* tag, const StgKeyRecord* identity,
                                   const StgKeyRecord* password, const StgKeyRecord* secondKey,
                                   DWORD grantedFlags, BYTE** data, DWORD* flags) try {
  if (flags != nullptr) *flags = 0;
  if (header == nullptr || bits == nullptr || data == nullptr) return 0;
  *data = nullptr;
  StgRequest keys;
  keys.tag = tag, keys.identity = identity, keys.password = password, keys.secondKey = secondKey;
  // digest starts at 1, so a mismatch is flagged only when ExtractStg sets it to 0.
  int length = -1, digest = 1, error = 0;
  const int r =
      ExtractStg(header, bits, keys, grantedFlags, nullptr, &length, data, &digest, &error);
  if (error != 0) DIB_SetLastError(error);
  DWORD outFlags = 0;
  if (r > 0) {
    // The damaged payload is still handed over with its length; the flag is the only sign. A
    // 120-byte payload with one flipped bit returns 120.
    if (digest == 0) outFlags = EXTRACT_DIGEST_MISMATCH;
  } else if (r == 0 && (error == DIBERR_NEWERVERSION || error == DIBERR_KEYREQUIRED ||
                        error == DIBERR_BADKEY || error == DIBERR_PASSWORDREQUIRED ||
                        error == DIBERR_BADPASSWORD)) {
    // These errors mean that a stream was recognised but can't be opened, so the older generation
    // isn't tried. Both password errors share one flag.
    outFlags = error == DIBERR_NEWERVERSION  ? EXTRACT_NEWER_VERSION
               : error == DIBERR_KEYREQUIRED ? EXTRACT_KEY_REQUIRED
               : error == DIBERR_BADKEY      ? EXTRACT_BAD_KEY
                                             : EXTRACT_PASSWORD;
    length = 0;
  } else {
    // The DIB_ generation, found under the tag as its name.
    length = 0;
    char* name = nullptr;
    const int found = DIB_IsHidedStego(header, bits, &name);
    // A newer version or a foreign name ends with length 0 and no flag.
    const bool ours =
        (found & STEGO_FOUND) && !(found & STEGO_NEWER_VERSION) && TagIsName(tag, name);
    if (name != nullptr) kqFree(name);
    // The pointer is reused for the next call; without the reset, the second kqFree could release
    // the same name again.
    name = nullptr;
    if (ours) {
      // The password is passed on only if the stream is marked as having one; otherwise the call
      // gets length 0 and null.
      const bool usePassword = (found & STEGO_HAS_PASSWORD) && HasValue(password);
      DWORD aux = 0, got = 0xFFFFFFFF;
      const int e =
          DIB_ExtractStego(0, header, bits, usePassword ? password->length : 0,
                           usePassword ? password->bytes : nullptr, &aux, &got, data, &name);
      if (name != nullptr) kqFree(name);
      if (e > 0) {
        length = static_cast<int>(got);
      } else if (e < 0) {
        // A negative result becomes -1 whatever its value, while 0 keeps length 0 and is explained
        // through the last error, where only password errors raise a flag.
        length = -1;
      } else {
        const int why = DIB_GetLastError();
        if (why == DIBERR_PASSWORDREQUIRED || why == DIBERR_BADPASSWORD)
          outFlags = EXTRACT_PASSWORD;
      }
    }
  }
  if (flags != nullptr) *flags = outFlags;
  return length;
}
PF_BOUNDARY(0)

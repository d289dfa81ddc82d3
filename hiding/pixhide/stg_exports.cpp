// The STG_ exports: contexts, capacity, embedding, the probe across the methods, extraction
// and the hip-buffer functions.
#include <string.h>

#include "stg_internal.h"

namespace pixhide {

namespace {

// The callers lean on this check: once it has passed, a method that is neither 2 nor a colour-map
// one can be handled as LSB without another test.
bool IsStgMethod(int m) { return m == 2 || IsLsbMethod(m) || IsColorMapMethod(m); }

// Probe bits of an accepted header.
int ProbeBits(const StgHeader& h) {
  // MakeStgHead writes version 0, so a larger number marks a stream of a later layout. ExtractStg
  // refuses such a stream on this bit before it looks at the keys.
  int bits = h.version > 0 ? STG_FOUND | STG_NEWER_VERSION : STG_FOUND;
  if (!IsZeroDigest(h.passwordDigest)) bits |= STG_HAS_PASSWORD;
  if (!IsZeroDigest(h.secondKeyDigest)) bits |= STG_HAS_SECONDKEY;
  return bits;
}

// The cipher is compared as a whole word here, while ValidStgRequest looks at the low byte of the
// request. The two agree because MakeStgHead stores just that low byte.
bool Acceptable(const StgHeader& h) {
  return h.payloadLength != 0 && (h.cipher == 1 || h.cipher == 2);
}

void FillInfo(const StgHeader& h, StgHideInfo* info) {
  if (info == nullptr) return;
  info->signature = h.signature;
  info->method = h.method;
  info->cipher = h.cipher;
  info->version = h.version;
  info->userValue = h.userValue;
  info->payloadLength = h.payloadLength;
  info->accessFlags = h.accessFlags;
  memcpy(info->secondKeyDigest, h.secondKeyDigest, 16);
}

// A count of 0 or a null list yields a null identity. Its digest is sixteen zeros, so the round
// still finds streams that were made without an identity.
const StgKeyRecord* Round(int i, int count, const StgKeyRecord* const* identities) {
  return i < count && identities != nullptr ? identities[i] : nullptr;
}

// Reduces a positive result to 1 and keeps 0 and negative values, so 24 becomes 1 and -1 stays -1.
int Fold(int r) { return r > 0 ? 1 : r; }

// An error of 0 leaves the stored last error as it was; success does not clear it here.
int Report(int result, int error) {
  if (error != 0) DIB_SetLastError(error);
  return result;
}

}  // namespace

// Each method group goes through the whole identity list before the next group starts, and the
// first accepted header wins. In a 24-bit picture a method 2 stream for identity 1 is therefore
// reported ahead of an LSB stream for identity 0.
int ProbeStg(const Picture& p, const StgKeyRecord* tag, int count,
             const StgKeyRecord* const* identities, int* matched, StgHead* out) {
  // The outputs get their "nothing found" values before the depth test, so the early return below
  // leaves them defined too.
  if (matched != nullptr) *matched = -1;
  memset(out, 0, sizeof *out);
  if (p.bitCount != 32 && p.bitCount != 24 && p.bitCount != 8 && p.bitCount != 4) return 0;
  // At least one round runs even for a count of 0 or less; Round then supplies a null identity.
  const int rounds = count > 1 ? count : 1;
  StgHead head;
  // Rounds that fail work on the scratch head. Copying it out on acceptance alone keeps *out
  // zeroed when the probe finds nothing.
  auto accept = [&](int i) {
    *out = head;
    if (matched != nullptr) *matched = i;
    return ProbeBits(head.header);
  };
  if (p.bitCount == 24)
    for (int i = 0; i < rounds; ++i) {
      const StgKeyRecord* identity = Round(i, count, identities);
      const StgHeader& h = head.header;
      // The call has to come first in the condition, because h refers to the head that it fills.
      // The rest demands the signature, method 2, a usable payload and cipher, and both key
      // digests.
      if (ReadStgBpcsHead(p, tag, identity, &head) && h.signature == STG_SIGNATURE &&
          h.method == 2 && Acceptable(h) && MatchesStgKeys(h, tag, identity))
        return accept(i);
    }
  for (int i = 0; i < rounds; ++i)
    if (DetectStgLsb(p, tag, Round(i, count, identities), &head) != 0 && Acceptable(head.header))
      return accept(i);
  for (int i = 0; i < rounds; ++i)
    if (DetectStgColorMap(p, tag, Round(i, count, identities), &head) != 0 &&
        Acceptable(head.header))
      return accept(i);
  return 0;
}

// Probes the picture, turns the probe bits into an error where extraction cannot go on, and then
// picks the carrier from the method in the header found. The caller does not name a method.
int ExtractStg(const BITMAPINFOHEADER* header, const BYTE* bits, const StgRequest& keys,
               DWORD granted, DWORD* userValue, int* length, BYTE** data, int* digestMatches,
               int* error) {
  *error = 0;
  // These outputs are cleared ahead of the parameter checks, so every early return leaves no stale
  // pointer or value behind. *length keeps what the caller passed, since it is an input as well.
  if (userValue != nullptr) *userValue = 0;
  if (data != nullptr) *data = nullptr;
  Picture p;
  if (header == nullptr || bits == nullptr || length == nullptr || data == nullptr) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  if (!TakePicture(header, bits, &p)) {
    *error = DIBERR_NODATA;
    return 0;
  }
  StgHead head;
  const StgKeyRecord* identities[1] = {keys.identity};
  // One identity makes an index pointless, hence the null for matched.
  const int found = ProbeStg(p, keys.tag, 1, identities, nullptr, &head);
  // The order decides which error is seen when several apply: a newer version first, then the
  // password, then the second key. Only the absence of a key is noticed here; a wrong value passes
  // this ladder.
  if (found == 0)
    *error = DIBERR_NODATA;
  else if (found & STG_NEWER_VERSION)
    *error = DIBERR_NEWERVERSION;
  else if ((found & STG_HAS_PASSWORD) && !HasValue(keys.password))
    *error = DIBERR_PASSWORDREQUIRED;
  else if ((found & STG_HAS_SECONDKEY) && !HasValue(keys.secondKey))
    *error = DIBERR_KEYREQUIRED;
  if (*error != 0) return 0;
  const int method = head.header.method;
  // Method 2 and the colour-map methods are picked out by test, and the last return takes whatever
  // remains as LSB.
  if (method == 2)
    return ExtractStgBpcs(p, keys, granted, userValue, length, data, digestMatches, error);
  if (IsColorMapMethod(method))
    return ExtractStgColorMap(p, method, keys, granted, userValue, length, data, digestMatches,
                              error);
  return ExtractStgLsb(p, method, keys, granted, userValue, length, data, digestMatches, error);
}

}  // namespace pixhide

using namespace pixhide;

PF_EXTERN_C PF_API int STG_Initialize(WORD method, BITMAPINFOHEADER* header, BYTE* bits,
                                      StegoContext* context) try {
  if (context == nullptr || !IsStgMethod(method)) return Report(0, DIBERR_INVALIDPARAM);
  // Clearing the context before the picture is taken means that a failure below leaves zeroed
  // fields rather than the caller's old bytes.
  memset(context, 0, sizeof *context);
  Picture p;
  if (!TakePicture(header, bits, &p)) return 0;
  int error = 0;
  if (method == 2) {
    const int r = InitStgBpcs(p, context, &error);
    return Fold(Report(r, error));
  }
  if (IsLsbMethod(method)) return Fold(InitLsbContext(p, method, context));
  return Fold(InitColorMapContext(p, method, context));
}
// The macro supplies the handler that the function-level try block needs, so the two must stay
// together.
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API void STG_Exit(WORD method, StegoContext* context) {
  if (context == nullptr) return;
  // The clean-up is chosen by the argument, not by anything read from the context, so pass the
  // method given to STG_Initialize. An unknown method changes nothing.
  if (method == 2)
    ExitBpcsContext(context, 2);
  else if (IsColorMapMethod(method))
    ExitColorMapContext(context);
  else if (IsLsbMethod(method))
    context->field[0] = context->field[1] = context->field[2] = 0;
}

PF_EXTERN_C PF_API DWORD STG_GetHidingLength(WORD method, DWORD fillerBytes,
                                             StegoContext* context) try {
  // The limit keeps fillerBytes + 1 within a positive 32-bit integer, as the gap formulas need.
  if (context == nullptr || fillerBytes > kStgMaxFiller) return 0;
  if (method == 2) return GetStgBpcsCapacity(fillerBytes, context);
  // Outside method 2 the picture is rebuilt from the header and pixel addresses held in fields 1
  // and 2. The memory behind them must therefore still exist when the capacity is asked for.
  Picture p;
  if (!TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(context->field[1]),
                   reinterpret_cast<BYTE*>(context->field[2]), &p))
    return 0;
  // Field 0 holds the k of an LSB context, which is the method less 10, so method 13 passes 3.
  if (IsLsbMethod(method))
    return StgLsbCapacity(fillerBytes, static_cast<int>(context->field[0]), p.width, p.height);
  if (IsColorMapMethod(method))
    return StgColorMapCapacity(fillerBytes, static_cast<int>(context->field[0]), p.bitCount,
                               p.width, p.height);
  return 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int STG_Embed(WORD method, const StgKeyRecord* tag, const StgKeyRecord* identity,
                                 const StgKeyRecord* password, const StgKeyRecord* secondKey,
                                 DWORD accessFlags, WORD cipher, DWORD fillerBytes, DWORD length,
                                 const BYTE* data, DWORD userValue, StegoContext* context,
                                 BITMAPINFOHEADER* header, BYTE* bits) try {
  // The initializer is positional and must follow the member order of StgRequest. The four key
  // records share one type, so exchanging two of them would still compile.
  const StgRequest r{tag,    identity,    password, secondKey, accessFlags,
                     cipher, fillerBytes, length,   data,      userValue};
  Picture p;
  // TakePicture stands last so that the picture is read once the method, context and request have
  // passed.
  if (!IsStgMethod(method) || context == nullptr || !ValidStgRequest(r) ||
      !TakePicture(header, bits, &p))
    return Report(0, DIBERR_INVALIDPARAM);
  int error = 0;
  // EmbedStgLsb is given no picture and works from the context alone, whereas the other two also
  // receive the one taken from header and bits.
  const int result = method == 2                ? EmbedStgBpcs(r, context, p, &error)
                     : IsColorMapMethod(method) ? EmbedStgColorMap(r, context, p, &error)
                                                : EmbedStgLsb(r, context, &error);
  return Report(result, error);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int STG_GetHideInfoEx(const BITMAPINFOHEADER* header, const BYTE* bits,
                                         const StgKeyRecord* tag, int identityCount,
                                         const StgKeyRecord* const* identities, int* matched,
                                         StgHideInfo* info) try {
  if (matched != nullptr) *matched = -1;
  Picture p;
  if (!TakePicture(header, bits, &p)) return 0;
  StgHead head;
  const int found = ProbeStg(p, tag, identityCount, identities, matched, &head);
  // On a miss info is left untouched, so callers must look at the result before reading it.
  if (found != 0) FillInfo(head.header, info);
  return found;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int STG_GetHideInfo(const BITMAPINFOHEADER* header, const BYTE* bits,
                                       const StgKeyRecord* tag, const StgKeyRecord* identity,
                                       StgHideInfo* info) {
  const StgKeyRecord* identities[1] = {identity};
  return STG_GetHideInfoEx(header, bits, tag, 1, identities, nullptr, info);
}

PF_EXTERN_C PF_API int STG_Extract(const BITMAPINFOHEADER* header, const BYTE* bits,
                                   const StgKeyRecord* tag, const StgKeyRecord* identity,
                                   const StgKeyRecord* password, const StgKeyRecord* secondKey,
                                   DWORD grantedFlags, DWORD* userValue, int* length, BYTE** data,
                                   int* digestMatches) try {
  StgRequest keys;
  // Only the key records are set. Extraction takes cipher, length and user value from the stream's
  // header, and the remaining members keep their defaults.
  keys.tag = tag, keys.identity = identity, keys.password = password, keys.secondKey = secondKey;
  int error = 0;
  const int r =
      ExtractStg(header, bits, keys, grantedFlags, userValue, length, data, digestMatches, &error);
  return Report(Fold(r), error);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int STG_GetMinimumImageSize(WORD method, DWORD fillerBytes, DWORD length,
                                               const SIZE* aspect, SIZE* size) {
  if (size != nullptr) size->cx = size->cy = 0;
  if (fillerBytes > kStgMaxFiller) return 0;
  // The last digit of the method is k: 14 asks for the size with k = 4.
  if (IsLsbMethod(method))
    return GetStgLsbMinimumSize(fillerBytes, length, method % 10, aspect, size);
  // The last digit gives the exponent of n and the first the depth: 83 passes n = 8 with depth 8,
  // and 42 passes n = 4 with depth 4.
  if (IsColorMapMethod(method))
    return GetStgColorMapMinimumSize(fillerBytes, length, 1 << (method % 10), method / 10, aspect,
                                     size);
  return 0;
}

PF_EXTERN_C PF_API int STG_SetHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                                        const StgKeyRecord* identity, StegoContext* context,
                                        BITMAPINFOHEADER* header, BYTE* bits) try {
  StgHip hip;
  // The method comes from the parsed header, so the parse has to succeed before it can be tested.
  // The pointers in hip lead into buffer, which must outlive the calls below.
  if (context == nullptr || !ParseStgHipBuffer(size, buffer, tag, identity, &hip) ||
      !IsStgMethod(hip.head.header.method))
    return 0;
  const int method = hip.head.header.method;
  if (method == 2 || IsColorMapMethod(method)) {
    Picture p;
    if (!TakePicture(header, bits, &p)) return 0;
    return method == 2 ? SetStgBpcsHipBuffer(hip, context, p)
                       : SetStgColorMapHipBuffer(hip, context, p);
  }
  // The context must have been set up for the method in the buffer: a method 13 stream needs field
  // 0 to be 3, otherwise nothing is written. The header and bits arguments play no part for LSB.
  if (static_cast<int>(context->field[0]) != method - 10) return 0;
  return SetStgLsbHipBuffer(hip, context);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int STG_CreateHipBuffer(WORD method, const StgKeyRecord* tag,
                                           const StgKeyRecord* identity,
                                           const StgKeyRecord* password,
                                           const StgKeyRecord* secondKey, DWORD accessFlags,
                                           WORD cipher, DWORD length, const BYTE* data,
                                           DWORD userValue, DWORD fillerBytes, DWORD* size,
                                           BYTE** buffer) try {
  const StgRequest r{tag,    identity,    password, secondKey, accessFlags,
                     cipher, fillerBytes, length,   data,      userValue};
  if (size == nullptr || buffer == nullptr) return 0;
  *size = 0;
  *buffer = nullptr;
  if (!ValidStgRequest(r) || !IsStgMethod(method)) return 0;
  // One head serves the header, the gaps and the payload cipher. A second call would draw another
  // salt and lead gap, and the payload could no longer be deciphered with the header stored beside
  // it.
  const StgHead head = MakeStgHead(method, r);
  BYTE outerEnc[kStgOuterBytes], headerEnc[kStgHeaderBytes];
  EncipherStgOuter(head.outer, outerEnc);
  EncipherStgHeader(tag, identity, head, headerEnc);
  std::vector<BYTE> bytes = StgHeadBytes(outerEnc, head.leadGap(), headerEnc, head.header.tailGap);
  const std::vector<BYTE> stored = EncipherStgPayload(head, r);
  bytes.insert(bytes.end(), stored.begin(), stored.end());
  // The two gaps together never exceed fillerBytes, so the subtraction below cannot wrap. The rest
  // of the budget follows the payload, which makes the size independent of the draw: 13 bytes with
  // a filler of 100 give 120 + 100 + 16 = 236.
  const DWORD gaps = head.leadGap() + head.header.tailGap;
  const std::vector<BYTE> filler = StgRandomBlock(fillerBytes - gaps);
  bytes.insert(bytes.end(), filler.begin(), filler.end());
  KqBlock<BYTE> out;
  // The stream is copied into a block that can be released to the caller, because the vector frees
  // its own memory on return.
  if (!out.Allocate(nullptr, bytes.size())) return -1;
  memcpy(out.get(), bytes.data(), bytes.size());
  *size = static_cast<DWORD>(bytes.size());
  *buffer = out.Release();
  return 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int STG_GetHideInfoHipBufferEx(DWORD size, const BYTE* buffer,
                                                  const StgKeyRecord* tag, int identityCount,
                                                  const StgKeyRecord* const* identities,
                                                  int* matched, StgHideInfo* info) try {
  if (matched != nullptr) *matched = -1;
  const int rounds = identityCount > 1 ? identityCount : 1;
  for (int i = 0; i < rounds; ++i) {
    StgHip hip;
    // A wrong identity deciphers the header to bytes that fail the marker or digest test, so the
    // parse itself tells whether this identity fits.
    if (!ParseStgHipBuffer(size, buffer, tag, Round(i, identityCount, identities), &hip)) continue;
    if (matched != nullptr) *matched = i;
    const StgHeader& h = hip.head.header;
    // Once an identity has fitted, an unsuitable header ends the search; later identities are not
    // tried.
    if (h.signature != STG_SIGNATURE || !IsStgMethod(h.method) || !Acceptable(h)) return 0;
    FillInfo(h, info);
    return ProbeBits(h);
  }
  return 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int STG_GetHideInfoHipBuffer(DWORD size, const BYTE* buffer,
                                                const StgKeyRecord* tag,
                                                const StgKeyRecord* identity, StgHideInfo* info) {
  const StgKeyRecord* identities[1] = {identity};
  return STG_GetHideInfoHipBufferEx(size, buffer, tag, 1, identities, nullptr, info);
}

PF_EXTERN_C PF_API int STG_ExtractHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                                            const StgKeyRecord* identity,
                                            const StgKeyRecord* password,
                                            const StgKeyRecord* secondKey, DWORD grantedFlags,
                                            DWORD* userValue, int* length, BYTE** data,
                                            int* digestMatches) try {
  if (userValue != nullptr) *userValue = 0;
  if (data != nullptr) *data = nullptr;
  if (length == nullptr || data == nullptr) return Report(0, DIBERR_INVALIDPARAM);
  StgHip hip;
  // A damaged buffer and a wrong tag or identity are reported alike, since the parse does not tell
  // them apart.
  if (!ParseStgHipBuffer(size, buffer, tag, identity, &hip)) return Report(0, DIBERR_NODATA);
  // The second key goes before the password in this call, unlike in the parameter list above. Both
  // have the same type, so the compiler would not notice a swap.
  int error = CheckStgAccess(hip.head.header, tag, identity, secondKey, password, grantedFlags);
  if (error != 0) return Report(0, error);
  // The stored bytes, then zeros.
  class Stored : public ByteChannel {
   public:
    Stored(const BYTE* p, size_t n) : p_(p), n_(n) {}
    size_t Write(const BYTE*, size_t) override { return 0; }
    size_t Read(BYTE* out, size_t n) override {
      // Taking the smaller of the two keeps off_ from passing n_, so the difference cannot wrap
      // below zero.
      const size_t k = std::min(n, n_ - off_);
      memcpy(out, p_ + off_, k);
      memset(out + k, 0, n - k);
      off_ += k;
      // Claiming a full read lets a short last block through DeliverStgPayload, which stops at a
      // short count. With cipher 0 and 13 stored bytes, the second read gives 5 bytes and 3 zeros,
      // and those 5 are delivered.
      return n;
    }

   private:
    const BYTE* p_;
    size_t n_, off_ = 0;
  } stored(hip.stored, hip.storedLength);
  const int r = DeliverStgPayload(stored, true, hip.head, password, tag, identity, length, data,
                                  digestMatches, &error);
  // The user value is handed over on success alone; otherwise it stays at the 0 set on entry.
  if (r == 1 && userValue != nullptr) *userValue = hip.head.header.userValue;
  // An allocation failure gives -1 without an error code.
  return r < 0 ? -1 : Report(r, error);
}
PF_BOUNDARY(-1)

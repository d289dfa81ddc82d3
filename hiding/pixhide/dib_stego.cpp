// The DIB_ interface: argument checks, dispatch to the methods, the probe that tries every
// method's header in a fixed order, and the animation entry points.
#include <string.h>

#include "bpcs_internal.h"

namespace pixhide {

namespace {

// Collapses a positive result to 1 and passes 0 and negative codes through, so a method's 24 is
// reported as 1 while -1 stays -1.
int Fold(int r) { return r > 0 ? 1 : r; }

// Records the invalid-parameter code before giving 0. Several entry points return a bare 0
// instead, and those paths do not set the code here.
int Refuse() {
  DIB_SetLastError(DIBERR_INVALIDPARAM);
  return 0;
}

bool KnownMethod(int m) { return MethodVersion(m) >= 0; }

// The probe: method 1, method 2, the low bit planes, the colour maps and method 0 from the top
// and from the bottom for 24 bits; the colour maps for 8 and 4 bits; the low bit planes and the
// colour maps for 32 (a colour-map embedding into a 32-bit result carries its variants in the
// pixel colours, as on 24 bits).
int ProbeStegoHeader(const Picture& p, StegoHeader* h, StegoNameRecord* name, int* rowOrder) {
  *rowOrder = 0;
  // Cleared before the depth check, so that a caller can take over the pointer in the record
  // whatever the outcome of the probe.
  if (name != nullptr) memset(name, 0, sizeof *name);
  const int b = p.bitCount;
  // On this path the header is not filled in, so callers must test STEGO_FOUND before they read
  // any field of it.
  if (b != 24 && b != 8 && b != 4 && b != 32) return 0;
  int result = 0;
  // Applies one probe step; true when it found the stream.
  auto found = [&](HeaderState s) {
    // A newer-version answer sets a flag and the search goes on. A later hit assigns result rather
    // than ORing into it, which drops that flag.
    if (s == HeaderState::kNewer) result |= STEGO_NEWER_VERSION;
    if (s != HeaderState::kValid) return false;
    result = h->passwordMode == 1 ? STEGO_FOUND | STEGO_HAS_PASSWORD : STEGO_FOUND;
    return true;
  };
  if (b == 24 || b == 32) {
    if (b == 24 && (found(ProbeBpcsHeader(p, 1, h, name)) || found(ProbeBpcsHeader(p, 2, h, name))))
      return result;
    // Wiped between probes so that fields filled in by a failed one do not show up in the next
    // one's result.
    memset(h, 0, sizeof *h);
    h->headerSize = STEGO_HEADER_SIZE;
    if (found(ProbeLsb(p, h, name))) return result;
  }
  memset(h, 0, sizeof *h);
  h->headerSize = STEGO_HEADER_SIZE;
  // For 4, 8 and 32 bits the search ends here with what result has gathered, possibly the
  // newer-version flag alone. 24-bit pictures without a hit go on to method 0.
  if (found(ProbeColorMap(p, h, name)) || b != 24) return result;
  // The order that matched stays in rowOrder, and DIB_ExtractStego hands it to ExtractPlain so
  // that the rows are read in the same direction as here.
  for (int order = 0; order < 2; ++order) {
    *rowOrder = order;
    memset(h, 0, sizeof *h);
    if (found(ProbePlain(p, order, h, name))) return result;
  }
  return result;
}

}  // namespace

}  // namespace pixhide

using namespace pixhide;

// Returns the probe's flags unfolded. The outputs are reset first, so a caller that gets no stream
// sees a null name and method 0xFFFF, not leftovers of an earlier call.
PF_EXTERN_C PF_API int DIB_IsHidedStegoEx(const BITMAPINFOHEADER* header, const BYTE* bits,
                                          char** name, StegoInfo* info) {
  if (name != nullptr) *name = nullptr;
  if (info != nullptr) info->method = 0xFFFF;
  Picture p;
  if (!TakePicture(header, bits, &p)) return 0;
  StegoHeader h;
  StegoNameRecord rec;
  int order;
  const int result = ProbeStegoHeader(p, &h, &rec, &order);
  // Takes ownership of the name before the result is tested, so the early return below needs no
  // clean-up. Release then passes the block to a caller who asked for it.
  KqBlock<char> ownName(rec.name);
  if ((result & STEGO_FOUND) == 0) return result;
  if (name != nullptr) *name = ownName.Release();
  if (info != nullptr) {
    info->method = h.method;
    info->auxLength = h.auxLength;
    info->payloadLength = h.payloadLength;
    info->passwordMode = h.passwordMode;
    info->cipher = h.cipher;
  }
  return result;
}

PF_EXTERN_C PF_API int DIB_IsHidedStego(const BITMAPINFOHEADER* header, const BYTE* bits,
                                        char** name) {
  return DIB_IsHidedStegoEx(header, bits, name, nullptr);
}

// Prepares the context that DIB_GetHidingLength and DIB_Steganography expect. Pair it with
// DIB_ExitStego under the same method number, because the meaning of the context fields depends on
// the method.
PF_EXTERN_C PF_API int DIB_InitializeStego(WORD method, BITMAPINFOHEADER* header, BYTE* bits,
                                           StegoContext* context) try {
  Picture p;
  if (!KnownMethod(method) || context == nullptr) return Refuse();
  if (header == nullptr || bits == nullptr) return 0;
  if (!TakePicture(header, bits, &p)) return Refuse();
  // Method 0 keeps just the header's address, so the bitmap must stay in place for as long as the
  // context is used. The context is zeroed before the depth check, which leaves it marked as not
  // ready on refusal.
  if (method == 0) {
    memset(context, 0, sizeof *context);
    if (p.bitCount != 24) return 0;
    context->field[0] = reinterpret_cast<LONG_PTR>(header);
    return 1;
  }
  if (method == 1) return Fold(BuildComplexityMap(p, context));
  if (method == 2) {
    if (p.bitCount != 24) {
      memset(context, 0, sizeof *context);
      return 0;
    }
    return Fold(InitBpcsContext(p, context));
  }
  // Methods 0 to 2 have returned by now and unknown numbers were refused at the top, so what is
  // not a low-bit method is handled as a colour-map one.
  if (IsLsbMethod(method)) return Fold(InitLsbContext(p, method, context));
  return Fold(InitColorMapContext(p, method, context));
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API void DIB_ExitStego(WORD method, StegoContext* context) {
  if (context == nullptr) return;
  if (method == 0) {
    context->field[0] = 0;
  } else if (method == 1 || method == 2) {
    ExitBpcsContext(context, method);
  } else if (IsColorMapMethod(method)) {
    ExitColorMapContext(context);
  } else if (IsLsbMethod(method)) {
    // These hold a number and two borrowed addresses, the header and the bits. Zeroing them is
    // enough, and it makes DIB_Steganography refuse the context afterwards.
    context->field[0] = context->field[1] = context->field[2] = 0;
  }
}

// Gives 0 both for no room and for bad arguments. trialLength matters to method 1 alone, where it
// must not be 0.
PF_EXTERN_C PF_API DWORD DIB_GetHidingLength(WORD method, DWORD trialLength, SHORT passwordMode,
                                             WORD cipher, LPCSTR name, StegoContext* context) {
  if (context == nullptr || (method == 1 && trialLength == 0) ||
      (passwordMode != 0 && passwordMode != 1))
    return 0;
  Picture p;
  switch (method) {
    case 0:
      // The method 0 context has no address for the bits, so the header's address fills both
      // arguments. The picture taken here is good for its dimensions and must not be used to read
      // pixels.
      if (!TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(context->field[0]),
                       reinterpret_cast<BYTE*>(context->field[0]), &p))
        return 0;
      return GetPlainHidingLength(passwordMode, cipher, name, p);
    case 1:
      return GetBpcsLegacyHidingLength(trialLength, passwordMode, name, context);
    case 2:
      return GetBpcsHidingLength(name, context);
    default:
      break;
  }
  if (IsLsbMethod(method)) {
    if (!TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(context->field[1]),
                     reinterpret_cast<BYTE*>(context->field[2]), &p))
      return 0;
    return kqImgGetHidingLengthD(passwordMode, cipher, name, static_cast<INT>(context->field[0]),
                                 p.width, p.height);
  }
  // Field 1 is one of the two fields that DIB_Steganography also checks for this family, so a
  // zeroed context gives 0 here.
  if (IsColorMapMethod(method) && context->field[1] != 0)
    return GetColorMapHidingLength(passwordMode, cipher, name, context);
  return 0;
}

// Hides the payload with a context made by DIB_InitializeStego for the same method. The request
// built here borrows the caller's payload, password and name, so they must stay valid during the
// call.
PF_EXTERN_C PF_API int DIB_Steganography(HWND window, WORD method, DWORD auxLength,
                                         DWORD payloadLength, const BYTE* payload,
                                         WORD passwordMode, DWORD passwordLength,
                                         const BYTE* password, WORD cipher, LPCSTR name,
                                         StegoContext* context, BITMAPINFOHEADER* header,
                                         BYTE* bits) try {
  Picture p;
  if (payloadLength == 0 || payload == nullptr || context == nullptr ||
      !TakePicture(header, bits, &p))
    return Refuse();
  if (!KnownMethod(method) || NameLength(name) > STEGO_MAX_NAME) return Refuse();
  // The low-bit-plane and colour-map readers accept only an auxiliary length of 0.
  if ((IsLsbMethod(method) || IsColorMapMethod(method)) && auxLength != 0) return Refuse();
  EmbedRequest r;
  r.window = window;
  r.aux = auxLength;
  r.length = payloadLength;
  r.payload = payload;
  // A cipher number above 2 is not refused but becomes 0: 2 stays 2, while 5 turns into 0.
  r.cipher = cipher > 2 ? 0 : cipher;
  // Mode 1 with an empty password counts as mode 0, and then neither the password's length nor its
  // address is passed on.
  r.mode = passwordMode == 1 && passwordLength != 0 ? 1 : 0;
  r.passwordLength = r.mode == 1 ? passwordLength : 0;
  r.password = r.mode == 1 ? password : nullptr;
  r.name = name;
  const LONG_PTR* f = context->field;
  // The fields that show a prepared context differ by family: field 0 for method 0, fields 2 and 3
  // for methods 1 and 2, fields 1 and 2 for the others.
  const bool ready = method == 0   ? f[0] != 0
                     : method <= 2 ? f[2] != 0 && f[3] != 0
                                   : f[1] != 0 && f[2] != 0;
  if (!ready || (method <= 2 && p.bitCount != 24)) return Refuse();
  switch (method) {
    case 0:
      return Fold(EmbedPlain(r, p));
    case 1:
      return Fold(EmbedBpcsLegacy(r, context, p));
    case 2:
      return Fold(EmbedBpcs(r, context, p));
    default:
      break;
  }
  // EmbedLsb is not given the picture, so it depends on the header and bits recorded in the
  // context. Pass the same bitmap here as at initialization.
  if (IsLsbMethod(method)) return Fold(EmbedLsb(r, context));
  return Fold(EmbedColorMap(r, context, p));
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_ExtractStego(DWORD reserved, const BITMAPINFOHEADER* header,
                                        const BYTE* bits, DWORD passwordLength,
                                        const BYTE* password, DWORD* auxLength, DWORD* length,
                                        BYTE** data, char** name) try {
  Picture p;
  // *length is also an input: a nonzero value asks for the data and therefore needs a place to put
  // it, while 0 allows data to be null.
  if (length == nullptr || (data == nullptr && *length != 0) || !TakePicture(header, bits, &p))
    return Refuse();
  if (data != nullptr) *data = nullptr;
  StegoHeader h;
  int order;
  const int found = ProbeStegoHeader(p, &h, nullptr, &order);
  // A stream that is recognised only as a newer version also ends here, reported as no data.
  if ((found & STEGO_FOUND) == 0) {
    DIB_SetLastError(DIBERR_NODATA);
    return 0;
  }
  // The password is demanded only when the data is wanted, so a call with *length 0 gets past this
  // point without one.
  if ((found & STEGO_HAS_PASSWORD) && *length != 0 &&
      (password == nullptr || passwordLength == 0)) {
    DIB_SetLastError(DIBERR_PASSWORDREQUIRED);
    return 0;
  }
  ExtractRequest r;
  r.reserved = reserved;
  r.passwordLength = password != nullptr ? passwordLength : 0;
  r.password = password;
  r.aux = auxLength;
  r.length = length;
  r.data = data;
  r.name = name;
  switch (h.method) {
    case 0:
      return Fold(ExtractPlain(p, r, order));
    case 1:
      return Fold(ExtractBpcsLegacy(p, r));
    case 2:
      return Fold(ExtractBpcs(p, r));
    default:
      break;
  }
  if (IsLsbMethod(h.method)) return Fold(ExtractLsb(p, r));
  if (IsColorMapMethod(h.method)) return Fold(ExtractColorMap(p, r));
  return Refuse();
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_SetHipBuffer(HWND window, DWORD size, const BYTE* buffer,
                                        BITMAPINFOHEADER* header, BYTE* bits) try {
  if (size == 0 || buffer == nullptr || header == nullptr || bits == nullptr) return 0;
  Picture p;
  if (!TakePicture(header, bits, &p)) return Refuse();
  HipParts hip;
  const int parsed = ParseHipBuffer(size, buffer, &hip);
  if (parsed <= 0) return parsed;
  const int method = hip.header.method;
  // Repeats the limits of DIB_Steganography, because this path does not go through it.
  if (hip.name.nameLength > STEGO_MAX_NAME ||
      ((IsLsbMethod(method) || IsColorMapMethod(method)) && hip.header.auxLength != 0))
    return Refuse();
  StegoContext context;
  memset(&context, 0, sizeof context);
  // Refuses unknown methods as well as preparing the context. If it fails, the function leaves
  // without DIB_ExitStego.
  const int ready = DIB_InitializeStego(static_cast<WORD>(method), header, bits, &context);
  if (ready <= 0) return ready;
  int result;
  switch (method) {
    case 0:
      result = SetPlainHipBuffer(window, hip, p);
      break;
    case 1:
      result = SetBpcsLegacyHipBuffer(window, hip, &context, p);
      break;
    case 2:
      result = SetBpcsHipBuffer(hip, &context, p);
      break;
    default:
      result = IsLsbMethod(method) ? SetLsbHipBuffer(hip, &context)
                                   : SetColorMapHipBuffer(hip, &context, p);
      break;
  }
  // Runs for failed results too, so the context is released before the method's own code is
  // returned, unfolded.
  DIB_ExitStego(static_cast<WORD>(method), &context);
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_GetStegoRange(WORD method, DWORD payloadLength, WORD passwordMode,
                                         LPCSTR name, const BITMAPINFOHEADER* header,
                                         const BYTE* bits, WORD* range, DWORD* count) {
  Picture p;
  if (payloadLength == 0 || !TakePicture(header, bits, &p) || p.bitCount != 24 || passwordMode > 1)
    return Refuse();
  // With no output asked for, the call just confirms the arguments checked above; the method
  // number has not been looked at yet.
  if (range == nullptr && count == nullptr) return 1;
  if (method == 1)
    return Fold(GetBpcsLegacyRange(payloadLength, passwordMode, name, p, range, count));
  if (method == 0) return Fold(GetPlainRange(payloadLength, passwordMode, name, p, range, count));
  return Refuse();
}

// Method 0's capacity with the cipher fixed at 1, read from a context prepared for that method.
// The first argument is ignored.
PF_EXTERN_C PF_API DWORD kqImgGetHidingLengthB(DWORD, WORD passwordMode, LPCSTR name,
                                               StegoContext* context) {
  Picture p;
  if (context == nullptr || !TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(context->field[0]),
                                         reinterpret_cast<BYTE*>(context->field[0]), &p))
    return 0;
  return GetPlainHidingLength(passwordMode, 1, name, p);
}

PF_EXTERN_C PF_API int DIB_InitAniStego(WORD method, DWORD, DWORD payloadLength,
                                        const BYTE* payload, WORD passwordMode,
                                        DWORD passwordLength, const BYTE* password, WORD cipher,
                                        LPCSTR name, BITMAPINFOHEADER* header, BYTE* bits,
                                        StegoAnimation** context, BITMAPINFOHEADER** frameHeader,
                                        BYTE** frameBits) try {
  Picture p;
  if (payloadLength == 0 || payload == nullptr || !TakePicture(header, bits, &p) ||
      p.bitCount != 24 || p.height < 2 || context == nullptr || frameHeader == nullptr ||
      frameBits == nullptr)
    return Refuse();
  *context = nullptr;
  *frameHeader = nullptr;
  *frameBits = nullptr;
  EmbedRequest r;
  r.length = payloadLength;
  r.payload = payload;
  r.mode = passwordMode == 1 && passwordLength != 0 ? 1 : 0;
  r.passwordLength = r.mode == 1 ? passwordLength : 0;
  r.password = password;
  // Narrower than in DIB_Steganography: here 2 becomes 0 as well, and 1 is the one other value
  // kept.
  r.cipher = cipher == 1 ? 1 : 0;
  r.name = name;
  if (method == 0) return Fold(InitPlainAnimation(r, p, context, frameHeader, frameBits));
  // Method 1 receives the picture and the outputs but not the request, so the payload and password
  // set up above serve method 0 alone.
  if (method == 1) return Fold(InitBpcsLegacyAnimation(p, context, frameHeader, frameBits));
  return Refuse();
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_AnimationStego(StegoAnimation* context, StegoFramePos* position,
                                          BITMAPINFOHEADER* frameHeader, BYTE* frameBits) {
  if (context == nullptr || position == nullptr || frameHeader == nullptr || frameBits == nullptr)
    return Refuse();
  // The method is read from the AnimationBase at the start of the context, so callers do not pass
  // it again.
  const WORD method = reinterpret_cast<AnimationBase*>(context)->method;
  if (method == 0) return Fold(NextPlainAnimationFrame(context, position, frameHeader, frameBits));
  if (method == 1)
    return Fold(NextBpcsLegacyAnimationFrame(context, position, frameHeader, frameBits));
  return Refuse();
}

// Releases the context and the frame independently, so either may be null. Header and bits of the
// frame go together, and the caller must not free them again.
PF_EXTERN_C PF_API void DIB_ExitAniStego(StegoAnimation* context, BITMAPINFOHEADER* frameHeader,
                                         BYTE* frameBits) {
  if (context != nullptr) {
    if (reinterpret_cast<AnimationBase*>(context)->method == 1)
      ExitBpcsLegacyAnimation(context);
    else
      ExitPlainAnimation(context);
  }
  if (frameHeader != nullptr) DIB_Free(frameHeader, frameBits);
}

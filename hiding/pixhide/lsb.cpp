// Methods 11-18: the stream in the k lowest bit planes of the colour bytes of a 24- or 32-bit
// picture, one plane over the whole picture before the next.
#include <string.h>

#include <algorithm>

#include "lsb_channel.h"

namespace pixhide {

namespace {

uint64_t CarrierBits(const Picture& p, int k) {
  return 3ull * static_cast<uint64_t>(k) * static_cast<uint64_t>(p.width) *
         static_cast<uint64_t>(p.height);
}

// The method (11-18) whose header the picture carries, trying version 1 before 0 and k = 1
// to 8; a candidate whose password check accepts ends the search, else the last valid one.
// A header counts only when the version field it holds is the one whose packing read it: the
// two packings agree on the first bytes of a row, so a version-0 header read with the
// version-1 packing looks valid while its payload would be gathered wrongly.
int ProbeLsbMethod(const Picture& p, DWORD passwordLength, const BYTE* password, int* version) {
  *version = 0;
  int found = 0;
  for (int v = 1; v >= 0; --v)
    for (int k = 1; k <= 8; ++k) {
      LsbChannel ch(p, k, v);
      StegoHeader h;
      if (!ReadHeader(ch, &h) || h.headerSize != STEGO_HEADER_SIZE ||
          h.signature != STEGO_SIGNATURE || h.method != 10 + k || h.auxLength != 0 ||
          (h.version == 0) != (v == 0) || h.passwordMode > 1 || h.cipher > 2 ||
          !PayloadFits(h, CarrierBits(p, k) / 8))
        continue;
      found = 10 + k;
      *version = v;
      StegoNameRecord name;
      ReadNameRecord(ch, h, &name);
      const bool accepted =
          VerifyStegoPassword(h.passwordMode, name.digest, passwordLength, password, name.name);
      if (name.name != nullptr) kqFree(name.name);
      if (accepted) return found;
    }
  return found;
}

Picture ContextPicture(const StegoContext* c) {
  Picture p;
  TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(c->field[1]),
              reinterpret_cast<BYTE*>(c->field[2]), &p);
  return p;
}

// Writes header, name record and stored bytes, then fills the plane the stream ends in.
void WriteLsbStream(const Picture& p, int k, const std::vector<BYTE>& head, const BYTE* stored,
                    size_t n) {
  LsbChannel ch(p, k, 1);
  ch.Write(head.data(), head.size());
  if (n != 0) ch.Write(stored, n);
  ch.FillPlaneRest();
}

}  // namespace

HeaderState ProbeLsb(const Picture& p, StegoHeader* h, StegoNameRecord* name) {
  int version;
  const int method = ProbeLsbMethod(p, 0, nullptr, &version);
  if (method == 0) return HeaderState::kOther;
  LsbChannel ch(p, method - 10, version);
  ReadHeader(ch, h);
  if (h->version > 1) return HeaderState::kNewer;
  if (name != nullptr) ReadNameRecord(ch, *h, name);
  return HeaderState::kValid;
}

int InitLsbContext(const Picture& p, int method, StegoContext* c) {
  memset(c, 0, sizeof *c);
  const int k = method % 10;
  if (k < 1 || k > 8 || (p.bitCount != 24 && p.bitCount != 32)) return 0;
  c->field[0] = k;
  c->field[1] = reinterpret_cast<LONG_PTR>(p.header);
  c->field[2] = reinterpret_cast<LONG_PTR>(p.bits);
  return 1;
}

int EmbedLsb(const EmbedRequest& r, const StegoContext* c) {
  const int k = static_cast<int>(c->field[0]);
  const Picture p = ContextPicture(c);
  const DWORD capacity =
      SequentialCapacity(CarrierBits(p, k), r.passwordLength != 0 ? r.mode : 0, r.cipher, r.name);
  if (capacity == 0 || r.length > capacity) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  StegoHeader h;
  StegoNameRecord name;
  ComposeFields(10 + k, r, &h, &name);
  const PayloadCipher cipher(r.cipher, 10 + k, r.passwordLength, r.password);
  // Without a cipher the payload goes in as it is, with no copy.
  if (!cipher.active()) {
    WriteLsbStream(p, k, StreamHead(h, name), r.payload, r.length);
    return 1;
  }
  const std::vector<BYTE> stored = StoredPayload(cipher, r.payload, r.length);
  WriteLsbStream(p, k, StreamHead(h, name), stored.data(), stored.size());
  return 1;
}

int SetLsbHipBuffer(const HipParts& hip, const StegoContext* c) {
  const int k = static_cast<int>(c->field[0]);
  const Picture p = ContextPicture(c);
  const DWORD capacity = SequentialCapacity(CarrierBits(p, k), hip.header.passwordMode,
                                            hip.header.cipher, hip.name.name);
  if (capacity == 0) return 0;
  StegoHeader h = hip.header;
  h.version = 1;
  WriteLsbStream(p, k, StreamHead(h, hip.name), hip.stored,
                 std::min<size_t>(capacity, hip.storedLength));
  return hip.storedLength > capacity ? 2 : 1;
}

int ExtractLsb(const Picture& p, const ExtractRequest& r) {
  ClearOutputs(r);
  int version;
  const int method = ProbeLsbMethod(p, r.passwordLength, r.password, &version);
  if (method == 0) return 0;
  LsbChannel ch(p, method - 10, version);
  StegoHeader h;
  ReadHeader(ch, &h);
  StegoNameRecord name;
  ReadNameRecord(ch, h, &name);
  return ReportOutcome(ExtractPayload(ch, method, h, &name, r));
}

}  // namespace pixhide

using namespace pixhide;

PF_EXTERN_C PF_API DWORD kqImgGetHidingLengthD(WORD passwordMode, WORD cipher, LPCSTR name,
                                               INT planes, INT width, INT height) {
  if (width <= 0 || height <= 0) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  if (planes < 1 || planes > 8) return 0;
  const uint64_t bits = 3ull * static_cast<uint64_t>(planes) * static_cast<uint64_t>(width) *
                        static_cast<uint64_t>(height);
  return SequentialCapacity(bits, passwordMode, cipher, name);
}

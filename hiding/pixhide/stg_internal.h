// The STG_ generation: its stream (enciphered outer record, random gaps, enciphered header,
// per-block keyed payload), the keys chained from the caller's records, the random source,
// and the carriers of methods 2, 11-18, 41-43 and 81-87.
#pragma once

#include <vector>

#include "pixhide_internal.h"

namespace pixhide {

constexpr int kStgOuterBytes = 8;
constexpr int kStgHeaderBytes = 112;
constexpr int kStgPreambleBytes = kStgOuterBytes + kStgHeaderBytes;
constexpr int kStgMaxLeadGap = 256;
// fillerBytes must keep F + 1 a positive 32-bit integer.
constexpr DWORD kStgMaxFiller = 0x7FFFFFFE;

// The plain header (112 bytes little-endian in the stream).
struct StgHeader {
  BYTE salt[8];
  BYTE marker;
  BYTE version;
  WORD signature;
  DWORD tailGap;
  DWORD payloadLength;
  WORD method;
  WORD cipher;
  DWORD accessFlags;
  DWORD userValue;
  BYTE tagDigest[16];
  BYTE identityDigest[16];
  BYTE passwordDigest[16];
  BYTE secondKeyDigest[16];
  BYTE payloadDigest[16];
};
void PackStgHeader(const StgHeader& h, BYTE out[kStgHeaderBytes]);
StgHeader UnpackStgHeader(const BYTE in[kStgHeaderBytes]);

// Plain outer record (u32 0, u32 lead gap) and header of one stream.
struct StgHead {
  BYTE outer[kStgOuterBytes];
  StgHeader header;
  DWORD leadGap() const;
};

bool HasValue(const StgKeyRecord* r);
// MD5 of the record; sixteen zeros without a value.
void KeyDigest(const StgKeyRecord* r, BYTE out[16]);
bool IsZeroDigest(const BYTE d[16]);
// Passes when the stored digest is zero or equals the record's.
bool CheckOptionalDigest(const StgKeyRecord* r, const BYTE stored[16]);

// ---- Randomness: the kernel's generator unless a test installs its own source.
using StgRandomSource = void (*)(void* context, BYTE* out, size_t n);
void SetStgRandomSource(StgRandomSource source, void* context);
// Two 15-bit halves, so never negative as a signed value.
DWORD StgRandom32();
void StgRandomBytes(BYTE* out, size_t n);
std::vector<BYTE> StgRandomBlock(size_t n);
DWORD StgLeadGapLength(DWORD r, DWORD filler);
DWORD StgTailGapLength(DWORD r, DWORD filler, DWORD leadGap);

// ---- Composition and ciphers.
struct StgRequest {
  const StgKeyRecord* tag = nullptr;
  const StgKeyRecord* identity = nullptr;
  const StgKeyRecord* password = nullptr;
  const StgKeyRecord* secondKey = nullptr;
  DWORD accessFlags = 0;
  WORD cipher = 0;
  DWORD filler = 0;
  DWORD length = 0;
  const BYTE* data = nullptr;
  DWORD userValue = 0;
};
// True for cipher 1 or 2 (low byte), a payload, and a filler budget below the limit.
bool ValidStgRequest(const StgRequest& r);
// Draws R and the salt and fills the outer record and header for the method.
StgHead MakeStgHead(int method, const StgRequest& r);
void EncipherStgOuter(const BYTE plain[kStgOuterBytes], BYTE out[kStgOuterBytes]);
void DecipherStgOuter(const BYTE in[kStgOuterBytes], BYTE plain[kStgOuterBytes]);
void EncipherStgHeader(const StgKeyRecord* tag, const StgKeyRecord* identity, const StgHead& head,
                       BYTE out[kStgHeaderBytes]);
StgHeader DecipherStgHeader(const StgKeyRecord* tag, const StgKeyRecord* identity,
                            const BYTE outer[kStgOuterBytes], const BYTE in[kStgHeaderBytes]);
// The enciphered payload: S = length rounded up to 8 bytes.
std::vector<BYTE> EncipherStgPayload(const StgHead& head, const StgRequest& r);

// The payload cipher of one stream: the key mixed with the payload digest before every block.
class StgPayloadCipher {
 public:
  StgPayloadCipher(const StgKeyRecord* password, const StgKeyRecord* tag,
                   const StgKeyRecord* identity, const StgHead& head);
  ~StgPayloadCipher();
  StgPayloadCipher(const StgPayloadCipher&) = delete;
  StgPayloadCipher& operator=(const StgPayloadCipher&) = delete;
  void Encrypt(const BYTE in[8], BYTE out[8]);
  void Decrypt(const BYTE in[8], BYTE out[8]);

 private:
  void Mix();
  int cipher_;
  BYTE key_[16];
  BYTE digest_[16];
};

// ---- Reading.
// The enciphered outer record, lead gap, header and tail gap of a stream.
std::vector<BYTE> StgHeadBytes(const BYTE outerEnc[kStgOuterBytes], DWORD leadGap,
                               const BYTE headerEnc[kStgHeaderBytes], DWORD tailGap);
bool MatchesStgKeys(const StgHeader& h, const StgKeyRecord* tag, const StgKeyRecord* identity);
// The tag, identity, access, second-key and password checks in order: 0 or the DIBERR_ code.
int CheckStgAccess(const StgHeader& h, const StgKeyRecord* tag, const StgKeyRecord* identity,
                   const StgKeyRecord* secondKey, const StgKeyRecord* password, DWORD granted);
// Reads W stored blocks from `stored` and deciphers them into a kqAlloc block (W from *length:
// -1 the whole payload, else at most that many bytes); with `stopAtEnd` the bytes after the
// last whole block found stay 0, else missing blocks are read as zeros and deciphered. Result
// 1, or -1 (no memory) / 0 with *error set. *digestMatches is written when asked and *length
// was -1.
int DeliverStgPayload(ByteChannel& stored, bool stopAtEnd, const StgHead& head,
                      const StgKeyRecord* password, const StgKeyRecord* tag,
                      const StgKeyRecord* identity, int* length, BYTE** data, int* digestMatches,
                      int* error);

// A parsed hip buffer.
struct StgHip {
  StgHead head;
  const BYTE* outerEnc = nullptr;
  const BYTE* headerEnc = nullptr;
  DWORD storedLength = 0;
  const BYTE* stored = nullptr;
};
bool ParseStgHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                       const StgKeyRecord* identity, StgHip* out);

// ---- Carriers. Every function returns its result and leaves the error code in *error.
// Method 2.
int InitStgBpcs(const Picture& p, StegoContext* c, int* error);
DWORD GetStgBpcsCapacity(DWORD filler, const StegoContext* c);
int EmbedStgBpcs(const StgRequest& r, const StegoContext* c, const Picture& p, int* error);
int SetStgBpcsHipBuffer(const StgHip& hip, const StegoContext* c, const Picture& p);
// The head of a method-2 stream that fits the picture, found with the tag and identity.
bool ReadStgBpcsHead(const Picture& p, const StgKeyRecord* tag, const StgKeyRecord* identity,
                     StgHead* out);
int ExtractStgBpcs(const Picture& p, const StgRequest& keys, DWORD granted, DWORD* userValue,
                   int* length, BYTE** data, int* digestMatches, int* error);
// Methods 11-18.
DWORD StgLsbCapacity(DWORD filler, int k, int width, int height);
int EmbedStgLsb(const StgRequest& r, const StegoContext* c, int* error);
int SetStgLsbHipBuffer(const StgHip& hip, const StegoContext* c);
// The method (11-18) whose stream the picture carries for the tag and identity, or 0.
int DetectStgLsb(const Picture& p, const StgKeyRecord* tag, const StgKeyRecord* identity,
                 StgHead* out);
int ExtractStgLsb(const Picture& p, int method, const StgRequest& keys, DWORD granted,
                  DWORD* userValue, int* length, BYTE** data, int* digestMatches, int* error);
int GetStgLsbMinimumSize(DWORD filler, DWORD length, int k, const SIZE* aspect, SIZE* size);
// Methods 41-43 and 81-87: the context's working picture carries the stream, which is then
// converted into the destination picture.
int EmbedStgColorMap(const StgRequest& r, const StegoContext* c, const Picture& dest, int* error);
int SetStgColorMapHipBuffer(const StgHip& hip, const StegoContext* c, const Picture& dest);
// The method (87 .. 81, 43 .. 41) whose stream the picture carries for the tag and identity, or 0.
int DetectStgColorMap(const Picture& p, const StgKeyRecord* tag, const StgKeyRecord* identity,
                      StgHead* out);
int ExtractStgColorMap(const Picture& p, int method, const StgRequest& keys, DWORD granted,
                       DWORD* userValue, int* length, BYTE** data, int* digestMatches, int* error);
// The colour-map capacity formula and smallest picture (methods 41-43, 81-87).
DWORD StgColorMapCapacity(DWORD filler, int n, int depth, int width, int height);
int GetStgColorMapMinimumSize(DWORD filler, DWORD length, int n, int depth, const SIZE* aspect,
                              SIZE* size);

// The probe across the methods: probe bits, the matched identity index and the head.
int ProbeStg(const Picture& p, const StgKeyRecord* tag, int count,
             const StgKeyRecord* const* identities, int* matched, StgHead* out);
// STG_Extract with its error code handed back instead of stored.
int ExtractStg(const BITMAPINFOHEADER* header, const BYTE* bits, const StgRequest& keys,
               DWORD granted, DWORD* userValue, int* length, BYTE** data, int* digestMatches,
               int* error);

}  // namespace pixhide

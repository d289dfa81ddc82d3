// Shared building blocks of the steganography engine: the checked picture, the stream fields and
// their serialisation, the password digest and payload cipher, sequential bit channels and
// the method workers the DIB_ exports dispatch to.
#pragma once

#include <stdint.h>

#include <vector>

#include "basekit.h"
#include "cryptkit.h"
#include "pixcore.h"
#include "pixhide.h"
#include "platform/byteorder.h"
#include "uikit.h"

namespace pixhide {

// ---- Pictures ---------------------------------------------------------------------------
// A picture whose header was checked: positive size, rows within the image core's limit.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  int width = 0, height = 0, bitCount = 0;
  int64_t stride = 0;
  // Image row `fromTop` counted from the top (the DIB is stored bottom-up).
  BYTE* Row(int fromTop) const { return bits + (height - 1 - fromTop) * stride; }
};
// False for null pointers, a non-positive width or height, or rows beyond the limit.
bool TakePicture(const BITMAPINFOHEADER* header, const BYTE* bits, Picture* out);

// A kqAlloc block that is freed unless released.
template <typename T>
class KqBlock {
 public:
  KqBlock() = default;
  explicit KqBlock(T* p) : p_(p) {}
  KqBlock(const KqBlock&) = delete;
  KqBlock& operator=(const KqBlock&) = delete;
  ~KqBlock() { Reset(); }
  bool Allocate(HWND owner, uint64_t bytes) {
    Reset();
    return bytes <= 0x7FFFFFFF && kqAlloc(owner, static_cast<int>(bytes), &p_) != 0;
  }
  void Reset() {
    if (p_ != nullptr) kqFree(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T** out() { return &p_; }
  T* Release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// A picture from DIB_Alloc, freed with DIB_Free unless released.
struct OwnedDib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  OwnedDib() = default;
  OwnedDib(const OwnedDib&) = delete;
  OwnedDib& operator=(const OwnedDib&) = delete;
  ~OwnedDib() {
    if (header != nullptr) DIB_Free(header, bits);
  }
  void Release() { header = nullptr, bits = nullptr; }
};

// ---- Stream fields ----------------------------------------------------------------------
constexpr int kHeaderBytes = 20;
constexpr int kDigestBytes = 16;
constexpr double kComplexityThreshold = 0.312;
constexpr uint64_t kThresholdBits = 0x3FD3F7CED916872Bull;

inline bool IsLsbMethod(int m) { return m >= 11 && m <= 18; }
inline bool IsColorMapMethod(int m) { return (m >= 41 && m <= 43) || (m >= 81 && m <= 87); }
// The format version a method writes: 1 (methods 0, 1, 11-18), 0 (2, 41-43, 81-87), -1 unknown.
int MethodVersion(int method);

enum class HeaderState { kOther, kNewer, kInvalid, kValid };
// The header's state for the method it names: kOther for a wrong signature or size.
HeaderState CheckHeader(const StegoHeader& h);

void PackHeader(const StegoHeader& h, BYTE out[kHeaderBytes]);
StegoHeader UnpackHeader(const BYTE in[kHeaderBytes]);
StegoHeader MakeHeader(int method, DWORD aux, DWORD length, WORD mode, WORD cipher);

inline uint64_t CeilDiv8(uint64_t n) { return (n + 7) / 8; }

// Little-endian fields of the stored headers.
inline void Put16(BYTE* p, unsigned v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(BYTE* p, DWORD v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
// Bytes the payload occupies in a stream: the length, or whole 8-byte groups with a cipher.
inline uint64_t StoredLength(uint64_t length, int cipher) {
  return cipher != 0 ? CeilDiv8(length) * 8 : length;
}
// Bytes of header, digest (mode 1) and name-length field.
inline uint64_t FieldBytes(int mode) { return kHeaderBytes + (mode == 1 ? kDigestBytes : 0) + 2; }
// Whether a header read from a carrier of `carrierBytes` bytes describes a payload that fits.
bool PayloadFits(const StegoHeader& h, uint64_t carrierBytes);
// Capacity left by `carrierBits` bits for a stream with the name and mode (0 when none), a
// multiple of 8 with a cipher, clamped to 32 bits.
DWORD SequentialCapacity(uint64_t carrierBits, int mode, int cipher, const char* name);
size_t NameLength(const char* name);

// The MD5 digest of the password; sixteen zeros for an empty or null password.
void PasswordDigest(DWORD length, const BYTE* password, BYTE out[kDigestBytes]);
bool VerifyStegoPassword(WORD mode, const BYTE stored[kDigestBytes], DWORD length,
                         const BYTE* password, const char* name);

// The payload cipher of one stream: key from the password by the method's rule, 8-byte
// groups enciphered on their own.
class PayloadCipher {
 public:
  PayloadCipher(int cipher, int method, DWORD length, const BYTE* password);
  ~PayloadCipher();
  PayloadCipher(const PayloadCipher&) = delete;
  PayloadCipher& operator=(const PayloadCipher&) = delete;
  bool active() const { return cipher_ == 1 || cipher_ == 2; }
  void Encrypt(const BYTE in[8], BYTE out[8]) const;
  void Decrypt(const BYTE in[8], BYTE out[8]) const;

 private:
  int cipher_;
  bool bigEndianWords_;
  WORD encrypt_[IDEA_SUBKEY_WORDS] = {};
  WORD decrypt_[IDEA_SUBKEY_WORDS] = {};
  DWORD cast_[CAST5_SCHEDULE_WORDS] = {};
};

// The arguments of an embedding, with the password mode and length already normalised.
struct EmbedRequest {
  HWND window = nullptr;
  DWORD aux = 0;
  DWORD length = 0;
  const BYTE* payload = nullptr;
  WORD mode = 0;
  DWORD passwordLength = 0;
  const BYTE* password = nullptr;
  WORD cipher = 0;
  const char* name = nullptr;
};

// The outputs of an extraction.
struct ExtractRequest {
  DWORD reserved = 0;
  DWORD passwordLength = 0;
  const BYTE* password = nullptr;
  DWORD* aux = nullptr;
  DWORD* length = nullptr;
  BYTE** data = nullptr;
  char** name = nullptr;
};

// Header and name record as a method writes them for a request.
void ComposeFields(int method, const EmbedRequest& r, StegoHeader* header, StegoNameRecord* name);
// Digest (mode 1), u16 name length and name bytes.
std::vector<BYTE> NameRecordBytes(const StegoHeader& h, const StegoNameRecord& name);
// Header, digest, name length and name.
std::vector<BYTE> StreamHead(const StegoHeader& h, const StegoNameRecord& name);
// The stored payload (plain, or enciphered 8-byte groups).
std::vector<BYTE> StoredPayload(const PayloadCipher& cipher, const BYTE* payload, DWORD length);

// A parsed HipBuffer (the name is owned by the record).
struct HipParts {
  StegoHeader header{};
  StegoNameRecord name{};
  DWORD storedLength = 0;
  const BYTE* stored = nullptr;
  ~HipParts() {
    if (name.name != nullptr) kqFree(name.name);
  }
};
int ParseHipBuffer(DWORD size, const BYTE* buffer, HipParts* out);

// ---- Sequential carriers (methods 0, 11-18, colour maps) --------------------------------
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Moves n bytes, least significant bit first; returns the whole bytes moved.
  virtual size_t Write(const BYTE* data, size_t n) = 0;
  virtual size_t Read(BYTE* out, size_t n) = 0;
};
bool ReadHeader(ByteChannel& ch, StegoHeader* out);
// Digest (mode 1), name length and name (a length above STEGO_MAX_NAME reads as no name).
void ReadNameRecord(ByteChannel& ch, const StegoHeader& h, StegoNameRecord* out);

enum class Outcome { kDone, kBadPassword, kNoMemory };
// After the header and name record: the name only (length 0), or the password check and the
// payload. On kDone the outputs receive the data and the name (taken from `name`).
Outcome ExtractPayload(ByteChannel& ch, int method, const StegoHeader& h, StegoNameRecord* name,
                       const ExtractRequest& r);
// Maps an Outcome onto the extractor result and error code of the DIB_ interface.
int ReportOutcome(Outcome o);
void ClearOutputs(const ExtractRequest& r);

// IPD_Progress messages of an embedder given a window.
class Progress {
 public:
  // False when the message cannot be registered.
  bool Start(HWND window, uint32_t total);
  void Step();
  void Finish();

 private:
  HWND window_ = nullptr;
  UINT message_ = 0;
  uint32_t total_ = 0, current_ = 0;
  void Send(uint32_t current);
};

// ---- Method workers ---------------------------------------------------------------------
// Probe steps fill the header and, when asked, the name record of a found stream.
HeaderState ProbeBpcsHeader(const Picture& p, int method, StegoHeader* h, StegoNameRecord* name);
HeaderState ProbeLsb(const Picture& p, StegoHeader* h, StegoNameRecord* name);
HeaderState ProbeColorMap(const Picture& p, StegoHeader* h, StegoNameRecord* name);
HeaderState ProbePlain(const Picture& p, int rowOrder, StegoHeader* h, StegoNameRecord* name);

int InitBpcsContext(const Picture& p, StegoContext* c);
void ExitBpcsContext(StegoContext* c, int method);
DWORD GetBpcsHidingLength(const char* name, const StegoContext* c);
int EmbedBpcs(const EmbedRequest& r, const StegoContext* c, const Picture& p);
int ExtractBpcs(const Picture& p, const ExtractRequest& r);
int SetBpcsHipBuffer(const HipParts& hip, const StegoContext* c, const Picture& p);

int BuildComplexityMap(const Picture& p, StegoContext* c);
DWORD GetBpcsLegacyHidingLength(DWORD trial, int mode, const char* name, const StegoContext* c);
int EmbedBpcsLegacy(const EmbedRequest& r, const StegoContext* c, const Picture& p);
int ExtractBpcsLegacy(const Picture& p, const ExtractRequest& r);
int SetBpcsLegacyHipBuffer(HWND window, const HipParts& hip, const StegoContext* c,
                           const Picture& p);
int GetBpcsLegacyRange(DWORD length, int mode, const char* name, const Picture& p, WORD* range,
                       DWORD* count);

int InitLsbContext(const Picture& p, int method, StegoContext* c);
int EmbedLsb(const EmbedRequest& r, const StegoContext* c);
int ExtractLsb(const Picture& p, const ExtractRequest& r);
int SetLsbHipBuffer(const HipParts& hip, const StegoContext* c);

int InitColorMapContext(const Picture& p, int method, StegoContext* c);
void ExitColorMapContext(StegoContext* c);
DWORD GetColorMapHidingLength(int mode, int cipher, const char* name, const StegoContext* c);
int EmbedColorMap(const EmbedRequest& r, const StegoContext* c, const Picture& result);
int ExtractColorMap(const Picture& p, const ExtractRequest& r);
int SetColorMapHipBuffer(const HipParts& hip, const StegoContext* c, const Picture& result);

DWORD GetPlainHidingLength(int mode, int cipher, const char* name, const Picture& p);
int EmbedPlain(const EmbedRequest& r, const Picture& p);
int ExtractPlain(const Picture& p, const ExtractRequest& r, int rowOrder);
int SetPlainHipBuffer(HWND window, const HipParts& hip, const Picture& p);
int GetPlainRange(DWORD length, int mode, const char* name, const Picture& p, WORD* range,
                  DWORD* count);

// Animations: the record starts with the method for both.
struct AnimationBase {
  WORD method;
};
int InitPlainAnimation(const EmbedRequest& r, const Picture& p, StegoAnimation** out,
                       BITMAPINFOHEADER** frameHeader, BYTE** frameBits);
int NextPlainAnimationFrame(StegoAnimation* a, StegoFramePos* pos, BITMAPINFOHEADER* fh, BYTE* fb);
void ExitPlainAnimation(StegoAnimation* a);
int InitBpcsLegacyAnimation(const Picture& p, StegoAnimation** out, BITMAPINFOHEADER** frameHeader,
                            BYTE** frameBits);
int NextBpcsLegacyAnimationFrame(StegoAnimation* a, StegoFramePos* pos, BITMAPINFOHEADER* fh,
                                 BYTE* fb);
void ExitBpcsLegacyAnimation(StegoAnimation* a);

}  // namespace pixhide

// The hidden stream: header fields, password digest and check, payload cipher, sequential
// reading of the fields, and the HipBuffer exports.
#include <string.h>

#include <algorithm>

#include "pixhide_internal.h"
#include "pixview.h"

namespace pixhide {

// Fills out with the size, row bytes and pointers of a picture, or returns false and leaves out
// untouched. The pointers still refer to the caller's memory, which has to outlive out; const is
// cast away, so a picture passed for reading must not be written through it.
bool TakePicture(const BITMAPINFOHEADER* header, const BYTE* bits, Picture* out) {
  BITMAPINFOHEADER h;
  if (header == nullptr || bits == nullptr || !DIB_GetHeader(header, &h)) return false;
  // A core header or one of at least the full info size is taken; a size in between would leave
  // fields such as biBitCount outside the header.
  if (header->biSize != sizeof(BITMAPCOREHEADER) && header->biSize < sizeof(BITMAPINFOHEADER))
    return false;
  // A negative biHeight marks a top-down bitmap, so those are refused along with empty ones.
  if (h.biWidth <= 0 || h.biHeight <= 0) return false;
  const int64_t stride = pixview::RowBytes(h.biBitCount, h.biWidth);
  // The stride is 64 bits wide, so the product is formed in 64 bits before it meets the limit.
  if (stride <= 0 || stride * h.biHeight > DIBALLOC_MAXBYTES) return false;
  out->header = const_cast<BITMAPINFOHEADER*>(header);
  out->bits = const_cast<BYTE*>(bits);
  out->width = h.biWidth;
  out->height = h.biHeight;
  out->bitCount = h.biBitCount;
  out->stride = stride;
  return true;
}

// Gives the highest header version known for a method, and -1 for an unknown method. MakeHeader
// writes this number and CheckHeader accepts up to it, so raising it changes both sides.
int MethodVersion(int method) {
  if (method == 0 || method == 1 || IsLsbMethod(method)) return 1;
  if (method == 2 || IsColorMapMethod(method)) return 0;
  return -1;
}

// The order of the tests decides the answer: foreign bytes end as kOther before any field is
// judged, and a newer version is reported before the remaining fields, whose rules it may have
// changed. Method 1 with version 2 is therefore kNewer, whatever its cipher.
HeaderState CheckHeader(const StegoHeader& h) {
  if (h.signature != STEGO_SIGNATURE || h.headerSize != STEGO_HEADER_SIZE)
    return HeaderState::kOther;
  const int version = MethodVersion(h.method);
  if (version < 0) return HeaderState::kInvalid;
  if (h.version > version) return HeaderState::kNewer;
  if (h.payloadLength == 0 || h.passwordMode > 1 || h.cipher > 2) return HeaderState::kInvalid;
  // Version 0 of methods 0 and 1 knows ciphers 0 and 1; cipher 2 needs version 1.
  if (h.method <= 1 && h.version == 0 && h.cipher > 1) return HeaderState::kInvalid;
  if (h.method == 2 && h.auxLength == 0) return HeaderState::kInvalid;
  return HeaderState::kValid;
}

// Fixed offsets and little-endian numbers, independent of struct padding. UnpackHeader must mirror
// each offset.
void PackHeader(const StegoHeader& h, BYTE out[kHeaderBytes]) {
  Put16(out, h.signature);
  Put16(out + 2, h.headerSize);
  Put16(out + 4, h.method);
  Put16(out + 6, h.version);
  Put32(out + 8, h.auxLength);
  Put32(out + 12, h.payloadLength);
  Put16(out + 16, h.passwordMode);
  Put16(out + 18, h.cipher);
}

StegoHeader UnpackHeader(const BYTE in[kHeaderBytes]) {
  StegoHeader h;
  h.signature = PfReadLE16(in);
  h.headerSize = PfReadLE16(in + 2);
  h.method = PfReadLE16(in + 4);
  h.version = PfReadLE16(in + 6);
  h.auxLength = PfReadLE32(in + 8);
  h.payloadLength = PfReadLE32(in + 12);
  h.passwordMode = PfReadLE16(in + 16);
  h.cipher = PfReadLE16(in + 18);
  return h;
}

// The method must already be known: MethodVersion's -1 would be stored as version 0xFFFF.
StegoHeader MakeHeader(int method, DWORD aux, DWORD length, WORD mode, WORD cipher) {
  StegoHeader h;
  h.signature = STEGO_SIGNATURE;
  h.headerSize = STEGO_HEADER_SIZE;
  h.method = static_cast<WORD>(method);
  h.version = static_cast<WORD>(MethodVersion(method));
  h.auxLength = aux;
  h.payloadLength = length;
  h.passwordMode = mode;
  h.cipher = cipher;
  return h;
}

bool PayloadFits(const StegoHeader& h, uint64_t carrierBytes) {
  return FieldBytes(h.passwordMode) + StoredLength(h.payloadLength, h.cipher) <= carrierBytes;
}

size_t NameLength(const char* name) { return name != nullptr ? strlen(name) : 0; }

DWORD SequentialCapacity(uint64_t carrierBits, int mode, int cipher, const char* name) {
  const uint64_t used = FieldBytes(mode) + NameLength(name);
  const uint64_t bytes = carrierBits / 8;
  if (bytes <= used) return 0;
  // Capped to what a DWORD holds before rounding. The ciphers store whole 8-byte blocks, so 100
  // free bytes carry 96 bytes of payload.
  uint64_t c = std::min<uint64_t>(bytes - used, 0xFFFFFFFFu);
  if (cipher == 1 || cipher == 2) c -= c % 8;
  return static_cast<DWORD>(c);
}

// An absent or empty password gives sixteen zero bytes, not the MD5 of an empty string.
void PasswordDigest(DWORD length, const BYTE* password, BYTE out[kDigestBytes]) {
  memset(out, 0, kDigestBytes);
  if (password != nullptr && length != 0) MD5_Hash(password, length, out);
}

// Mode 0 accepts any password, and modes above 1 refuse every one. The name takes part in the
// check, so it has to be read from the stream first.
bool VerifyStegoPassword(WORD mode, const BYTE stored[kDigestBytes], DWORD length,
                         const BYTE* password, const char* name) {
  if (mode == 0) return true;
  if (mode != 1) return false;
  BYTE d[kDigestBytes];
  PasswordDigest(length, password, d);
  // Streams under this tag hold each 4-byte group rotated by one byte: b0 b1 b2 b3 is compared as
  // b1 b2 b3 b0. The writer here stores the digest unrotated under any name.
  if (name != nullptr && strcmp(name, STEGO_TAG_V2) == 0) {
    for (int i = 0; i < kDigestBytes; i += 4) {
      const BYTE b0 = d[i];
      memmove(d + i, d + i + 1, 3);
      d[i + 3] = b0;
    }
  }
  const bool same = memcmp(d, stored, kDigestBytes) == 0;
  memset(d, 0, sizeof d);
  return same;
}

// At most 64 password bytes reach the key rules. Method and password must be the same when writing
// and reading, since both shape the key schedule; with cipher 0 neither matters.
PayloadCipher::PayloadCipher(int cipher, int method, DWORD length, const BYTE* password)
    : cipher_(cipher), bigEndianWords_(method == 1) {
  const int n = password == nullptr ? 0 : static_cast<int>(std::min<DWORD>(length, 64));
  const LPCSTR pw = reinterpret_cast<LPCSTR>(password);
  if (cipher_ == 1) {
    WORD key[IDEA_KEY_WORDS] = {};
    // Methods 0 and 1 build the IDEA key from 8 password bytes, the others from 16. Changing this
    // choice makes existing streams unreadable.
    if (method == 0 || method == 1)
      IDEA_GetUserkey(n, pw, key);
    else
      IDEA_GetUserkey128(n, pw, key);
    en_key_idea(key, encrypt_);
    // The decryption schedule is derived from the encryption schedule, which must be filled first.
    de_key_idea(encrypt_, decrypt_);
    memset(key, 0, sizeof key);
  } else if (cipher_ == 2) {
    BYTE key[CAST5_KEY_BYTES] = {};
    CAST5_GetUserkey(n, pw, key);
    cast5Key(cast_, key);
    memset(key, 0, sizeof key);
  }
}

PayloadCipher::~PayloadCipher() {
  // The schedules are key material: wiped, and the wipe kept by the compiler.
  volatile BYTE* p = reinterpret_cast<volatile BYTE*>(encrypt_);
  for (size_t i = 0; i < sizeof encrypt_; ++i) p[i] = 0;
  p = reinterpret_cast<volatile BYTE*>(decrypt_);
  for (size_t i = 0; i < sizeof decrypt_; ++i) p[i] = 0;
  p = reinterpret_cast<volatile BYTE*>(cast_);
  for (size_t i = 0; i < sizeof cast_; ++i) p[i] = 0;
}

// Anything but cipher 2 runs through IDEA here, so callers test active() first.
void PayloadCipher::Encrypt(const BYTE in[8], BYTE out[8]) const {
  if (cipher_ == 2) {
    cast5Encrypt(cast_, in, out);
    return;
  }
  WORD w[4];
  // Bytes 12 34 (hex) load as 0x1234 for method 1 and as 0x3412 otherwise. The result is stored
  // little-endian in both cases, so for method 1 input and output orders differ, and Decrypt has
  // to undo exactly that.
  for (int i = 0; i < 4; ++i)
    w[i] = bigEndianWords_ ? static_cast<WORD>(in[2 * i] << 8 | in[2 * i + 1])
                           : PfReadLE16(in + 2 * i);
  cipher_idea(w, w, encrypt_);
  for (int i = 0; i < 4; ++i) Put16(out + 2 * i, w[i]);
}

void PayloadCipher::Decrypt(const BYTE in[8], BYTE out[8]) const {
  if (cipher_ == 2) {
    cast5Decrypt(cast_, in, out);
    return;
  }
  WORD w[4];
  for (int i = 0; i < 4; ++i) w[i] = PfReadLE16(in + 2 * i);
  cipher_idea(w, w, decrypt_);
  for (int i = 0; i < 4; ++i) {
    if (bigEndianWords_) {
      out[2 * i] = static_cast<BYTE>(w[i] >> 8);
      out[2 * i + 1] = static_cast<BYTE>(w[i]);
    } else {
      Put16(out + 2 * i, w[i]);
    }
  }
}

void ComposeFields(int method, const EmbedRequest& r, StegoHeader* header, StegoNameRecord* name) {
  const WORD mode = r.passwordLength != 0 ? r.mode : 0;
  *header = MakeHeader(method, r.aux, r.length, mode, r.cipher);
  memset(name, 0, sizeof *name);
  if (mode == 1) PasswordDigest(r.passwordLength, r.password, name->digest);
  name->nameLength = static_cast<WORD>(NameLength(r.name));
  name->name = const_cast<char*>(r.name);
}

// The digest is present in mode 1 alone, and the name follows its length without a terminator.
// ReadNameRecord and ParseHipBuffer depend on this order.
std::vector<BYTE> NameRecordBytes(const StegoHeader& h, const StegoNameRecord& name) {
  std::vector<BYTE> out;
  if (h.passwordMode == 1) out.insert(out.end(), name.digest, name.digest + kDigestBytes);
  out.push_back(static_cast<BYTE>(name.nameLength));
  out.push_back(static_cast<BYTE>(name.nameLength >> 8));
  if (name.nameLength != 0 && name.name != nullptr)
    out.insert(out.end(), name.name, name.name + name.nameLength);
  return out;
}

std::vector<BYTE> StreamHead(const StegoHeader& h, const StegoNameRecord& name) {
  std::vector<BYTE> out(kHeaderBytes);
  PackHeader(h, out.data());
  const std::vector<BYTE> rec = NameRecordBytes(h, name);
  out.insert(out.end(), rec.begin(), rec.end());
  return out;
}

std::vector<BYTE> StoredPayload(const PayloadCipher& cipher, const BYTE* payload, DWORD length) {
  if (!cipher.active()) return std::vector<BYTE>(payload, payload + length);
  std::vector<BYTE> out(static_cast<size_t>(StoredLength(length, 1)));
  // The last group is padded with zeros: 13 bytes become two groups, the second with 5 payload
  // bytes and 3 zeros, 16 bytes stored. The header keeps 13, which lets the reader drop the
  // padding.
  for (size_t off = 0; off < length; off += 8) {
    BYTE group[8] = {};
    memcpy(group, payload + off, std::min<size_t>(8, length - off));
    cipher.Encrypt(group, out.data() + off);
  }
  return out;
}

// Returns 1 when the layout holds, 0 when it is refused and -1 when the name cannot be allocated.
// The name is a copy, but out->stored points into buffer, which must stay alive. Each size test
// comes before the read it covers, and pos is 64 bits wide so the sums cannot wrap.
int ParseHipBuffer(DWORD size, const BYTE* buffer, HipParts* out) {
  if (size == 0 || buffer == nullptr) return 0;
  uint64_t pos = kHeaderBytes;
  if (size < pos) return 0;
  out->header = UnpackHeader(buffer);
  if (out->header.passwordMode == 1) {
    if (size < pos + kDigestBytes) return 0;
    memcpy(out->name.digest, buffer + pos, kDigestBytes);
    pos += kDigestBytes;
  }
  if (size < pos + 2) return 0;
  const WORD n = PfReadLE16(buffer + pos);
  pos += 2;
  // The 4 is the stored-length field that follows the name.
  if (size < pos + n + 4) return 0;
  const BYTE* nameBytes = buffer + pos;
  pos += n;
  const DWORD stored = PfReadLE32(buffer + pos);
  pos += 4;
  // The stored bytes lie inside the buffer and cover the payload length.
  if (stored > size - pos) return 0;
  // The header holds the plain length, so the comparison uses the length after padding: 13
  // enciphered bytes need 16, and a stored length of 8 is refused.
  if (stored < StoredLength(out->header.payloadLength, out->header.cipher)) return 0;
  out->name.nameLength = n;
  // Copied after the last check, so a refused buffer allocates nothing.
  if (n != 0) {
    if (!kqAlloc(nullptr, n + 1, &out->name.name)) return -1;
    memcpy(out->name.name, nameBytes, n);
  }
  out->storedLength = stored;
  out->stored = stored != 0 ? buffer + pos : nullptr;
  return 1;
}

bool ReadHeader(ByteChannel& ch, StegoHeader* out) {
  BYTE b[kHeaderBytes];
  const bool whole = ch.Read(b, kHeaderBytes) == kHeaderBytes;
  *out = UnpackHeader(b);
  return whole;
}

// Reads in the order NameRecordBytes writes, which leaves the channel at the first payload byte
// when the name is accepted.
void ReadNameRecord(ByteChannel& ch, const StegoHeader& h, StegoNameRecord* out) {
  memset(out, 0, sizeof *out);
  if (h.passwordMode == 1) ch.Read(out->digest, kDigestBytes);
  BYTE n[2];
  ch.Read(n, 2);
  out->nameLength = PfReadLE16(n);
  // An oversized length counts as no name, and its bytes are not consumed. kqImgCreateHipBuffer
  // refuses to write such names.
  if (out->nameLength > STEGO_MAX_NAME) out->nameLength = 0;
  if (out->nameLength == 0) return;
  if (!kqAlloc(nullptr, out->nameLength + 1, &out->name)) return;
  ch.Read(reinterpret_cast<BYTE*>(out->name), out->nameLength);
}

// The channel must stand at the first stored payload byte. *r.length is the wanted length on entry
// and the delivered length on success.
Outcome ExtractPayload(ByteChannel& ch, int method, const StegoHeader& h, StegoNameRecord* name,
                       const ExtractRequest& r) {
  // Ownership moves out of the record, so early returns free the name and nobody frees it twice.
  KqBlock<char> ownName(name->name);
  name->name = nullptr;
  // Length 0 asks for the name alone and is answered before the password check, so it succeeds
  // even with a wrong password.
  if (*r.length == 0) {
    *r.length = name->nameLength;
    if (r.name != nullptr) *r.name = ownName.Release();
    return Outcome::kDone;
  }
  if (!VerifyStegoPassword(h.passwordMode, name->digest, r.passwordLength, r.password,
                           ownName.get()))
    return Outcome::kBadPassword;
  // 0xFFFFFFFF asks for the whole payload; larger requests are cut to what is there.
  const DWORD wanted =
      *r.length == 0xFFFFFFFF ? h.payloadLength : std::min(*r.length, h.payloadLength);
  KqBlock<BYTE> data;
  if (!data.Allocate(nullptr, wanted)) return Outcome::kNoMemory;
  const PayloadCipher cipher(h.cipher, method, r.passwordLength, r.password);
  if (cipher.active()) {
    // Whole blocks are read even when fewer bytes are wanted: for 9 bytes, two blocks are
    // deciphered and one byte of the second is kept.
    for (DWORD off = 0; off < wanted; off += 8) {
      BYTE group[8];
      ch.Read(group, 8);
      cipher.Decrypt(group, group);
      memcpy(data.get() + off, group, std::min<DWORD>(8, wanted - off));
    }
  } else if (wanted != 0) {
    ch.Read(data.get(), wanted);
  }
  *r.length = wanted;
  if (r.data != nullptr) *r.data = data.Release();
  if (r.aux != nullptr) *r.aux = h.auxLength;
  if (r.name != nullptr) *r.name = ownName.Release();
  return Outcome::kDone;
}

int ReportOutcome(Outcome o) {
  switch (o) {
    case Outcome::kDone:
      return 1;
    case Outcome::kBadPassword:
      DIB_SetLastError(DIBERR_BADPASSWORD);
      return 0;
    case Outcome::kNoMemory:
      break;
  }
  DIB_SetLastError(DIBERR_NOMEMORY);
  return -1;
}

void ClearOutputs(const ExtractRequest& r) {
  if (r.aux != nullptr) *r.aux = 0;
  if (r.data != nullptr) *r.data = nullptr;
  if (r.name != nullptr) *r.name = nullptr;
}

// Without a window progress is switched off and still counts as success. The total is capped
// because it travels in 16 bits.
bool Progress::Start(HWND window, uint32_t total) {
  if (window == nullptr) return true;
  message_ = RegisterWindowMessageA("IPD_Progress");
  if (message_ == 0) return false;
  window_ = window;
  total_ = std::min<uint32_t>(total, 0xFFFF);
  Send(0);
  return true;
}

void Progress::Step() {
  if (window_ == nullptr) return;
  if (current_ < 0xFFFF) ++current_;
  Send(current_);
}

// Brings the display to the end when fewer steps were made than announced.
void Progress::Finish() {
  if (window_ != nullptr && current_ < total_) Send(total_);
}

// Total in the high word, current in the low one: step 5 of 10 is sent as 0x000A0005. SendMessageA
// waits for the window to handle it.
void Progress::Send(uint32_t current) {
  SendMessageA(window_, message_, PROGRESS_OP_EMBED,
               static_cast<LPARAM>(total_ << 16 | (current & 0xFFFF)));
}

namespace {
// The stored bytes of a HipBuffer read as a channel (zeros past their end).
class MemoryChannel : public ByteChannel {
 public:
  MemoryChannel(const BYTE* p, size_t n) : p_(p), n_(n) {}
  size_t Write(const BYTE*, size_t) override { return 0; }
  // Reports n even past the end, with zeros for the rest: 8 asked with 5 left gives 5 bytes and 3
  // zeros. pos_ cannot pass n_, so the subtraction does not wrap, and p_ may be null when n_ is 0.
  size_t Read(BYTE* out, size_t n) override {
    const size_t k = std::min(n, n_ - pos_);
    if (k != 0) memcpy(out, p_ + pos_, k);
    memset(out + k, 0, n - k);
    pos_ += k;
    return n;
  }

 private:
  const BYTE* p_;
  size_t n_, pos_ = 0;
};
}  // namespace

}  // namespace pixhide

using namespace pixhide;

PF_EXTERN_C PF_API int kqImgCreateHipBuffer(WORD method, DWORD auxLength, DWORD payloadLength,
                                            const BYTE* payload, WORD passwordMode,
                                            DWORD passwordLength, const BYTE* password, WORD cipher,
                                            LPCSTR name, DWORD* size, BYTE** buffer) try {
  if (payloadLength == 0 || payload == nullptr || size == nullptr || buffer == nullptr) return 0;
  // An unknown cipher or mode falls back to 0, whereas an unknown method or overlong name is
  // refused. A password given with mode 0 still keys the cipher; it just leaves no digest to
  // check.
  if (cipher > 2) cipher = 0;
  if (passwordMode > 1 || passwordLength == 0) passwordMode = 0;
  *size = 0;
  *buffer = nullptr;
  if (MethodVersion(method) < 0 || NameLength(name) > STEGO_MAX_NAME) return 0;
  // Padding can push a length past 32 bits: 0xFFFFFFFF rounds up to 0x100000000, which the
  // stored-length field cannot hold.
  const uint64_t stored = StoredLength(payloadLength, cipher);
  if (stored > 0xFFFFFFFFu) return 0;
  EmbedRequest r;
  r.aux = auxLength;
  r.length = payloadLength;
  r.mode = passwordMode;
  r.passwordLength = passwordLength;
  r.password = password;
  r.cipher = cipher;
  r.name = name;
  StegoHeader h;
  StegoNameRecord rec;
  ComposeFields(method, r, &h, &rec);
  std::vector<BYTE> out = StreamHead(h, rec);
  const PayloadCipher c(cipher, method, passwordLength, password);
  const std::vector<BYTE> body = StoredPayload(c, payload, payloadLength);
  const size_t at = out.size();
  // The stored length sits between head and body. Five bytes under cipher 2 without name or digest
  // take 22 + 4 + 8 = 34 bytes.
  out.resize(at + 4);
  Put32(out.data() + at, static_cast<DWORD>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  KqBlock<BYTE> block;
  if (!block.Allocate(nullptr, out.size())) return -1;
  memcpy(block.get(), out.data(), out.size());
  *size = static_cast<DWORD>(out.size());
  *buffer = block.Release();
  return 1;
}
// The vectors throw when memory runs out, and an exception must not leave a C entry point.
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqImgExjectHipBuffer(DWORD size, const BYTE* buffer, StegoHeader* header,
                                            StegoNameRecord* name, DWORD* storedLength,
                                            const BYTE** stored) {
  if (size == 0 || buffer == nullptr) return 0;
  if (header == nullptr && name == nullptr && storedLength == nullptr && stored == nullptr)
    return 1;
  if (header != nullptr) memset(header, 0, sizeof *header);
  if (name != nullptr) memset(name, 0, sizeof *name);
  if (storedLength != nullptr) *storedLength = 0;
  if (stored != nullptr) *stored = nullptr;
  HipParts hip;
  // Only the layout is checked; signature, method and version are handed out as found.
  const int r = ParseHipBuffer(size, buffer, &hip);
  if (r <= 0) return r;
  if (header != nullptr) *header = hip.header;
  // The caller takes over the name, so the local record lets go of it. *stored, by contrast,
  // points into buffer and is not to be freed.
  if (name != nullptr) {
    *name = hip.name;
    hip.name.name = nullptr;
  }
  if (storedLength != nullptr) *storedLength = hip.storedLength;
  if (stored != nullptr) *stored = hip.stored;
  return 1;
}

// Returns bits: 1 for a valid buffer, 3 if it also has a password, 4 for a newer version. The name
// is handed out for valid buffers alone, and a failed allocation reads as 0.
PF_EXTERN_C PF_API int kqImgIsHipBuffer(DWORD size, const BYTE* buffer, char** name) {
  if (name != nullptr) *name = nullptr;
  HipParts hip;
  if (ParseHipBuffer(size, buffer, &hip) <= 0) return 0;
  int result = 0;
  switch (CheckHeader(hip.header)) {
    case HeaderState::kNewer:
      return STEGO_NEWER_VERSION;
    case HeaderState::kValid:
      result = hip.header.passwordMode == 1 ? STEGO_FOUND | STEGO_HAS_PASSWORD : STEGO_FOUND;
      break;
    default:
      return 0;
  }
  if (name != nullptr) {
    *name = hip.name.name;
    hip.name.name = nullptr;
  }
  return result;
}

PF_EXTERN_C PF_API int kqImgExtractHipBuffer(DWORD reserved, DWORD size, const BYTE* buffer,
                                             DWORD passwordLength, const BYTE* password,
                                             DWORD* auxLength, DWORD* length, BYTE** data,
                                             char** name) {
  ExtractRequest r;
  r.reserved = reserved;
  r.passwordLength = passwordLength;
  r.password = password;
  r.aux = auxLength;
  r.length = length;
  r.data = data;
  r.name = name;
  // Cleared before the arguments are judged, so a refusal leaves no stale pointers. *length is
  // left alone, being an input too.
  ClearOutputs(r);
  if (length == nullptr || (data == nullptr && *length != 0)) return 0;
  HipParts hip;
  const int parsed = ParseHipBuffer(size, buffer, &hip);
  if (parsed <= 0) return parsed;
  MemoryChannel ch(hip.stored, hip.storedLength);
  const Outcome o = ExtractPayload(ch, hip.header.method, hip.header, &hip.name, r);
  // A wrong password gives -1, the same as lack of memory, and no last error is set here, unlike
  // in ReportOutcome.
  return o == Outcome::kDone ? 1 : -1;
}

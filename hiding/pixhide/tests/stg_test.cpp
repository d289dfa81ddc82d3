// The STG_ generation: round trips over methods, ciphers and keys, the refusals, the stream's
// numbers, and an independent reader of the stream written from its layout with libgcrypt.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "python_oracle.h"
#include "stego_fixtures.h"
#include "stg_internal.h"

#ifdef PIXHIDE_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace stg_test {  // one unity batch may hold several test files

using namespace stegotest;

// Checks the STG_ calls at three levels: pictures, bare hip buffers, and the raw stream decoded
// without the engine. Most picture tests go through Embed, which runs initialise, capacity query,
// embedding and exit, and Extract, which gathers the result, error code, data and digest verdict
// in one value. The key constants are shared, so tests change one key at a time against them. With
// libgcrypt present, IndependentRead rebuilds the key chain from the layout and must return the
// same payload from a buffer, from pixel bits and from a reopened BMP.
#define GOLDEN_HIP_MD5 "e6554a4453de853eb74045a2262b5f99"

namespace {

// The record points into the object's own text, so a Key must outlive each use of get() and must
// not be copied or moved: the new object's record would still point at the old text. Empty text
// yields a null record, which means no key.
struct Key {
  std::string text;
  StgKeyRecord rec{};
  explicit Key(std::string s) : text(std::move(s)) {
    rec.length = static_cast<DWORD>(text.size());
    rec.bytes = reinterpret_cast<const BYTE*>(text.data());
  }
  const StgKeyRecord* get() const { return text.empty() ? nullptr : &rec; }
};

const Key kTag("PQ00.00.03"), kIdentity("user-7"), kPassword("opensesame"), kSecond("2nd-key");

// A seeded source for reproducible streams.
void SeededSource(void* context, BYTE* out, size_t n) {
  // The generator's state lives in the caller's object and advances with each byte, so successive
  // requests continue one sequence.
  Lcg* g = static_cast<Lcg*>(context);
  for (size_t i = 0; i < n; ++i) out[i] = g->Next();
}
// Installs the seeded source for the length of a scope. The engine holds the address of g, so the
// object has to stay in place, and the destructor goes back to the default source rather than to a
// previous one, so two of these must not be nested.
struct SeededRandom {
  Lcg g;
  explicit SeededRandom(uint32_t seed) : g(seed) { pixhide::SetStgRandomSource(SeededSource, &g); }
  ~SeededRandom() { pixhide::SetStgRandomSource(nullptr, nullptr); }
};

// Tests fill this by position, as in {13, 2, pw}, so the order of the fields is part of its use.
// Left at the defaults, it means cipher 2, no password or second key, no access flags and no
// filler.
struct Embedding {
  int method;
  WORD cipher = 2;
  const StgKeyRecord* password = nullptr;
  const StgKeyRecord* second = nullptr;
  DWORD access = 0;
  DWORD filler = 0;
  DWORD user = 0;
};

// Initialises, embeds and exits; the payload's length when `length` is 0: the capacity.
int Embed(Dib& pic, const Embedding& e, std::vector<BYTE>* payload, DWORD* capacity = nullptr) {
  StegoContext c = {};
  const WORD m = static_cast<WORD>(e.method);
  // A failed initialise is returned as it is, and the context is then neither used nor closed.
  const int ready = STG_Initialize(m, pic.h, pic.b, &c);
  if (ready != 1) return ready;
  const DWORD cap = STG_GetHidingLength(m, e.filler, &c);
  if (capacity != nullptr) *capacity = cap;
  // An empty vector asks for a payload of exactly the capacity, which the caller gets back for its
  // comparison. A zero-length payload therefore cannot be embedded through this helper.
  if (payload->empty()) *payload = RandomBytes(cap, 77 + e.method);
  // The tests see 1 when the whole stream went in and 2 when the picture ran out of room.
  const int r =
      STG_Embed(m, kTag.get(), kIdentity.get(), e.password, e.second, e.access, e.cipher, e.filler,
                static_cast<DWORD>(payload->size()), payload->data(), e.user, &c, pic.h, pic.b);
  STG_Exit(m, &c);
  return r;
}

// A digest of -1 means that no verdict was given, 0 a mismatch and 1 a match.
struct Extracted {
  int result = 0, error = 0, length = -1, digest = -1;
  DWORD user = 0;
  std::vector<BYTE> data;
};

// A length of -1 asks for the whole payload and a positive one for that many leading bytes; the
// call replaces it with the number delivered. The defaults use the right tag and identity, so a
// test names them only to get them wrong.
Extracted Extract(const Dib& pic, const StgKeyRecord* password, const StgKeyRecord* second,
                  DWORD granted, int length = -1, const StgKeyRecord* tag = kTag.get(),
                  const StgKeyRecord* identity = kIdentity.get()) {
  Extracted x;
  x.length = length;
  BYTE* data = nullptr;
  DIB_SetLastError(0);
  x.result = STG_Extract(pic.h, pic.b, tag, identity, password, second, granted, &x.user, &x.length,
                         &data, &x.digest);
  x.error = DIB_GetLastError();
  // The engine's buffer is copied and freed here. After a refusal the pointer stays null and
  // x.data stays empty, which the tests use to show that nothing was delivered.
  if (data != nullptr) {
    x.data.assign(data, data + x.length);
    kqFree(data);
  }
  return x;
}

// Covers 19 methods with two ciphers, with and without each key, and with two filler budgets, 304
// streams in all. Each stream fills the reported capacity and is then read back with right and
// wrong keys.
TEST(Stg, RoundTripsEveryMethodCipherAndKey) {
  const int methods[] = {2, 11, 12, 13, 14, 15, 16, 17, 18, 41, 42, 43, 81, 82, 83, 84, 85, 86, 87};
  for (int method : methods)
    for (WORD cipher : {1, 2})
      for (bool pw : {false, true})
        for (bool second : {false, true})
          for (DWORD filler : {0u, 1000u}) {
            SCOPED_TRACE(testing::Message()
                         << method << " " << cipher << " " << pw << " " << second << " " << filler);
            // The colour-map methods with one bit per pixel need room for the filler.
            Dib pic = Noise24(method > 40 ? 128 : 64, method > 40 ? 96 : 48, method * 7 + cipher);
            Embedding e{method,
                        cipher,
                        pw ? kPassword.get() : nullptr,
                        second ? kSecond.get() : nullptr,
                        0x5,
                        filler,
                        0xC0FFEE};
            // Left empty so that Embed fills it to the capacity.
            std::vector<BYTE> payload;
            DWORD capacity = 0;
            ASSERT_EQ(1, Embed(pic, e, &payload, &capacity));
            ASSERT_GT(capacity, 0u);
            // Granted flags 0x7 include both bits of the stream's 0x5. The 0x4 tried below lacks
            // bit 0, so the stream is refused although both keys are right.
            Extracted x = Extract(pic, e.password, e.second, 0x7);
            ASSERT_EQ(1, x.result);
            EXPECT_EQ(payload, x.data);
            EXPECT_EQ(1, x.digest);
            EXPECT_EQ(0xC0FFEEu, x.user);
            // Refusals, each with its code and nothing delivered.
            const Key wrong("wrong");
            EXPECT_EQ(DIBERR_KEYREQUIRED, Extract(pic, e.password, e.second, 0x4).error);
            if (pw) {
              x = Extract(pic, wrong.get(), e.second, 0x7);
              EXPECT_EQ(DIBERR_BADPASSWORD, x.error);
              EXPECT_EQ(0, x.result);
              EXPECT_TRUE(x.data.empty());
            }
            if (second) {
              EXPECT_EQ(DIBERR_BADKEY, Extract(pic, e.password, wrong.get(), 7).error);
            }
            // A wrong tag or identity gives the same answer as a picture without a stream, unlike
            // a wrong password or second key, which have codes of their own.
            EXPECT_EQ(DIBERR_NODATA, Extract(pic, e.password, e.second, 7, -1, wrong.get()).error);
            EXPECT_EQ(DIBERR_NODATA,
                      Extract(pic, e.password, e.second, 7, -1, kTag.get(), wrong.get()).error);
          }
}

// The gap lengths are drawn at random, so each filler budget is tried 20 times to meet different
// splits.
TEST(Stg, HipBufferSizesGapsAndKeys) {
  const std::vector<BYTE> data = RandomBytes(100, 3);
  for (DWORD filler : {0u, 20u, 1000u})
    for (int round = 0; round < 20; ++round) {
      DWORD size = 0;
      BYTE* buf = nullptr;
      ASSERT_EQ(1, STG_CreateHipBuffer(13, kTag.get(), kIdentity.get(), nullptr, nullptr, 0, 2, 100,
                                       data.data(), 0, filler, &size, &buf));
      // The fixed part is 120 bytes: an 8-byte outer block and a 112-byte head. The payload is
      // rounded up to 8-byte blocks, 100 to 104, so a filler of 20 gives 244. The size does not
      // depend on how the gaps were drawn.
      EXPECT_EQ(120 + filler + 104, size);
      pixhide::StgHip hip;
      ASSERT_TRUE(pixhide::ParseStgHipBuffer(size, buf, kTag.get(), kIdentity.get(), &hip));
      EXPECT_LE(hip.head.leadGap(), 256u);
      // The two gaps are taken from one budget, so their sum is checked and not just each one.
      EXPECT_LE(hip.head.leadGap() + hip.head.header.tailGap, filler);
      kqFree(buf);
    }
  // One byte: S = 8, digest reported as matching; 10 of 100 bytes: no digest result.
  DWORD size = 0;
  BYTE* buf = nullptr;
  const BYTE one = 0x5A;
  ASSERT_EQ(1, STG_CreateHipBuffer(2, kTag.get(), kIdentity.get(), nullptr, nullptr, 0, 2, 1, &one,
                                   0, 0, &size, &buf));
  // 120 fixed bytes and one whole block for the single payload byte.
  EXPECT_EQ(128u, size);
  int length = -1, digest = -1;
  BYTE* out = nullptr;
  ASSERT_EQ(1, STG_ExtractHipBuffer(size, buf, kTag.get(), kIdentity.get(), nullptr, nullptr, 0,
                                    nullptr, &length, &out, &digest));
  EXPECT_EQ(1, length);
  EXPECT_EQ(0x5A, out[0]);
  EXPECT_EQ(1, digest);
  kqFree(out);
  // Cut anywhere: not found.
  for (DWORD cut : {0u, 7u, 8u, 119u, 127u}) {
    // The call uses length for both input and output, so it is set back to -1 for each cut. The
    // cuts fall before and at the end of the outer block (7, 8), one byte short of the payload
    // (119) and one short of the end (127).
    length = -1;
    EXPECT_EQ(0, STG_ExtractHipBuffer(cut, buf, kTag.get(), kIdentity.get(), nullptr, nullptr, 0,
                                      nullptr, &length, &out, nullptr));
    EXPECT_EQ(DIBERR_NODATA, DIB_GetLastError());
    EXPECT_EQ(0, STG_GetHideInfoHipBuffer(cut, buf, kTag.get(), kIdentity.get(), nullptr));
  }
  // The first buffer is released before its pointer is reused for the next one.
  kqFree(buf);
  ASSERT_EQ(1, STG_CreateHipBuffer(2, kTag.get(), kIdentity.get(), nullptr, nullptr, 0, 1, 100,
                                   data.data(), 0, 0, &size, &buf));
  // Here length is a request for the first 10 bytes. The digest covers the whole payload, so a
  // part cannot be checked and the verdict stays -1.
  length = 10, digest = -1;
  ASSERT_EQ(1, STG_ExtractHipBuffer(size, buf, kTag.get(), kIdentity.get(), nullptr, nullptr, 0,
                                    nullptr, &length, &out, &digest));
  EXPECT_EQ(10, length);
  EXPECT_EQ(-1, digest);
  EXPECT_EQ(0, memcmp(out, data.data(), 10));
  kqFree(out);
  // Identity index 2 of 3.
  const Key a("a"), b("b");
  const StgKeyRecord* ids[3] = {a.get(), b.get(), kIdentity.get()};
  int matched = -1;
  StgHideInfo info = {};
  // The first two identities do not match, so the index must name the third; the result has no key
  // bits because the buffer was made without keys.
  EXPECT_EQ(STG_FOUND, STG_GetHideInfoHipBufferEx(size, buf, kTag.get(), 3, ids, &matched, &info));
  EXPECT_EQ(2, matched);
  EXPECT_EQ(100u, info.payloadLength);
  EXPECT_EQ(2, info.method);
  kqFree(buf);
  // Bad arguments and an oversized filler budget.
  EXPECT_EQ(0, STG_CreateHipBuffer(2, nullptr, nullptr, nullptr, nullptr, 0, 3, 1, &one, 0, 0,
                                   &size, &buf));
  // The three refused calls differ in one argument each: cipher 3 above, a filler of 0x7FFFFFFF
  // here and method 3 below. The null tag and identity are the same in all of them.
  EXPECT_EQ(0, STG_CreateHipBuffer(2, nullptr, nullptr, nullptr, nullptr, 0, 2, 1, &one, 0,
                                   0x7FFFFFFF, &size, &buf));
  EXPECT_EQ(0, STG_CreateHipBuffer(3, nullptr, nullptr, nullptr, nullptr, 0, 2, 1, &one, 0, 0,
                                   &size, &buf));
}

TEST(Stg, PasswordsAccessFlagsAndProbeBits) {
  // Empty and missing passwords alike: no password bit, any password extracts.
  const StgKeyRecord zeroLength{0, reinterpret_cast<const BYTE*>("x")};
  // The cast gives both list entries one type, which a bare nullptr in the braces would not.
  for (const StgKeyRecord* pw : {static_cast<const StgKeyRecord*>(nullptr), &zeroLength}) {
    Dib pic = Noise24(64, 48, 5);
    std::vector<BYTE> payload = RandomBytes(50, 1);
    ASSERT_EQ(1, Embed(pic, {13, 2, pw}, &payload));
    StgHideInfo info;
    // Equality with the bare flag also proves that the password and second-key bits are clear.
    EXPECT_EQ(STG_FOUND, STG_GetHideInfo(pic.h, pic.b, kTag.get(), kIdentity.get(), &info));
    // A password offered for a stream that has none is ignored, not refused.
    EXPECT_EQ(payload, Extract(pic, kPassword.get(), nullptr, 0).data);
  }
  Dib pic = Noise24(64, 48, 6);
  std::vector<BYTE> payload = RandomBytes(50, 2);
  ASSERT_EQ(1, Embed(pic, {2, 1, kPassword.get(), kSecond.get(), 0x5}, &payload));
  StgHideInfo info;
  // The probe gets only tag and identity, yet reports that a password and a second key are needed.
  EXPECT_EQ(STG_FOUND | STG_HAS_PASSWORD | STG_HAS_SECONDKEY,
            STG_GetHideInfo(pic.h, pic.b, kTag.get(), kIdentity.get(), &info));
  EXPECT_EQ(0x5u, info.accessFlags);
  EXPECT_EQ(DIBERR_PASSWORDREQUIRED, Extract(pic, nullptr, kSecond.get(), 7).error);
  // A missing second key and insufficient access flags share one error code, so a caller cannot
  // tell them apart by it.
  EXPECT_EQ(DIBERR_KEYREQUIRED, Extract(pic, kPassword.get(), nullptr, 7).error);
  EXPECT_EQ(DIBERR_KEYREQUIRED, Extract(pic, kPassword.get(), kSecond.get(), 4).error);
  EXPECT_EQ(payload, Extract(pic, kPassword.get(), kSecond.get(), 7).data);
  // Method 2 refuses a length of 0; the low bit planes answer it with nothing.
  EXPECT_EQ(DIBERR_INVALIDPARAM, Extract(pic, kPassword.get(), kSecond.get(), 7, 0).error);
  Dib lsb = Noise24(64, 48, 7);
  ASSERT_EQ(1, Embed(lsb, {12}, &payload));
  Extracted x = Extract(lsb, nullptr, nullptr, 0, 0);
  EXPECT_EQ(1, x.result);
  EXPECT_EQ(0, x.length);
  // Ten of fifty: no digest result.
  x = Extract(lsb, nullptr, nullptr, 0, 10);
  // The request for 10 bytes is met exactly, and they must be the first 10 of the 50.
  EXPECT_EQ(10, x.length);
  EXPECT_EQ(-1, x.digest);
  EXPECT_EQ(std::vector<BYTE>(payload.begin(), payload.begin() + 10), x.data);
}

TEST(Stg, BlockMethodNumbers) {
  StegoContext c = {};
  // The pair differs by one row of blocks, 4 against 6 whole blocks, and brackets the smallest
  // picture the method takes. The third has the accepted size but 8 bits per pixel, so it is
  // refused for its depth.
  Dib small = Noise24(16, 16, 1), enough = Noise24(16, 24, 1), gray = MakeDib(16, 24, 8);
  DIB_SetLastError(0);
  EXPECT_EQ(0, STG_Initialize(2, small.h, small.b, &c));
  EXPECT_EQ(DIBERR_TOOSMALL, DIB_GetLastError());
  EXPECT_EQ(1, STG_Initialize(2, enough.h, enough.b, &c));
  STG_Exit(2, &c);
  // Exit has to clear this field, as the same context is used again below.
  EXPECT_EQ(0, c.field[3]);
  EXPECT_EQ(0, STG_Initialize(2, gray.h, gray.b, &c));
  // P = 17 for 100 bytes without gaps: 16 preamble blocks and one map block, so the first
  // payload block is the first complex block from walk position 17 on.
  Dib pic = Noise24(64, 64, 9);
  const Dib cover = Copy(pic);
  std::vector<BYTE> payload = RandomBytes(100, 4);
  ASSERT_EQ(1, Embed(pic, {2}, &payload));
  EXPECT_EQ(payload, Extract(pic, nullptr, nullptr, 0).data);
  // Walk position 15 (blue plane 0, block row 1, column 7) holds the threshold 0.312.
  uint64_t threshold = 0;
  // Rebuilds the 64-bit value of one block: pixel row j is byte j, and column i is bit i of it.
  // With 8 blocks across, position 15 is block row 1, column 7, so the pixels start at row 8,
  // column 56, and the factor 3 selects the blue bytes.
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i)
      threshold |= static_cast<uint64_t>(pic.row(8 + j)[3 * (56 + i)] & 1) << (8 * j + i);
  // These are the bits of the double 0.312: exponent field 0x3FD stands for 2 to the power -2, and
  // 1.248 / 4 = 0.312.
  EXPECT_EQ(0x3FD3F7CED916872Bull, threshold);
  // The capacity search's answer fits and one more byte does not.
  ASSERT_EQ(1, STG_Initialize(2, cover.h, cover.b, &c));
  const DWORD capacity = STG_GetHidingLength(2, 0, &c);
  STG_Exit(2, &c);
  EXPECT_GT(capacity, 0u);
  // Payload is stored in blocks of 8 bytes, so a capacity is a whole number of them.
  EXPECT_EQ(0u, capacity % 8);
  Dib full = Copy(cover);
  payload = RandomBytes(capacity, 5);
  EXPECT_EQ(1, Embed(full, {2}, &payload));
  EXPECT_EQ(payload, Extract(full, nullptr, nullptr, 0).data);
  // A stream whose blocks run out: result 2, then the missing bytes read as zeros and the
  // digest mismatches.
  Dib over = Photo24(64, 64, 3);
  ASSERT_EQ(1, STG_Initialize(2, over.h, over.b, &c));
  const DWORD photoCapacity = STG_GetHidingLength(2, 0, &c);
  STG_Exit(2, &c);
  // 400 bytes, or 50 blocks, beyond the capacity force the walk to run out of complex blocks.
  payload = RandomBytes(photoCapacity + 400, 6);
  EXPECT_EQ(2, Embed(over, {2}, &payload));
  Extracted x = Extract(over, nullptr, nullptr, 0);
  // Extraction still reports success and the full length, so the digest verdict is what tells the
  // caller that the data is damaged.
  EXPECT_EQ(1, x.result);
  ASSERT_EQ(payload.size(), x.data.size());
  EXPECT_EQ(0, x.digest);
  EXPECT_EQ(0, memcmp(payload.data(), x.data.data(), photoCapacity));
  // The last 384 of the 400 extra bytes are compared. The 16 just past the capacity are left out
  // of the check.
  EXPECT_EQ(std::vector<BYTE>(384, 0), std::vector<BYTE>(x.data.end() - 384, x.data.end()));
}

// A stream of 128 bytes needs 1024 bits, while plane 0 of a 40 by 40 picture has 4800. The scan
// goes over every pixel byte, so a change beyond the stream's end would be found too.
TEST(Stg, LowBitPlaneNumbers) {
  // One byte in plane 0 without filler: 128 stream bytes, the rest of plane 0 random, planes
  // above untouched; a 32-bit picture keeps its fourth bytes.
  for (int bits : {24, 32}) {
    Dib pic = Noise24(40, 40, 11, bits);
    const Dib cover = Copy(pic);
    std::vector<BYTE> payload = {0x42};
    ASSERT_EQ(1, Embed(pic, {11}, &payload));
    const int px = bits / 8;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40 * px; ++x) {
        const BYTE diff = pic.row(y)[x] ^ cover.row(y)[x];
        // The fourth byte of a pixel exists at 32 bits alone. With 24 bits x % 3 is never 3, and
        // the test falls through to the check that nothing above bit 0 changed.
        if (x % px == 3)
          ASSERT_EQ(0, diff);
        else
          ASSERT_EQ(0, diff & 0xFE);
      }
    EXPECT_EQ(payload, Extract(pic, nullptr, nullptr, 0).data);
  }
  // The size starts at -1 so that a value the call failed to write would show.
  SIZE aspect = {1, 1}, size = {-1, -1};
  EXPECT_EQ(1, STG_GetMinimumImageSize(11, 0, 1, &aspect, &size));
  // One byte needs 128 stream bytes, 1024 bits. 18 * 18 * 3 = 972 is too few, and 19 * 19 * 3 =
  // 1083 is enough.
  EXPECT_EQ(19, size.cx);
  EXPECT_EQ(19, size.cy);
  EXPECT_EQ(0, STG_GetMinimumImageSize(2, 0, 1, &aspect, &size));
  // An aspect ratio with a zero side is refused, and the size is set to 0 by 0.
  aspect = {0, 1};
  EXPECT_EQ(0, STG_GetMinimumImageSize(13, 0, 100, &aspect, &size));
  EXPECT_EQ(0, size.cx);
  EXPECT_EQ(0, size.cy);
  // The figure agrees with 7 data bits in each of 10000 pixels: 70000 bits are 8750 bytes, 8630
  // after the 120 fixed ones, and 8624 in whole 8-byte blocks.
  EXPECT_EQ(8624u, pixhide::StgColorMapCapacity(0, 2, 8, 100, 100));
  // A data length above the capacity: result 2, readable when the gaps left room.
  Dib pic = Noise24(40, 40, 12);
  StegoContext c = {};
  ASSERT_EQ(1, STG_Initialize(13, pic.h, pic.b, &c));
  const DWORD cap = STG_GetHidingLength(13, 0, &c);
  STG_Exit(13, &c);
  // The excess is a full block, since fewer bytes might disappear in the rounding.
  std::vector<BYTE> payload = RandomBytes(cap + 8, 13);
  EXPECT_EQ(2, Embed(pic, {13}, &payload));
}

TEST(Stg, ColourMapCapacityDestinationsAndHipBuffers) {
  // The capacity fits and one byte more gives 2.
  for (int method : {41, 43, 81, 87}) {
    SCOPED_TRACE(method);
    Dib pic = Noise24(96, 64, 30);
    // Empty, so the first Embed fills it to the capacity and reports that figure in cap for the
    // second one.
    std::vector<BYTE> payload;
    DWORD cap = 0;
    ASSERT_EQ(1, Embed(pic, {method}, &payload, &cap));
    EXPECT_EQ(payload, Extract(pic, nullptr, nullptr, 0).data);
    payload = RandomBytes(cap + 1, 31);
    EXPECT_EQ(2, Embed(pic, {method}, &payload));
  }
  // Into an 8-bit palette destination, and from a hip buffer; a destination of another size
  // is refused and left as it was.
  const std::vector<BYTE> data = RandomBytes(150, 32);
  for (int method : {42, 86}) {
    SCOPED_TRACE(method);
    const WORD m = static_cast<WORD>(method);
    // The wide picture is one column too large, the smallest difference the size check has to
    // notice.
    Dib source = Noise24(96, 64, 33), dest = MakeDib(96, 64, 8), wide = MakeDib(97, 64, 8);
    StegoContext c = {};
    ASSERT_EQ(1, STG_Initialize(m, source.h, source.b, &c));
    DIB_SetLastError(0);
    EXPECT_EQ(0, STG_Embed(m, kTag.get(), kIdentity.get(), nullptr, nullptr, 0, 2, 0, 150,
                           data.data(), 0, &c, wide.h, wide.b));
    EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
    // The picture was never written after allocation, so it must still be all zeros.
    EXPECT_EQ(std::vector<BYTE>(wide.size(), 0), wide.bits());
    // The context is used again straight after the refusal, which therefore must not have spoiled
    // it.
    ASSERT_EQ(1, STG_Embed(m, kTag.get(), kIdentity.get(), nullptr, nullptr, 0, 2, 0, 150,
                           data.data(), 0, &c, dest.h, dest.b));
    Extracted x = Extract(dest, nullptr, nullptr, 0);
    EXPECT_EQ(data, x.data);
    EXPECT_EQ(1, x.digest);
    DWORD size = 0;
    BYTE* buf = nullptr;
    ASSERT_EQ(1, STG_CreateHipBuffer(m, kTag.get(), kIdentity.get(), kPassword.get(), nullptr, 0, 1,
                                     150, data.data(), 7, 1000, &size, &buf));
    Dib stored = MakeDib(96, 64, 8);
    // The prepared buffer is placed through the context opened on the source picture, so exit has
    // to wait until this call is done. The buffer can be freed before extraction, because the
    // picture then holds the stream.
    EXPECT_EQ(1, STG_SetHipBuffer(size, buf, kTag.get(), kIdentity.get(), &c, stored.h, stored.b));
    STG_Exit(m, &c);
    kqFree(buf);
    x = Extract(stored, kPassword.get(), nullptr, 0);
    EXPECT_EQ(data, x.data);
    EXPECT_EQ(1, x.digest);
    EXPECT_EQ(7u, x.user);
  }
}

TEST(Stg, SeededSourceReproducesAndKernelSourceVaries) {
  const std::vector<BYTE> data = RandomBytes(40, 8);
  // The tag, identity, password, payload and filler are the same in each call, so the random
  // source is all that can make two buffers differ.
  auto make = [&](int) {
    DWORD size = 0;
    BYTE* buf = nullptr;
    EXPECT_EQ(1, STG_CreateHipBuffer(2, kTag.get(), kIdentity.get(), kPassword.get(), nullptr, 0, 2,
                                     40, data.data(), 0, 300, &size, &buf));
    std::vector<BYTE> v(buf, buf + size);
    kqFree(buf);
    return v;
  };
  std::vector<BYTE> a, b;
  {
    // Each seeded object lives in a block of its own, so the second starts the sequence afresh
    // instead of continuing the first.
    SeededRandom s(1234);
    a = make(0);
  }
  {
    SeededRandom s(1234);
    b = make(0);
  }
  EXPECT_EQ(a, b);
  // Golden digest of the seeded buffer: the format and every key stay as they are.
  BYTE d[16];
  MD5_Hash(a.data(), static_cast<DWORD>(a.size()), d);
  char hex[33];
  // Each call writes two digits and a zero, and the next call overwrites that zero, so 33 bytes
  // hold the 32 digits and the final end mark.
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
  // The digest depends on the layout, the key derivation, the inputs of make, the seed and the
  // order in which random bytes are drawn. A change to one of these shows here even when writer
  // and reader still agree with each other.
  EXPECT_STREQ(GOLDEN_HIP_MD5, hex);
  // Both seeded scopes have ended, so these buffers use the default source and must differ.
  EXPECT_NE(make(0), make(0));
}

#ifdef PIXHIDE_HAVE_GCRYPT
// ---- An independent reader: the layout with libgcrypt's CAST5, IDEA and MD5. ----
std::vector<BYTE> Ecb(int algo, const BYTE key[16], const BYTE* in, size_t n, bool encrypt) {
  std::vector<BYTE> out(n);
  gcry_cipher_hd_t hd;
  // CAST5 and IDEA both work on 8-byte blocks with a 16-byte key, so n has to be a multiple of 8.
  gcry_cipher_open(&hd, algo, GCRY_CIPHER_MODE_ECB, 0);
  gcry_cipher_setkey(hd, key, 16);
  if (encrypt)
    gcry_cipher_encrypt(hd, out.data(), n, in, n);
  else
    gcry_cipher_decrypt(hd, out.data(), n, in, n);
  gcry_cipher_close(hd);
  return out;
}

std::vector<BYTE> Md5(const BYTE* p, size_t n) {
  std::vector<BYTE> d(16);
  gcry_md_hash_buffer(GCRY_MD_MD5, d.data(), p, n);
  return d;
}

// Cuts a key at 16 bytes and fills a shorter one with zeros: "user-7" becomes its 6 bytes and 10
// zeros.
std::vector<BYTE> Padded(const BYTE* p, size_t n) {
  std::vector<BYTE> k(16, 0);
  memcpy(k.data(), p, std::min<size_t>(n, 16));
  return k;
}

// Verifier of a record chained under the given keys.
std::vector<BYTE> Chain(const std::string& record, const std::vector<std::vector<BYTE>>& keys) {
  // The chain starts from the record's MD5, or from 16 zero bytes for an empty record. It then
  // encrypts that value under the fixed text and under each key in turn, so the order of the keys
  // matters.
  std::vector<BYTE> v = record.empty()
                            ? std::vector<BYTE>(16, 0)
                            : Md5(reinterpret_cast<const BYTE*>(record.data()), record.size());
  const char* text = "pixhide stego stream verifier, v1.00";
  // The text is longer than a key, so just its first 16 characters, "pixhide stego st", take part.
  v = Ecb(GCRY_CIPHER_CAST5, Padded(reinterpret_cast<const BYTE*>(text), 16).data(), v.data(), 16,
          true);
  for (const auto& k : keys)
    v = Ecb(GCRY_CIPHER_CAST5, Padded(k.data(), k.size()).data(), v.data(), 16, true);
  return v;
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Reads a stream from its first byte; returns the payload.
std::vector<BYTE> IndependentRead(const std::vector<BYTE>& s, const std::string& password) {
  const BYTE zero[16] = {};
  const std::vector<BYTE> outer = Ecb(GCRY_CIPHER_CAST5, zero, s.data(), 8, false);
  // The last 4 bytes of the outer block give the length of the first gap, and the head cannot be
  // found without it.
  const DWORD g1 = outer[4] | outer[5] << 8 | outer[6] << 16 | outer[7] << 24;
  EXPECT_LE(g1, 256u);
  const BYTE* he = s.data() + 8 + g1;
  const std::vector<BYTE> k1 = Chain(kTag.text, {Bytes(kIdentity.text), outer});
  // The head opens in two steps. Its first 8 bytes are the salt, read with a key made from tag,
  // identity and outer block; the other 104 need a key that includes this salt.
  std::vector<BYTE> head = Ecb(GCRY_CIPHER_CAST5, k1.data(), he, 8, false);
  const std::vector<BYTE> salt(head.begin(), head.end());
  const std::vector<BYTE> k2 = Chain(kTag.text, {Bytes(kIdentity.text), outer, salt});
  const std::vector<BYTE> rest = Ecb(GCRY_CIPHER_CAST5, k2.data(), he + 8, 104, false);
  head.insert(head.end(), rest.begin(), rest.end());
  EXPECT_EQ(0x70, head[8]);
  EXPECT_EQ('S', head[10]);
  EXPECT_EQ('1', head[11]);
  auto u32 = [&](int o) {
    return DWORD(head[o] | head[o + 1] << 8 | head[o + 2] << 16 | head[o + 3] << 24);
  };
  // Offsets count from the start of the decrypted head, salt included: the second gap is at 12,
  // the payload length at 16, the cipher at 22, and the digests of tag, identity and payload at
  // 32, 48 and 96.
  const DWORD g2 = u32(12), length = u32(16);
  const int cipher = head[22];
  EXPECT_EQ(Md5(reinterpret_cast<const BYTE*>(kTag.text.data()), kTag.text.size()),
            std::vector<BYTE>(head.begin() + 32, head.begin() + 48));
  EXPECT_EQ(Md5(reinterpret_cast<const BYTE*>(kIdentity.text.data()), kIdentity.text.size()),
            std::vector<BYTE>(head.begin() + 48, head.begin() + 64));
  // Here the password takes the place of the record, and the tag moves into the list of keys. An
  // empty password starts the chain from zeros.
  std::vector<BYTE> key = Chain(password, {Bytes(kTag.text), Bytes(kIdentity.text), outer, salt});
  const BYTE* digest = head.data() + 96;
  std::vector<BYTE> out;
  // The outer block and the head take 120 bytes, with the two gaps around the head, so the payload
  // starts after all four.
  const BYTE* p = s.data() + 120 + g1 + g2;
  for (DWORD off = 0; off < length; off += 8, p += 8) {
    // The key changes before each block, so a block cannot be read without stepping through those
    // before it. Sums wrap at 256 and use the byte just updated: 0xF0 with digest byte 0x20 gives
    // 0x10, and a next byte of 1 with digest byte 2 becomes 0x13.
    key[0] = BYTE(key[0] + digest[0]);
    for (int i = 1; i < 16; ++i) key[i] = BYTE(key[i] + digest[i] + key[i - 1]);
    std::vector<BYTE> plain;
    if (cipher == 2) {
      plain = Ecb(GCRY_CIPHER_CAST5, key.data(), p, 8, false);
    } else {  // little-endian words: swap to gcrypt's big-endian ones and back
      BYTE k[16], b[8];
      // i ^ 1 exchanges the two bytes of each 16-bit word, 0 with 1 and 2 with 3.
      for (int i = 0; i < 16; ++i) k[i] = key[i ^ 1];
      for (int i = 0; i < 8; ++i) b[i] = p[i ^ 1];
      const std::vector<BYTE> t = Ecb(GCRY_CIPHER_IDEA, k, b, 8, false);
      for (int i = 0; i < 8; ++i) plain.push_back(t[i ^ 1]);
    }
    // The last block is cut to the payload's length. Of 203 bytes, the block at offset 200 gives
    // 3, and its other 5 are padding.
    out.insert(out.end(), plain.begin(), plain.begin() + std::min<DWORD>(8, length - off));
  }
  // The digest is taken over the plain payload without that padding, so a wrong key at any block
  // shows here.
  EXPECT_EQ(Md5(out.data(), out.size()), std::vector<BYTE>(digest, digest + 16));
  return out;
}

TEST(Stg, IndependentReaderDecodesHipBuffersAndPictures) {
  // libgcrypt expects this call before its other functions, as it also initialises the library.
  ASSERT_NE(nullptr, gcry_check_version(nullptr));
  // 203 is not a multiple of 8, so the shortened last block is tested as well.
  const std::vector<BYTE> data = RandomBytes(203, 21);
  for (WORD cipher : {1, 2})
    for (DWORD filler : {0u, 500u}) {
      DWORD size = 0;
      BYTE* buf = nullptr;
      ASSERT_EQ(1, STG_CreateHipBuffer(11, kTag.get(), kIdentity.get(), kPassword.get(), nullptr, 0,
                                       cipher, 203, data.data(), 0, filler, &size, &buf));
      EXPECT_EQ(data, IndependentRead(std::vector<BYTE>(buf, buf + size), kPassword.text));
      kqFree(buf);
      // The same reader over the bits of plane 0 of a stego picture.
      Dib pic = Noise24(60, 50, cipher);
      std::vector<BYTE> payload = data;
      ASSERT_EQ(1, Embed(pic, {11, cipher, kPassword.get(), nullptr, 0, filler}, &payload));
      std::vector<BYTE> stream;
      int bit = 0;
      BYTE v = 0;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 180; ++x) {
          // The bits are gathered lowest first, from the top row down. The plane holds 9000 bits,
          // 1125 bytes, and the longest stream here takes 120 + 500 + 208 = 828. The reader stops
          // at the stored length and ignores the rest.
          v |= BYTE((pic.row(y)[x] & 1) << bit);
          if (++bit == 8) stream.push_back(v), v = 0, bit = 0;
        }
      EXPECT_EQ(data, IndependentRead(stream, kPassword.text));
      // And from plane 0 of the stego picture written as BMP and reopened with Pillow.
      if (!PythonWithPillow()) continue;
      const std::string path = WriteBmp(pic, "-stg");
      std::vector<std::optional<std::string>> answers;
      ASSERT_TRUE(suitetest::PythonTable(R"PY(
import numpy as np
from PIL import Image
def answer(path):
    a = np.asarray(Image.open(path.decode()).convert('RGB'))[:, :, ::-1]
    return np.packbits(a.reshape(-1) & 1, bitorder='little').tobytes()
)PY",
                                         {path}, &answers));
      unlink(path.c_str());
      ASSERT_TRUE(answers[0].has_value());
      EXPECT_EQ(data, IndependentRead(std::vector<BYTE>(answers[0]->begin(), answers[0]->end()),
                                      kPassword.text));
    }
}

TEST(Stg, IndependentReaderDecodesAColourMapPalettePicture) {
  // DIB_Embed hands back an 8-bit palette picture; reopened with Pillow, the data bits of each
  // pixel's colour (blue 0, green 0, red 0, blue 1, ...) hold the stream.
  if (!PythonWithPillow()) GTEST_SKIP() << "python3 with Pillow and numpy";
  const std::vector<BYTE> data = RandomBytes(203, 40);
  Dib pic = Noise24(96, 64, 41);
  int method = 82;
  // The call receives the addresses of the handles and leaves the new picture in them, so the Dib
  // object frees the result at the end of the scope.
  ASSERT_EQ(1, DIB_Embed(kTag.get(), kIdentity.get(), kPassword.get(), nullptr, 0, 1, 0, 203,
                         data.data(), &pic.h, &pic.b, &method, 1));
  ASSERT_EQ(8, pic.h->biBitCount);
  const std::string path = WriteBmp(pic, "-cmap");
  std::vector<std::optional<std::string>> answers;
  ASSERT_TRUE(suitetest::PythonTable(R"PY(
import numpy as np
from PIL import Image
def answer(path):
    img = Image.open(path.decode())
    if img.mode != 'P':
        return b''
    a = np.asarray(img.convert('RGB'))[:, :, ::-1].reshape(-1, 3)
    d = 6
    bits = np.stack([(a[:, k % 3] >> (k // 3)) & 1 for k in range(d)], axis=1)
    return np.packbits(bits.reshape(-1), bitorder='little').tobytes()
)PY",
                                     {path}, &answers));
  unlink(path.c_str());
  ASSERT_TRUE(answers[0].has_value());
  // The script returns nothing unless the file opens as a palette image, so an empty answer means
  // the wrong kind of picture. Its d of 6 fits method 82, which keeps 2 of the 8 index bits for
  // base colours.
  ASSERT_FALSE(answers[0]->empty());
  EXPECT_EQ(data, IndependentRead(std::vector<BYTE>(answers[0]->begin(), answers[0]->end()),
                                  kPassword.text));
}
#endif

}  // namespace

}  // namespace stg_test
#undef GOLDEN_HIP_MD5

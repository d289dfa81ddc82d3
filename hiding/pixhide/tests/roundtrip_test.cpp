// Every method, cipher and password mode hides a stream of exactly the reported capacity in
// seeded pictures; the probe describes it, extraction returns it, a wrong password is
// refused, and one byte more is refused with the picture untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stego_fixtures.h"

namespace roundtrip_test {  // one unity batch may hold several test files

using namespace stegotest;

namespace {

// Drives the hiding calls over each fixture kind with the methods that suit its bit depth, three
// ciphers and two password modes. RoundTrip opens one context, which serves the capacity query, a
// refused hide and the accepted one, and closes it before it probes and extracts from the picture
// alone. Seeds are fixed, so a failing combination named in the trace can be run again with the
// same bytes.
const char kName[] = "PQ00.00.03";
const BYTE kPassword[] = "secret";
// Differs from the password in the case of the last letter alone, so a check that ignored case or
// the sixth byte would be caught.
const BYTE kWrong[] = "secreT";

Dib Fixture(const std::string& kind) {
  if (kind == "noise") return Noise24(128, 96, 7);
  if (kind == "photo") return Photo24(128, 96, 9);
  if (kind == "pal8") return Palette(128, 96, 8, 11);
  return Palette(128, 96, 4, 13);
}

// The capacity the watermark container would use: method 1 searches the largest length
// whose own capacity still holds it.
DWORD Capacity(int method, WORD mode, WORD cipher, StegoContext* c) {
  if (method != 1) return DIB_GetHidingLength(method, 0, mode, cipher, kName, c);
  // The upper bound is one byte per colour byte of a 24-bit fixture, 36864, so it must follow the
  // size used in Fixture. The first probe is 18432.
  DWORD lo = 1, hi = 3 * 128 * 96, best = 0;
  while (lo <= hi) {
    const DWORD mid = lo + (hi - lo) / 2;
    // The search relies on shorter lengths fitting whenever a longer one does. As lo starts at 1,
    // mid is never 0 and hi cannot wrap below zero; if nothing fits, 0 is returned and RoundTrip
    // stops there.
    if (DIB_GetHidingLength(1, mid, mode, cipher, kName, c) >= mid)
      best = mid, lo = mid + 1;
    else
      hi = mid - 1;
  }
  return best;
}

void RoundTrip(const std::string& kind, int method, WORD cipher, WORD mode) {
  SCOPED_TRACE(kind + " method " + std::to_string(method) + " cipher " + std::to_string(cipher) +
               " mode " + std::to_string(mode));
  Dib pic = Fixture(kind);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(static_cast<WORD>(method), pic.h, pic.b, &c));
  const DWORD cap = Capacity(method, mode, cipher, &c);
  ASSERT_GT(cap, 0u);
  // One buffer serves both calls: the refused one takes cap + 1 bytes, the accepted one the first
  // cap of them.
  const std::vector<BYTE> payload = RandomBytes(cap + 1, method * 100 + cipher * 10 + mode);
  const DWORD pwLen = mode == 1 ? 6 : 0;

  // One byte more is refused before the picture is touched.
  const std::vector<BYTE> before = pic.bits();
  // Clearing the error first makes sure the code read afterwards comes from this call.
  DIB_SetLastError(0);
  EXPECT_EQ(0, DIB_Steganography(nullptr, static_cast<WORD>(method), 0, cap + 1, payload.data(),
                                 mode, pwLen, kPassword, cipher, kName, &c, pic.h, pic.b));
  EXPECT_EQ(DIBERR_TOOSMALL, DIB_GetLastError());
  EXPECT_EQ(before, pic.bits());

  ASSERT_EQ(1, DIB_Steganography(nullptr, static_cast<WORD>(method), 0, cap, payload.data(), mode,
                                 pwLen, kPassword, cipher, kName, &c, pic.h, pic.b));
  DIB_ExitStego(static_cast<WORD>(method), &c);

  char* name = nullptr;
  StegoInfo info = {};
  // The probe is given no password, yet it tells a protected stream (3) from an open one (1) and
  // still returns the name and lengths.
  EXPECT_EQ(mode == 1 ? 3 : 1, DIB_IsHidedStegoEx(pic.h, pic.b, &name, &info));
  EXPECT_EQ(kName, Str(name));
  kqFree(name);
  EXPECT_EQ(method, info.method);
  EXPECT_EQ(cap, info.payloadLength);
  EXPECT_EQ(mode, info.passwordMode);
  EXPECT_EQ(cipher, info.cipher);

  DWORD aux = 1, length = 0xFFFFFFFF;
  BYTE* data = nullptr;
  name = nullptr;
  ASSERT_EQ(1, DIB_ExtractStego(0, pic.h, pic.b, pwLen, mode == 1 ? kPassword : nullptr, &aux,
                                &length, &data, &name));
  // This has to stop the function on a mismatch, because the comparison below reads cap bytes from
  // data.
  ASSERT_EQ(cap, length);
  EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + cap, data));
  EXPECT_EQ(kName, Str(name));
  kqFree(data);
  kqFree(name);

  // With a length of 0 and no data pointer the call returns the name and its length, 10, even for
  // a protected stream and without a password.
  length = 0;
  name = nullptr;
  ASSERT_EQ(1, DIB_ExtractStego(0, pic.h, pic.b, 0, nullptr, &aux, &length, nullptr, &name));
  EXPECT_EQ(10u, length);
  EXPECT_EQ(kName, Str(name));
  kqFree(name);

  if (mode == 1) {
    length = 0xFFFFFFFF;
    data = nullptr;
    name = nullptr;
    DIB_SetLastError(0);
    EXPECT_EQ(0, DIB_ExtractStego(0, pic.h, pic.b, 6, kWrong, &aux, &length, &data, &name));
    EXPECT_EQ(DIBERR_BADPASSWORD, DIB_GetLastError());
    // The pointers stay null after a refusal, so there is nothing to free on this path.
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(nullptr, name);
    DIB_SetLastError(0);
    EXPECT_EQ(0, DIB_ExtractStego(0, pic.h, pic.b, 0, nullptr, &aux, &length, &data, &name));
    EXPECT_EQ(DIBERR_PASSWORDREQUIRED, DIB_GetLastError());
  }
}

// The 24-bit kinds get all 21 methods, pal8 the seven from 81 to 87 and pal4 the three from 41 to
// 43. A new kind needs its own case here and in Fixture, which treats an unknown name as pal4.
std::vector<int> MethodsFor(const std::string& kind) {
  std::vector<int> m;
  if (kind == "noise" || kind == "photo") {
    m = {0, 1, 2};
    for (int k = 11; k <= 18; ++k) m.push_back(k);
  }
  if (kind != "pal8")
    for (int k = 41; k <= 43; ++k) m.push_back(k);
  if (kind != "pal4")
    for (int k = 81; k <= 87; ++k) m.push_back(k);
  return m;
}

class StegoRoundTrip : public ::testing::TestWithParam<const char*> {};

// An ASSERT inside RoundTrip leaves that one call, so the remaining combinations still run.
TEST_P(StegoRoundTrip, AtCapacityEveryMethodCipherAndMode) {
  for (int method : MethodsFor(GetParam()))
    for (WORD cipher = 0; cipher <= 2; ++cipher)
      for (WORD mode = 0; mode <= 1; ++mode) RoundTrip(GetParam(), method, cipher, mode);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StegoRoundTrip,
                         ::testing::Values("noise", "photo", "pal8", "pal4"));

}  // namespace

}  // namespace roundtrip_test

// The methods' own numbers (capacities, layouts, positions, frames) and the refusals of bad
// pictures, crafted headers and streams that would not be found again.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "bpcs_internal.h"
#include "stego_fixtures.h"

namespace methods_test {  // one unity batch may hold several test files

using namespace stegotest;

namespace {

const char kTag[] = "PQ00.00.03";

int Hide(Dib& pic, int method, const std::vector<BYTE>& payload, const char* name = kTag,
         DWORD aux = 0, WORD cipher = 0, WORD mode = 0, const char* pw = nullptr) {
  StegoContext c = {};
  const int ready = DIB_InitializeStego(static_cast<WORD>(method), pic.h, pic.b, &c);
  if (ready <= 0) return ready;
  const int r =
      DIB_Steganography(nullptr, static_cast<WORD>(method), aux, static_cast<DWORD>(payload.size()),
                        payload.data(), mode, pw ? static_cast<DWORD>(strlen(pw)) : 0,
                        reinterpret_cast<const BYTE*>(pw), cipher, name, &c, pic.h, pic.b);
  DIB_ExitStego(static_cast<WORD>(method), &c);
  return r;
}

std::vector<BYTE> TakeOut(const Dib& pic, int* result) {
  DWORD aux = 0, length = 0xFFFFFFFF;
  BYTE* data = nullptr;
  char* name = nullptr;
  *result = DIB_ExtractStego(0, pic.h, pic.b, 0, nullptr, &aux, &length, &data, &name);
  std::vector<BYTE> out;
  if (data != nullptr) out.assign(data, data + length);
  kqFree(data);
  kqFree(name);
  return out;
}

TEST(PlainMethod, CapacitiesAndTooSmall) {
  Dib pic = Noise24(100, 100, 1);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(0, pic.h, pic.b, &c));
  EXPECT_EQ(3728u, DIB_GetHidingLength(0, 0, 0, 0, nullptr, &c));
  EXPECT_EQ(3728u, DIB_GetHidingLength(0, 0, 0, 1, nullptr, &c));
  EXPECT_EQ(3707u, DIB_GetHidingLength(0, 0, 1, 0, "abcde", &c));
  EXPECT_EQ(3704u, DIB_GetHidingLength(0, 0, 1, 2, "abcde", &c));
  EXPECT_EQ(3704u, kqImgGetHidingLengthB(0, 1, "abcde", &c));
  EXPECT_EQ(0u, DIB_GetHidingLength(0, 0, 2, 0, nullptr, &c));

  Dib tiny = Noise24(8, 6, 2);
  DIB_SetLastError(0);
  EXPECT_EQ(0, Hide(tiny, 0, {1}));
  EXPECT_EQ(DIBERR_TOOSMALL, DIB_GetLastError());
}

TEST(PlainMethod, OneByteTouchesOnly184ColourBytes) {
  Dib pic = Noise24(100, 100, 3);
  const Dib cover = Copy(pic);
  ASSERT_EQ(1, Hide(pic, 0, {0xA5}, nullptr));
  for (int y = 0; y < 100; ++y)
    for (int i = 0; i < 300; ++i) {
      const int diff = pic.row(y)[i] ^ cover.row(y)[i];
      ASSERT_LE(diff, 1);
      if (y != 0 || i >= 184) {
        ASSERT_EQ(0, diff) << y << " " << i;
      }
    }
  WORD range = 0;
  DWORD count = 0;
  EXPECT_EQ(1, DIB_GetStegoRange(0, 10, 0, nullptr, pic.h, pic.b, &range, &count));
  EXPECT_EQ(1, range);
  EXPECT_EQ(101u, count);
}

TEST(PlainMethod, HipBufferStartsAtTheBottomRowAndIsCut) {
  Dib pic = Noise24(40, 30, 4);
  const std::vector<BYTE> payload = RandomBytes(200, 5);
  DWORD size = 0;
  BYTE* buffer = nullptr;
  ASSERT_EQ(
      1, kqImgCreateHipBuffer(0, 0, 200, payload.data(), 0, 0, nullptr, 0, kTag, &size, &buffer));
  EXPECT_EQ(1, DIB_SetHipBuffer(nullptr, size, buffer, pic.h, pic.b));
  kqFree(buffer);
  StegoInfo info;
  EXPECT_EQ(1, DIB_IsHidedStegoEx(pic.h, pic.b, nullptr, &info));
  EXPECT_EQ(0, info.method);
  int r;
  EXPECT_EQ(payload, TakeOut(pic, &r));
  // The whole picture: 30 rows of 120 bits hold 450 bytes, 418 after the fields.
  const std::vector<BYTE> big = RandomBytes(419, 6);
  ASSERT_EQ(1, kqImgCreateHipBuffer(0, 0, 419, big.data(), 0, 0, nullptr, 0, kTag, &size, &buffer));
  Dib pic2 = Noise24(40, 30, 4);
  EXPECT_EQ(2, DIB_SetHipBuffer(nullptr, size, buffer, pic2.h, pic2.b));
  kqFree(buffer);
  // The stream starts in the bottom row (memory row 0), and its end did not overwrite it.
  for (int i = 0; i < 8; ++i) EXPECT_EQ((0x31 >> i) & 1, pic2.b[i] & 1);
  EXPECT_EQ(1, DIB_IsHidedStegoEx(pic2.h, pic2.b, nullptr, &info));
  EXPECT_EQ(419u, info.payloadLength);
}

// The capacity DIB_GetHidingLength reports is the one the hidden-stream writer uses: a stream
// of up to that many bytes is stored whole (result 1) and read back.
TEST(PlainMethod, HipBufferHoldsTheReportedCapacity) {
  Dib probe = Noise24(160, 120, 60);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(0, probe.h, probe.b, &c));
  const DWORD cap = DIB_GetHidingLength(0, 0, 0, 0, kTag, &c);
  DIB_ExitStego(0, &c);
  ASSERT_EQ(7168u, cap);
  for (const DWORD length : {cap - 1, cap}) {
    SCOPED_TRACE(length);
    Dib pic = Noise24(160, 120, 60);
    const std::vector<BYTE> payload = RandomBytes(length, 61);
    DWORD size = 0;
    BYTE* buffer = nullptr;
    ASSERT_EQ(1, kqImgCreateHipBuffer(0, 0, length, payload.data(), 0, 0, nullptr, 0, kTag, &size,
                                      &buffer));
    EXPECT_EQ(1, DIB_SetHipBuffer(nullptr, size, buffer, pic.h, pic.b));
    kqFree(buffer);
    int r;
    EXPECT_EQ(payload, TakeOut(pic, &r));
    EXPECT_EQ(1, r);
  }
}

TEST(PlainMethod, AnimationHasHeightPlusOneFrames) {
  Dib pic = Noise24(16, 10, 7);
  const BYTE payload[4] = {1, 2, 3, 4};
  StegoAnimation* a = nullptr;
  BITMAPINFOHEADER* fh = nullptr;
  BYTE* fb = nullptr;
  ASSERT_EQ(
      1, DIB_InitAniStego(0, 0, 4, payload, 0, 0, nullptr, 2, nullptr, pic.h, pic.b, &a, &fh, &fb));
  StegoFramePos pos;
  int frames = 0;
  while (DIB_AnimationStego(a, &pos, fh, fb) == 1) {
    EXPECT_EQ(frames == 0 ? 0 : frames < 10 ? frames - 1 : 8, pos.y);
    ++frames;
  }
  EXPECT_EQ(11, frames);
  EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
  // The last frame is the picture's last two rows.
  EXPECT_EQ(0, memcmp(fb, pic.row(9), 48));
  EXPECT_EQ(0, memcmp(fb + 48, pic.row(8), 48));
  DIB_ExitAniStego(a, fh, fb);

  Dib oneRow = Noise24(16, 1, 8);
  DIB_SetLastError(0);
  EXPECT_EQ(0, DIB_InitAniStego(0, 0, 4, payload, 0, 0, nullptr, 0, nullptr, oneRow.h, oneRow.b, &a,
                                &fh, &fb));
  EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
}

TEST(LowBitPlanes, Capacities) {
  EXPECT_EQ(1u, kqImgGetHidingLengthD(0, 0, "0123456789", 1, 88, 1));
  EXPECT_EQ(0u, kqImgGetHidingLengthD(0, 0, "0123456789", 1, 87, 1));
  EXPECT_EQ(15u, kqImgGetHidingLengthD(0, 0, nullptr, 1, 99, 1));
  EXPECT_EQ(8u, kqImgGetHidingLengthD(0, 2, nullptr, 1, 99, 1));
  EXPECT_EQ(0u, kqImgGetHidingLengthD(0, 0, nullptr, 9, 99, 99));
  // No 32-bit wrap: 3 * 8 * 40000 * 40000 bits.
  EXPECT_EQ(0xFFFFFFFFu, kqImgGetHidingLengthD(0, 0, nullptr, 8, 40000, 40000));
}

TEST(LowBitPlanes, ThirtyTwoBitPicturesKeepTheirFourthByte) {
  Dib pic = Noise24(30, 20, 9, 32);
  const Dib cover = Copy(pic);
  EXPECT_EQ(0, DIB_IsHidedStego(pic.h, pic.b, nullptr));
  const std::vector<BYTE> payload = RandomBytes(100, 10);
  ASSERT_EQ(1, Hide(pic, 12, payload));
  for (size_t i = 3; i < pic.size(); i += 4) ASSERT_EQ(cover.b[i], pic.b[i]);
  StegoInfo info;
  EXPECT_EQ(1, DIB_IsHidedStegoEx(pic.h, pic.b, nullptr, &info));
  EXPECT_EQ(12, info.method);
  int r;
  EXPECT_EQ(payload, TakeOut(pic, &r));
}

TEST(LowBitPlanes, SmallStreamChangesPlaneZeroOnly) {
  Dib pic = Noise24(3, 200, 11);
  const Dib cover = Copy(pic);
  ASSERT_EQ(1, Hide(pic, 12, {7, 9}));
  for (int y = 0; y < 200; ++y)
    for (int i = 0; i < 9; ++i) ASSERT_EQ(0, (pic.row(y)[i] ^ cover.row(y)[i]) & 0xFE);
  // The rest of plane 0 carries 0, 1, 0, 1 ... in every row.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(i % 2, pic.row(199)[i] & 1);
}

// The low-bit-plane writer against a colour byte at a time model of its layout: the stream
// bits from the top row, plane after plane, then 0, 1, 0, 1 ... to the end of the plane the
// stream ends in. Widths whose rows split a stream byte, streams that end on an odd colour
// byte, in a later plane, exactly at the end of plane 0 or of the last plane, and 32-bit
// pictures.
TEST(LowBitPlanes, PlacesEveryBitLikeTheModel) {
  struct Case {
    int width, height, bits, method;
    size_t length;
  };
  const std::vector<Case> cases = {
      {3, 200, 24, 12, 2},   {7, 15, 24, 11, 3},     {13, 23, 24, 11, 31}, {16, 5, 24, 13, 40},
      {33, 17, 24, 12, 250}, {64, 48, 24, 13, 1500}, {5, 40, 32, 12, 70},  {21, 6, 32, 11, 10},
      {128, 2, 24, 11, 64},  {11, 8, 24, 14, 100}};
  for (const Case& t : cases) {
    SCOPED_TRACE(std::to_string(t.width) + "x" + std::to_string(t.height) + " method " +
                 std::to_string(t.method));
    const int k = t.method - 10;
    const Dib cover = Noise24(t.width, t.height, t.width + t.method, t.bits);
    Dib pic = Copy(cover);
    const std::vector<BYTE> payload = RandomBytes(t.length, t.width);
    pixhide::EmbedRequest r;
    r.length = static_cast<DWORD>(payload.size());
    r.payload = payload.data();
    r.name = kTag;
    StegoHeader h;
    StegoNameRecord name;
    pixhide::ComposeFields(t.method, r, &h, &name);
    std::vector<BYTE> stream = pixhide::StreamHead(h, name);
    stream.insert(stream.end(), payload.begin(), payload.end());
    const uint64_t plane = 3ull * t.width * t.height;
    ASSERT_LE(stream.size() * 8, plane * k);
    ASSERT_EQ(1, Hide(pic, t.method, payload));

    Dib model = Copy(cover);
    const int pixel = t.bits / 8;
    auto at = [&](uint64_t place) {
      const uint64_t in = place % plane;
      const int i = static_cast<int>(in % (3 * t.width));
      return model.row(static_cast<int>(in / (3 * t.width))) + (i / 3) * pixel + i % 3;
    };
    auto put = [&](uint64_t place, int bit) {
      const int p = static_cast<int>(place / plane);
      BYTE* b = at(place);
      *b = static_cast<BYTE>((*b & ~(1 << p)) | bit << p);
    };
    const uint64_t end = stream.size() * 8;
    for (uint64_t place = 0; place < end; ++place) put(place, stream[place / 8] >> place % 8 & 1);
    if (end % plane != 0)
      for (uint64_t place = end; place % plane != 0; ++place)
        put(place, static_cast<int>(place % plane % (3 * t.width) % 2));
    EXPECT_EQ(model.bits(), pic.bits());
  }
}

TEST(ColorMaps, CapacityAndVariantIndex) {
  EXPECT_EQ(1218u, kqImgGetHidingLengthC(0, 0, "0123456789", 128, 8, 100, 100));
  EXPECT_EQ(1216u, kqImgGetHidingLengthC(0, 1, "0123456789", 128, 8, 100, 100));
  EXPECT_EQ(0u, kqImgGetHidingLengthC(0, 0, nullptr, 2, 2, 100, 100));

  // Two colours: after the reduction base colour 1 with the value 0x55 is index 171.
  Dib pic = MakeDib(16, 16, 8);
  pic.table()[0] = {0x10, 0x20, 0x30, 0};
  pic.table()[1] = {0xF0, 0xE0, 0xD0, 0};
  for (size_t i = 0; i < pic.size(); ++i) pic.b[i] = i % 3 == 0;
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(81, pic.h, pic.b, &c));
  const BITMAPINFOHEADER* work = reinterpret_cast<const BITMAPINFOHEADER*>(c.field[1]);
  const RGBQUAD* t = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(work) + 40);
  const RGBQUAD base = t[1], v = t[171];
  EXPECT_EQ(0x05, v.rgbBlue & 7);   // blue bits 0 and 2 set, bit 1 clear
  EXPECT_EQ(0x02, v.rgbGreen & 3);  // green bit 1 set, bit 0 clear
  EXPECT_EQ(0x01, v.rgbRed & 3);    // red bit 0 set, bit 1 clear
  EXPECT_EQ(base.rgbBlue & 0xF8, v.rgbBlue & 0xF8);
  EXPECT_EQ(base.rgbGreen & 0xFC, v.rgbGreen & 0xFC);
  EXPECT_EQ(base.rgbRed & 0xFC, v.rgbRed & 0xFC);
  DIB_ExitStego(81, &c);
}

TEST(BlockMachinery, ThresholdBordersAndLayout) {
  double t = pixhide::kComplexityThreshold;
  uint64_t bits;
  memcpy(&bits, &t, 8);
  EXPECT_EQ(0x3FD3F7CED916872Bull, bits);
  EXPECT_TRUE(pixhide::IsComplex(35, t));
  EXPECT_FALSE(pixhide::IsComplex(34, t));
  BYTE block[64] = {};
  block[0] = 1;
  EXPECT_EQ(2, pixhide::CountBlockBorders(block));
  pixhide::ConjugateBlock(block);
  EXPECT_EQ(110, pixhide::CountBlockBorders(block));

  Dib eight = Noise24(8, 8, 12);
  pixhide::Picture p;
  ASSERT_TRUE(pixhide::TakePicture(eight.h, eight.b, &p));
  const pixhide::BlockGrid g(p);
  int plane, channel;
  int64_t index;
  for (int pos = 0; pos < 3; ++pos) {
    g.Locate(pos, &plane, &channel, &index);
    EXPECT_EQ(0, plane);
    EXPECT_EQ(pos, channel);
  }
  g.Locate(3, &plane, &channel, &index);
  EXPECT_EQ(1, plane);
  EXPECT_EQ(0, channel);

  // Method 1 counts the digest blocks only when they are written; method 2 always.
  EXPECT_EQ(9, pixhide::LocateBpcsPayload(1000, 125, 10, 0, true));
  EXPECT_EQ(11, pixhide::LocateBpcsPayload(1000, 125, 10, 1, true));
  EXPECT_EQ(11, pixhide::LocateBpcsPayload(1000, 125, 10, 0, false));
  EXPECT_EQ(0, pixhide::LocateBpcsPayload(11, 125, 10, 0, false));
}

TEST(BlockMachinery, PartialBlocksAreNeverChanged) {
  Dib pic = Noise24(15, 20, 13);
  const Dib cover = Copy(pic);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(2, pic.h, pic.b, &c));
  const DWORD cap = DIB_GetHidingLength(2, 0, 0, 0, nullptr, &c);
  DIB_ExitStego(2, &c);
  ASSERT_GT(cap, 0u);
  const std::vector<BYTE> payload = RandomBytes(cap, 14);
  ASSERT_EQ(1, Hide(pic, 2, payload, nullptr));
  for (int y = 0; y < 20; ++y)
    for (int i = 0; i < 45; ++i)
      if (y >= 16 || i >= 24) {
        ASSERT_EQ(cover.row(y)[i], pic.row(y)[i]) << y << " " << i;
      }
  int r;
  EXPECT_EQ(payload, TakeOut(pic, &r));
}

TEST(LegacyBlocks, TrialLengthsAndAnimation) {
  Dib pic = Noise24(64, 40, 15);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(1, pic.h, pic.b, &c));
  const DWORD a = DIB_GetHidingLength(1, 512, 0, 0, kTag, &c);
  const DWORD b = DIB_GetHidingLength(1, 513, 0, 0, kTag, &c);
  EXPECT_TRUE(a == b || a == b + 8) << a << " " << b;
  EXPECT_EQ(0u, DIB_GetHidingLength(1, 0, 0, 0, kTag, &c));
  // A context for method 1 does not serve method 0.
  const BYTE one = 1;
  DIB_SetLastError(0);
  EXPECT_EQ(0, DIB_Steganography(nullptr, 0xFFFF, 0, 1, &one, 0, 0, nullptr, 0, nullptr, &c, pic.h,
                                 pic.b));
  EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
  DIB_ExitStego(1, &c);

  StegoAnimation* anim = nullptr;
  BITMAPINFOHEADER* fh = nullptr;
  BYTE* fb = nullptr;
  ASSERT_EQ(
      1, DIB_InitAniStego(1, 0, 1, &one, 0, 0, nullptr, 0, nullptr, pic.h, pic.b, &anim, &fh, &fb));
  StegoFramePos pos;
  int frames = 0;
  while (DIB_AnimationStego(anim, &pos, fh, fb) == 1) {
    if (frames == 5) {
      EXPECT_EQ(0, pos.y);  // block row 0 of green, plane 0
      // Every block of the row shows its bytes whole or masked: blue and green to bit 0, red to
      // none.
      for (int t = 0; t < 8; ++t)
        for (int x = 0; x < 64; ++x) {
          const BYTE* f = fb + (7 - t) * 192 + 3 * x;
          const BYTE* s = pic.row(t) + 3 * x;
          const bool whole = f[0] == s[0] && f[1] == s[1] && f[2] == s[2];
          const bool masked = f[0] == (s[0] & 1) && f[1] == (s[1] & 1) && f[2] == 0;
          ASSERT_TRUE(whole || masked) << t << " " << x;
        }
    }
    ++frames;
  }
  EXPECT_EQ(120, frames);
  DIB_ExitAniStego(anim, fh, fb);
}

TEST(Probe, NewerVersionOnlyGivesFourAndNoData) {
  Dib pic = Noise24(64, 64, 16);
  pixhide::Picture p;
  ASSERT_TRUE(pixhide::TakePicture(pic.h, pic.b, &p));
  StegoHeader h = pixhide::MakeHeader(1, 0, 10, 0, 0);
  h.version = 2;
  StegoNameRecord name = {};
  pixhide::WritePreamble(pixhide::BlockGrid(p), h, name, nullptr, 0);
  EXPECT_EQ(4, DIB_IsHidedStego(pic.h, pic.b, nullptr));
  int r;
  DIB_SetLastError(0);
  TakeOut(pic, &r);
  EXPECT_EQ(0, r);
  EXPECT_EQ(DIBERR_NODATA, DIB_GetLastError());
}

// Pictures of every depth and size, down to none at all, are probed without harm.
TEST(Probe, TinyOddAndNegativeSizes) {
  for (int bits : {1, 4, 8, 16, 24, 32})
    for (int w : {1, 3, 7, 8, 9})
      for (int h : {1, 7, 8, 9}) {
        Dib pic = Noise24(w, h, w * h + bits, bits);
        SCOPED_TRACE(std::to_string(bits) + " " + std::to_string(w) + "x" + std::to_string(h));
        char* name = reinterpret_cast<char*>(1);
        StegoInfo info = {};
        DIB_SetLastError(0);
        EXPECT_EQ(0, DIB_IsHidedStegoEx(pic.h, pic.b, &name, &info));
        EXPECT_EQ(nullptr, name);
        EXPECT_EQ(0xFFFF, info.method);
        EXPECT_EQ(0, DIB_GetLastError());
      }
  Dib pic = Noise24(16, 16, 17);
  for (LONG w : {16L, -16L, 0L})
    for (LONG h : {16L, -16L, 0L}) {
      if (w > 0 && h > 0) continue;
      pic.h->biWidth = w;
      pic.h->biHeight = h;
      EXPECT_EQ(0, DIB_IsHidedStego(pic.h, pic.b, nullptr));
      StegoContext c = {};
      DIB_SetLastError(0);
      EXPECT_EQ(0, DIB_InitializeStego(11, pic.h, pic.b, &c));
      EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
      EXPECT_EQ(0u, kqImgGetHidingLengthD(0, 0, nullptr, 1, w, h));
    }
}

// A chance or crafted header whose payload would not fit its carrier is not a stream.
TEST(Probe, OversizedLengthsAreNotFound) {
  for (int method : {0, 11, 2, 1}) {
    SCOPED_TRACE(method);
    Dib pic = Noise24(64, 64, 18);
    pixhide::Picture p;
    ASSERT_TRUE(pixhide::TakePicture(pic.h, pic.b, &p));
    StegoHeader h = pixhide::MakeHeader(method, method == 2 ? 0xFFFFFFF0 : 0, 0xFFFFFFF0, 0, 0);
    StegoNameRecord name = {};
    if (method == 1 || method == 2) {
      pixhide::WritePreamble(pixhide::BlockGrid(p), h, name, nullptr, 0);
    } else {
      // Plane 0 of the colour bytes from the top row: the same place for methods 0 and 11.
      const std::vector<BYTE> head = pixhide::StreamHead(h, name);
      for (size_t bit = 0; bit < head.size() * 8; ++bit) {
        BYTE* b = pic.row(static_cast<int>(bit / 192)) + bit % 192;
        *b = static_cast<BYTE>((*b & 0xFE) | ((head[bit / 8] >> (bit % 8)) & 1));
      }
    }
    EXPECT_EQ(0, DIB_IsHidedStego(pic.h, pic.b, nullptr));
    int r;
    DIB_SetLastError(0);
    TakeOut(pic, &r);
    EXPECT_EQ(0, r);
    EXPECT_EQ(DIBERR_NODATA, DIB_GetLastError());
  }
}

TEST(Refusals, StreamsThatWouldNotBeFoundAgain) {
  Dib pic = Noise24(64, 64, 19);
  const std::vector<BYTE> before = pic.bits();
  const std::string longName(STEGO_MAX_NAME + 1, 'n');
  for (int method : {0, 1, 2, 11, 87}) {
    SCOPED_TRACE(method);
    DIB_SetLastError(0);
    EXPECT_EQ(0, Hide(pic, method, {1, 2, 3}, longName.c_str()));
    EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
  }
  for (int method : {11, 43, 87}) {
    DIB_SetLastError(0);
    EXPECT_EQ(0, Hide(pic, method, {1, 2, 3}, kTag, 5));
    EXPECT_EQ(DIBERR_INVALIDPARAM, DIB_GetLastError());
  }
  EXPECT_EQ(before, pic.bits());
  // Password mode 1 without a password hides the stream without a digest.
  ASSERT_EQ(1, Hide(pic, 11, {1, 2, 3}, kTag, 0, 0, 1, ""));
  EXPECT_EQ(1, DIB_IsHidedStego(pic.h, pic.b, nullptr));
}

}  // namespace

namespace {

// A version-0 stream of method 1 runs its later preamble steps in the older loop order;
// in a 100 x 100 picture with a 10-byte name they read the same blocks as version 1.
TEST(LegacyBlocks, VersionZeroReadsLikeVersionOne) {
  Dib pic = Noise24(100, 100, 21);
  const std::vector<BYTE> payload = RandomBytes(1000, 22);
  ASSERT_EQ(1, Hide(pic, 1, payload, kTag, 1234, 1, 1, "key"));
  pixhide::Picture p;
  ASSERT_TRUE(pixhide::TakePicture(pic.h, pic.b, &p));
  const pixhide::BlockGrid g(p);
  StegoHeader h = pixhide::MakeHeader(1, 1234, 1000, 1, 1);
  h.version = 0;
  BYTE head[20];
  pixhide::PackHeader(h, head);
  pixhide::PreambleWalk(g, false).WriteBytes(head, 20);

  StegoInfo info;
  EXPECT_EQ(3, DIB_IsHidedStegoEx(pic.h, pic.b, nullptr, &info));
  EXPECT_EQ(1234u, info.auxLength);
  DWORD aux = 0, length = 0xFFFFFFFF;
  BYTE* data = nullptr;
  char* name = nullptr;
  ASSERT_EQ(1, DIB_ExtractStego(0, pic.h, pic.b, 3, reinterpret_cast<const BYTE*>("key"), &aux,
                                &length, &data, &name));
  EXPECT_EQ(1234u, aux);
  EXPECT_EQ(payload, std::vector<BYTE>(data, data + length));
  EXPECT_EQ(kTag, Str(name));
  kqFree(data);
  kqFree(name);
}

}  // namespace

namespace {

std::vector<std::pair<WPARAM, LPARAM>> g_progress;

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == RegisterWindowMessageA("IPD_Progress")) {
    g_progress.emplace_back(w, l);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

// Methods 0 and 1 report their rows (block rows) to a window: from (total << 16) to
// (total << 16) | total, with wParam 13.
TEST(Progress, PlainAndLegacyBlocksReportToTheWindow) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ProgressProc;
  wc.lpszClassName = "PixhideProgressTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "PixhideProgressTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    Dib pic = Noise24(64, 64, 30 + method);
    const std::vector<BYTE> payload = RandomBytes(200, 31);
    StegoContext c = {};
    ASSERT_EQ(1, DIB_InitializeStego(static_cast<WORD>(method), pic.h, pic.b, &c));
    g_progress.clear();
    ASSERT_EQ(1, DIB_Steganography(window, static_cast<WORD>(method), 0, 200, payload.data(), 0, 0,
                                   nullptr, 0, kTag, &c, pic.h, pic.b));
    DIB_ExitStego(static_cast<WORD>(method), &c);
    ASSERT_GE(g_progress.size(), 2u);
    const LPARAM total = g_progress.front().second >> 16;
    EXPECT_GT(total, 0);
    EXPECT_EQ(total << 16, g_progress.front().second);
    EXPECT_EQ(total << 16 | total, g_progress.back().second);
    for (const auto& m : g_progress) EXPECT_EQ(13u, m.first);
    int r;
    EXPECT_EQ(payload, TakeOut(pic, &r));
  }
  DestroyWindow(window);
}

}  // namespace

namespace {

// Places stream bytes where a version-0 reader gathers them: colour byte i of a row gives bit
// i mod 8 of the current byte, which is complete after colour bytes with i + 1 a multiple of
// 8; a row's partial last group shares its byte with the next row's first group (left 0 here).
void PutVersion0(Dib& pic, const std::vector<BYTE>& stream) {
  const int n = 3 * pic.h->biWidth;
  size_t done = 0;
  for (int row = 0; row < pic.h->biHeight && done < stream.size(); ++row)
    for (int i = 0; i < n && done < stream.size(); ++i) {
      const bool tail = n % 8 != 0 && i >= n - n % 8;
      BYTE* b = pic.row(row) + i;
      *b = static_cast<BYTE>((*b & 0xFE) | (tail ? 0 : (stream[done] >> (i % 8)) & 1));
      if ((i + 1) % 8 == 0) ++done;
    }
}

TEST(LowBitPlanes, VersionZeroStreamsAreGatheredByRowPlace) {
  Dib pic = Noise24(5, 200, 40);  // 15 colour bytes a row
  const std::vector<BYTE> payload = RandomBytes(50, 41);
  StegoHeader h = pixhide::MakeHeader(11, 0, 50, 0, 0);
  h.version = 0;
  StegoNameRecord name = {};
  name.nameLength = 2;
  name.name = const_cast<char*>("v0");
  std::vector<BYTE> stream = pixhide::StreamHead(h, name);
  stream.insert(stream.end(), payload.begin(), payload.end());
  PutVersion0(pic, stream);
  char* found = nullptr;
  StegoInfo info;
  ASSERT_EQ(1, DIB_IsHidedStegoEx(pic.h, pic.b, &found, &info));
  EXPECT_EQ(11, info.method);
  EXPECT_EQ("v0", Str(found));
  kqFree(found);
  int r;
  EXPECT_EQ(payload, TakeOut(pic, &r));
}

// The packing follows the header's version field, also where the version-1 packing reads the
// same header (rows of at least 22 pixels) but gathers the later rows differently.
TEST(LowBitPlanes, VersionZeroPackingChosenByTheVersionField) {
  for (const int width : {100, 101, 30, 5, 64}) {
    SCOPED_TRACE(width);
    Dib pic = Noise24(width, 240, 42);
    const std::vector<BYTE> payload = RandomBytes(200, 43);
    StegoHeader h = pixhide::MakeHeader(11, 0, 200, 0, 0);
    h.version = 0;
    StegoNameRecord name = {};
    name.nameLength = 2;
    name.name = const_cast<char*>("v0");
    std::vector<BYTE> stream = pixhide::StreamHead(h, name);
    stream.insert(stream.end(), payload.begin(), payload.end());
    PutVersion0(pic, stream);
    char* found = nullptr;
    StegoInfo info;
    ASSERT_EQ(1, DIB_IsHidedStegoEx(pic.h, pic.b, &found, &info));
    EXPECT_EQ(11, info.method);
    EXPECT_EQ(200u, info.payloadLength);
    EXPECT_EQ("v0", Str(found));
    kqFree(found);
    int r;
    EXPECT_EQ(payload, TakeOut(pic, &r));
    EXPECT_EQ(1, r);
  }
}

}  // namespace

namespace {

// A colour-map embedding into a 32-bit picture carries its variants in the pixel colours and
// is found and taken out again, as from a 24-bit picture.
TEST(ColorMaps, ThirtyTwoBitResultsAreFoundAgain) {
  for (const int method : {41, 43, 81, 87}) {
    SCOPED_TRACE(method);
    Dib pic = Noise24(64, 48, 50, 32);
    const std::vector<BYTE> payload = RandomBytes(40, 51);
    ASSERT_EQ(1, Hide(pic, method, payload));
    char* found = nullptr;
    StegoInfo info;
    ASSERT_EQ(1, DIB_IsHidedStegoEx(pic.h, pic.b, &found, &info));
    EXPECT_EQ(method, info.method);
    EXPECT_EQ(kTag, Str(found));
    kqFree(found);
    int r;
    EXPECT_EQ(payload, TakeOut(pic, &r));
    EXPECT_EQ(1, r);
  }
}

}  // namespace

}  // namespace methods_test

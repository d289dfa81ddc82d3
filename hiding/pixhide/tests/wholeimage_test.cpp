// The whole-image interface: conversion and hand-over, the automatic choice, verification,
// the untouched picture on refusal, the result flags and the fall-back to the DIB_ generation.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "stego_fixtures.h"

namespace wholeimage_test {  // one unity batch may hold several test files

using namespace stegotest;

namespace {

struct Key {
  std::string text;
  StgKeyRecord rec{};
  explicit Key(std::string s) : text(std::move(s)) {
    rec.length = static_cast<DWORD>(text.size());
    rec.bytes = reinterpret_cast<const BYTE*>(text.data());
  }
};

const Key kTag("PQ00.00.03"), kIdentity("user-7"), kSecond("2nd-key");

int EmbedInto(Dib& pic, int* method, const std::vector<BYTE>& data, DWORD filler = 0,
              const StgKeyRecord* second = nullptr) {
  return DIB_Embed(&kTag.rec, &kIdentity.rec, nullptr, second, 0, 2, filler,
                   static_cast<DWORD>(data.size()), data.data(), &pic.h, &pic.b, method, 1);
}

struct Out {
  int length;
  DWORD flags;
  std::vector<BYTE> data;
};

Out ExtractFrom(const Dib& pic, const StgKeyRecord* tag = &kTag.rec,
                const StgKeyRecord* second = nullptr) {
  BYTE* data = nullptr;
  Out o{0, 0xFFFF, {}};
  o.length = DIB_Extract(pic.h, pic.b, tag, &kIdentity.rec, nullptr, second, 0, &data, &o.flags);
  if (data != nullptr) {
    if (o.length > 0) o.data.assign(data, data + o.length);
    kqFree(data);
  }
  return o;
}

TEST(WholeImage, ConvertsHandsOverAndEmbedsInPlace) {
  // 32 bits with method 13: a 24-bit picture comes back in place of the caller's.
  Dib pic = Noise24(48, 40, 1, 32);
  BITMAPINFOHEADER* before = pic.h;
  const std::vector<BYTE> data = RandomBytes(300, 2);
  int method = 13;
  ASSERT_EQ(1, EmbedInto(pic, &method, data));
  EXPECT_NE(before, pic.h);
  EXPECT_EQ(24, pic.h->biBitCount);
  Out o = ExtractFrom(pic);
  EXPECT_EQ(300, o.length);
  EXPECT_EQ(0u, o.flags);
  EXPECT_EQ(data, o.data);
  // 24 bits with method 2: changed in place, the pointers stay.
  Dib photo = Noise24(64, 64, 3);
  before = photo.h;
  BYTE* beforeBits = photo.b;
  method = 2;
  ASSERT_EQ(1, EmbedInto(photo, &method, data));
  EXPECT_EQ(before, photo.h);
  EXPECT_EQ(beforeBits, photo.b);
  EXPECT_EQ(data, ExtractFrom(photo).data);
  // An 8-bit picture goes to 24 bits for the low bit planes.
  Dib pal = Palette(40, 40, 8, 4);
  method = 12;
  ASSERT_EQ(1, EmbedInto(pal, &method, data));
  EXPECT_EQ(24, pal.h->biBitCount);
  EXPECT_EQ(data, ExtractFrom(pal).data);
}

TEST(WholeImage, CapacityChoiceAndRefusalLeaveThePictureUntouched) {
  Dib pic = Noise24(64, 64, 5);
  StegoContext c = {};
  ASSERT_EQ(1, STG_Initialize(2, pic.h, pic.b, &c));
  const DWORD bpcs = STG_GetHidingLength(2, 0, &c);
  STG_Exit(2, &c);
  int method = 2;
  EXPECT_EQ(static_cast<int>(bpcs * 3 / 4), DIB_GetValidHidingLength(pic.h, pic.b, 0, &method));
  // Automatic: on noise method 2 carries more than 13.
  method = -1;
  EXPECT_EQ(static_cast<int>(bpcs * 3 / 4), DIB_GetValidHidingLength(pic.h, pic.b, 0, &method));
  EXPECT_EQ(2, method);
  // Both capacities 0: a tie, which goes to 13.
  method = -1;
  EXPECT_EQ(0, DIB_GetValidHidingLength(pic.h, pic.b, 100000, &method));
  EXPECT_EQ(13, method);
  method = -1;
  const std::vector<BYTE> one = {1};
  EXPECT_EQ(DIBEMBED_TOOLARGE, EmbedInto(pic, &method, one, 100000));
  EXPECT_EQ(13, method);
  // One byte over the capacity that DIB_Embed checks: -2, the caller's picture untouched.
  struct Case {
    int bits, method;
  };
  for (Case k : {Case{24, 2}, Case{24, 13}, Case{8, 13}}) {
    Dib target = k.bits == 24 ? Noise24(64, 64, 6) : Palette(64, 64, 8, 6);
    const Dib cover = Copy(target);
    BITMAPINFOHEADER* h = target.h;
    DWORD capacity;
    if (k.method == 2) {
      ASSERT_EQ(1, STG_Initialize(2, target.h, target.b, &c));
      capacity = STG_GetHidingLength(2, 0, &c);
      STG_Exit(2, &c);
    } else {
      int m = 13;
      capacity = static_cast<DWORD>(DIB_GetValidHidingLength(target.h, target.b, 0, &m));
    }
    int m = k.method;
    EXPECT_EQ(DIBEMBED_TOOLARGE, EmbedInto(target, &m, RandomBytes(capacity + 1, 7)));
    EXPECT_EQ(h, target.h);
    EXPECT_EQ(cover.bits(), target.bits());
    m = k.method;
    EXPECT_EQ(1, EmbedInto(target, &m, RandomBytes(capacity, 7)));
  }
}

TEST(WholeImage, ColourMapMethodsEmbedIntoAnEightBitCopy) {
  // Deeper pictures are reduced to the method's base colours, shallower ones widened; all
  // come back with 8 bits, an 8-bit picture in place. One byte over the capacity: -2 with the
  // caller's picture byte-identical.
  struct Case {
    int bits, method;
  };
  for (Case k : {Case{24, 87}, Case{32, 82}, Case{8, 84}, Case{4, 43}, Case{1, 81}}) {
    SCOPED_TRACE(testing::Message() << k.bits << " " << k.method);
    Dib pic = k.bits > 8 ? Noise24(64, 48, 20, k.bits) : Palette(64, 48, k.bits, 20);
    const Dib cover = Copy(pic);
    const int entries = k.bits <= 8 ? 1 << k.bits : 0;
    BITMAPINFOHEADER* const before = pic.h;
    int m = k.method;
    const int capacity = DIB_GetValidHidingLength(pic.h, pic.b, 0, &m);
    ASSERT_GT(capacity, 0);
    EXPECT_EQ(DIBEMBED_TOOLARGE, EmbedInto(pic, &m, RandomBytes(capacity + 1, 21)));
    ASSERT_EQ(before, pic.h);
    EXPECT_EQ(cover.bits(), pic.bits());
    EXPECT_EQ(0, memcmp(cover.table(), pic.table(), sizeof(RGBQUAD) * entries));
    const std::vector<BYTE> data = RandomBytes(capacity, 22);
    ASSERT_EQ(1, EmbedInto(pic, &m, data));
    EXPECT_EQ(k.method, m);
    ASSERT_EQ(8, pic.h->biBitCount);
    EXPECT_EQ(k.bits == 8, before == pic.h);
    const Out o = ExtractFrom(pic);
    EXPECT_EQ(0u, o.flags);
    EXPECT_EQ(data, o.data);
    // The pixels show at most 2^(method mod 10) base colours once the data bits (blue 0,
    // green 0, red 0, blue 1, ...) are cleared.
    const int d = k.method / 10 - k.method % 10;
    DWORD mask = 0;
    for (int i = 0; i < d; ++i) mask |= 1u << ((i % 3) * 8 + i / 3);
    std::vector<bool> seen(1 << 24);
    int colours = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const RGBQUAD q = pic.table()[pic.row(y)[x]];
        const DWORD c = (q.rgbBlue | q.rgbGreen << 8 | static_cast<DWORD>(q.rgbRed) << 16) & ~mask;
        if (!seen[c]) seen[c] = true, ++colours;
      }
    EXPECT_LE(colours, 1 << (k.method % 10));
  }
}

TEST(WholeImage, FlagsAndTheOlderGeneration) {
  Dib pic = Noise24(64, 48, 8);
  const std::vector<BYTE> data = RandomBytes(120, 9);
  int method = 13;
  ASSERT_EQ(1, EmbedInto(pic, &method, data, 0, &kSecond.rec));
  const Key wrong("nope");
  Out o = ExtractFrom(pic, &kTag.rec, &wrong.rec);
  EXPECT_EQ(0, o.length);
  EXPECT_EQ(static_cast<DWORD>(EXTRACT_BAD_KEY), o.flags);
  EXPECT_EQ(static_cast<DWORD>(EXTRACT_KEY_REQUIRED), ExtractFrom(pic).flags);
  // A damaged payload: its length, with the digest flag. Payload byte 0 lies in stream byte
  // 120 (no gaps), i.e. bit 0 of colour bytes 960-967: the start of image row 5.
  pic.row(5)[0] ^= 1;
  o = ExtractFrom(pic, &kTag.rec, &kSecond.rec);
  EXPECT_EQ(120, o.length);
  EXPECT_EQ(static_cast<DWORD>(EXTRACT_DIGEST_MISMATCH), o.flags);
  DWORD flags = 0;
  StgHideInfo info;
  EXPECT_EQ(1, DIB_IsEmbeded(pic.h, pic.b, &kTag.rec, &kIdentity.rec, &info, &flags));
  EXPECT_EQ(static_cast<DWORD>(STG_FOUND | STG_HAS_SECONDKEY), flags);

  // A DIB_ generation stream named by the tag: read through the tag.
  Dib old = Noise24(64, 48, 10);
  StegoContext c = {};
  ASSERT_EQ(1, DIB_InitializeStego(13, old.h, old.b, &c));
  ASSERT_EQ(1, DIB_Steganography(nullptr, 13, 0, static_cast<DWORD>(data.size()), data.data(), 0, 0,
                                 nullptr, 2, kTag.text.c_str(), &c, old.h, old.b));
  DIB_ExitStego(13, &c);
  o = ExtractFrom(old);
  EXPECT_EQ(120, o.length);
  EXPECT_EQ(0u, o.flags);
  EXPECT_EQ(data, o.data);
  int matched = -1;
  const StgKeyRecord* ids[1] = {&kIdentity.rec};
  EXPECT_EQ(1, DIB_IsEmbededEx(old.h, old.b, &kTag.rec, 1, ids, &matched, &info, &flags));
  EXPECT_EQ(0, matched);
  EXPECT_EQ(13, info.method);
  EXPECT_EQ(120u, info.payloadLength);
  EXPECT_EQ(static_cast<WORD>(STEGO_SIGNATURE), info.signature);
  o = ExtractFrom(old, &wrong.rec);
  EXPECT_EQ(0, o.length);
  EXPECT_EQ(0u, o.flags);
  EXPECT_EQ(0, DIB_IsEmbeded(old.h, old.b, &wrong.rec, &kIdentity.rec, nullptr, &flags));
  EXPECT_EQ(0u, flags);
}

}  // namespace

}  // namespace wholeimage_test

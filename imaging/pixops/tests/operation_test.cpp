// Quarter turns and mirrors.
#include <gtest/gtest.h>

#include "pixops_support.h"
#include "python_oracle.h"

namespace operation_test {  // one unity batch may hold several test files

using pixopstest::Pic;

namespace {

// Checks DIB_Operation's quarter turns and mirrors by comparing its results with each other, with
// hand-picked pixels, with the application core's entry and with Pillow. Angles are given in
// 65536ths of a degree, so a quarter turn is 90 * 65536 = 5898240. The tests call the operation
// through Op, which leaves the new picture in a Pic that frees it. SamePixels and CleanFiller then
// look at the pixels and at the row padding separately.
constexpr LONG kDeg = 65536;

// The picture `op` makes of `src`, into `out`; its result.
int Op(int op, LONG parameter, const Pic& src, Pic& out) {
  // The call overwrites the pointers in `out` without freeing them, so `out` must not own a
  // picture beforehand.
  return DIB_Operation(op, parameter, src.h, src.b, &out.h, &out.b);
}

bool SamePixels(const Pic& a, const Pic& b) {
  // The sizes must agree first, because Pixel does no range check. For palette pictures only
  // indices are compared, not the tables.
  if (a.W() != b.W() || a.H() != b.H() || a.Depth() != b.Depth()) return false;
  for (int y = 0; y < a.H(); ++y)
    for (int x = 0; x < a.W(); ++x)
      if (a.Pixel(y, x) != b.Pixel(y, x)) return false;
  return true;
}

// Filler bits after the last pixel of every row are zero.
bool CleanFiller(const Pic& p) {
  // A 1-bit row of 13 pixels takes 4 bytes, so bits 13 to 31 are examined. Bit 13 is in byte 1
  // under the mask 0x04, as the leftmost pixel sits in the highest bit.
  const int64_t used = int64_t{p.Depth()} * p.W();
  for (int y = 0; y < p.H(); ++y)
    for (int64_t bit = used; bit < p.Stride() * 8; ++bit)
      if (p.Row(y)[bit >> 3] & (0x80 >> (bit & 7))) return false;
  return true;
}

TEST(Operation, FourQuarterTurnsAndBothMirrorsAtEveryDepth) {
  for (int depth : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(depth);
    // Unequal sides expose a missing swap of width and height, and 13 pixels leave a partly used
    // last byte at 1 and 4 bits.
    Pic src(13, 6, depth);
    pixopstest::Randomise(src, depth);  // filler bits set too
    Pic r1, r2, r3, r4, half, both;
    ASSERT_EQ(Op(DIBOP_ROTATE, 90 * kDeg, src, r1), 1);
    EXPECT_EQ(r1.W(), 6);
    EXPECT_EQ(r1.H(), 13);
    EXPECT_TRUE(CleanFiller(r1));
    ASSERT_EQ(Op(DIBOP_ROTATE, 90 * kDeg, r1, r2), 1);
    ASSERT_EQ(Op(DIBOP_ROTATE, 90 * kDeg, r2, r3), 1);
    ASSERT_EQ(Op(DIBOP_ROTATE, 90 * kDeg, r3, r4), 1);
    EXPECT_TRUE(SamePixels(src, r4));
    EXPECT_TRUE(CleanFiller(r4));
    ASSERT_EQ(Op(DIBOP_ROTATE, 180 * kDeg, src, half), 1);
    // 7 keeps its low two bits, 3, which asks for both mirrors; that must equal a half turn.
    ASSERT_EQ(Op(DIBOP_MIRROR, 7, src, both), 1);  // bits above 3 ignored
    EXPECT_TRUE(SamePixels(half, both));
    EXPECT_TRUE(SamePixels(half, r2));
    if (depth <= 8) {
      // The table has 4 bytes for each of 2^depth entries, so 64 bytes are compared at 4 bits.
      EXPECT_EQ(std::memcmp(r1.Table(), src.Table(), 4u << depth), 0);
    }
    // The resolution travels unchanged with a quarter turn.
    EXPECT_EQ(r1.h->biXPelsPerMeter, 1000);
    EXPECT_EQ(r1.h->biYPelsPerMeter, 2000);
  }
}

TEST(Operation, AngleNormalisationAndRefusals) {
  Pic src(3, 2, 8);
  pixopstest::Randomise(src, 7);
  Pic ref90, ref270;
  ASSERT_EQ(Op(DIBOP_ROTATE, 90 * kDeg, src, ref90), 1);
  ASSERT_EQ(Op(DIBOP_ROTATE, 270 * kDeg, src, ref270), 1);
  // Destination row 0 holds source column 0 read from the last source row to the first.
  ASSERT_EQ(ref90.W(), 2);
  ASSERT_EQ(ref90.H(), 3);
  EXPECT_EQ(ref90.Pixel(0, 0), src.Pixel(1, 0));
  EXPECT_EQ(ref90.Pixel(0, 1), src.Pixel(0, 0));
  // Whole turns drop out: -270 + 360 and 450 - 360 both give 90.
  for (LONG p : {90 * kDeg, -270 * kDeg, 450 * kDeg}) {
    Pic out;
    ASSERT_EQ(Op(DIBOP_ROTATE, p, src, out), 1);
    EXPECT_TRUE(SamePixels(out, ref90)) << p;
  }
  Pic minus90;
  ASSERT_EQ(Op(DIBOP_ROTATE, -90 * kDeg, src, minus90), 1);
  EXPECT_TRUE(SamePixels(minus90, ref270));

  Pic none;
  // If the call left these in place, the destructor would try to free address 1.
  none.h = reinterpret_cast<BITMAPINFOHEADER*>(1);  // must be cleared on entry
  none.b = reinterpret_cast<BYTE*>(1);
  // One unit short of 90 degrees is not rounded up. An angle that is no quarter turn, a full turn
  // and a mirror value with its low two bits clear all give 0.
  EXPECT_EQ(Op(DIBOP_ROTATE, 89 * kDeg + 65535, src, none), 0);
  EXPECT_EQ(none.h, nullptr);
  EXPECT_EQ(none.b, nullptr);
  EXPECT_EQ(Op(DIBOP_ROTATE, 360 * kDeg, src, none), 0);
  EXPECT_EQ(Op(DIBOP_MIRROR, 4, src, none), 0);
  // -1 marks a request that cannot be served at all: an unknown operation, a 16-bit picture or a
  // missing output pointer.
  EXPECT_EQ(Op(2, 90 * kDeg, src, none), -1);
  Pic deep(5, 5, 16);
  EXPECT_EQ(Op(DIBOP_ROTATE, 90 * kDeg, deep, none), -1);
  EXPECT_EQ(Op(DIBOP_MIRROR, 1, deep, none), -1);
  EXPECT_EQ(Op(DIBOP_MIRROR, 3, deep, none), -1);
  EXPECT_EQ(none.h, nullptr);
  EXPECT_EQ(DIB_Operation(DIBOP_ROTATE, 90 * kDeg, src.h, src.b, nullptr, &none.b), -1);

  // The application core (above this library, loaded as a sibling) answers the same.
  using OperationProc =
      int (*)(int, LONG, const BITMAPINFOHEADER*, const BYTE*, BITMAPINFOHEADER**, BYTE**);
  const auto operation =
      reinterpret_cast<OperationProc>(PfFindSiblingProc("appcore", "kqImage_Operation"));
  ASSERT_NE(operation, nullptr);
  Pic viaCore;
  ASSERT_EQ(operation(DIBOP_ROTATE, 90 * kDeg, src.h, src.b, &viaCore.h, &viaCore.b), 1);
  EXPECT_TRUE(SamePixels(viaCore, ref90));
}

// Top-down RGB rows of a bottom-up 24-bit picture.
std::string TopDownRgb(const Pic& p) {
  std::string s;
  // Rows lie bottom-up in memory while Pillow expects the top row first. Pixel holds red in bits
  // 16 to 23, so shifting by 16, 8 and 0 gives red, green, blue.
  for (int y = p.H() - 1; y >= 0; --y)
    for (int x = 0; x < p.W(); ++x) {
      const uint32_t c = p.Pixel(y, x);
      s += char(c >> 16);
      s += char(c >> 8);
      s += char(c);
    }
  return s;
}

TEST(Operation, EqualsPillowTranspose) {
  // The Python text repeats the size 7 x 5 and must change with it. At 21 bytes of pixels in a
  // 24-byte row, padding is present and must not leak into the comparison.
  Pic src(7, 5, 24);
  pixopstest::Randomise(src, 3);
  struct Case {
    int op;
    LONG parameter;
    const char* pillow;
  } cases[] = {{DIBOP_ROTATE, 90 * kDeg, "ROTATE_90"},
               {DIBOP_ROTATE, 180 * kDeg, "ROTATE_180"},
               {DIBOP_ROTATE, 270 * kDeg, "ROTATE_270"},
               {DIBOP_MIRROR, 1, "FLIP_LEFT_RIGHT"},
               {DIBOP_MIRROR, 2, "FLIP_TOP_BOTTOM"}};
  std::vector<std::string> inputs;
  // The script splits at the first bar only, since the raw pixel bytes may contain that character
  // themselves.
  for (const Case& c : cases) inputs.push_back(std::string(c.pillow) + "|" + TopDownRgb(src));
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "from PIL import Image\n"
          "def answer(data):\n"
          "  op, raw = data.split(b'|', 1)\n"
          "  im = Image.frombytes('RGB', (7, 5), raw)\n"
          "  return im.transpose(getattr(Image.Transpose, op.decode())).tobytes()\n",
          inputs, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  for (size_t i = 0; i < std::size(cases); ++i) {
    Pic out;
    ASSERT_EQ(Op(cases[i].op, cases[i].parameter, src, out), 1);
    ASSERT_TRUE(answers[i].has_value());
    // A quarter turn yields 5 x 7 pixels; both sides are plain rows without padding, so the
    // strings compare directly.
    EXPECT_EQ(TopDownRgb(out), *answers[i]) << cases[i].pillow;
  }
}

}  // namespace

}  // namespace operation_test

// Colour-space tables: known values, round trips and lazy creation.
#include "colorspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace colorspace_test {  // one unity batch may hold several test files

namespace {

// rgbToYcc is one array of 256-entry blocks; the red, green and blue parts of Y start at 0, 256
// and 512. Entries carry 16 fractional bits, and the rounding half must already be in them,
// because nothing is added before the shift.
int Y(const YCbCrLut* t, int r, int g, int b) {
  const int32_t* f = t->rgbToYcc;
  return (f[r] + f[256 + g] + f[512 + b]) >> 16;
}

TEST(ColorSpace, TablesExistWithoutAnyCreateCall) {
  // This test runs first in its process (no Create has been called): the record is already
  // usable, as every reader of the luminance relies on.
  const YCbCrLut* t = DIB_GetYCbCrLut();
  // An ASSERT, because the next lines dereference t and the test must stop here on null.
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->rgbToYcc, nullptr);
  EXPECT_NE(t->rangeLimit, nullptr);
  EXPECT_EQ(Y(t, 255, 255, 255), 255);
  const YIQLut* q = DIB_GetYIQLut();
  EXPECT_NE(q->iTable, nullptr);
}

TEST(ColorSpace, CreateAndDestroyOnlyCount) {
  const YCbCrLut* t = DIB_GetYCbCrLut();
  // Keeps the address rather than a copy of the values, so the comparisons below notice tables
  // that were rebuilt elsewhere.
  const int32_t* f = t->rgbToYcc;
  EXPECT_EQ(DIB_CreateYCbCrLut(), 1);
  EXPECT_EQ(DIB_CreateYIQLut(), 1);
  EXPECT_EQ(t->rgbToYcc, f);  // a second create keeps the same tables
  DIB_DestroyYCbCrLut();
  DIB_DestroyYIQLut();
  DIB_DestroyYCbCrLut();  // more destroys than creates do no harm
  EXPECT_EQ(DIB_GetYCbCrLut()->rgbToYcc, f);
  // t was fetched before the destroys and is read again here, so a record once handed out has to
  // stay readable.
  EXPECT_EQ(Y(t, 0, 0, 0), 0);
}

TEST(ColorSpace, LuminanceOfPrimaries) {
  const YCbCrLut* t = DIB_GetYCbCrLut();
  EXPECT_EQ(Y(t, 0, 0, 0), 0);
  EXPECT_EQ(Y(t, 255, 255, 255), 255);
  // The exact products are 76.245, 149.685 and 29.07; green gives 150 only because the sum is
  // rounded, not cut.
  EXPECT_EQ(Y(t, 255, 0, 0), 76);
  EXPECT_EQ(Y(t, 0, 255, 0), 150);
  EXPECT_EQ(Y(t, 0, 0, 255), 29);
  // Against the JFIF formula in double precision: within one unit everywhere sampled.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 13) {
        double y = 0.299 * r + 0.587 * g + 0.114 * b;
        EXPECT_LE(std::fabs(Y(t, r, g, b) - y), 1.0) << r << "," << g << "," << b;
      }
}

TEST(ColorSpace, GreysRoundTripThroughYCbCr) {
  const YCbCrLut* t = DIB_GetYCbCrLut();
  const int32_t* f = t->rgbToYcc;
  for (int v = 0; v < 256; ++v) {
    // Block 1280 serves both blue in Cb and red in Cr, as both factors are 0.5. A change to it for
    // one component changes the other.
    int cb = (f[768 + v] + f[1024 + v] + f[1280 + v]) >> 16;
    int cr = (f[1280 + v] + f[1536 + v] + f[1792 + v]) >> 16;
    EXPECT_EQ(cb, 128) << v;
    EXPECT_EQ(cr, 128) << v;
    int y = Y(t, v, v, v);
    EXPECT_EQ(y, v);
    const BYTE* L = t->rangeLimit;
    EXPECT_EQ(L[y + t->crToR[cr]], y);
    // The two green parts are added in fixed point and shifted once, while crToR and cbToB already
    // hold whole units.
    EXPECT_EQ(L[y + ((t->cbToG[cb] + t->crToG[cr]) >> 16)], y);
    EXPECT_EQ(L[y + t->cbToB[cb]], y);
  }
  // Colours come back within the rounding of the transform.
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51) {
        int y = Y(t, r, g, b);
        int cb = (f[768 + r] + f[1024 + g] + f[1280 + b]) >> 16;
        int cr = (f[1280 + r] + f[1536 + g] + f[1792 + b]) >> 16;
        const BYTE* L = t->rangeLimit;
        EXPECT_LE(std::abs(L[y + t->crToR[cr]] - r), 2);
        EXPECT_LE(std::abs(L[y + ((t->cbToG[cb] + t->crToG[cr]) >> 16)] - g), 2);
        EXPECT_LE(std::abs(L[y + t->cbToB[cb]] - b), 2);
      }
}

TEST(ColorSpace, InverseTableEnds) {
  const YCbCrLut* t = DIB_GetYCbCrLut();
  // Entries are factor * (index - 128), rounded: 1.402 * -128 = -179.456 gives -179, and 1.772 *
  // -128 = -226.816 gives -227.
  EXPECT_EQ(t->crToR[0], -179);
  EXPECT_EQ(t->crToR[255], 178);
  EXPECT_EQ(t->cbToB[0], -227);
  EXPECT_EQ(t->cbToB[255], 225);
  EXPECT_EQ(t->crToG[0], 46802 * 128);
  EXPECT_EQ(t->cbToG[255], -22554 * 127 + 32768);
  // 8421375 is 128 * 65536 + 32767, one less than a full rounding half. The sum is then 16777215,
  // which shifts to 255; one more would give 256 and overflow a byte.
  EXPECT_EQ(t->rgbToYcc[1280 + 255], 32768 * 255 + 8421375);
}

TEST(ColorSpace, RangeLimit) {
  const BYTE* L = DIB_GetYCbCrLut()->rangeLimit;
  // Negative indices are valid because rangeLimit points inside a larger array. The inverse
  // transform needs them: its blue sums run from 0 - 227 = -227 to 255 + 225 = 480.
  EXPECT_EQ(L[-256], 0);
  EXPECT_EQ(L[-1], 0);
  EXPECT_EQ(L[0], 0);
  EXPECT_EQ(L[100], 100);
  EXPECT_EQ(L[255], 255);
  EXPECT_EQ(L[256], 255);
  EXPECT_EQ(L[639], 255);
  EXPECT_EQ(L[640], 0);
  EXPECT_EQ(L[1023], 0);
  EXPECT_EQ(L[1024], 0);
  EXPECT_EQ(L[1151], 127);
}

TEST(ColorSpace, YiqForwardOfGreysAndTableValues) {
  const YIQLut* q = DIB_GetYIQLut();
  EXPECT_EQ(q->yOffset, 0);
  // 2097152 is 128 * 16384, the centre value 128 with 14 fractional bits.
  EXPECT_EQ(q->iOffset, 2097152);
  EXPECT_EQ(q->qOffset, 2097152);
  EXPECT_EQ(q->iTable[0], -2460495);
  EXPECT_EQ(q->iTable[255], 2460495);
  EXPECT_EQ(q->qTable[512 + 255], 14156 * 255);
  for (int v = 0; v < 256; ++v) {
    int comp[3];
    const int32_t off[3] = {q->yOffset, q->iOffset, q->qOffset};
    for (int c = 0; c < 3; ++c)
      comp[c] =
          (q->rTable[256 * c + v] + q->gTable[256 * c + v] + q->bTable[256 * c + v] + off[c]) >> 14;
    EXPECT_EQ(comp[0], v);
    EXPECT_EQ(comp[1], 128);
    EXPECT_EQ(comp[2], 128);
  }
  EXPECT_EQ(q->clamp[0], 0);
  // clamp is read with 256 added to the value, so index 0 stands for -256 and index 1023 for 767.
  EXPECT_EQ(q->clamp[256 + 10], 10);
  EXPECT_EQ(q->clamp[256 + 767], 255);
}

TEST(ColorSpace, ConcurrentFirstUseSeesOneSetOfTables) {
  std::vector<const int32_t*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = DIB_GetYCbCrLut()->rgbToYcc; });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace

}  // namespace colorspace_test

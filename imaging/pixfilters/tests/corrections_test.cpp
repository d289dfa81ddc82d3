/*
 * Checks histogram equalisation, the linear stretch and the move to a wanted mean and deviation.
 * Equalised pictures are compared with a Python reference that gets the same pixels through the
 * shared oracle, and those tests skip when no answers come back. The other two corrections, and
 * the equaliser's corner cases, are held to values worked out by hand or measured again with
 * DIB_Moment. Refused calls must return 0, and where the destination block was copied beforehand,
 * it must be unchanged.
 */
#include <pixcore.h>

#include <limits>

#include "../../../bench/bench_images.h"
#include "filter_support.h"

namespace corrections_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// Luminance of the suite, equalisation in 64 bits as an independent numpy reference; the grey
// mode also against OpenCV's equalizeHist of the same luminance.
const char* kEqualize = R"PY(
import cv2
def luma(img):
    return (19595 * img[:, :, 2] + 38470 * img[:, :, 1] + 7471 * img[:, :, 0] + 32768) >> 16
def reference(img, p):
    y = luma(img)
    if p.get('cv'):
        return np.repeat(cv2.equalizeHist(y.astype(np.uint8))[:, :, None], 3, axis=2)
    c = np.cumsum(np.bincount(y.ravel(), minlength=256).astype(np.int64))
    d = c[255] - c[0]
    d = 1 if d <= 1 else d
    t = (c - c[0]) * 255 // d
    return t[y][:, :, None].repeat(3, axis=2) if p['grey'] else t[img]
)PY";

// Makes a repeatable random picture with at least one black pixel. The reference subtracts the
// count at luminance 0, while OpenCV subtracts the count of its lowest occupied level; the two
// agree only when level 0 is occupied.
Image WithBlack(int w, int h, int bits, unsigned seed) {
  Image im = filtertest::Random(w, h, bits, seed);
  if (bits == 24)
    im.Set(0, 0, 0, 0, 0);
  else
    std::memset(im.entry(0), 0, 3);  // index 0 black, some pixel uses it
  im.bits()[0] &= bits == 24 ? 0xFF : 0x0F;
  if (bits == 8) im.bits()[0] = 0;
  if (bits == 4) im.bits()[0] = 0;
  return im;
}

TEST(HistEqualize, MatchesNumpyAndOpenCv) {
  struct C {
    int w, h, bits, grey;
    bool cv;
  };
  // The cv branch of the reference answers in grey whatever the grey flag says, so a case with cv
  // set must also have grey 1.
  const C cases[] = {{37, 23, 24, 0, false}, {37, 23, 24, 1, false}, {37, 23, 8, 0, false},
                     {37, 23, 4, 1, false},  {1, 17, 24, 0, false},  {17, 1, 8, 1, false},
                     {37, 23, 24, 1, true},  {64, 64, 8, 1, true}};
  std::vector<std::string> inputs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The seed is the case number, so the loop below can rebuild the same picture instead of
    // keeping it.
    Image im = WithBlack(cases[i].w, cases[i].h, cases[i].bits, unsigned(i));
    inputs.push_back(filtertest::Case(std::string("{\"grey\":") + char('0' + cases[i].grey) +
                                          ",\"cv\":" + (cases[i].cv ? "true" : "false") + "}",
                                      im));
  }
  auto answers = filtertest::Oracle(kEqualize, inputs);
  if (answers.empty()) GTEST_SKIP() << "python3 with numpy and OpenCV not available";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const C& c = cases[i];
    SCOPED_TRACE(i);
    Image im = WithBlack(c.w, c.h, c.bits, unsigned(i)), dst(c.w, c.h, 24);
    ASSERT_EQ(DIB_HistEqualize(0, im.header(), im.bits(), c.grey, dst.header(), dst.bits()), 1);
    ASSERT_TRUE(answers[i].has_value());
    const std::string got = dst.Pixels();
    ASSERT_EQ(got.size(), answers[i]->size());
    for (size_t k = 0; k < got.size(); ++k) {
      const int diff = BYTE(got[k]) - BYTE((*answers[i])[k]);
      // OpenCV rounds where the table truncates.
      ASSERT_TRUE(c.cv ? (diff <= 0 && diff >= -1) : diff == 0) << k << " diff " << diff;
    }
  }
}

// The picture has 16158912 pixels, and that count times 255 is 4120522560, beyond the 2147483647
// that a signed 32-bit product can hold.
TEST(HistEqualize, LargePhotographCountsIn64Bits) {
  bench::Dib photo(4928, 3279, 24);
  bench::PaintPhoto(photo);
  Image im(4928, 3279, 24);
  std::memcpy(im.bits(), photo.bits, size_t(im.stride) * 3279);
  auto answers = filtertest::Oracle(kEqualize, {filtertest::Case("{\"grey\":0}", im)});
  if (answers.empty()) GTEST_SKIP() << "python3 with numpy not available";
  Image dst(4928, 3279, 24);
  ASSERT_EQ(DIB_HistEqualize(0, im.header(), im.bits(), 0, dst.header(), dst.bits()), 1);
  ASSERT_TRUE(answers[0].has_value());
  // Compared as a bool so that a failure does not print two strings of 48 million bytes.
  EXPECT_TRUE(dst.Pixels() == *answers[0]);
}

TEST(HistEqualize, SingleColoursOneBitAndRefusals) {
  Image black(3, 2, 24), dst(3, 2, 24);
  // With all pixels at level 0 the span c[255] - c[0] of the reference is 0; its divisor is raised
  // to 1 and the table stays 0.
  ASSERT_EQ(DIB_HistEqualize(0, black.header(), black.bits(), 0, dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.Pixels(), std::string(18, '\0'));
  Image one(3, 2, 24);
  one.Fill(200, 100, 40);  // Y = 124
  // The six pixels share one luminance between 100 and 200, so the table is 0 below it and 6 x 255
  // / 6 = 255 from it on. Colour mode looks up each channel: red 200 gives 255, green 100 and blue
  // 40 give 0.
  ASSERT_EQ(DIB_HistEqualize(0, one.header(), one.bits(), 0, dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.At(2, 1)[2], 255);
  EXPECT_EQ(dst.At(2, 1)[1], 0);
  EXPECT_EQ(dst.At(2, 1)[0], 0);

  Image mono(10, 2, 1);
  std::memset(mono.entry(1), 255, 3);
  mono.bits()[0] = 0x80;
  Image out(10, 2, 24);
  ASSERT_EQ(DIB_HistEqualize(0, mono.header(), mono.bits(), 1, out.header(), out.bits()), 1);
  EXPECT_EQ(out.At(0, 1)[0], 255);
  EXPECT_EQ(out.At(1, 1)[0], 0);

  Image small(9, 2, 24), eight(10, 2, 8);
  const std::vector<uint8_t> before = small.block;
  for (Image* d : {&small, &eight}) {
    DIB_SetLastError(0);
    EXPECT_EQ(DIB_HistEqualize(0, mono.header(), mono.bits(), 0, d->header(), d->bits()), 0);
    EXPECT_EQ(DIB_GetLastError(), DIBERR_INVALIDPARAM);
  }
  EXPECT_EQ(small.block, before);
  EXPECT_EQ(DIB_HistEqualize(0, nullptr, mono.bits(), 0, out.header(), out.bits()), 0);
}

TEST(Linear, StretchesEachChannel) {
  Image im(3, 1, 24), dst(3, 1, 24);
  im.Set(0, 0, 50, 10, 0);
  im.Set(1, 0, 100, 10, 0);
  im.Set(2, 0, 150, 10, 0);
  // Null records take the range from the picture: red runs from 50 to 150, so 100 becomes 50 x 255
  // / 100 = 127.5, cut to 127.
  ASSERT_EQ(DIB_Linear(0, im.header(), im.bits(), nullptr, nullptr, dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.At(0, 0)[2], 0);
  EXPECT_EQ(dst.At(1, 0)[2], 127);
  EXPECT_EQ(dst.At(2, 0)[2], 255);
  // Green spans nothing: its minimum (0 x infinity) is 0.
  EXPECT_EQ(dst.At(1, 0)[1], 0);
  // Luminance flags: 8 is refused by the look-up, 9 at the flags check.
  for (int flags : {8, 9}) {
    MinMaxRecord lo{flags, 0, 0, 0, 0}, hi{flags, 255, 255, 255, 255};
    EXPECT_EQ(DIB_Linear(0, im.header(), im.bits(), &lo, &hi, dst.header(), dst.bits()), 0);
    EXPECT_EQ(DIB_Linear(0, im.header(), im.bits(), nullptr, &hi, dst.header(), dst.bits()), 0);
  }
  // In place with equal depths; given records with max = min map below to 0, above to 255.
  MinMaxRecord lo{1, 100, 0, 0, 0}, hi{1, 100, 0, 0, 0};
  // The source header with null bits asks for work in place. Red 100 lies exactly on both bounds,
  // 0 x infinity again, and must give 0.
  ASSERT_EQ(DIB_Linear(0, im.header(), im.bits(), &lo, &hi, im.header(), nullptr), 1);
  EXPECT_EQ(im.At(0, 0)[2], 0);
  EXPECT_EQ(im.At(1, 0)[2], 0);
  EXPECT_EQ(im.At(2, 0)[2], 255);
  EXPECT_EQ(im.At(0, 0)[1], 10);  // green not flagged
  // A smaller destination is refused before anything is written.
  Image small(2, 1, 24);
  const std::vector<uint8_t> before = small.block;
  EXPECT_EQ(DIB_Linear(0, im.header(), im.bits(), nullptr, nullptr, small.header(), small.bits()),
            0);
  EXPECT_EQ(small.block, before);
}

TEST(GrayNormal, BringsChannelsToWantedMoments) {
  Image im = filtertest::Random(37, 23, 24, 5), dst(37, 23, 24);
  MomentRecord mean{40, 3, 128, 100, 90, 0}, dev{40, 3, 20, 30, 10, 0};
  ASSERT_EQ(DIB_GrayNormal(0, im.header(), im.bits(), &mean, &dev, dst.header(), dst.bits()), 1);
  MomentRecord m{40, 3}, s{40, 3};
  // Measures the result with the library's own moments. Pixels are whole bytes, so mean and
  // deviation can miss the wanted figures by a fraction.
  ASSERT_EQ(DIB_Moment(0, dst.header(), dst.bits(), &m, nullptr, &s, nullptr, nullptr, nullptr), 1);
  EXPECT_NEAR(m.red, 128, 1.0);
  EXPECT_NEAR(m.green, 100, 1.0);
  EXPECT_NEAR(s.blue, 10, 1.0);
  // Wanted deviations all 0: 1 with nothing written.
  Image untouched(37, 23, 24);
  const std::vector<uint8_t> before = untouched.block;
  MomentRecord zero{40, 3, 0, 0, 0, 0};
  EXPECT_EQ(
      DIB_GrayNormal(0, im.header(), im.bits(), &mean, &zero, untouched.header(), untouched.bits()),
      1);
  EXPECT_EQ(untouched.block, before);
  // A flat channel (measured deviation 0) beside others: infinite slope, NaN at the mean.
  Image flat(4, 1, 24);
  for (int x = 0; x < 4; ++x) flat.Set(x, 0, 50, 10 * x, 7);
  // Red is 50 throughout, so each pixel is (50 - 50) x infinity; that NaN has to end as 0, not as
  // the wanted mean 128.
  ASSERT_EQ(DIB_GrayNormal(0, flat.header(), flat.bits(), &mean, &dev, flat.header(), nullptr), 1);
  EXPECT_EQ(flat.At(0, 0)[2], 0);
  EXPECT_EQ(flat.At(0, 0)[0], 0);
  EXPECT_EQ(DIB_GrayNormal(0, im.header(), im.bits(), nullptr, &dev, dst.header(), dst.bits()), 0);
  Image small(36, 23, 24);
  EXPECT_EQ(DIB_GrayNormal(0, im.header(), im.bits(), &mean, &dev, small.header(), small.bits()),
            0);
}

}  // namespace

}  // namespace corrections_test

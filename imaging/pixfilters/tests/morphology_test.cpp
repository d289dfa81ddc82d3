/*
 * Checks erosion (DIB_Contraction), dilation (DIB_Expansion) and their combination DIB_Fusion on
 * 0/255 masks. Single passes are compared with OpenCV, and the combination with the same passes
 * run one after another. Masks come from a seed, so a test can build the same source again instead
 * of keeping a copy. A null destination makes a call work in place, which several tests use to
 * chain passes.
 */
#include <pixcore.h>

#include "filter_support.h"

namespace morphology_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// A 0/255 mask of 8 or 24 bits (24: blue byte decides, the others noise).
Image Mask(int w, int h, int bits, unsigned seed) {
  Image im = filtertest::Random(w, h, bits, seed);
  const int step = bits / 8;
  for (int y = 0; y < h; ++y) {
    BYTE* row = im.bits() + size_t(y) * im.stride;
    // Values below 150 become 255, about 59 percent of them, so both set and empty pixels are
    // common. With 24 bits the step is 3 and green and red keep their noise, which shows whether a
    // filter looks at them.
    for (int x = 0; x < w; ++x) row[x * step] = row[x * step] < 150 ? 255 : 0;
  }
  return im;
}

// OpenCV on the blue byte's mask: the interior from erode/dilate, the frame from the source.
const char* kReference = R"PY(
import cv2
def reference(img, p):
    m = (img[:, :, 0] != 0).astype(np.uint8) * 255
    k = np.ones((3, 3), np.uint8) if p['square'] else cv2.getStructuringElement(cv2.MORPH_CROSS, (3, 3))
    op = cv2.erode if p['erode'] else cv2.dilate
    r = op(m, k, borderType=cv2.BORDER_REPLICATE)
    out = np.repeat(r[:, :, None], 3, axis=2).astype(np.int64)
    frame = np.ones(m.shape, bool)
    frame[1:-1, 1:-1] = False
    out[frame] = img[frame]
    return out
)PY";

TEST(Morphology, MatchesOpenCvInsideTheCopiedFrame) {
  struct C {
    int w, h, bits;
    bool square, erode;
  };
  std::vector<C> cases;
  // In the sizes 1x1, 1x9 and 9x1 every pixel belongs to the frame, so the output must equal the
  // source; 3x3 has a single interior pixel.
  for (int bits : {8, 24})
    for (bool square : {true, false})
      for (bool erode : {true, false})
        for (auto [w, h] : {std::pair{37, 23}, {1, 1}, {1, 9}, {9, 1}, {3, 3}})
          cases.push_back({w, h, bits, square, erode});
  std::vector<std::string> inputs;
  for (size_t i = 0; i < cases.size(); ++i) {
    Image src = Mask(cases[i].w, cases[i].h, cases[i].bits, unsigned(i));
    // The reference reads the source as 24 bits: 8-bit masks go through a grey table.
    Image as24(cases[i].w, cases[i].h, 24);
    for (int y = 0; y < src.H(); ++y)
      for (int x = 0; x < src.W(); ++x) {
        // Image::At assumes three bytes per pixel, so the address is worked out here for both
        // depths: rows are stored bottom up, and x * bits / 8 is x or 3x.
        const BYTE* p = src.bits() + size_t(src.H() - 1 - y) * src.stride + x * cases[i].bits / 8;
        if (cases[i].bits == 24)
          as24.Set(x, y, p[2], p[1], p[0]);
        else
          as24.Set(x, y, p[0], p[0], p[0]);
      }
    inputs.push_back(filtertest::Case(std::string("{\"square\":") +
                                          (cases[i].square ? "true" : "false") +
                                          ",\"erode\":" + (cases[i].erode ? "true" : "false") + "}",
                                      as24));
  }
  auto answers = filtertest::Oracle(kReference, inputs);
  if (answers.empty()) GTEST_SKIP() << "python3 with OpenCV not available";
  for (size_t i = 0; i < cases.size(); ++i) {
    const C& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bits << " square " << c.square
                                    << " erode " << c.erode);
    // Seed i rebuilds the mask that was sent to Python for this case.
    Image src = Mask(c.w, c.h, c.bits, unsigned(i)), dst(c.w, c.h, c.bits);
    auto op = c.erode ? DIB_Contraction : DIB_Expansion;
    ASSERT_EQ(op(0, c.square ? 1 : 0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
    ASSERT_TRUE(answers[i].has_value());
    const std::string& want = *answers[i];
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const BYTE* p = dst.bits() + size_t(c.h - 1 - y) * dst.stride + x * c.bits / 8;
        // The answer has three bytes per pixel, top row first, without padding: pixel (2, 1) of a
        // picture 37 wide starts at 3 * (37 + 2) = 117. An 8-bit result is compared with the blue
        // byte only.
        for (int k = 0; k < c.bits / 8; ++k)
          ASSERT_EQ(p[k], BYTE(want[3 * (size_t(y) * c.w + x) + (c.bits == 8 ? 0 : k)]))
              << x << "," << y;
      }
  }
}

TEST(Morphology, SinglePixelAndInPlaceClosing) {
  Image src(5, 5, 8), dst(5, 5, 8);
  src.bits()[2 * src.stride + 2] = 255;
  // Shape 0 is the cross and 1 the full square. The lone pixel has empty neighbours, so erosion
  // removes it.
  ASSERT_EQ(DIB_Contraction(0, 0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.bits()[2 * dst.stride + 2], 0);
  ASSERT_EQ(DIB_Expansion(0, 0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  int set = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) set += dst.bits()[y * dst.stride + x] == 255;
  // The pixel and its four direct neighbours; the square would set nine.
  EXPECT_EQ(set, 5);
  // Count 0 closes once, in place; the palette of the 8-bit source stays.
  src.entry(255)[0] = 7;
  // Dilation with the square grows the pixel to a 3x3 block, which stays clear of the frame, and
  // erosion shrinks it back to the one pixel.
  ASSERT_EQ(DIB_Fusion(0, 1, 1, 0, src.header(), src.bits(), nullptr, nullptr), 1);
  EXPECT_EQ(src.bits()[2 * src.stride + 2], 255);
  EXPECT_EQ(src.bits()[2 * src.stride + 1], 0);
  EXPECT_EQ(src.entry(255)[0], 7);
  // Pure red counts as empty in 24 bits.
  Image red(4, 4, 24);
  red.Fill(255, 0, 0);
  // The blue byte is 0, so the interior is written as 0 in all channels, while the frame is copied
  // and stays red.
  ASSERT_EQ(DIB_Expansion(0, 1, red.header(), red.bits(), nullptr, nullptr), 1);
  EXPECT_EQ(red.At(1, 1)[0], 0);
  EXPECT_EQ(red.At(1, 1)[2], 0);
  EXPECT_EQ(red.At(0, 0)[2], 255);
}

TEST(Morphology, OpeningAndClosingMatchTheirPasses) {
  // Order 1 expands first (closing), order 0 contracts first (opening). Count 2 means two passes
  // of the first kind and then two of the second, not alternating pairs.
  for (int order : {0, 1}) {
    Image a = Mask(19, 13, 8, 3), b = Mask(19, 13, 8, 3), out(19, 13, 8);
    ASSERT_EQ(DIB_Fusion(0, 1, order, 2, a.header(), a.bits(), out.header(), out.bits()), 1);
    auto first = order == 1 ? DIB_Expansion : DIB_Contraction;
    auto second = order == 1 ? DIB_Contraction : DIB_Expansion;
    for (auto op : {first, first, second, second})
      ASSERT_EQ(op(0, 1, b.header(), b.bits(), nullptr, nullptr), 1);
    // Only the 19 pixel bytes of each row are compared, not the padding up to the stride of 20.
    for (int y = 0; y < 13; ++y)
      EXPECT_EQ(std::memcmp(out.bits() + y * out.stride, b.bits() + y * b.stride, 19), 0) << y;
    // The source stays as it was.
    EXPECT_EQ(a.block, Mask(19, 13, 8, 3).block);
  }
}

TEST(Morphology, RefusalsSetInvalidParam) {
  Image s8(4, 4, 8), d24(4, 4, 24), d8small(3, 4, 8), s4(4, 4, 4), top(4, -4, 8);
  const std::vector<uint8_t> before = d24.block;
  struct {
    BITMAPINFOHEADER* sh;
    BYTE* sb;
    BITMAPINFOHEADER* dh;
    // In turn: different depths, different widths, 4 bits, a negative (top-down) height, no header
    // and no pixels.
    BYTE* db;
  } cases[] = {{s8.header(), s8.bits(), d24.header(), d24.bits()},
               {s8.header(), s8.bits(), d8small.header(), d8small.bits()},
               {s4.header(), s4.bits(), nullptr, nullptr},
               {top.header(), top.bits(), nullptr, nullptr},
               {nullptr, s8.bits(), nullptr, nullptr},
               {s8.header(), nullptr, nullptr, nullptr}};
  for (auto& c : cases) {
    // Cleared for each case, so that an error left by the previous one cannot satisfy the check.
    DIB_SetLastError(0);
    EXPECT_EQ(DIB_Contraction(0, 1, c.sh, c.sb, c.dh, c.db), 0);
    EXPECT_EQ(DIB_GetLastError(), DIBERR_INVALIDPARAM);
    EXPECT_EQ(DIB_Fusion(0, 1, 1, 3, c.sh, c.sb, c.dh, c.db), 0);
  }
  EXPECT_EQ(d24.block, before);
}

}  // namespace

}  // namespace morphology_test

// Colour mixes, overlay blends, masking and the alpha picture: numpy transcriptions and the
// pinned cases.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "fx_test.h"
#include "pixcore.h"
#include "python_oracle.h"

namespace blend_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

// Red 200, green 90 and blue 40 pack to 0xC85A28, the value the checks below expect wherever a
// pixel has been wholly replaced by the colour.
constexpr RGBQUAD kColour{40, 90, 200, 0};  // blue, green, red

// Gives 0xRRGGBB, so red is the high byte here although it is the third byte of a pixel in a row.
uint32_t Pixel(const Dib& d, int x, int y) { return d.Colour(x, y); }

TEST(Transparent, PercentagesWeightsAndHalves) {
  Dib src(5, 3, 24), dst(5, 3, 24);
  fxtest::Randomise(src, 1);
  const auto mix = [&](const double* pct) {
    EXPECT_EQ(kqImgTransparent(0, pct, &kColour, src.header, src.bits, dst.bits), 1);
  };
  // A share of 100 must return the source unchanged and 0 the plain colour. The other three lie
  // outside 0..100, NaN because it fails every comparison, and must all mix half and half.
  const double full = 100, none = 0, over = 150, under = -1, nan = NAN;
  mix(&full);
  EXPECT_EQ(fxtest::Pixels(src), fxtest::Pixels(dst));
  mix(&none);
  EXPECT_EQ(Pixel(dst, 4, 2), 0xC85A28u);
  for (const double* p : {&over, &under, &nan}) {
    mix(p);
    const BYTE* s = src.Row(1);
    const BYTE* o = dst.Row(1);
    // The sum is formed in floating point and truncated once at the end: a source blue of 255
    // gives 127.5 + 20 = 147.5, stored as 147.
    EXPECT_EQ(o[0], int(s[0] * 0.5 + 40 * 0.5));
    EXPECT_EQ(o[2], int(s[2] * 0.5 + 200 * 0.5));
  }
  src.Fill(255, 255, 255);
  // A null colour counts as black, so white at half strength is 127.5, cut to 127 or 0x7F. The
  // dispatcher's type 0 without a record has to reach the same mix.
  ASSERT_EQ(kqImgTranslucence(0, nullptr, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(Pixel(dst, 2, 2), 0x7F7F7Fu);
  ASSERT_EQ(DIB_Transparent(0, 0, nullptr, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(Pixel(dst, 0, 0), 0x7F7F7Fu);
  src.Fill(100, 20, 3);
  // Without a record the weights default to 0.75 over black: 100, 20 and 3 become 75, 15 and 2.25,
  // stored as 4B, 0F and 02.
  ASSERT_EQ(DIB_Transparent(0, 1, nullptr, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(Pixel(dst, 0, 0), 0x4B0F02u);  // (int)(0.75 s)
}

TEST(Transparent, MasksAndTheirFallBacks) {
  Dib src(6, 4, 24), dst(6, 4, 24), mask(6, 4, 8);
  src.Fill(255, 255, 255);
  src.SetRGB(1, 1, 0, 0, 0);
  // A mask value of 255 keeps the source and 0 gives the colour. Only the first two pixels of row
  // 0 depart from 255, so one picture covers both ends and a middle value.
  std::memset(mask.bits, 255, mask.Stride() * 4);
  mask.Row(0)[0] = 0;
  mask.Row(0)[1] = 128;
  ASSERT_EQ(kqImgTransparent3(0, mask.bits, &kColour, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(Pixel(dst, 0, 0), 0xC85A28u);
  // Byte 3 is the blue of the second pixel, whose mask is 128: 128 from the white source plus 40 x
  // 127 / 255 = 19.92 from the colour, truncated to 147.
  EXPECT_EQ(dst.Row(0)[3], int(255 * 128 / 255.0 + 40 * 127 / 255.0));
  EXPECT_EQ(Pixel(dst, 5, 3), 0xFFFFFFu);
  // Called directly, the worker refuses a missing mask. The dispatcher accepts a record whose mask
  // is null, as the type 2 call further down shows.
  EXPECT_EQ(kqImgTransparent3(0, nullptr, &kColour, src.header, src.bits, dst.bits), 0);
  // A mask of another size, or of 16 bits, gives way to the source: white stays, black
  // takes the colour.
  Dib small(5, 4, 8), deep(6, 4, 16);
  for (const Dib* m : {&small, &deep}) {
    // Clearing the destination keeps the result of the first mask from passing as that of the
    // second.
    std::memset(dst.bits, 0, dst.Stride() * 4);
    ASSERT_EQ(kqImgTransparent4(0, m->header, m->bits, &kColour, src.header, src.bits, dst.bits),
              1);
    EXPECT_EQ(Pixel(dst, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(dst, 1, 1), 0xC85A28u);
  }
  const TransparentMaskParam noMask{nullptr, kColour};
  ASSERT_EQ(DIB_Transparent(0, 2, &noMask, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(Pixel(dst, 1, 1), 0xC85A28u);
  // Here the luminance of the source is the weight: white has weight 1 and stays, black has weight
  // 0 and turns into the colour.
  ASSERT_EQ(kqImgTransparent5(0, &kColour, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(Pixel(dst, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(dst, 1, 1), 0xC85A28u);
}

// The five weighted mixes and the two overlay blends against numpy, on 24-bit and palette
// sources (the palette ones read through the table, indices past a short table as black).
TEST(Transparent, MixesAndBlendsMatchNumpy) {
  // Each input is eight integers, the percentage at byte 32, three colour bytes at 40, the source
  // at 43 and then the mask or overlay. Kinds 0 to 4 are the weighted mixes, 5 the percentage
  // blend and 6 the arithmetic modes. For the blends the sign of arg picks what lies outside the
  // overlay, the colour when it is 0 or more and the source when negative; for kind 6 its size
  // less one is the mode.
  const std::string code = std::string(fxtest::kNumpyPrelude) + R"(
def answer(data):
  w, h, kind, arg, ow, oh, ox, oy = struct.unpack('<8i', data[:32])
  pct, = struct.unpack('<d', data[32:40])
  c = np.frombuffer(data[40:43], dtype=np.uint8).astype(np.float64)
  s = image(data[43:], w, h).astype(np.float64)
  rest = data[43 + w*h*3:]
  mix = lambda wt: trunc_byte(s * wt + c * (1 - wt))
  if kind == 0: return mix(pct / 100 if 0 <= pct <= 100 else 0.5).tobytes()
  if kind == 1: return mix(np.array([10, 128, 250]) / 255).tobytes()
  if kind == 2:
    m = np.frombuffer(rest, dtype=np.uint8).reshape(h, w).astype(np.float64)
    return mix((m / 255)[..., None]).tobytes()
  if kind == 3: return mix(image(rest, w, h) / 255).tobytes()
  if kind == 4: return mix((luma(s.astype(np.int64)) / 255)[..., None]).tobytes()
  o = image(rest, ow, oh).astype(np.int64)
  res = np.repeat(c[None, None, :], h, 0).repeat(w, 1).astype(np.int64) if arg >= 0 else s.astype(np.int64).copy()
  si = s.astype(np.int64)
  for y in range(h):          # y counts screen rows; stored row r = h - 1 - y
    r = h - 1 - y
    for x in range(w):
      px, py = x - ox, r - oy
      if 0 <= px < ow and 0 <= py < oh:
        ov = o[oh - 1 - py, px]; sv = si[y, x]
        if kind == 5: res[y, x] = trunc_byte(sv * (pct / 100) + ov * (1 - pct / 100))
        else:
          mode = abs(arg) - 1
          if mode == 1: res[y, x] = np.maximum(sv - ov, 0)
          elif mode == 2: res[y, x] = np.minimum(sv * ov, 255)
          elif mode == 3: res[y, x] = [255 if q == 0 else min(p // q, 255) for p, q in zip(sv, ov)]
          else: res[y, x] = np.minimum(sv + ov, 255)
  return res.astype(np.uint8).tobytes()
)";
  const BYTE c[3] = {kColour.rgbBlue, kColour.rgbGreen, kColour.rgbRed};
  const std::string colour(reinterpret_cast<const char*>(c), 3);
  Dib src(9, 7, 24), dst(9, 7, 24), mask(9, 7, 8), maskImage(9, 7, 24), ov(5, 4, 24);
  fxtest::Randomise(src, 10);
  fxtest::Randomise(maskImage, 11);
  fxtest::Randomise(ov, 12);
  std::string maskBytes;
  // The values wrap at 256, so the mask is not a plain ramp: x = 8, y = 6 gives 754, stored as
  // 242. The same bytes go to Python without row padding.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      mask.Row(y)[x] = BYTE(29 * (x + 3 * y)), maskBytes += char(mask.Row(y)[x]);
  std::vector<std::string> inputs, ours;
  // The pixels are copied at once because every worker writes to the same destination. Inputs and
  // results stay paired by index, so this must run right after the call it describes.
  const auto add = [&](int kind, int arg, double pct, const std::string& rest, int ox = 0,
                       int oy = 0) {
    inputs.push_back(fxtest::Ints({9, 7, kind, arg, 5, 4, ox, oy}) + fxtest::Doubles({pct}) +
                     colour + fxtest::Pixels(src) + rest);
    ours.push_back(fxtest::Pixels(dst));
  };
  const BYTE weights[3] = {10, 128, 250};
  // 101 takes the half-and-half path, while 33.3 leaves fractions that show whether the worker
  // truncates as the formula does.
  for (double pct : {0.0, 33.3, 100.0, 101.0}) {
    ASSERT_EQ(kqImgTransparent(0, &pct, &kColour, src.header, src.bits, dst.bits), 1);
    add(0, 0, pct, "");
  }
  ASSERT_EQ(kqImgTransparent2(0, weights, &kColour, src.header, src.bits, dst.bits), 1);
  add(1, 0, 0, "");
  ASSERT_EQ(kqImgTransparent3(0, mask.bits, &kColour, src.header, src.bits, dst.bits), 1);
  add(2, 0, 0, maskBytes);
  ASSERT_EQ(kqImgTransparent4(0, maskImage.header, maskImage.bits, &kColour, src.header, src.bits,
                              dst.bits),
            1);
  add(3, 0, 0, fxtest::Pixels(maskImage));
  ASSERT_EQ(kqImgTransparent5(0, &kColour, src.header, src.bits, dst.bits), 1);
  add(4, 0, 0, "");
  // The 5 x 4 overlay lies in the lower left corner, then wholly inside, then loses two columns
  // and one row at the left and bottom, then shows only columns 7 and 8 and stored rows 5 and 6.
  for (auto [ox, oy] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{-2, -1}, std::pair{7, 5}}) {
    const BlendOffset off{ox, oy};
    const double pct = 30;
    ASSERT_EQ(kqImgAlphaBlend(0, &pct, c, &off, src.header, src.bits, ov.header, ov.bits, dst.bits),
              1);
    add(5, 1, pct, fxtest::Pixels(ov), ox, oy);
    // Odd modes pass a colour and even ones null, so both backgrounds are used. The argument
    // carries both facts: mode 2 is sent as -3 and mode 3 as 4.
    for (int mode = 0; mode < 4; ++mode) {
      ASSERT_EQ(kqImgAlphaBlend2(0, mode, mode % 2 ? c : nullptr, &off, src.header, src.bits,
                                 ov.header, ov.bits, dst.bits),
                1);
      add(6, mode % 2 ? mode + 1 : -(mode + 1), 0, fxtest::Pixels(ov), ox, oy);
    }
  }
  std::vector<std::optional<std::string>> answers;
  // The return codes above are checked even without numpy; only the comparison is skipped. An
  // input that got no answer is an empty optional and fails the comparison below.
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(answers[i], ours[i]) << "case " << i;
}

// Every (source, overlay) pair of channel values at percentages with rounding, clamping and
// overflow: two 24-bit pictures (blended a run of bytes at a time) give the same bytes as a
// grey palette overlay of the same colours (blended through the table of pairs) and as the
// formula (int)(s x a + o x (1 - a)), clamped, with NaN as 0.
TEST(AlphaBlend, WholeRowsMatchThePairTableAndTheFormula) {
  const int w = 257, h = 256;  // rows of 771 bytes: whole vectors and a remainder
  Dib src(w, h, 24), grey(w, h, 8), full(w, h, 24), viaTable(w, h, 24), viaRows(w, h, 24);
  for (int i = 0; i < 256; ++i) grey.Table()[i] = dibtest::Quad(i, i, i);
  // The source blue runs through 0 to 255 along each row while the overlay holds the row number,
  // so blue alone meets all 65536 pairs. Red and green bring the same values in other orders along
  // the row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      src.SetRGB(x, y, (7 * x + y) & 255, 255 - (x & 255), x & 255);
      grey.SetIndex(x, y, y);
      full.SetRGB(x, y, y, y, y);
    }
  const double cases[] = {30, 33.3, 0, 100, 150, -50, 1e308, -1e308};
  // The null entry stands for the default share of 75 percent. The values beyond 0..100 are used
  // as they are here, unlike in the colour mixes, and rely on the clamp.
  for (const double* pct : {static_cast<const double*>(nullptr), &cases[0], &cases[1], &cases[2],
                            &cases[3], &cases[4], &cases[5], &cases[6], &cases[7]}) {
    ASSERT_EQ(kqImgAlphaBlend(0, pct, nullptr, nullptr, src.header, src.bits, grey.header,
                              grey.bits, viaTable.bits),
              1);
    ASSERT_EQ(kqImgAlphaBlend(0, pct, nullptr, nullptr, src.header, src.bits, full.header,
                              full.bits, viaRows.bits),
              1);
    EXPECT_EQ(fxtest::Pixels(viaRows), fxtest::Pixels(viaTable)) << (pct ? *pct : 75);
    const double a = pct ? *pct / 100 : 0.75;
    // Mismatches are counted instead of checked one by one, since each percentage compares 197376
    // bytes.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int k = 0; k < 3 * w; ++k) {
        const double v = src.Row(y)[k] * a + y * (1 - a);
        // The test is written as not greater than 0 so that NaN also gives 0. At 1e308 the share
        // is 1e306, and 255 on both sides overflows to infinity minus infinity, which is NaN.
        const int want = !(v > 0) ? 0 : v >= 255 ? 255 : int(v);
        wrong += viaRows.Row(y)[k] != want;
      }
    EXPECT_EQ(wrong, 0) << (pct ? *pct : 75);
  }
}

TEST(AlphaBlend, OffsetsPaletteOverlaysAndModes) {
  Dib src(16, 2, 24), dst(16, 2, 24), ov(4, 2, 4);
  src.Fill(200, 100, 40);
  for (int i = 0; i < 16; ++i) ov.Table()[i] = dibtest::Quad(16 * i, 16 * i, 16 * i);
  // The overlay columns hold indices 1 to 4, which read as greys 16, 32, 48 and 64, so the level
  // in a result tells which overlay column was used.
  for (int x = 0; x < 4; ++x) ov.SetIndex(x, 0, x + 1), ov.SetIndex(x, 1, x + 1);
  const BYTE colour[3] = {1, 2, 3};
  const BlendOffset ten{10, 0}, left{-1, 0};
  ASSERT_EQ(
      kqImgAlphaBlend(0, nullptr, colour, &ten, src.header, src.bits, ov.header, ov.bits, dst.bits),
      1);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(dst, x, 0), 0x030201u);
  // Column 10 is the first one covered. Its red is 150 from the source plus 4 from overlay grey
  // 16, which makes 154.
  EXPECT_EQ(dst.Row(0)[30 + 2], int(200 * 0.75 + 16 * 0.25));
  // Offset (-1, 0): source column 0 blends with overlay column 1, the low nibble of byte 0.
  ASSERT_EQ(kqImgAlphaBlend(0, nullptr, nullptr, &left, src.header, src.bits, ov.header, ov.bits,
                            dst.bits),
            1);
  EXPECT_EQ(dst.Row(0)[2], int(200 * 0.75 + 32 * 0.25));
  EXPECT_EQ(Pixel(dst, 5, 0), 0xC86428u);  // outside, no colour: the source
  Dib a(1, 1, 24), b(1, 1, 24), out(1, 1, 24);
  // One grey pixel on each side reduces a mode to a single pair of numbers: s is the source and o
  // the overlay.
  const auto mode = [&](int m, int s, int o) {
    a.Fill(s, s, s);
    b.Fill(o, o, o);
    EXPECT_EQ(
        kqImgAlphaBlend2(0, m, nullptr, nullptr, a.header, a.bits, b.header, b.bits, out.bits), 1);
    return out.Row(0)[0];
  };
  EXPECT_EQ(mode(BLEND_MULTIPLY, 20, 20), 255);
  EXPECT_EQ(mode(BLEND_SUBTRACT, 20, 30), 0);
  // Division truncates, 66.67 to 66, and a zero divisor gives 255 and no fault. A mode outside the
  // four named ones adds, as the last check of this group shows.
  EXPECT_EQ(mode(BLEND_DIVIDE, 200, 3), 66);
  EXPECT_EQ(mode(BLEND_DIVIDE, 200, 0), 255);
  EXPECT_EQ(mode(BLEND_ADD, 200, 100), 255);
  EXPECT_EQ(mode(9, 20, 30), 50);
  // Extreme offsets and percentages stay defined: everything lies outside, or clamps.
  const BlendOffset far{INT_MIN, INT_MAX};
  // Column 0 less INT_MIN is 2147483648, which does not fit in an int32_t, so the place in the
  // overlay cannot be found by plain 32-bit subtraction.
  ASSERT_EQ(
      kqImgAlphaBlend(0, nullptr, colour, &far, src.header, src.bits, ov.header, ov.bits, dst.bits),
      1);
  EXPECT_EQ(Pixel(dst, 15, 1), 0x030201u);
  const double huge = 1e300, inf = INFINITY;
  a.Fill(10, 10, 10);
  b.Fill(30, 30, 30);
  // 1e300 is finite and is therefore used as given, while infinity is replaced by the default
  // share of 0.75.
  ASSERT_EQ(
      kqImgAlphaBlend(0, &huge, nullptr, nullptr, a.header, a.bits, b.header, b.bits, out.bits), 1);
  EXPECT_EQ(out.Row(0)[0], 0);  // 10 a + 30 (1 - a) is far below 0
  ASSERT_EQ(
      kqImgAlphaBlend(0, &inf, nullptr, nullptr, a.header, a.bits, b.header, b.bits, out.bits), 1);
  EXPECT_EQ(out.Row(0)[0], int(10 * 0.75 + 30 * 0.25));  // the default share
  EXPECT_EQ(
      kqImgAlphaBlend(0, nullptr, nullptr, nullptr, a.header, a.bits, nullptr, b.bits, out.bits),
      0);
}

TEST(Masking, AlphaPictureAndChecks) {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(kqImgCreateAlpha(0, 7, 3, &h, &bits), 1);
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biWidth, 7);
  // The colour table follows the 40-byte header directly. It must be the identity grey ramp with
  // the reserved bytes zero.
  const RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40);
  for (int i = 0; i < 256; ++i)
    ASSERT_TRUE(table[i].rgbRed == i && table[i].rgbBlue == i && table[i].rgbReserved == 0);
  // Seven 8-bit pixels are padded to a row of 8 bytes, hence 8 x 3 bytes for the whole picture.
  for (int i = 0; i < 8 * 3; ++i) ASSERT_EQ(bits[i], 0);
  Dib src(7, 3, 24), dst(7, 3, 24), other(6, 3, 24), deepMask(7, 3, 24);
  src.Fill(200, 100, 50);
  std::memset(bits, 128, 8 * 3);
  ASSERT_EQ(kqImgMasking(0, h, bits, src.header, src.bits, dst.header, dst.bits), 1);
  EXPECT_EQ(dst.Row(2)[6 * 3 + 2], int(200 * 128 / 255.0));
  // Both headers are optional: without them only the bits are given and the source's size is taken
  // for granted.
  ASSERT_EQ(kqImgMasking(0, nullptr, bits, src.header, src.bits, nullptr, dst.bits), 1);
  // Refused: masks and destinations of other sizes or depths, a missing mask.
  std::memset(dst.bits, 0x33, dst.Stride() * 3);
  struct Case {
    const BITMAPINFOHEADER* mask;
    const BYTE* maskBits;
    const BITMAPINFOHEADER* dst;
  };
  // In order: a mask of 24 bits, a destination one column too narrow, a mask of the wrong size and
  // depth, and a good header without bits.
  for (const Case& c : {Case{deepMask.header, bits, nullptr}, Case{h, bits, other.header},
                        Case{other.header, bits, nullptr}, Case{h, nullptr, nullptr}}) {
    // The error is reset first so that the code left by the previous refusal cannot satisfy the
    // check.
    DIB_SetLastError(0);
    EXPECT_EQ(kqImgMasking(0, c.mask, c.maskBits, src.header, src.bits, c.dst, dst.bits), 0);
    EXPECT_EQ(DIB_GetLastError(), DIBERR_INVALIDPARAM);
  }
  for (int i = 0; i < dst.Stride() * 3; ++i) ASSERT_EQ(dst.bits[i], 0x33);
  DIB_Free(h, bits);
  // The picture would need 2 to the power 40 bytes. The header pointer still holds the freed
  // address at this point, so the null check below proves that a failed call overwrites it.
  EXPECT_EQ(kqImgCreateAlpha(0, 1 << 20, 1 << 20, &h, &bits), -1);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_NOMEMORY);
  EXPECT_EQ(h, nullptr);
}

}  // namespace

}  // namespace blend_test

// The emboss family against numpy transcriptions of its formulas, the ramps against Python's
// colorsys, and the numbers the front end relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fx_test.h"
#include "python_oracle.h"

namespace emboss_test {  // one unity batch may hold several test files

using dibtest::Dib;
using fxtest::Table;

namespace {

// The centre pixel's blue of a picture after a worker.
int First(const Dib& d) { return d.Row(0)[0]; }

// On a flat picture every neighbour difference is zero, so each worker must write its middle level
// everywhere, border pixels included. For the directional type that is 128, and for the ramp types
// it is what entry 128 holds.
TEST(Emboss, FrontEndTypesOnFlatPictures) {
  Dib src(7, 5, 24), dst(7, 5, 24);
  src.Fill(90, 140, 30);
  ASSERT_EQ(DIB_Emboss(0, 0, nullptr, src.header, src.bits, dst.bits), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(dst.Colour(x, y), 0x808080u);
  BYTE gold[1024], copper[1024];
  // The address of rgbBlue serves as a pointer to three bytes in the order blue, green, red, which
  // is how an RGBQUAD lies in memory. A ramp has 256 entries of four bytes, hence the 1024-byte
  // buffers.
  ASSERT_TRUE(fx::MakeRamp(fx::RampKind::kColour, &FindNamedColor("gold4")->colour.rgbBlue, gold));
  ASSERT_TRUE(fx::MakeRamp(fx::RampKind::kCopper, nullptr, copper));
  struct Case {
    int type;
    const BYTE* expect;
  };
  // Type 4 is held to 161, the level the silver-2 table has at 128, and not to the 191 of the
  // silver ramp: the dispatcher uses the second silver worker.
  const BYTE silver[3] = {161, 161, 161};
  for (const Case& c : {Case{3, gold + 4 * 128}, Case{4, silver}, Case{5, copper + 4 * 128}}) {
    ASSERT_EQ(DIB_Emboss(0, c.type, nullptr, src.header, src.bits, dst.bits), 1) << c.type;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(std::memcmp(dst.Row(y) + 3 * x, c.expect, 3), 0);
  }
  // Entry 128 of a colour ramp is the colour itself, within the truncation of the way back.
  EXPECT_NEAR(gold[4 * 128 + 2], 139, 1);
  // The colour of gold4 is red 139, green 117, blue 0. The trip through hue, saturation and value
  // may lose one level, but a zero blue has to stay exactly zero.
  EXPECT_NEAR(gold[4 * 128 + 1], 117, 1);
  EXPECT_EQ(gold[4 * 128 + 0], 0);
  Dib one(1, 1, 24), oneOut(1, 1, 24);
  one.Fill(12, 200, 7);
  Table s(one), d(oneOut);
  // A single pixel has no neighbours inside the picture. It must still give the flat level 161, so
  // places beyond the edge may not add a difference.
  ASSERT_EQ(kqImgEmbossSilver2(0, one.header, s, d), 1);
  EXPECT_EQ(oneOut.Colour(0, 0), 0xA1A1A1u);
}

TEST(Emboss, NamedColoursAndTheirFallBacks) {
  // The ramp test further down walks the table by pointer from gold1 to silver, so silver has to
  // stay the fifth and last of these entries.
  EXPECT_EQ(FindNamedColor("silver"), FindNamedColor("gold1") + 4);
  EXPECT_EQ(FindNamedColor(nullptr), nullptr);
  // The lookup distinguishes upper and lower case. The dispatcher, given such an unknown name or
  // none, falls back to gold4, which is also the colour of type 3.
  EXPECT_EQ(FindNamedColor("Gold4"), nullptr);
  EXPECT_EQ(FindNamedColor("gold3")->colour.rgbRed, 205);
  Dib src(6, 6, 24), a(6, 6, 24), b(6, 6, 24);
  fxtest::Randomise(src, 3);
  const NamedColorParam unknown{"Gold4"}, none{nullptr}, silver{"silver"};
  ASSERT_EQ(DIB_Emboss(0, 3, nullptr, src.header, src.bits, a.bits), 1);
  for (const NamedColorParam* p : {&unknown, &none}) {
    ASSERT_EQ(DIB_Emboss(0, 2, p, src.header, src.bits, b.bits), 1);
    EXPECT_EQ(fxtest::Pixels(a), fxtest::Pixels(b));
  }
  ASSERT_EQ(DIB_Emboss(0, 2, &silver, src.header, src.bits, b.bits), 1);
  // Without this check a dispatcher that ignored the name and always used gold4 would pass.
  EXPECT_NE(fxtest::Pixels(a), fxtest::Pixels(b));
}

TEST(Emboss, PinnedRampAndTableEntries) {
  BYTE silver[1024];
  ASSERT_TRUE(fx::MakeRamp(fx::RampKind::kSilver, nullptr, silver));
  // The pins sit where the formula changes: the two straight parts meet at 128, and a highlight is
  // added from 203 on. Entry 0 is 0.19225 x 255 = 49.02, and entry 230 gets 66 levels on top of
  // 192 and is clamped.
  const int pins[][2] = {{0, 49},    {64, 120},  {127, 190}, {128, 191},
                         {202, 192}, {230, 255}, {255, 255}};
  for (auto [i, v] : pins)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(silver[4 * i + c], v) << i;
  // The silver-2 table through a 3 x 1 grey row: the middle pixel reads K2 = right - left + 128.
  const int table[][2] = {{0, 0},     {31, 0},    {32, 1},    {64, 54},
                          {128, 161}, {184, 254}, {185, 255}, {255, 255}};
  for (auto [k, v] : table) {
    Dib src(3, 1, 24), dst(3, 1, 24);
    // One side is kept at 0 and the other carries the distance from 128, so neither is negative.
    // For k = 64 the left is 64 and the right 0, giving 0 - 64 + 128 = 64; for k = 184 the right
    // is 56.
    const int left = k < 128 ? 128 - k : 0, right = k < 128 ? 0 : k - 128;
    src.SetRGB(0, 0, left, left, left);
    src.SetRGB(2, 0, right, right, right);
    Table s(src), d(dst);
    ASSERT_EQ(kqImgEmbossSilver2(0, src.header, s, d), 1);
    // Byte 3 is the blue of the middle pixel, the one with a real neighbour on both sides.
    EXPECT_EQ(dst.Row(0)[3], v) << k;
  }
  // A flat picture embosses to one level: the stretch refuses it and so does the worker,
  // with the ramp's entry 128 written.
  Dib flat(4, 4, 24), out(4, 4, 24);
  flat.Fill(50, 50, 50);
  Table s(flat), d(out);
  EXPECT_EQ(kqImgEmbossSilver(0, flat.header, s, d), 0);
  // 0xBF is 191, the value pinned above for entry 128. A result of 0 from this worker therefore
  // does not mean that the destination is untouched.
  EXPECT_EQ(out.Colour(3, 3), 0xBFBFBFu);
}

TEST(Emboss, CopperRampEntries) {
  BYTE copper[1024];
  ASSERT_TRUE(fx::MakeRamp(fx::RampKind::kCopper, nullptr, copper));
  // Saturation 0.8 + i x 0.00234375: blue, green, red of entries 68 and 83.
  const struct {
    int i;
    BYTE b, g, r;
  } cases[] = {{0, 21, 45, 107}, {68, 5, 45, 130}, {83, 0, 44, 135}};
  // Blue follows value x (1 - saturation). At entry 68 that is 130.1 x 0.0406 = 5.3, stored as 5,
  // and at entry 83 it has dropped to 0.7, stored as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(c.b, copper[4 * c.i]);
    EXPECT_EQ(c.g, copper[4 * c.i + 1]);
    EXPECT_EQ(c.r, copper[4 * c.i + 2]);
  }
  // Past entry 85 the saturation stays full (no blue) while hue and value go on.
  for (int i = 86; i < 128; ++i) EXPECT_EQ(0, copper[4 * i]) << i;
  // Only the saturation is capped at 1. Were the whole entry held at the cap, 100 and 120 would be
  // equal, but the value still rises from about 0.55 to 0.58 between them.
  EXPECT_NE(std::memcmp(copper + 4 * 100, copper + 4 * 120, 3), 0);
}

// The three ramps against colorsys.hsv_to_rgb, within one level.
TEST(Emboss, RampsAgreeWithColorsys) {
  // Kind 0 builds a ramp around a colour: saturation runs from 0.9 to the colour's own at entry
  // 128 and on to 0.5, and value from 0.1 through the colour's own to 0.9. Kind 1 is silver and
  // kind 2 copper; neither reads the colour. The answer has three bytes an entry, blue first,
  // while the library's ramps have four.
  const char* code = R"(
import colorsys, struct
def answer(data):
  kind, b, g, r = struct.unpack('<4i', data)
  out = bytearray()
  def put(h, s, v, extra=0.0):
    rr, gg, bb = colorsys.hsv_to_rgb(h / 360.0, s, v)
    for c in (bb, gg, rr):
      out.append(max(0, min(255, int(c * 255 + extra))))
  if kind == 0:
    H, S, V = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
    H *= 360
    for i in range(256):
      s = (S - 0.9) / 128 * i + 0.9 if i < 128 else (i - 128) * ((0.5 - S) / 127) + S
      v = (V - 0.1) / 128 * i + 0.1 if i < 128 else (i - 128) * ((0.9 - V) / 127) + V
      put(H, s, v)
  elif kind == 1:
    V = [0.19225, 0.752941, 0.753674]
    for i in range(256):
      v = V[0] + i * (V[1] - V[0]) / 128 if i < 128 else V[1] + (i - 128) * (V[2] - V[1]) / 127
      put(0, 0, v, (i - 203) * 32 / 13 if i >= 203 else 0)
  else:
    for i in range(256):
      if i < 128: put(17 + i * 0.03125, min(0.8 + i * 0.00234375, 1.0), 0.42 + i * 0.001328125)
      else: put(21, 0.83 - (i - 128) * 0.61 / 127, 0.59 + (i - 128) * 0.39 / 127)
  return bytes(out)
)";
  std::vector<std::string> inputs;
  std::vector<std::vector<BYTE>> ours;
  // This steps through the five table entries in memory order, both ends included, so it depends
  // on silver coming last.
  for (const MetalColor* m = FindNamedColor("gold1"); m <= FindNamedColor("silver"); ++m) {
    inputs.push_back(fxtest::Ints({0, m->colour.rgbBlue, m->colour.rgbGreen, m->colour.rgbRed}));
    std::vector<BYTE> r(1024);
    ASSERT_TRUE(fx::MakeRamp(fx::RampKind::kColour, &m->colour.rgbBlue, r.data()));
    ours.push_back(r);
  }
  for (auto kind : {fx::RampKind::kSilver, fx::RampKind::kCopper}) {
    inputs.push_back(fxtest::Ints({kind == fx::RampKind::kSilver ? 1 : 2, 0, 0, 0}));
    std::vector<BYTE> r(1024);
    ASSERT_TRUE(fx::MakeRamp(kind, nullptr, r.data()));
    ours.push_back(r);
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "python3 not available";
  for (size_t k = 0; k < inputs.size(); ++k) {
    // The answer is dereferenced in the loop below, so a missing one has to end the test here.
    ASSERT_TRUE(answers[k].has_value());
    // The fourth byte of each entry is not compared. One level of difference is allowed because
    // both sides truncate, and a tiny rounding difference near a whole number moves the result by
    // one.
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(ours[k][4 * i + c], BYTE((*answers[k])[3 * i + c]), 1) << k << " " << i;
  }
}

TEST(Emboss, DirectionsZeroAndFourAndTheGain) {
  Dib src(9, 7, 24), a(9, 7, 24), b(9, 7, 24);
  fxtest::Randomise(src, 8);
  // The slopes are 1, 2 and 3 levels a column, too gentle to clamp. Clamping would break the sum
  // checked below.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) src.SetRGB(x, y, 100 + 3 * x, 90 + 2 * x, 80 + x);
  Table s(src), ta(a), tb(b);
  ASSERT_EQ(kqImgEmboss(0, 0, 1, 0, 0, src.header, s, ta), 1);
  ASSERT_EQ(kqImgEmboss(0, 4, 1, 0, 0, src.header, s, tb), 1);
  // Directions 0 and 4 swap the two neighbours, so one gives 128 + v and the other 128 - v. For
  // red at an inner column these are 122 and 134, together 256.
  for (int y = 0; y < 7; ++y)
    for (int i = 0; i < 27; ++i) ASSERT_EQ(a.Row(y)[i] + b.Row(y)[i], 256);
  // Gain 2 with the left neighbour 100 darker than the right: -72, clamped or made positive.
  Dib g(3, 1, 24), out(3, 1, 24);
  g.SetRGB(0, 0, 50, 50, 50);
  g.SetRGB(2, 0, 150, 150, 150);
  Table sg(g), so(out);
  kqImgEmboss(0, 0, 2, 0, 1, g.header, sg, so);
  EXPECT_EQ(out.Row(0)[3], 0);
  // The absolute value is taken after 128 has been added: -200 + 128 = -72 becomes 72. Taken
  // before, it would give 328 and clamp to 255.
  kqImgEmboss(0, 0, 2, 1, 1, g.header, sg, so);
  EXPECT_EQ(out.Row(0)[3], 72);
}

// Every direction, with and without luminance and absolute value, and gains up to 10^8,
// against numpy.
TEST(Emboss, DirectionalMatchesNumpy) {
  // Each row of PAIRS holds the offsets of P and then Q for one direction, and a direction outside
  // 0..7 uses row 3. The order inside answer matters: luminance first, then gain and 128, then the
  // absolute value, and clamping last.
  const std::string code = std::string(fxtest::kNumpyPrelude) + R"(
PAIRS = [(-1,0,1,0), (-1,1,1,-1), (0,1,0,-1), (1,1,-1,-1), (1,0,-1,0), (1,-1,-1,1), (0,-1,0,1), (-1,-1,1,1)]
def answer(data):
  w, h, d, gain, ab, lum = struct.unpack('<6i', data[:24])
  a = image(data[24:], w, h)
  o = PAIRS[d if 0 <= d < 8 else 3]
  p, q = shift(a, o[0], o[1]), shift(a, o[2], o[3])
  if lum:
    p = np.repeat(luma(p)[..., None], 3, 2); q = np.repeat(luma(q)[..., None], 3, 2)
  v = gain * p - gain * q + 128
  if ab: v = np.abs(v)
  return emit(v)
)";
  Dib src(11, 8, 24), dst(11, 8, 24);
  fxtest::Randomise(src, 21);
  Table s(src), d(dst);
  std::vector<std::string> inputs, ours;
  // With the gain of 10^8 a difference of 255 reaches 25500000000, far beyond 32 bits, so the
  // worker has to clamp without letting the product wrap.
  const int gains[] = {1, 2, -3, 100000000};
  int n = 0;
  // Directions -1 and 8 are included on purpose to check that they behave like 3.
  for (int dir = -1; dir <= 8; ++dir)
    for (int lum = 0; lum < 2; ++lum)
      for (int ab = 0; ab < 2; ++ab) {
        // The gains advance once per flag pair and there are four of each, so a gain stays with
        // its pair in every direction: 10^8 comes with both flags set.
        const int gain = gains[n++ % 4];
        ASSERT_EQ(kqImgEmboss(0, dir, gain, ab, lum, src.header, s, d), 1);
        inputs.push_back(fxtest::Ints({11, 8, dir, gain, ab, lum}) + fxtest::Pixels(src));
        ours.push_back(fxtest::Pixels(dst));
      }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(answers[i], ours[i]) << "case " << i;
}

// Palette sources are read through their table in every direction (the luminance flag then
// unused); an index past a short table reads black.
TEST(Emboss, PaletteSourcesInEveryDirection) {
  // Each palette picture gets a 24-bit twin holding the colours its indices should read as.
  // Embossing both must give the same bytes, so the twin defines how the table is to be read.
  for (int depth : {1, 4, 8}) {
    Dib pal(13, 6, depth), rgb(13, 6, 24), a(13, 6, 24), b(13, 6, 24);
    const int entries = 1 << depth;
    for (int i = 0; i < entries; ++i)
      pal.Table()[i] = dibtest::Quad(37 * i % 256, 91 * i % 256, 13 * i % 256);
    // At 4 and 8 bits the table is declared three entries short, 13 and 253, though the pixels
    // still use every index. At 1 bit the field is 0, which means the full table of two.
    pal.header->biClrUsed = depth == 1 ? 0 : entries - 3;
    std::mt19937 rng(depth);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) {
        const int i = int(rng() % entries);
        pal.SetIndex(x, y, i);
        // The real table does hold colours at the last three indices, so a worker that ignored
        // biClrUsed would show them where black is expected.
        const bool past = depth > 1 && i >= entries - 3;
        const RGBQUAD q = past ? dibtest::Quad(0, 0, 0) : pal.Table()[i];
        rgb.SetRGB(x, y, q.rgbRed, q.rgbGreen, q.rgbBlue);
      }
    Table sp(pal), sr(rgb), ta(a), tb(b);
    for (int dir = 0; dir < 8; ++dir) {
      // The fill wipes out the previous direction, so a call that reports success without writing
      // cannot pass.
      std::memset(a.bits, 0xEE, a.Stride() * a.H());
      // The palette call sets the luminance flag and the 24-bit call does not. Equal results show
      // that the flag has no effect on palette sources.
      ASSERT_EQ(kqImgEmboss(0, dir, 2, 0, 1, pal.header, sp, ta), 1);
      ASSERT_EQ(kqImgEmboss(0, dir, 2, 0, 0, rgb.header, sr, tb), 1);
      EXPECT_EQ(fxtest::Pixels(a), fxtest::Pixels(b)) << depth << " bits, direction " << dir;
    }
    // The dispatcher's default direction (3) reports success with the picture written.
    std::memset(a.bits, 0xEE, a.Stride() * a.H());
    const EmbossParam p{3, 2, 0, 1};
    // The expected picture is made anew because b still holds direction 7 from the loop.
    kqImgEmboss(0, 3, 2, 0, 0, rgb.header, sr, tb);
    ASSERT_EQ(DIB_Emboss(0, 0, &p, pal.header, pal.bits, a.bits), 1);
    EXPECT_EQ(fxtest::Pixels(a), fxtest::Pixels(b));
  }
}

// The lighted emboss and the shade against numpy: defaults, a colour, a texture, steep
// light, a deep relief.
TEST(Emboss, LightedAndShadeMatchNumpy) {
  // The light is a vector scaled by 255.9 and cut to integers: the default angles give -156, 156
  // and 127. The surface normal comes from luminance differences and a fixed height of 1530 /
  // depth, 510 at depth 3. Shade is their product over the normal's length, with negatives set to
  // 0; where both differences are zero it is the light's third part itself. Mode 0 writes the
  // shade or tints a colour or texture with it, and mode 1 tints the source.
  const std::string code = std::string(fxtest::kNumpyPrelude) + R"(
def answer(data):
  w, h, mode, depth, tint = struct.unpack('<5i', data[:20])
  az, el = struct.unpack('<2d', data[20:36])
  a = image(data[36:], w, h)
  tex = image(data[36 + w*h*3:], w, h) if tint == 2 else None
  lx = int(math.cos(az) * math.cos(el) * 255.9)
  ly = int(math.sin(az) * math.cos(el) * 255.9)
  lz = int(math.sin(el) * 255.9)
  nz = 1530 // depth if mode == 0 else int(1530.0 / depth)
  y = luma(a)
  s = lambda dx, dy: shift(y, dx, dy)
  nx = s(-1,-1) + s(-1,0) + s(-1,1) - s(1,-1) - s(1,0) - s(1,1)
  ny = s(-1,1) + s(0,1) + s(1,1) - s(-1,-1) - s(0,-1) - s(1,-1)
  d = nx * lx + ny * ly + nz * lz
  norm = np.sqrt((nx*nx + ny*ny + nz*nz).astype(np.float64))
  with np.errstate(divide='ignore', invalid='ignore'):
    shade = np.where(d < 0, 0, np.trunc(d / np.where(norm == 0, 1, norm))).astype(np.int64)
  shade = np.where((nx == 0) & (ny == 0), lz & 255, shade & 255)
  sh = shade[..., None]
  if mode == 1: return emit((a * sh) >> 8)
  if tint == 1: return emit((np.array([30, 160, 250]) * sh) >> 8)
  if tint == 2: return emit((tex * sh) >> 8)
  return emit(np.repeat(sh, 3, 2))
)";
  Dib src(10, 9, 24), tex(10, 9, 24), dst(10, 9, 24);
  fxtest::Randomise(src, 5, 4);
  fxtest::Randomise(tex, 6);
  Table s(src), t(tex), d(dst);
  const BYTE colour[3] = {30, 160, 250};
  std::vector<std::string> inputs, ours;
  struct Case {
    int mode, depth, tint;
    double az, el;
  };
  // The fourth case divides 1530 by 2000, which leaves a height of 0, with the light straight
  // overhead: level spots get 255 and all others 0. In the sixth the light comes from below, so
  // its third part is -99, and level spots take the low byte of that, 157.
  const Case cases[] = {{0, 3, 0, fx::kAzimuth, fx::kElevation},
                        {0, 1, 1, 0.3, 1.2},
                        {0, 7, 2, -2.0, 0.1},
                        {0, 2000, 0, 1.0, 1.5707963267948966},
                        {1, 3, 0, fx::kAzimuth, fx::kElevation},
                        {1, 1, 0, 4.0, -0.4},
                        {1, 7, 0, 1.0, 1.5707963267948966}};
  for (const Case& c : cases) {
    std::string in = fxtest::Ints({10, 9, c.mode, c.depth, c.tint}) +
                     fxtest::Doubles({c.az, c.el}) + fxtest::Pixels(src);
    // Python looks for the texture straight after the source and only when tint is 2, so the two
    // sides must agree on this condition.
    if (c.tint == 2) in += fxtest::Pixels(tex);
    inputs.push_back(in);
    if (c.mode == 0)
      ASSERT_EQ(kqImgEmboss2(0, c.az, c.el, c.depth, c.tint == 1 ? colour : nullptr, src.header, s,
                             c.tint == 2 ? (BYTE**)t : nullptr, d),
                1);
    else
      ASSERT_EQ(kqImgShade(0, c.az, c.el, c.depth, src.header, s, d), 1);
    ours.push_back(fxtest::Pixels(dst));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(answers[i], ours[i]) << "case " << i;
}

TEST(Emboss, LightedEdgeCasesAndMendedParameters) {
  Dib flat(5, 4, 24), dst(5, 4, 24), ref(5, 4, 24);
  flat.Fill(200, 200, 200);
  Table s(flat), d(dst), r(ref);
  // On a flat picture the shade is the light's third part alone: sin(pi / 6) x 255.9 = 127.95, cut
  // to 127 or 0x7F.
  ASSERT_EQ(kqImgEmboss2(0, fx::kAzimuth, fx::kElevation, 3, nullptr, flat.header, s, nullptr, d),
            1);
  EXPECT_EQ(dst.Colour(2, 2), 0x7F7F7Fu);
  ASSERT_EQ(kqImgShade(0, fx::kAzimuth, fx::kElevation, 3, flat.header, s, d), 1);
  EXPECT_EQ(dst.Colour(4, 3), 0x636363u);  // (200 x 127) >> 8 = 99
  // Depth 0 or below is 3; NaN and infinite angles take the defaults.
  Dib pic(8, 8, 24), out(8, 8, 24), want(8, 8, 24);
  fxtest::Randomise(pic, 9);
  Table p(pic), o(out), w(want);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = INFINITY;
  // This picture, made with the plain defaults, is the reference for each mended call in the loop
  // below.
  kqImgEmboss2(0, fx::kAzimuth, fx::kElevation, 3, nullptr, pic.header, p, nullptr, w);
  for (auto [az, el, depth] :
       {std::tuple{fx::kAzimuth, fx::kElevation, 0}, std::tuple{nan, fx::kElevation, -4},
        std::tuple{fx::kAzimuth, inf, 3}}) {
    ASSERT_EQ(kqImgEmboss2(0, az, el, depth, nullptr, pic.header, p, nullptr, o), 1);
    EXPECT_EQ(fxtest::Pixels(out), fxtest::Pixels(want));
  }
  kqImgShade(0, fx::kAzimuth, fx::kElevation, 3, pic.header, p, w);
  // All three fields need mending at once, and the type is 7, which must make no difference to the
  // shade.
  const ShadeParam bad{-inf, nan, 0};
  ASSERT_EQ(DIB_Shade(0, 7, &bad, pic.header, pic.bits, out.bits), 1);
  EXPECT_EQ(fxtest::Pixels(out), fxtest::Pixels(want));
  ASSERT_EQ(kqImgShade(0, fx::kAzimuth, fx::kElevation, -1, pic.header, p, o), 1);
  EXPECT_EQ(fxtest::Pixels(out), fxtest::Pixels(want));
  // The same mending has to hold when the values arrive in a dispatcher record, here a NaN azimuth
  // and a depth of 0.
  const LightEmbossParam light{nan, fx::kElevation, 0, nullptr, nullptr};
  kqImgEmboss2(0, fx::kAzimuth, fx::kElevation, 3, nullptr, pic.header, p, nullptr, w);
  ASSERT_EQ(DIB_Emboss(0, 1, &light, pic.header, pic.bits, out.bits), 1);
  EXPECT_EQ(fxtest::Pixels(out), fxtest::Pixels(want));
  // A colour drops the texture.
  const BYTE colour[3] = {255, 0, 128};
  // The record carries both a colour and a texture, while the expected picture is made with the
  // colour alone.
  const LightEmbossParam both{fx::kAzimuth, fx::kElevation, 3, colour, pic.bits};
  kqImgEmboss2(0, fx::kAzimuth, fx::kElevation, 3, colour, pic.header, p, nullptr, w);
  ASSERT_EQ(DIB_Emboss(0, 1, &both, pic.header, pic.bits, out.bits), 1);
  EXPECT_EQ(fxtest::Pixels(out), fxtest::Pixels(want));
}

// The colour kernel: K computed by numpy, mapped through the library's own ramp.
TEST(Emboss, ColourKernelMatchesNumpy) {
  // The weights add up to zero, so a flat area gives 128, the ramp entry of the plain colour. The
  // sum runs from -892 to 1148; the absolute value and then the limit of 255 keep it a valid ramp
  // index.
  const std::string code = std::string(fxtest::kNumpyPrelude) + R"(
def answer(data):
  w, h = struct.unpack('<2i', data[:8])
  y = luma(image(data[8:], w, h))
  s = lambda dx, dy: shift(y, dx, dy)
  k = np.abs(s(1,0) + 2*s(1,1) + s(0,1) - 2*s(-1,-1) - s(0,-1) - s(-1,0) + 128)
  return np.minimum(k, 255).astype(np.uint8).tobytes()
)";
  Dib src(12, 10, 24), dst(12, 10, 24);
  fxtest::Randomise(src, 77, 3);
  Table s(src), d(dst);
  std::vector<std::optional<std::string>> answers;
  // Python is asked before any worker runs because its answer is one index per pixel, from which
  // the expected colours are then looked up.
  if (!suitetest::PythonTable(code, {fxtest::Ints({12, 10}) + fxtest::Pixels(src)}, &answers))
    GTEST_SKIP() << "numpy not available";
  ASSERT_TRUE(answers[0].has_value());
  BYTE ramp[1024];
  for (auto kind : {fx::RampKind::kColour, fx::RampKind::kCopper}) {
    // The copper ramp and worker take no colour of their own; gold2 matters only for the colour
    // kind.
    const BYTE* colour = &FindNamedColor("gold2")->colour.rgbBlue;
    fx::MakeRamp(kind, colour, ramp);
    ASSERT_EQ(kind == fx::RampKind::kColour ? kqImgColorEmboss(0, colour, src.header, s, d)
                                            : kqImgEmbossCopper(0, src.header, s, d),
              1);
    // Both kinds share the same indices, so a failure in just one of them points to its ramp or
    // worker and not to the kernel.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(std::memcmp(dst.Row(y) + 3 * x, ramp + 4 * BYTE((*answers[0])[y * 12 + x]), 3),
                  0);
  }
}

TEST(Emboss, RefusalsWriteNothing) {
  Dib src(4, 4, 24), dst(4, 4, 24), wide(4, 4, 16), pal(4, 4, 8);
  // Four 24-bit pixels fill 12 bytes without padding, so 48 bytes are the whole destination. The
  // marker has to survive every refused call down to the end of the test.
  std::memset(dst.bits, 0x5A, 48);
  EXPECT_EQ(DIB_Emboss(0, 0, nullptr, nullptr, src.bits, dst.bits), 0);
  EXPECT_EQ(DIB_Emboss(0, 0, nullptr, wide.header, wide.bits, dst.bits), 0);
  EXPECT_EQ(DIB_Emboss(0, 0, nullptr, src.header, src.bits, nullptr), 0);
  EXPECT_EQ(DIB_Shade(0, 0, nullptr, src.header, nullptr, dst.bits), 0);
  // The header is changed in place, so src cannot be used as a valid source after this; the later
  // calls use the palette picture.
  src.header->biWidth = 0;
  EXPECT_EQ(DIB_Emboss(0, 0, nullptr, src.header, src.bits, dst.bits), 0);
  // The 24-bit-only workers refuse a palette source through their dispatcher.
  for (int type : {1, 2, 3, 4, 5})
    EXPECT_EQ(DIB_Emboss(0, type, nullptr, pal.header, pal.bits, dst.bits), 0);
  // The shade accepts 24-bit sources only, like emboss types 1 to 5. Directional emboss is left
  // out of these checks because it does read palettes.
  EXPECT_EQ(DIB_Shade(0, 0, nullptr, pal.header, pal.bits, dst.bits), 0);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(dst.bits[i], 0x5A);
  EXPECT_EQ(First(dst), 0x5A);
}

}  // namespace

}  // namespace emboss_test

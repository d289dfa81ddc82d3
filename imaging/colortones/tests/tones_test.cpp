// Tone conversions against numpy and colorsys transcriptions of their formulas, the sepia
// table's checksum, the front end's mono tones and the two-tone checks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "colortones.h"
#include "dib_images.h"
#include "pixutil.h"
#include "python_oracle.h"
#include "vector_variants.h"

namespace tones_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

// The fixed seed makes the same picture on each run, so a failing case can be repeated.
void Randomise(const Dib& d, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) d.SetRGB(x, y, rng() % 256, rng() % 256, rng() % 256);
}

// Takes 3 * W bytes of each row and so drops the row padding; the Python side can then reshape the
// bytes into pixels without knowing the stride.
std::string Pixels(const Dib& d) {
  std::string s;
  for (int y = 0; y < d.H(); ++y) s.append(reinterpret_cast<const char*>(d.Row(y)), 3 * d.W());
  return s;
}

// Packs the parameters as raw 8-byte doubles, the form that struct.unpack('<d') reads on a
// little-endian machine. They go in front of the pixels in one input string.
std::string Fields(std::initializer_list<double> v) {
  std::string s;
  for (double d : v) s.append(reinterpret_cast<const char*>(&d), 8);
  return s;
}

// A 256 x 1 picture of the greys 0 ... 255 (luminance = grey).
void GreyRamp(const Dib& d) {
  // Pixel x has grey x, so after a table-driven tone the row holds the tone's whole table in
  // order.
  for (int x = 0; x < 256; ++x) d.SetRGB(x, 0, x, x, x);
}

TEST(Grey, FormulasMatchNumpy) {
  // The kind is DIB_Gray's type number: 1 copies green, 4 is the integer mean, and the others are
  // weighted sums, truncated rather than rounded.
  const char* code = R"(
import numpy as np, struct
def answer(data):
  kind, = struct.unpack('<d', data[:8])
  a = np.frombuffer(data[8:], dtype=np.uint8).reshape(-1, 3).astype(np.float64)
  b, g, r = a[:, 0], a[:, 1], a[:, 2]
  w = {2: (0.222, 0.707, 0.071), 3: (0.2125, 0.7154, 0.0721), 0: (0.299, 0.587, 0.114)}
  if kind == 1: v = g
  elif kind == 4: v = (a.astype(np.int64).sum(1) // 3).astype(np.float64)
  else:
    k = w[int(kind)]; v = k[0] * r + k[1] * g + k[2] * b
  v = np.clip(np.trunc(v), 0, 255).astype(np.uint8)
  return np.repeat(v[:, None], 3, 1).tobytes()
)";
  Dib src(40, 30, 24), work(40, 30, 24);
  Randomise(src, 1);
  // White puts the weighted sums at the very top of the range, where the last bits of a double
  // decide between 254 and 255.
  src.SetRGB(0, 0, 255, 255, 255);
  std::vector<std::string> inputs, ours;
  for (int type : {1, 2, 3, 4, 0}) {
    // DIB_Gray overwrites its picture, so each type starts again from a copy of the source.
    std::memcpy(work.bits, src.bits, work.Stride() * 30);
    ASSERT_EQ(DIB_Gray(0, type, work.header, work.bits), 1);
    inputs.push_back(Fields({double(type)}) + Pixels(src));
    ours.push_back(Pixels(work));
  }
  std::vector<std::optional<std::string>> answers;
  // Skipping leaves the test here, so the fixed values further down are checked only where the
  // Python side ran.
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_TRUE(answers[i] == ours[i]) << "case " << i;
  Dib p(1, 1, 24);
  const auto grey = [&](int type) {
    // The pixel is set anew on each call because the conversion before it has left a grey there.
    p.SetRGB(0, 0, 30, 200, 10);
    EXPECT_EQ(DIB_Gray(0, type, p.header, p.bits), 1);
    return p.Row(0)[0];
  };
  EXPECT_EQ(grey(1), 200);
  // (30 + 200 + 10) / 3 = 80.
  EXPECT_EQ(grey(4), 80);
  // An unlisted type falls back to the default weights: 8.97 + 117.4 + 1.14 = 127.51, truncated to
  // 127.
  EXPECT_EQ(grey(7), int(0.299 * 30 + 0.587 * 200 + 0.114 * 10));
  Dib pal(4, 4, 8);
  EXPECT_EQ(DIB_Gray(0, 1, pal.header, pal.bits), 0);
}

// Every colour once (rows of 4099 pixels: whole runs of sixteen and a remainder) through the
// weighted greys: (wr R + wg G) + wb B in doubles, truncated and clamped.
TEST(Grey, EveryColourMatchesTheFormula) {
  // 4099 * 4096 is 12288 more than the 16777216 colours, so the mask below wraps and the last
  // pixels repeat the first colours. A row is 256 runs of sixteen and 3 pixels over.
  const int w = 4099, h = 4096;
  Dib src(w, h, 24), work(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t i = uint32_t(y * w + x) & 0xFFFFFF;
      src.SetRGB(x, y, i & 255, (i >> 8) & 255, i >> 16);
    }
  const struct {
    int type;
    double r, g, b;
  } cases[] = {{2, 0.222, 0.707, 0.071}, {3, 0.2125, 0.7154, 0.0721}, {0, 0.299, 0.587, 0.114}};
  for (const auto& c : cases) {
    std::memcpy(work.bits, src.bits, work.Stride() * h);
    ASSERT_EQ(DIB_Gray(0, c.type, work.header, work.bits), 1);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const BYTE* s = src.Row(y);
      const BYTE* o = work.Row(y);
      for (int x = 0; x < w; ++x, s += 3, o += 3) {
        // The additions keep the order of the code under test; another grouping could round
        // differently and tip a sum across a whole number, and this test allows no tolerance.
        const double v = c.r * s[2] + c.g * s[1] + c.b * s[0];
        const int want = !(v > 0) ? 0 : v >= 255 ? 255 : int(v);
        // Mismatches are counted instead of asserted one by one, so a broken formula gives one
        // message per type and not millions.
        wrong += o[0] != want || o[1] != want || o[2] != want;
      }
    }
    EXPECT_EQ(wrong, 0) << "type " << c.type;
  }
}

// The grey formulas under every variant of their vector loop that the processor can run give
// the plain code's bytes (rows of whole 16-pixel steps and tails).
TEST(Grey, EveryVectorVariantGivesThePlainBytes) {
  std::mt19937 rng(12);
  // 300 is 18 steps of sixteen and 12 pixels over, 37 is 2 steps and 5 over, so both widths run
  // the vector loop and the scalar tail.
  for (int type : {2, 3, 0})
    for (auto [w, h] : {std::pair{300, 5}, {37, 3}}) {
      SCOPED_TRACE("type " + std::to_string(type) + " " + std::to_string(w) + "x" +
                   std::to_string(h));
      Dib src(w, h, 24);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src.SetRGB(x, y, rng() % 256, rng() % 256, rng() % 256);
      const std::string differing = suitetest::FirstDifferingVariant([&] {
        Dib work(w, h, 24);
        // Each run converts a fresh copy of the same source. Whole strides are returned, padding
        // included, so a store beyond a row's last pixel would show up as a difference too.
        std::memcpy(work.bits, src.bits, work.Stride() * h);
        EXPECT_EQ(DIB_Gray(0, type, work.header, work.bits), 1);
        return std::string(reinterpret_cast<const char*>(work.bits), work.Stride() * h);
      });
      EXPECT_EQ(differing, "");
    }
}

TEST(Tones, ColdWarmAndSepiaTables) {
  // Cold and warm black through the curve: 0 ... 120 at 1.125 i rounded, then to 255.
  Dib ramp(256, 1, 24), cold(256, 1, 24), warm(256, 1, 24);
  GreyRamp(ramp);
  GreyRamp(cold);
  GreyRamp(warm);
  // The kqImg functions take row pointers instead of bits. One entry is enough for a picture one
  // row high, and it must be pointed at each picture before its call.
  BYTE* rows[1];
  DIB_SetRowPtr(256, 1, 24, cold.bits, rows);
  ASSERT_EQ(kqImgColdBlack(0, cold.header, rows), 1);
  DIB_SetRowPtr(256, 1, 24, warm.bits, rows);
  ASSERT_EQ(kqImgHotBlack(0, warm.header, rows), 1);
  for (int i = 0; i < 256; ++i) {
    // Both pieces give 135 where they meet, at 120 and at 121; the second slope is 120 / 134,
    // which brings 255 back to 255.
    const double v = i <= 120 ? 1.125 * i : (i - 121) * 0.8955223880597015 + 135;
    const int c = std::min(255, int(v + 0.5));
    // Cold black bends only blue (byte 0) and warm black only red (byte 2); the opposite channel
    // must still hold the plain grey.
    ASSERT_EQ(cold.Row(0)[3 * i], c) << i;
    ASSERT_EQ(cold.Row(0)[3 * i + 2], i);
    ASSERT_EQ(warm.Row(0)[3 * i + 2], c);
    ASSERT_EQ(warm.Row(0)[3 * i], i);
  }
  // 1.125 * 100 = 112.5, which rounds up to 113.
  EXPECT_EQ(cold.Row(0)[3 * 100], 113);
  EXPECT_EQ(cold.Row(0)[3 * 120], 135);
  EXPECT_EQ(cold.Row(0)[3 * 121], 135);
  // The sepia table: FNV-1a of its 768 bytes (blue, green, red) as transcribed.
  Dib sepia(256, 1, 24);
  GreyRamp(sepia);
  DIB_SetRowPtr(256, 1, 24, sepia.bits, rows);
  ASSERT_EQ(kqImgSepia(0, sepia.header, rows), 1);
  // The hash relies on uint32_t wrapping modulo 2^32. It covers the bytes in order, so two swapped
  // entries are caught as well as a wrong one.
  uint32_t h = 0x811C9DC5;
  for (int i = 0; i < 768; ++i) h = (h ^ sepia.Row(0)[i]) * 0x01000193;
  EXPECT_EQ(h, 0x2418B975u);
  // Colour reads as 0xRRGGBB: the darkest entry is not black but has red 3.
  EXPECT_EQ(sepia.Colour(0, 0), 0x030000u);
  EXPECT_EQ(sepia.Colour(255, 0), 0xFFFFFFu);
  EXPECT_EQ(sepia.Colour(128, 0), 0x9D7B4Eu);  // red 157, green 123, blue 78
}

// Single-colour toning against a transcription of the curves with colorsys, within one level.
TEST(Tones, UnicolorMatchesColorsys) {
  // The comparisons are ordered as in the C++ code, so that NaN fails each of them and ends as 0
  // for hue, saturation and shift alike.
  const char* code = R"(
import colorsys, math, struct
def answer(data):
  mode, hue, s, a = struct.unpack('<4d', data)
  hue = 0.0 if not math.isfinite(hue) else math.fmod(hue, 360.0)
  if hue < 0: hue += 360
  s = 100.0 if s > 100 else s if s >= 0 else 0.0
  if mode == 1:
    table = [(hue, s, t / 255 * 100) for t in range(256)]
  else:
    a = 100.0 if a > 100 else a if a >= -100 else (-100.0 if a < 0 else 0.0)
    h = int(s)
    o = int(math.sqrt((100 - h) ** 2 + h * h - 2 * (100 - h) * h)) + h
    q = (o // 2) * 255 // o; n = 256 - q
    v0 = 50.0 if s == 0 else s
    S = [0.0] * 256; V = [0.0] * 256
    for t in range(q + 1): S[t] = s; V[t] = v0 * t / q
    for t in range(q + 1, 256):
      k = t - q + 1; S[t] = s - s * k / n; V[t] = v0 + (100 - v0) * k / n
    if a > 0:
      w = max(0, min(255, int(a / 100 * 255)))
      if a >= 50:
        w = max(w, q + 1); sw, vw = S[w], V[w]
        for t in range(256): S[t] = sw - sw * t / 255; V[t] = vw + (100 - vw) * t / 255
      else:
        w = min(w, q); vw, vq = V[w], V[q]
        for t in range(q + 1): V[t] = vw + (vq - vw) * t / q
    elif a < 0:
      w = max(0, min(255, int((a + 100) / 100 * 255)))
      if a > -50:
        w = max(w, q + 1); s1, v1, s2, v2 = S[q + 1], V[q + 1], S[w], V[w]
        for t in range(q + 1, 256):
          k = t - q + 1; S[t] = s1 + (s2 - s1) * k / n; V[t] = v1 + (v2 - v1) * k / n
      else:
        w = min(w, q); vw = V[w]
        for t in range(256): V[t] = vw * t / 256
    table = [(hue, S[t], V[t]) for t in range(256)]
  out = bytearray()
  for (hh, ss, vv) in table:
    r, g, b = colorsys.hsv_to_rgb(hh / 360, min(max(ss / 100, 0), 1), min(max(vv / 100, 0), 1))
    out += bytes(min(255, int(c * 255)) for c in (b, g, r))
  return bytes(out)
)";
  struct Case {
    double mode, hue, s, a;
  };
  // The shifts 30, 60, -30 and -60 take the four branches of the curve, saturation 0 takes the
  // substitute middle value, and the rest go outside the ranges or are not finite. Mode 1 ignores
  // the last number.
  const Case cases[] = {{0, 0, 50, 0},       {0, 120, 50, 0},    {0, 60, 75, 0},
                        {0, 200, 33, 30},    {0, 30, 80, 60},    {0, 300, 10, -30},
                        {0, 10, 100, -60},   {0, 90, 0, 0},      {0, -30, 50, -150},
                        {0, 1e300, 50, 150}, {0, NAN, NAN, NAN}, {0, INFINITY, 120, 0},
                        {1, 45, 60, 0},      {1, 400, -5, 0}};
  std::vector<std::string> inputs, ours;
  for (const Case& c : cases) {
    Dib d(256, 1, 24);
    GreyRamp(d);
    if (c.mode == 1) {
      const UnicolorParam2 p{c.hue, c.s};
      ASSERT_EQ(DIB_Unicolor(0, 1, &p, d.header, d.bits), 1);
    } else {
      const UnicolorParam p{c.hue, c.s, c.a};
      ASSERT_EQ(DIB_Unicolor(0, 0, &p, d.header, d.bits), 1);
    }
    inputs.push_back(Fields({c.mode, c.hue, c.s, c.a}));
    ours.push_back(Pixels(d));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "python3 not available";
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value()) << i;
    // One level of difference is allowed because the bytes are truncated: two HSV conversions that
    // differ in the last bits can fall on either side of a whole number.
    for (int k = 0; k < 768; ++k)
      ASSERT_NEAR(BYTE(ours[i][k]), BYTE((*answers[i])[k]), 1) << "case " << i << " byte " << k;
  }
  // -150 is -100; NULL records are hue 0, saturation 100 (and shift 0).
  Dib a(256, 1, 24), b(256, 1, 24);
  GreyRamp(a);
  GreyRamp(b);
  const UnicolorParam low{0, 50, -150}, limit{0, 50, -100}, defaults{0, 100, 0};
  DIB_Unicolor(0, 0, &low, a.header, a.bits);
  DIB_Unicolor(0, 0, &limit, b.header, b.bits);
  EXPECT_EQ(Pixels(a), Pixels(b));
  GreyRamp(a);
  GreyRamp(b);
  // Mode 2 is not 1, so it takes the three-field record, as mode 0 does.
  DIB_Unicolor(0, 2, nullptr, a.header, a.bits);
  DIB_Unicolor(0, 2, &defaults, b.header, b.bits);
  EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST(Tones, FrontEndMonoTones) {
  // Types 0 and 10 both end in the weighted grey, so the loop also covers a number beyond the
  // listed tones.
  for (int type = 0; type <= 10; ++type) {
    Dib d(256, 1, 24);
    GreyRamp(d);
    ASSERT_EQ(DIB_MonoTone(0, type, d.header, d.bits), 1) << type;
    // With shift 0 the single-colour curve starts at value 0 and ends at saturation 0 and value
    // 100, so black and white survive whatever the hue.
    if (type >= 4 && type <= 9) {
      EXPECT_EQ(d.Colour(0, 0), 0u) << type;
      EXPECT_EQ(d.Colour(255, 0), 0xFFFFFFu) << type;
    }
    if (type == 3) {
      EXPECT_EQ(d.Colour(0, 0), 0x030000u);
    }
  }
  // A flat picture: the stretch refuses it and the tone still runs (cold black of 100).
  Dib flat(5, 5, 24);
  flat.Fill(100, 100, 100);
  ASSERT_EQ(DIB_MonoTone(0, 1, flat.header, flat.bits), 1);
  EXPECT_EQ(flat.Colour(2, 2), 0x646471u);  // blue 113
  // Type 0 stretches first: greys 60 and 180 become 0 and 254, then grey (the weighted sum
  // of 254 is 253.99999..., truncated).
  Dib halves(4, 2, 24);
  for (int x = 0; x < 4; ++x) halves.SetRGB(x, 0, 60, 60, 60), halves.SetRGB(x, 1, 180, 180, 180);
  ASSERT_EQ(DIB_MonoTone(0, 0, halves.header, halves.bits), 1);
  EXPECT_EQ(halves.Colour(0, 0), 0u);
  EXPECT_EQ(halves.Colour(0, 1), 0xFDFDFDu);
  Dib pal(4, 4, 4);
  EXPECT_EQ(DIB_MonoTone(0, 1, pal.header, pal.bits), 0);
  EXPECT_EQ(DIB_MonoTone(0, 1, nullptr, pal.bits), 0);
}

// Two tones against a numpy/colorsys transcription (luminance from the YCbCr weights or the
// blue byte), within one level.
TEST(DoubleTone, MatchesTranscription) {
  // The weights 19595 + 38470 + 7471 make 65536 and 32768 rounds, so a grey pixel has its own
  // level as luminance. Hue is not reduced here, so the cases keep it within 0 to 360.
  const char* code = R"(
import colorsys, struct
import numpy as np
def answer(data):
  hue, s, v, d, g = struct.unpack('<5d', data[:40])
  a = np.frombuffer(data[40:], dtype=np.uint8).reshape(-1, 3).astype(np.int64)
  s = min(max(s, 0), 100) / 100; v = min(max(v, 0), 100) / 100
  out = bytearray()
  for b_, g_, r_ in a:
    y = b_ if g else (19595 * r_ + 38470 * g_ + 7471 * b_ + 32768) >> 16
    l = y / 255
    ss, vv = (l * s, l * v) if d else ((1 - l) * s, v + l * (1 - v))
    r, gg, b = colorsys.hsv_to_rgb(hue / 360, ss, vv)
    out += bytes(min(255, int(c * 255)) for c in (b, gg, r))
  return bytes(out)
)";
  Dib src(37, 9, 24), dst(37, 9, 24);
  Randomise(src, 3);
  struct Case {
    double hue, s, v;
    int d, g;
  };
  // The four cases pair each direction with each source of the level; the third also needs
  // saturation cut to 100 and value raised to 0.
  const Case cases[] = {
      {30, 100, 50, 0, 0}, {200, 40, 90, 1, 0}, {350, 150, -5, 0, 1}, {10, 60, 70, 1, 1}};
  std::vector<std::string> inputs, ours;
  for (const Case& c : cases) {
    ASSERT_EQ(
        DIB_DoubleTone(0, c.hue, c.s, c.v, c.d, src.header, src.bits, c.g, dst.header, dst.bits),
        1);
    inputs.push_back(Fields({c.hue, c.s, c.v, double(c.d), double(c.g)}) + Pixels(src));
    ours.push_back(Pixels(dst));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value()) << i;
    for (size_t k = 0; k < ours[i].size(); ++k)
      ASSERT_NEAR(BYTE(ours[i][k]), BYTE((*answers[i])[k]), 1) << "case " << i << " byte " << k;
  }
}

TEST(DoubleTone, PalettesSizesAndSepia) {
  Dib pal(6, 3, 8), four(6, 3, 4), rgb(6, 3, 24), pal8(6, 3, 8), smaller(5, 3, 24);
  for (int i = 0; i < 256; ++i) pal.Table()[i] = dibtest::Quad(i, 255 - i, i / 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) pal.SetIndex(x, y, 40 * x + y);
  // Four refusals: fewer bits than the source (8 to 4), another width, 24 bits to 8, and in-place
  // work under a header of another depth.
  EXPECT_EQ(DIB_DoubleTone(0, 30, 100, 50, 0, pal.header, pal.bits, 0, four.header, four.bits), 0);
  EXPECT_EQ(
      DIB_DoubleTone(0, 30, 100, 50, 0, rgb.header, rgb.bits, 0, smaller.header, smaller.bits), 0);
  EXPECT_EQ(DIB_DoubleTone(0, 30, 100, 50, 0, rgb.header, rgb.bits, 0, pal8.header, pal8.bits), 0);
  EXPECT_EQ(DIB_DoubleTone(0, 30, 100, 50, 0, pal.header, pal.bits, 0, rgb.header, nullptr), 0);
  // To 24 bits: every pixel gets its entry's converted colour; the same through a copy of
  // the picture at 24 bits.
  Dib ref(6, 3, 24), out(6, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      // Looks the colours up by hand, so the 24-bit path can serve as the reference for the
      // palette path.
      const RGBQUAD q = pal.Table()[pal.Index(x, y)];
      ref.SetRGB(x, y, q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  ASSERT_EQ(DIB_DoubleTone(0, 30, 100, 50, 0, pal.header, pal.bits, 0, rgb.header, rgb.bits), 1);
  ASSERT_EQ(DIB_DoubleTone(0, 30, 100, 50, 0, ref.header, ref.bits, 0, out.header, out.bits), 1);
  EXPECT_EQ(Pixels(rgb), Pixels(out));
  // In place: the indices stay, only the table changes.
  std::string before(reinterpret_cast<const char*>(pal.bits), pal.Stride() * 3);
  // This run rewrites the table of pal, so it has to follow the conversions that still need the
  // original colours.
  ASSERT_EQ(DIB_DoubleTone(0, 30, 100, 50, 0, pal.header, pal.bits, 0, pal.header, nullptr), 1);
  EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(pal.bits), pal.Stride() * 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pal.Colour(x, y), out.Colour(x, y));
  // 4 bits into 8 bits with a short table: indices copied, the table converted, the rest 0;
  // indices past the source's table read black.
  Dib src4(3, 1, 4), dst8(3, 1, 8);
  // White fills all sixteen entries, but biClrUsed = 2 makes only the first two count. If index 9
  // were read from memory beyond them it would come out red instead of black.
  for (int i = 0; i < 16; ++i) src4.Table()[i] = dibtest::Quad(255, 255, 255);
  src4.header->biClrUsed = 2;
  src4.Table()[0] = dibtest::Quad(0, 0, 0);
  src4.SetIndex(0, 0, 1), src4.SetIndex(1, 0, 0), src4.SetIndex(2, 0, 9);
  // The 0x55 filling makes entries that the call fails to clear visible.
  std::memset(dst8.Table(), 0x55, 1024);
  ASSERT_EQ(DIB_DoubleTone(0, 0, 100, 100, 1, src4.header, src4.bits, 0, dst8.header, dst8.bits),
            1);
  EXPECT_EQ(dst8.Index(0, 0), 1);
  // The index is copied even though the source's table has no such entry; only its colour becomes
  // black.
  EXPECT_EQ(dst8.Index(2, 0), 9);
  EXPECT_EQ(dst8.Colour(0, 0), 0xFF0000u);  // white towards the colour: red
  EXPECT_EQ(dst8.Colour(1, 0), 0u);
  EXPECT_EQ(dst8.Colour(2, 0), 0u);
  // Entry 16 is the first one beyond what a 4-bit source can supply, and 255 is the last of the
  // table.
  EXPECT_EQ(dst8.Table()[16].rgbRed, 0);
  EXPECT_EQ(dst8.Table()[255].rgbBlue, 0);
  // Sepia with the default colour: black becomes red 128, green 64, blue 0; white stays.
  Dib bw(2, 1, 24), sep(2, 1, 24);
  // Only the right pixel is set; the left one keeps the black the picture starts with.
  bw.SetRGB(1, 0, 255, 255, 255);
  ASSERT_EQ(DIB_Sepia(0, nullptr, bw.header, bw.bits, 0, sep.header, sep.bits), 1);
  // The colour goes to HSV and back and is then truncated, so it may land one level off.
  EXPECT_NEAR(sep.Row(0)[2], 128, 1);
  EXPECT_NEAR(sep.Row(0)[1], 64, 1);
  EXPECT_EQ(sep.Row(0)[0], 0);
  EXPECT_EQ(sep.Colour(1, 0), 0xFFFFFFu);
  // Non-finite hues are 0.
  Dib h1(6, 3, 24), h2(6, 3, 24);
  DIB_DoubleTone(0, 0, 70, 50, 0, ref.header, ref.bits, 0, h1.header, h1.bits);
  // 720 is finite but two whole turns, so it must also reduce to hue 0.
  for (double hue : {double(NAN), double(INFINITY), -double(INFINITY), 720.0}) {
    ASSERT_EQ(DIB_DoubleTone(0, hue, 70, 50, 0, ref.header, ref.bits, 0, h2.header, h2.bits), 1);
    EXPECT_EQ(Pixels(h1), Pixels(h2)) << hue;
  }
}

}  // namespace

}  // namespace tones_test

// The effects whose loops have variants for several instruction sets (the luminance rows of
// the emboss family, the grey relief, the alpha blend) give the plain code's bytes under every
// variant the processor can run.
#include <gtest/gtest.h>

#include <functional>

#include <vector_variants.h>

#include "fx_test.h"

namespace vectors_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

TEST(VectorVariants, EveryEffectGivesThePlainBytes) {
  const BYTE colour[3] = {40, 160, 220};
  const double percentages[] = {30, 87.5};
  const std::pair<const char*, std::function<int(Dib & src, Dib & overlay, Dib & dst)>> effects[] =
      {
          {"relief",
           [](Dib& s, Dib&, Dib& d) {
             return kqImgEmboss(0, 1, 3, 0, 1, s.header, fxtest::Table(s), fxtest::Table(d));
           }},
          {"absolute relief",
           [](Dib& s, Dib&, Dib& d) {
             return kqImgEmboss(0, 5, -2, 1, 1, s.header, fxtest::Table(s), fxtest::Table(d));
           }},
          {"shade",
           [](Dib& s, Dib&, Dib& d) {
             return kqImgShade(0, fx::kAzimuth, fx::kElevation, 3, s.header, fxtest::Table(s),
                               fxtest::Table(d));
           }},
          {"colour emboss",
           [&](Dib& s, Dib&, Dib& d) {
             return kqImgColorEmboss(0, colour, s.header, fxtest::Table(s), fxtest::Table(d));
           }},
          {"alpha blend",
           [&](Dib& s, Dib& o, Dib& d) {
             const BlendOffset off{3, 2};
             return kqImgAlphaBlend(0, &percentages[0], nullptr, &off, s.header, s.bits, o.header,
                                    o.bits, d.bits);
           }},
          {"alpha blend on a colour",
           [&](Dib& s, Dib& o, Dib& d) {
             const BlendOffset off{-2, 0};
             return kqImgAlphaBlend(0, &percentages[1], colour, &off, s.header, s.bits, o.header,
                                    o.bits, d.bits);
           }},
      };
  // 300 pixels: rows of whole 64-byte blocks and a tail; 37: tails alone.
  const std::pair<int, int> sizes[] = {{300, 7}, {37, 5}};
  uint32_t seed = 70;
  for (const auto& [name, run] : effects)
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h));
      Dib src(w, h, 24), overlay(w - 5, h, 24);
      fxtest::Randomise(src, seed++);
      fxtest::Randomise(overlay, seed++);
      const std::string differing = suitetest::FirstDifferingVariant([&] {
        Dib dst(w, h, 24);
        EXPECT_EQ(run(src, overlay, dst), 1);
        return fxtest::Pixels(dst);
      });
      EXPECT_EQ(differing, "");
    }
}

}  // namespace

}  // namespace vectors_test

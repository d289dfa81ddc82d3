// The filters whose loops have variants for several instruction sets give the plain code's
// bytes under every variant the processor can run, on pictures whose rows fill whole vector
// blocks and leave tails of every length.
#include <functional>

#include <vector_variants.h>

#include "filter_support.h"

namespace vectors_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

struct Filter {
  const char* name;
  int bits;  // of the source; the destination has 24 (8 for the 8-bit masks)
  std::function<int(Image& src, Image& dst)> run;
};

// Masks of 0 and 255 from random bytes, as the morphology reads them.
Image Mask8(int w, int h, unsigned seed) {
  Image im = filtertest::Random(w, h, 8, seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = im.bits() + size_t(y) * im.stride + x;
      *p = *p < 150 ? 255 : 0;
    }
  return im;
}

TEST(VectorVariants, EveryFilterGivesThePlainBytes) {
  const double sigmas[] = {1.0, 2.7};
  std::vector<Filter> filters = {
      {"median", 24,
       [](Image& s, Image& d) {
         return DIB_MedianFilter(0, s.header(), s.bits(), d.header(), d.bits());
       }},
      {"histogram equalisation", 24,
       [](Image& s, Image& d) {
         return DIB_HistEqualize(0, s.header(), s.bits(), 0, d.header(), d.bits());
       }},
      {"Canny", 24,
       [](Image& s, Image& d) {
         return DIB_CannyEdgeDetect(0, s.header(), s.bits(), d.header(), d.bits());
       }},
  };
  for (int n : {3, 7})
    filters.push_back({"box mean", 24, [n](Image& s, Image& d) {
                         const int32_t size[2] = {n, 5};
                         return DIB_LAFSmoothing2(0, size, s.header(), s.bits(), d.header(),
                                                  d.bits());
                       }});
  for (const double& sigma : sigmas)
    filters.push_back({"Gaussian", 24, [&sigma](Image& s, Image& d) {
                         return DIB_GaussianSmoothing(0, &sigma, s.header(), s.bits(), d.header(),
                                                      d.bits());
                       }});
  for (int element : {0, 1})
    for (bool erode : {true, false})
      filters.push_back({erode ? "erosion" : "dilation", 8, [element, erode](Image& s, Image& d) {
                           return (erode ? DIB_Contraction : DIB_Expansion)(
                               0, element, s.header(), s.bits(), d.header(), d.bits());
                         }});
  // 300 pixels: a strip of 256 columns and one of 44; 900 bytes a row.
  const std::pair<int, int> sizes[] = {{300, 9}, {37, 5}, {1, 3}};
  unsigned seed = 40;
  for (const Filter& f : filters)
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      Image src = f.bits == 8 ? Mask8(w, h, seed) : filtertest::Random(w, h, 24, seed);
      ++seed;
      const std::string differing = suitetest::FirstDifferingVariant([&] {
        Image dst(w, h, f.bits == 8 ? 8 : 24);
        EXPECT_EQ(f.run(src, dst), 1);
        return dst.Block();
      });
      EXPECT_EQ(differing, "");
    }
}

}  // namespace

}  // namespace vectors_test

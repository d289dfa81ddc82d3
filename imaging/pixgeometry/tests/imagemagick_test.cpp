// Zoom results checked by ImageMagick: every DIB_Zoom method and every named filter of the
// filtered resampler, down to a thumbnail and up 2x, written as BMP files that ImageMagick
// must open with the right size and pixels; the triangle and bilinear results must be close
// to ImageMagick's own triangle resize. Skipped when ImageMagick is not installed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imagemagick_tools.h"
#include "pixgeometry.h"
#include "test_images.h"

using geomtest::Image;
using geomtest::ReadPpm;
using geomtest::RunCommand;

namespace {

bool HaveImageMagick() {
  std::string version;
  return RunCommand("convert -version", &version) && version.find("ImageMagick") != std::string::npos &&
         RunCommand("identify -version", &version) && version.find("ImageMagick") != std::string::npos;
}

std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// PSNR of a 24-bit image against r, g, b rows.
double Psnr(const Image& img, const std::vector<BYTE>& rgb) {
  double se = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const BYTE* p = img.BGR(x, y);
      const BYTE* q = &rgb[(static_cast<size_t>(y) * img.width() + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(p[2 - c]) - q[c];
        se += d * d;
      }
    }
  }
  const double mse = se / (static_cast<double>(img.width()) * img.height() * 3);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ImageMagickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (convert, identify) is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "pixgeometry-im-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes the image, has ImageMagick read it back, and checks its size and pixels.
  void WriteAndCheck(const std::string& name, const Image& img) {
    const std::string bmp = Path(name + ".bmp");
    ASSERT_TRUE(geomtest::WriteBmp(bmp, img));
    std::string size;
    ASSERT_TRUE(RunCommand("identify -format '%w %h' " + Quote(bmp), &size)) << name;
    EXPECT_EQ(size, std::to_string(img.width()) + " " + std::to_string(img.height())) << name;
    const std::string ppm = Path(name + ".ppm");
    ASSERT_TRUE(RunCommand("convert " + Quote(bmp) + " " + Quote(ppm))) << name;
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(ReadPpm(ppm, &w, &h, &rgb)) << name;
    ASSERT_EQ(w, img.width());
    ASSERT_EQ(h, img.height());
    if (img.depth() == 24) {
      EXPECT_EQ(Psnr(img, rgb), 99.0) << name << ": ImageMagick read other pixels";
    }
    ++written_;
  }

  // ImageMagick's own triangle resize of the input file.
  std::vector<BYTE> Reference(const std::string& input, int width, int height) {
    const std::string out = Path("ref-" + std::to_string(width) + "x" + std::to_string(height) + ".ppm");
    EXPECT_TRUE(RunCommand("convert " + Quote(input) + " -filter Triangle -resize " + std::to_string(width) +
                    "x" + std::to_string(height) + "! " + Quote(out)));
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    EXPECT_TRUE(ReadPpm(out, &w, &h, &rgb));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return rgb;
  }

  std::string dir_;
  int written_ = 0;
};

TEST_F(ImageMagickTest, EveryMethodAndFilterDownToAThumbnailAndUpTwice) {
  const int sw = 320, sh = 240;
  Image photo(sw, sh, 24);
  geomtest::PaintPhoto(photo);
  const std::string input = Path("photo.bmp");
  ASSERT_TRUE(geomtest::WriteBmp(input, photo));

  // An 8-bit grey copy for the palette path of DIB_Zoom.
  Image grey(sw, sh, 8);
  grey.GreyPalette();
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      const BYTE* p = photo.BGR(x, y);
      grey.SetIndex(x, y, (p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8);
    }
  }

  struct Size { const char* name; int w, h; };
  const Size sizes[] = {{"thumb", 96, 72}, {"up2x", 2 * sw, 2 * sh}};
  const char* const filters[] = {"point", "box", "triangle", "quadratic", "cubic", "catrom", "mitchell",
                                 "gaussian", "sinc", "bessel", "hanning", "hamming", "blackman", "kaiser"};
  for (const Size& size : sizes) {
    const std::vector<BYTE> reference = Reference(input, size.w, size.h);
    for (int method : {0, 1, 2, 3, 4, 5}) {
      Image out(size.w, size.h, 24);
      ASSERT_EQ(DIB_Zoom(nullptr, photo.header(), photo.bits(), method, out.header(), out.bits()), 1) << method;
      WriteAndCheck(std::string("zoom-m") + std::to_string(method) + "-" + size.name, out);
      if (method == ZOOMMETHOD_BILINEAR) {
        const double psnr = Psnr(out, reference);
        RecordProperty(std::string("psnr_bilinear_") + size.name, std::to_string(psnr));
        EXPECT_GT(psnr, 35.0) << "bilinear " << size.name;
      }
    }
    Image palette(size.w, size.h, 8);
    palette.GreyPalette();
    ASSERT_EQ(DIB_Zoom(nullptr, grey.header(), grey.bits(), ZOOMMETHOD_NEAREST, palette.header(), palette.bits()), 1);
    WriteAndCheck(std::string("zoom-pal8-") + size.name, palette);

    for (const char* filter : filters) {
      Image out(size.w, size.h, 24);
      ZoomFilterOptions o{};
      o.xFilter = filter;
      ASSERT_EQ(DIB_ZoomFilterEx(nullptr, &o, photo.header(), photo.bits(), out.header(), out.bits()), 1) << filter;
      WriteAndCheck(std::string("filter-") + filter + "-" + size.name, out);
      if (std::string(filter) == "triangle") {
        const double psnr = Psnr(out, reference);
        RecordProperty(std::string("psnr_triangle_") + size.name, std::to_string(psnr));
        EXPECT_GT(psnr, 35.0) << "triangle " << size.name;
      }
    }
    for (int mode : {ZOOMFILTER_MODE_MITCHELL, ZOOMFILTER_MODE_TRIANGLE}) {
      Image out(size.w, size.h, 24);
      ASSERT_EQ(DIB_ZoomFilter(nullptr, mode, photo.header(), photo.bits(), out.header(), out.bits()), 1);
      WriteAndCheck(std::string("zoomfilter-mode") + std::to_string(mode) + "-" + size.name, out);
      if (mode == ZOOMFILTER_MODE_TRIANGLE) {
        EXPECT_GT(Psnr(out, reference), 35.0) << "DIB_ZoomFilter triangle " << size.name;
      }
    }
  }
  EXPECT_EQ(written_, 2 * (6 + 1 + 14 + 2));
}

}  // namespace

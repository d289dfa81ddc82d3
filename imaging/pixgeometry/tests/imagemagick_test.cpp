// Zoom results checked by ImageMagick: every DIB_Zoom method and every named filter of the
// filtered resampler, down to a thumbnail and up 2x, written as BMP files that ImageMagick
// must open with the right size and pixels; the triangle and bilinear results must be close
// to ImageMagick's own triangle resize. Skipped when ImageMagick is not installed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imagemagick_tools.h"
#include "pixgeometry.h"
#include "test_images.h"

namespace imagemagick_test {  // one unity batch may hold several test files

using geomtest::Image;
using geomtest::ReadPpm;
using geomtest::RunCommand;

namespace {

bool HaveImageMagick() {
  std::string version;
  return RunCommand("convert -version", &version) &&
         version.find("ImageMagick") != std::string::npos &&
         RunCommand("identify -version", &version) &&
         version.find("ImageMagick") != std::string::npos;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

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

// The r, g, b rows from the top of a 24-bit image, as ReadPpm gives them.
std::vector<BYTE> Rgb(const Image& img) {
  std::vector<BYTE> rgb;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const BYTE* p = img.BGR(x, y);
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  }
  return rgb;
}

class ImageMagickTest : public ::testing::Test {
 protected:
  // A written file: its name, size, and r, g, b rows from the top (24-bit images only).
  struct Written {
    std::string name;
    int width, height;
    std::vector<BYTE> rgb;
  };

  void SetUp() override {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (convert, identify) is not installed";
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pixgeometry-im-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes the image; CheckWritten() has ImageMagick read it back.
  void Write(const std::string& name, const Image& img) {
    ASSERT_TRUE(geomtest::WriteBmp(Path(name + ".bmp"), img)) << name;
    Written w{name, img.width(), img.height(), {}};
    if (img.depth() == 24) w.rgb = Rgb(img);
    written_.push_back(std::move(w));
  }

  // ImageMagick reads every written file, in one identify and one convert run: each must have
  // its size, and a 24-bit one its pixels.
  void CheckWritten() {
    std::string files;
    std::vector<geomtest::Conversion> table;
    for (const Written& w : written_) {
      files += " " + Quote(Path(w.name + ".bmp"));
      table.push_back({Path(w.name + ".bmp"), "", Path(w.name + ".ppm")});
    }
    std::string sizes;
    ASSERT_TRUE(RunCommand("identify -format '%w %h\\n'" + files, &sizes));
    ASSERT_TRUE(geomtest::ConvertAll(table));
    std::istringstream lines(sizes);
    for (const Written& w : written_) {
      std::string size;
      std::getline(lines, size);
      EXPECT_EQ(size, std::to_string(w.width) + " " + std::to_string(w.height)) << w.name;
      CheckPpm(w);
    }
  }

  // ImageMagick's reading of one written file: its size and, at 24 bits, its pixels.
  void CheckPpm(const Written& w) {
    int width = 0, height = 0;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(ReadPpm(Path(w.name + ".ppm"), &width, &height, &rgb)) << w.name;
    ASSERT_EQ(width, w.width);
    ASSERT_EQ(height, w.height);
    if (!w.rgb.empty()) {
      EXPECT_TRUE(rgb == w.rgb) << w.name << ": ImageMagick read other pixels";
    }
    ++checked_;
  }

  // ImageMagick's own triangle resizes of the input file to each size, in one run.
  std::vector<std::vector<BYTE>> References(const std::string& input,
                                            const std::vector<std::pair<int, int>>& sizes) {
    std::vector<geomtest::Conversion> table;
    for (auto [width, height] : sizes) {
      const std::string wh = std::to_string(width) + "x" + std::to_string(height);
      table.push_back({input, "-filter Triangle -resize " + wh + "!", Path("ref-" + wh + ".ppm")});
    }
    EXPECT_TRUE(geomtest::ConvertAll(table));
    std::vector<std::vector<BYTE>> references;
    for (size_t k = 0; k < sizes.size(); ++k) {
      int w = 0, h = 0;
      references.emplace_back();
      EXPECT_TRUE(ReadPpm(table[k].output, &w, &h, &references.back()));
      EXPECT_EQ(w, sizes[k].first);
      EXPECT_EQ(h, sizes[k].second);
    }
    return references;
  }

  std::string dir_;
  std::vector<Written> written_;
  int checked_ = 0;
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

  struct Size {
    const char* name;
    int w, h;
  };
  const Size sizes[] = {{"thumb", 96, 72}, {"up2x", 2 * sw, 2 * sh}};
  const char* const filters[] = {"point",   "box",      "triangle", "quadratic", "cubic",
                                 "catrom",  "mitchell", "gaussian", "sinc",      "bessel",
                                 "hanning", "hamming",  "blackman", "kaiser"};
  std::vector<std::pair<int, int>> dimensions;
  for (const Size& size : sizes) dimensions.push_back({size.w, size.h});
  const std::vector<std::vector<BYTE>> references = References(input, dimensions);
  for (size_t k = 0; k < std::size(sizes); ++k) {
    const Size& size = sizes[k];
    const std::vector<BYTE>& reference = references[k];
    for (int method : {0, 1, 2, 3, 4, 5}) {
      Image out(size.w, size.h, 24);
      ASSERT_EQ(DIB_Zoom(nullptr, photo.header(), photo.bits(), method, out.header(), out.bits()),
                1)
          << method;
      Write(std::string("zoom-m") + std::to_string(method) + "-" + size.name, out);
      if (method == ZOOMMETHOD_BILINEAR) {
        const double psnr = Psnr(out, reference);
        RecordProperty(std::string("psnr_bilinear_") + size.name, std::to_string(psnr));
        EXPECT_GT(psnr, 35.0) << "bilinear " << size.name;
      }
    }
    Image palette(size.w, size.h, 8);
    palette.GreyPalette();
    ASSERT_EQ(DIB_Zoom(nullptr, grey.header(), grey.bits(), ZOOMMETHOD_NEAREST, palette.header(),
                       palette.bits()),
              1);
    Write(std::string("zoom-pal8-") + size.name, palette);

    for (const char* filter : filters) {
      Image out(size.w, size.h, 24);
      ZoomFilterOptions o{};
      o.xFilter = filter;
      ASSERT_EQ(
          DIB_ZoomFilterEx(nullptr, &o, photo.header(), photo.bits(), out.header(), out.bits()), 1)
          << filter;
      Write(std::string("filter-") + filter + "-" + size.name, out);
      if (std::string(filter) == "triangle") {
        const double psnr = Psnr(out, reference);
        RecordProperty(std::string("psnr_triangle_") + size.name, std::to_string(psnr));
        EXPECT_GT(psnr, 35.0) << "triangle " << size.name;
      }
    }
    for (int mode : {ZOOMFILTER_MODE_MITCHELL, ZOOMFILTER_MODE_TRIANGLE}) {
      Image out(size.w, size.h, 24);
      ASSERT_EQ(
          DIB_ZoomFilter(nullptr, mode, photo.header(), photo.bits(), out.header(), out.bits()), 1);
      Write(std::string("zoomfilter-mode") + std::to_string(mode) + "-" + size.name, out);
      if (mode == ZOOMFILTER_MODE_TRIANGLE) {
        EXPECT_GT(Psnr(out, reference), 35.0) << "DIB_ZoomFilter triangle " << size.name;
      }
    }
  }
  CheckWritten();
  EXPECT_EQ(checked_, 2 * (6 + 1 + 14 + 2));
}

}  // namespace

}  // namespace imagemagick_test

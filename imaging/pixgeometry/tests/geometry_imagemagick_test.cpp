// Mirrors and quarter turns checked by ImageMagick: the source is written as a BMP file,
// ImageMagick flops, flips or turns it, and its pixels must equal ours (24 and 8 bits, odd
// widths). Skipped when ImageMagick is not installed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "imagemagick_tools.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "test_images.h"

namespace geometry_imagemagick_test {  // one unity batch may hold several test files

using geomtest::Image;
using geomtest::ReadPpm;
using geomtest::RunCommand;

namespace {

// An image handed back by the functions under test, wrapped for reading.
struct Result {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Result() { DIB_Free(header, bits); }
};

// Red, green, blue of pixel (x, y) (y from the top) of any depth.
void Rgb(const BITMAPINFOHEADER* h, const BYTE* bits, int x, int y, BYTE out[3]) {
  const int stride = ((h->biBitCount * h->biWidth + 31) / 32) * 4;
  const BYTE* row = bits + static_cast<size_t>(h->biHeight - 1 - y) * stride;
  const BYTE* p =
      h->biBitCount == 24 ? row + 3 * x : reinterpret_cast<const BYTE*>(h) + 40 + 4 * row[x];
  out[0] = p[2];
  out[1] = p[1];
  out[2] = p[0];
}

class GeometryImageMagickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string version;
    if (!RunCommand("convert -version", &version) ||
        version.find("ImageMagick") == std::string::npos) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pixgeometry-rot-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Queues ImageMagick's `operation` on the image, to be compared with ours by CompareAll().
  void Compare(const std::string& input, const std::string& operation, const Result& ours,
               const std::string& what) {
    table_.push_back({input, operation, dir_ + "/out" + std::to_string(table_.size()) + ".ppm"});
    checks_.push_back({&ours, what});
  }

  // Runs ImageMagick once for every queued operation, then compares each result with ours.
  void CompareAll() {
    ASSERT_TRUE(geomtest::ConvertAll(table_));
    for (size_t k = 0; k < table_.size(); ++k) {
      CompareWithFile(table_[k].output, *checks_[k].ours, checks_[k].what);
    }
  }

  // ImageMagick's result in `ppm` against ours.
  void CompareWithFile(const std::string& ppm, const Result& ours, const std::string& what) {
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(ReadPpm(ppm, &w, &h, &rgb)) << what;
    ASSERT_EQ(w, ours.header->biWidth) << what;
    ASSERT_EQ(h, ours.header->biHeight) << what;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        BYTE p[3];
        Rgb(ours.header, ours.bits, x, y, p);
        const BYTE* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
            << what << " at " << x << "," << y;
      }
    }
  }

  struct Check {
    const Result* ours;
    std::string what;
  };
  std::vector<geomtest::Conversion> table_;
  std::vector<Check> checks_;
  std::string dir_;
};

TEST_F(GeometryImageMagickTest, MirrorsAndQuarterTurns) {
  Result results[2][4];  // flop, flip, left, right of each depth
  for (int depth : {8, 24}) {
    Image src(37, 21, depth);
    if (depth == 24) {
      geomtest::PaintPhoto(src);
    } else {
      for (int i = 0; i < 256; ++i)
        src.SetEntry(i, static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i));
      for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) src.SetIndex(x, y, (x * 7 + y * 11) & 255);
      }
    }
    const std::string d = " depth " + std::to_string(depth);
    const std::string bmp = dir_ + "/in" + std::to_string(depth) + ".bmp";
    ASSERT_TRUE(geomtest::WriteBmp(bmp, src));
    auto& [flop, flip, left, right] = results[depth == 24];
    ASSERT_EQ(kqImgMirror1(nullptr, src.header(), src.bits(), &flop.header, &flop.bits), 1);
    ASSERT_EQ(kqImgMirror2(nullptr, src.header(), src.bits(), &flip.header, &flip.bits), 1);
    // A positive angle turns counter-clockwise as displayed; ImageMagick's -rotate turns
    // clockwise.
    ASSERT_EQ(kqImgRotate2(nullptr, std::numbers::pi / 2, 0, src.header(), src.bits(), &left.header,
                           &left.bits),
              1);
    ASSERT_EQ(kqImgRotate2(nullptr, -std::numbers::pi / 2, 0, src.header(), src.bits(),
                           &right.header, &right.bits),
              1);
    Compare(bmp, "-flop", flop, "flop" + d);
    Compare(bmp, "-flip", flip, "flip" + d);
    Compare(bmp, "-rotate -90", left, "left" + d);
    Compare(bmp, "-rotate 90", right, "right" + d);
  }
  CompareAll();
}

}  // namespace

}  // namespace geometry_imagemagick_test

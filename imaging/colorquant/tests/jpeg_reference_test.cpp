// The quantizers against libjpeg-turbo's quantizers of the same family: a JPEG is decoded
// with `djpeg -ppm`, quantized here, and compared with `djpeg -colors N` of the same file
// (median cut and colour cube with the same rules, so the colour sets must agree and the
// mapping must be as close to the picture as libjpeg's).
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colorquant.h"
#include "dib_images.h"
#include "child_process.h"

namespace jpeg_reference_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

// Each test starts from a painted picture that goes through cjpeg and djpeg, and the decoded
// pixels become the shared source in src_. A test quantizes src_, has djpeg quantize the same
// JPEG, and turns both results into lists of 0xRRGGBB colours, top row first. Working on colours
// rather than indices makes the order of the two palettes irrelevant. The lists are then compared
// by colour set, mean error against src_ and share of equal pixels. SetUp must have filled dir_,
// jpeg_ and src_ before any of the helpers that read them run.
bool RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Walks PATH entry by entry. The `<=` lets a trailing colon yield one last empty entry, since
// substr at p.size() is valid and returns an empty string.
bool Have(const char* tool) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir =
        p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::vector<unsigned char> ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// The caller must ensure that at + 3 is inside the buffer. The top byte is widened to unsigned
// first, because shifting a promoted int by 24 could reach the sign bit.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// A picture with smooth areas, edges and texture, like a small photograph.
void Paint(const Dib& d) {
  // A fixed seed and wrapping 32-bit arithmetic give the same picture on every run.
  uint32_t seed = 2024;
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double fx = x / static_cast<double>(d.W()), fy = y / static_cast<double>(d.H());
      double r = 200 * fx + 40 * std::sin(fy * 9), g = 60 + 150 * fy * fx, b = 220 - 180 * fy;
      const double cx = fx - 0.6, cy = fy - 0.4;
      if (cx * cx + cy * cy < 0.04) r = 240 - 60 * fy, g = 200, b = 40;
      // Written after the disc, so the grey band wins where they overlap. At 203 x 151 it covers
      // columns 41 to 66 from row 76 down.
      if (x > d.W() / 5 && x < d.W() / 3 && y > d.H() / 2) r = g = b = 30 + 100 * fy;
      // Grain from -6 to 6: a top byte of 255 gives 255 % 13 = 8, hence 2. All three channels
      // share it, so it changes brightness rather than hue.
      const int n = static_cast<int>((seed >> 24) % 13) - 6;
      // The clamp is needed: at the left edge red is 40 * sin(fy * 9), which goes below zero.
      auto c = [n](double v) {
        int i = static_cast<int>(v) + n;
        return i < 0 ? 0 : i > 255 ? 255 : i;
      };
      d.SetRGB(x, y, c(r), c(g), c(b));
    }
}

class JpegReference : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("djpeg") || !Have("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
    std::string tmplPattern = pftest::TempPattern("quantref.XXXXXX");
    char* tmpl = tmplPattern.data();
    // mkdtemp rewrites the X's in place, so it needs a mutable buffer, and dir_ is taken only
    // after it succeeds.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    Dib pic(kW, kH, 24);
    Paint(pic);
    {
      std::ofstream f(dir_ + "/in.ppm", std::ios::binary);
      f << "P6\n" << kW << " " << kH << "\n255\n";
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t c = pic.Colour(x, y);
          const char px[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                              static_cast<char>(c)};
          f.write(px, 3);
        }
    }
    jpeg_ = dir_ + "/in.jpg";
    ASSERT_TRUE(RunTool({"cjpeg", "-quality", "90", "-outfile", jpeg_, dir_ + "/in.ppm"}));
    // JPEG is lossy, so the source must be the decoded picture, not the painted one; otherwise the
    // two quantizers would start from different pixels.
    ASSERT_TRUE(RunTool({"djpeg", "-ppm", "-outfile", dir_ + "/dec.ppm", jpeg_}));
    const auto ppm = ReadFile(dir_ + "/dec.ppm");
    const std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    // The header is 15 bytes here and the pixels 91959, so the file must have 91974 bytes. This
    // also keeps the indexing below in bounds.
    ASSERT_EQ(ppm.size(), head.size() + 3u * kW * kH);
    src_ = std::make_unique<Dib>(kW, kH, 24);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const unsigned char* p = &ppm[head.size() + 3u * (static_cast<size_t>(y) * kW + x)];
        src_->SetRGB(x, y, p[0], p[1], p[2]);
      }
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when dir_ is still empty. The files go first
    // because rmdir removes only an empty directory; unlinking one that was not created does no
    // harm.
    if (!dir_.empty()) {
      for (const char* f : {"/in.ppm", "/in.jpg", "/dec.ppm", "/ref.bmp"})
        unlink((dir_ + f).c_str());
      rmdir(dir_.c_str());
    }
  }

  // libjpeg's quantized picture as colours, top row first.
  std::vector<uint32_t> Reference(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"djpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-bmp", "-outfile", dir_ + "/ref.bmp", jpeg_});
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(RunTool(args));
    const auto b = ReadFile(dir_ + "/ref.bmp");
    std::vector<uint32_t> out;
    // Too short for the 14-byte file header plus a 40-byte info header. The empty result then
    // fails the size check in Compare.
    if (b.size() < 54) return out;
    const uint32_t off = Le32(b, 10), hsize = Le32(b, 14);
    EXPECT_EQ(Le32(b, 18), static_cast<uint32_t>(kW));
    EXPECT_EQ(b[28], 8);
    // Rows are padded to four bytes: 203 becomes 204.
    const size_t stride = (kW + 3u) & ~3u;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // BMP rows run bottom up, so picture row 0 starts 150 * 204 = 30600 bytes into the pixels.
        const unsigned i = b[off + static_cast<size_t>(kH - 1 - y) * stride + x];
        // Palette entries are four bytes, blue first, after both headers: with a 40-byte info
        // header, index 2 is at 62.
        const size_t e = 14 + hsize + 4u * i;
        out.push_back((uint32_t{b[e + 2]} << 16) | (b[e + 1] << 8) | b[e]);
      }
    return out;
  }

  std::vector<uint32_t> Ours(const Dib& d) {
    std::vector<uint32_t> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out.push_back(d.Colour(x, y));
    return out;
  }

  // Mean absolute difference per channel. q must hold kW * kH colours, as k runs in step with the
  // pixels of src_.
  double MeanError(const std::vector<uint32_t>& q) {
    double sum = 0;
    size_t k = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x, ++k) {
        const uint32_t s = src_->Colour(x, y);
        for (int sh : {16, 8, 0})
          sum += std::abs(static_cast<int>((s >> sh) & 255) - static_cast<int>((q[k] >> sh) & 255));
      }
    return sum / (3.0 * kW * kH);
  }

  static double Agreement(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t same = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) same += a[i] == b[i];
    return static_cast<double>(same) / static_cast<double>(a.size());
  }

  void Compare(const char* what, const std::vector<uint32_t>& ours,
               const std::vector<uint32_t>& ref, bool sameSet, double minAgreement) {
    // Must come first: MeanError would read past the end of a shorter ref.
    ASSERT_EQ(ours.size(), ref.size());
    const std::set<uint32_t> a(ours.begin(), ours.end()), b(ref.begin(), ref.end());
    const double eo = MeanError(ours), er = MeanError(ref), agree = Agreement(ours, ref);
    std::printf("%-28s colours %zu / %zu, mean error %.3f / %.3f, same pixels %.4f\n", what,
                a.size(), b.size(), eo, er, agree);
    for (size_t i = 0; i < ours.size(); ++i)
      if (ours[i] != ref[i]) {
        std::printf("  first difference at x %zu, y %zu\n", i % kW, i / kW);
        break;
      }
    if (sameSet) {
      EXPECT_EQ(a, b) << what;
    } else {
      // std::includes needs sorted ranges, which std::set provides; here our colours need only be
      // a subset of the reference's.
      EXPECT_TRUE(std::includes(b.begin(), b.end(), a.begin(), a.end())) << what;
    }
    // A reference error of 5.0 allows 5.15; the constant leaves some room when the error is near
    // zero.
    EXPECT_LE(eo, er * 1.02 + 0.05) << what;
    EXPECT_GE(agree, minAgreement) << what;
  }

  // A width that is not a multiple of four makes both 8-bit and 24-bit rows carry padding.
  static constexpr int kW = 203, kH = 151;
  std::string dir_, jpeg_;
  std::unique_ptr<Dib> src_;
};

TEST_F(JpegReference, TwoPass256) {
  for (int mode : {QUANT2_NODITHER, QUANT2_FSDITHER}) {
    Dib dst(kW, kH, 8);
    ASSERT_GT(DIB_TwoPassQuantizer(src_->header, src_->bits, 256, mode, dst.header, dst.bits), 200);
    const auto ref =
        Reference({"-colors", "256", "-dither", mode == QUANT2_NODITHER ? "none" : "fs"});
    Compare(mode == QUANT2_NODITHER ? "two-pass 256, none" : "two-pass 256, fs", Ours(dst), ref,
            true, 1.0);
  }
}

TEST_F(JpegReference, OnePass216And252) {
  struct Mode {
    int mode;
    const char* dither;
  };
  const Mode modes[] = {
      {QUANT1_NODITHER, "none"}, {QUANT1_ORDERED, "ordered"}, {QUANT1_FSDITHER, "fs"}};
  // 216 is 6 x 6 x 6, but 252 is no cube, so its channels cannot all have the same number of
  // levels.
  for (int colours : {216, 252})
    for (const Mode& m : modes) {
      Dib dst(kW, kH, 8);
      ASSERT_EQ(
          DIB_OnePassQuantizer(src_->header, src_->bits, colours, m.mode, dst.header, dst.bits),
          colours);
      // The cube is stored from white down: entry k is cube entry total - 1 - k.
      const RGBQUAD* t = dst.Table();
      // The AND is 255 only if all three channels are 255; the OR below is 0 only if all are 0.
      EXPECT_EQ(t[0].rgbRed & t[0].rgbGreen & t[0].rgbBlue, 255);
      EXPECT_EQ(t[colours - 1].rgbRed | t[colours - 1].rgbGreen | t[colours - 1].rgbBlue, 0);
      const auto ref =
          Reference({"-colors", std::to_string(colours), "-onepass", "-dither", m.dither});
      const std::string what = "one-pass " + std::to_string(colours) + ", " + m.dither;
      Compare(what.c_str(), Ours(dst), ref, true, 1.0);
    }
}

}  // namespace

}  // namespace jpeg_reference_test

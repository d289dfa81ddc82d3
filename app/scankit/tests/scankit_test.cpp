// The scanner library over SANE's own `test` backend (device test:0) in a private SANE
// configuration, and the frame packing against hand-made frames.
#include "scankit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scanframe.h"
#include "wait_until.h"

namespace scankit_test {  // one unity batch may hold several test files

// SANE's test backend can lose its reader's buffer when a batch is cancelled just as the reader
// ends (its own leak, seen under load). The backend stays loaded (below) so that the leak check
// can name it, and that leak is not counted.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test\n"; }

namespace {

namespace fs = std::filesystem;

void KeepTestBackendLoaded() {
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1",
        "/usr/lib/aarch64-linux-gnu/sane/libsane-test.so.1", "/usr/lib/sane/libsane-test.so.1"})
    if (dlopen(path, RTLD_NOW | RTLD_NODELETE)) return;
}

// A SANE configuration folder whose dll.conf lists `backends`, made the one SANE reads.
class SaneConfig {
 public:
  explicit SaneConfig(const std::string& backends) {
    dir_ = fs::temp_directory_path() / ("scankit_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "dll.conf") << backends;
    setenv("SANE_CONFIG_DIR", dir_.c_str(), 1);
    KeepTestBackendLoaded();
  }
  ~SaneConfig() {
    unsetenv("SANE_CONFIG_DIR");
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_;
};

struct Locked {
  explicit Locked(HGLOBAL block)
      : block(block), header(static_cast<BITMAPINFOHEADER*>(GlobalLock(block))) {}
  ~Locked() {
    if (header) GlobalUnlock(block);
    GlobalFree(block);
  }
  HGLOBAL block;
  BITMAPINFOHEADER* header;
};

size_t PackedSize(const BITMAPINFOHEADER* h) {
  size_t stride = (static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
  return h->biSize + h->biClrUsed * 4 + stride * h->biHeight;
}

// The first discovery of a process runs aside: the answer comes once it has ended. In a process
// of its own, since the answer is kept for the process (an earlier case may have left one).
PF_CHILD(first_discovery) {
  SaneConfig config("test\n");
  return pftest::WaitUntil([] { return ScanKit_IsAvailable() == 1; }, "the test scanner") ? 0 : 1;
}

// At the start of a process, while the first discovery runs, a scanner is offered (the menus'
// scanner commands are not grey for the seconds SANE takes); choosing the source waits for that
// discovery and finds the scanner.
PF_CHILD(offered_while_searching) {
  SaneConfig config("test\n");
  const int first = ScanKit_IsAvailable();
  const int chosen = ScanKit_SelectSource(nullptr);
  return first == 1 && chosen == 1 && ScanKit_IsAvailable() == 1 ? 0 : 1;
}

TEST(ScanKit, TestBackendDeliversOnePagePerFlatbedBatch) {
  EXPECT_EQ(pftest::ChildProcess::Start("first_discovery").Wait(), 0);
  EXPECT_EQ(pftest::ChildProcess::Start("offered_while_searching").Wait(), 0);
  SaneConfig config("test\n");
  // Choosing the source discovers anew, and the kept answer follows.
  EXPECT_EQ(ScanKit_SelectSource(nullptr), 1);
  EXPECT_EQ(ScanKit_IsAvailable(), 1);
  for (int batch = 0; batch < 2; ++batch) {
    HWND window = reinterpret_cast<HWND>(1);
    HGLOBAL page = ScanKit_Acquire(nullptr, 0, &window);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window, nullptr);
    {
      Locked dib(page);
      ASSERT_NE(dib.header, nullptr);
      // The test backend's default frame: 8-bit grey, a grey ramp table.
      EXPECT_EQ(dib.header->biBitCount, 8);
      EXPECT_GT(dib.header->biWidth, 0);
      EXPECT_GT(dib.header->biHeight, 0);
      EXPECT_EQ(dib.header->biClrUsed, 256u);
      EXPECT_EQ(GlobalSize(page), PackedSize(dib.header));
      const auto* table = reinterpret_cast<const RGBQUAD*>(dib.header + 1);
      EXPECT_EQ(table[200].rgbRed, 200);
      EXPECT_EQ(table[200].rgbBlue, 200);
    }
    // The flatbed's batch ends after its page; the next call starts a new batch.
    EXPECT_EQ(ScanKit_Acquire(nullptr, 0, nullptr), nullptr);
  }
}

TEST(ScanKit, NoDeviceMeansNoImage) {
  SaneConfig config("\n");
  // Choosing a source discovers anew, and the kept answer follows.
  EXPECT_EQ(ScanKit_SelectSource(nullptr), 0);
  EXPECT_EQ(ScanKit_IsAvailable(), 0);
  EXPECT_EQ(ScanKit_Acquire(nullptr, 0, nullptr), nullptr);
}

TEST(ScanKit, PacksFramesBottomUp) {
  // Two lines of two pixels each, in every accepted layout.
  const unsigned char gray8[] = {10, 20, 0, 0, 30, 40, 0, 0};  // 4 bytes a line (padding)
  const unsigned short gray16[] = {0x1100, 0x2200, 0x3300, 0x4400};
  const unsigned char rgb8[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const unsigned char art[] = {0x80, 0x40};  // line 0: black, white; line 1: white, black
  struct Case {
    scankit::FrameFormat format;
    const void* data;
    size_t size;
    int bits;
    std::vector<unsigned char> firstRowOfDib;  // the DIB's bottom row = the last scan line
  } cases[] = {
      {{false, 8, 2, 4, 2}, gray8, sizeof gray8, 8, {30, 40}},
      {{false, 16, 2, 4, 2}, gray16, sizeof gray16, 8, {0x33, 0x44}},
      {{true, 8, 2, 6, 2}, rgb8, sizeof rgb8, 24, {9, 8, 7, 12, 11, 10}},
      {{false, 1, 2, 1, 2}, art, sizeof art, 1, {0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    HGLOBAL block = scankit::PackFrame(c.format, static_cast<const unsigned char*>(c.data), c.size);
    ASSERT_NE(block, nullptr);
    Locked dib(block);
    EXPECT_EQ(dib.header->biBitCount, c.bits);
    EXPECT_EQ(GlobalSize(block), PackedSize(dib.header));
    const auto* row =
        reinterpret_cast<const unsigned char*>(dib.header + 1) + dib.header->biClrUsed * 4;
    EXPECT_EQ(std::vector<unsigned char>(row, row + c.firstRowOfDib.size()), c.firstRowOfDib);
  }
  // Line art's table: 0 white, 1 black.
  HGLOBAL block = scankit::PackFrame({false, 1, 2, 1, 2}, art, sizeof art);
  Locked dib(block);
  const auto* table = reinterpret_cast<const RGBQUAD*>(dib.header + 1);
  EXPECT_EQ(table[0].rgbGreen, 255);
  EXPECT_EQ(table[1].rgbGreen, 0);
}

TEST(ScanKit, RefusesBadFrames) {
  const unsigned char data[16] = {};
  const scankit::FrameFormat bad[] = {
      {false, 8, 2, 4, 5},      // more lines than data
      {false, 4, 2, 4, 2},      // depth 4
      {true, 1, 2, 4, 2},       // 1-bit colour
      {false, 8, 5, 4, 2},      // line shorter than its pixels
      {false, 8, 0, 4, 2},      // no pixels
      {false, 8, 2, 4, -1},     // unknown line count
      {false, 8, 70000, 4, 1},  // too wide
  };
  for (const auto& f : bad) EXPECT_EQ(scankit::PackFrame(f, data, sizeof data), nullptr);
}

}  // namespace

}  // namespace scankit_test

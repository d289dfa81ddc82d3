// Opening items and item paths: the associated program gets the item's file as one argument
// (a recording xdg-open on PATH), paths too long for the caller's buffer are not cut, the
// item-image request reports hidden data, brings a GIF's mask and reads a JPEG thumbnail reduced.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../platform/tests/support/wait_until.h"
#include "items.h"
#include "paint_fixture.h"
#include "scratch_folder.h"
#include "pixhide.h"
#include "platform/automation.h"
#include "platform/layer.h"

namespace openitem_test {  // one unity batch may hold several test files

namespace {

namespace fs = std::filesystem;

// Writes its arguments, NUL-separated, to $PF_RECORDS/xdg-open.<pid> (complete once renamed).
const char kRecorder[] =
    "#!/bin/sh\n"
    "f=\"$PF_RECORDS/$(basename \"$0\").$$\"\n"
    ": > \"$f.tmp\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$f.tmp\"; done\n"
    "mv \"$f.tmp\" \"$f\"\n";

class OpenItem : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"bin", "records", "docs"}) fs::create_directories(folder_.L(d));
    std::ofstream(folder_.L("bin/xdg-open")) << kRecorder;
    chmod(folder_.L("bin/xdg-open").c_str(), 0755);
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", (folder_.L("bin") + ":" + oldPath_).c_str(), 1);
    setenv("PF_RECORDS", folder_.L("records").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("PF_RECORDS");
  }
  // A control whose focus item has the file `linuxPath` (given in the suite's form).
  void Item(const std::string& linuxPath) {
    char suite[MAX_PATH];
    ASSERT_GT(PfFromLinuxPath(linuxPath.c_str(), suite, sizeof suite), 0u);
    control_.Send(OVM_SETITEMCOUNT, 1);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_PATH | ITEMMASK_DEFERRED;
    info.path = suite;
    control_.Send(OVM_SETITEM, 0, &info);
    control_.Send(OVM_SETFOCUSITEM, 0);
  }
  // The argument lists xdg-open was run with, once `count` runs are recorded.
  std::vector<std::vector<std::string>> Records(size_t count) {
    std::vector<std::vector<std::string>> out;
    auto collect = [&] {
      out.clear();
      for (auto& e : fs::directory_iterator(folder_.L("records"))) {
        if (e.path().extension() == ".tmp") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::vector<std::string> args;
        const std::string all = s.str();
        for (size_t at = 0; at < all.size();) {
          const size_t end = all.find('\0', at);
          args.push_back(all.substr(at, end - at));
          at = end + 1;
        }
        out.push_back(args);
      }
      return out.size() >= count;
    };
    pftest::WaitUntil(collect, "xdg-open");
    return out;
  }

  pftest::ScratchFolder folder_{"ovpaint"};
  ovpainttest::Control control_;
  std::string oldPath_;
};

TEST_F(OpenItem, TheAssociatedProgramGetsThePathAsOneArgument) {
  const std::string file = folder_.L("docs/my \"best\" shot; rm -rf x.png");
  std::ofstream(file) << "png";
  Item(file);
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 1), 1);
  auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].size(), 1u);
  EXPECT_EQ(fs::path(records[0][0]), fs::path(file));
}

// Modes 0 and 3 open frames of the viewer library (one per item, one slide viewer per control),
// and a second request brings the same frame forward; what is not a picture extracts nothing.
TEST_F(OpenItem, ViewerModesOpenOneFrameEachAndOtherModesNeedTheirTarget) {
  const std::string file = folder_.L("docs/a.bmp");
  // A 2 x 2 24-bit BMP.
  const unsigned char bmp[] = {'B', 'M', 70, 0, 0,   0, 0, 0, 0, 0, 54, 0,   0, 0, 40, 0, 0,  0,
                               2,   0,   0,  0, 2,   0, 0, 0, 1, 0, 24, 0,   0, 0, 0,  0, 16, 0,
                               0,   0,   0,  0, 0,   0, 0, 0, 0, 0, 0,  0,   0, 0, 0,  0, 0,  0,
                               255, 0,   0,  0, 255, 0, 0, 0, 0, 0, 0,  255, 0, 0, 0,  0};
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
  Item(file);
  OverviewControl* c = control_.record();
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 0), 1);
  const HWND frame = c->items[0]->itemViewer;
  ASSERT_TRUE(frame && IsWindow(frame));
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 0), 1);
  EXPECT_EQ(c->items[0]->itemViewer, frame);  // brought forward, no second frame
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 3), 1);
  const HWND slides = c->linkedViewer;
  ASSERT_TRUE(slides && IsWindow(slides));
  EXPECT_NE(slides, frame);
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 3), 1);
  EXPECT_EQ(c->linkedViewer, slides);
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 5), 0);
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 2), 0);  // no link path
  DestroyWindow(frame);
  DestroyWindow(slides);
  const std::string text = folder_.L("docs/b.png");
  std::ofstream(text) << "png";
  Item(text);
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 4), 0);  // not a picture: nothing to extract from
}

// A picture that cannot be read (a JPEG cut short) is told by one box and leaves no empty viewer
// frame behind it.
TEST_F(OpenItem, AnItemThatCannotBeReadLeavesNoViewerFrame) {
  const std::string file = folder_.L("docs/truncated_half.jpg");
  std::ofstream(file, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 13);
  Item(file);
  PfModalRecord records[4];
  PfGetModalRecords(records, 4);  // (boxes of earlier cases)
  EXPECT_EQ(control_.Send(OVM_OPENITEM, 0), 1);
  ASSERT_EQ(PfGetModalRecords(records, 4), 1);
  EXPECT_NE(std::string(records[0].title).find("truncated_half.jpg"), std::string::npos);
  const HWND frame = control_.record()->items[0]->itemViewer;
  EXPECT_FALSE(frame && IsWindow(frame));
  if (frame && IsWindow(frame)) DestroyWindow(frame);
}

TEST_F(OpenItem, APathLongerThanTheBufferIsNotCopied) {
  control_.Send(OVM_SETITEMCOUNT, 1);
  OverviewItem* item = NewItemRecord();
  ASSERT_TRUE(SetItemPath(item, "C:\\A\\12.jpg", 11));
  control_.record()->items[0] = item;
  char buffer[12];
  memset(buffer, 'x', sizeof buffer);
  ItemTextRequest request{0, 10, buffer};
  EXPECT_EQ(control_.Send(OVM_GETITEMPATH, 0, &request), 0);
  EXPECT_EQ(buffer[0], 0);
  request.bufferSize = 12;
  EXPECT_EQ(control_.Send(OVM_GETITEMPATH, 0, &request), 1);
  EXPECT_STREQ(buffer, "C:\\A\\12.jpg");
  EXPECT_EQ(control_.Send(OVM_GETITEMPATH, 2, &request), 0);  // no link path
  request.index = -1;                                         // the target item
  control_.Send(OVM_SETFOCUSITEM, 0);
  EXPECT_EQ(control_.Send(OVM_GETITEMPATH, 3, &request), 1);
}

// Hidden data counts only in a container of this suite's own versions; the probe runs on the
// picture as read, before the thumbnail.
TEST_F(OpenItem, TheItemImageRequestReportsHiddenDataOfTheSuitesVersionsOnly) {
  const struct {
    const char* tag;  // null: nothing hidden
    int hidden;
  } cases[] = {
      {nullptr, -1}, {STEGO_TAG_V3, STEGO_FOUND}, {STEGO_TAG_V1, STEGO_FOUND}, {"PQ00.00.09", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag ? c.tag : "none");
    BITMAPINFOHEADER tmpl{sizeof tmpl, 64, 48, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BITMAPINFOHEADER* dib = nullptr;
    BYTE* bits = nullptr;
    ASSERT_EQ(DIB_Alloc(&tmpl, 0, &dib, &bits), 1);
    const int stride = DIB_GetLineLength(dib, 0);
    for (int i = 0; i < stride * 48; ++i) bits[i] = static_cast<BYTE>(i * 7);
    if (c.tag) {
      StegoContext context{};
      ASSERT_EQ(DIB_InitializeStego(STEGO_METHOD_PLAIN, dib, bits, &context), 1);
      const BYTE payload[] = "note";
      EXPECT_EQ(DIB_Steganography(nullptr, STEGO_METHOD_PLAIN, 0, sizeof payload, payload, 0, 0,
                                  nullptr, 0, c.tag, &context, dib, bits),
                1);
      DIB_ExitStego(STEGO_METHOD_PLAIN, &context);
    }
    const std::string file = folder_.L("p.bmp");
    ASSERT_TRUE(ovpainttest::WriteBmp(file, 64, 48, [&](int x, int y) {
      const BYTE* p = bits + (47 - y) * stride + 3 * x;
      return static_cast<unsigned>(p[0] | p[1] << 8 | p[2] << 16);
    }));
    DIB_Free(dib, bits);
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
    INT thumbSize[2] = {32, 32}, fullSize[2] = {}, hidden = 0;
    ItemImageRequest request{};
    request.file = mf;
    request.imageType = IMGTYPE_BITMAP;
    request.thumbSize = thumbSize;
    request.fullSize = fullSize;
    request.background = static_cast<COLORREF>(-1);
    request.hiddenFlags = &hidden;
    EXPECT_GT(control_.Send(OVM_READITEMIMAGE, 0, &request), 0);
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(fullSize[0], 64);
    EXPECT_EQ(fullSize[1], 48);
    ASSERT_NE(request.image.header, nullptr);
    EXPECT_EQ(request.image.header->biWidth, 32);
    EXPECT_EQ(request.image.header->biHeight, 24);
    DIB_Free(request.image.header, request.image.bits);
    kqFreeFileMem(mf);
    CloseHandle(h);
  }
}

// A GIF with a transparent colour gives its mask, scaled with the thumbnail (255 where the
// picture is transparent, near 0 where not), and its frame scaled into the thumbnail's screen.
TEST_F(OpenItem, AGifThumbnailBringsItsScaledTransparencyMask) {
  const std::string file = folder_.L("p.gif");
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image\n"
                         "im = Image.new('P', (40, 30), 1)\n"
                         "im.putpalette([0, 0, 0, 255, 0, 0] + [0] * 762)\n"
                         "im.paste(0, (0, 0, 20, 30))\n"
                         "im.save('" +
                         file + "', transparency=0)\"")
                            .c_str()),
            0);
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  INT thumbSize[2] = {20, 20};
  ItemAlphaBlock alpha{};
  ItemImageRequest request{};
  request.file = mf;
  request.imageType = IMGTYPE_GIF;
  request.thumbSize = thumbSize;
  request.background = RGB(0, 0, 255);
  request.alpha = &alpha;
  EXPECT_GT(control_.Send(OVM_READITEMIMAGE, 0, &request), 0);
  ASSERT_NE(request.image.header, nullptr);
  EXPECT_EQ(request.image.header->biWidth, 20);
  EXPECT_EQ(request.image.header->biHeight, 15);
  EXPECT_EQ(alpha.screenWidth, 20);
  EXPECT_EQ(alpha.screenHeight, 15);
  EXPECT_EQ(alpha.width, 20);
  EXPECT_EQ(alpha.height, 15);
  BITMAPINFOHEADER* mask = nullptr;
  BYTE* maskBits = nullptr;
  ASSERT_TRUE(kqImageOverView_GetAlphaDIB(&alpha, &mask, &maskBits));
  EXPECT_EQ(mask->biWidth, 20);
  EXPECT_EQ(std::abs(mask->biHeight), 15);
  const int stride = DIB_GetLineLength(mask, 0);
  for (int y : {1, 7, 13}) {
    EXPECT_GT(maskBits[y * stride + 2], 128) << y;   // the transparent left half
    EXPECT_LT(maskBits[y * stride + 17], 128) << y;  // the red right half
  }
  // The picture shows the background where the mask is set.
  const BYTE* left = request.image.bits + 7 * DIB_GetLineLength(request.image.header, 0) + 3 * 2;
  EXPECT_EQ(RGB(left[2], left[1], left[0]), RGB(0, 0, 255));
  kqImageOverView_FreeAlpha(&alpha);
  DIB_Free(request.image.header, request.image.bits);
  kqFreeFileMem(mf);
  CloseHandle(h);
}

// A JPEG thumbnail decoded at a reduced scale keeps the full size and the picture of the
// full-size decode (option bit 2); both come out at the fitted size.
TEST_F(OpenItem, AReducedJpegThumbnailMatchesTheFullDecode) {
  const std::string file = folder_.L("p.jpg");
  ASSERT_EQ(std::system(("convert -size 300x200 plasma:fractal -seed 5 -quality 90 " + file +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  DibImage thumbs[2];
  const DWORD options[2] = {0, 0x4};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(options[i]);
    kqSetFilePosMem(mf, 0);
    INT thumbSize[2] = {40, 40}, fullSize[2] = {};
    ItemImageRequest request{};
    request.file = mf;
    request.imageType = IMGTYPE_JPEG;
    request.thumbSize = thumbSize;
    request.options = options[i];
    request.fullSize = fullSize;
    request.background = static_cast<COLORREF>(-1);
    EXPECT_GT(control_.Send(OVM_READITEMIMAGE, 0, &request), 0);
    EXPECT_EQ(fullSize[0], 300);
    EXPECT_EQ(fullSize[1], 200);
    ASSERT_NE(request.image.header, nullptr);
    EXPECT_EQ(request.image.header->biWidth, 40);
    EXPECT_EQ(std::abs(request.image.header->biHeight), 27);
    thumbs[i] = request.image;
  }
  double sum = 0;
  const int stride = DIB_GetLineLength(thumbs[0].header, 0);
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 40 * 3; ++x) {
      const double e = thumbs[0].bits[y * stride + x] - thumbs[1].bits[y * stride + x];
      sum += e * e;
    }
  EXPECT_GE(10 * std::log10(255.0 * 255.0 * 27 * 40 * 3 / std::max(sum, 1.0)), 30.0);
  for (DibImage& t : thumbs) DIB_Free(t.header, t.bits);
  kqFreeFileMem(mf);
  CloseHandle(h);
}

}  // namespace

}  // namespace openitem_test

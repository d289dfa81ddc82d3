// Thumbnail making through OVM_SETITEM: pictures made by ImageMagick become thumbnails of the
// expected sizes whose pixels agree with vipsthumbnail and `convert -thumbnail`; icons agree
// with icotool's extraction laid on the background; a stored place never outlives its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "items.h"
#include "paint_fixture.h"
#include "scratch_folder.h"
#include "picsource.h"

namespace thumbmake_test {  // one unity batch may hold several test files

namespace {

// Success means exit status 0, so a missing tool fails the calling assertion just like a failed
// conversion. The redirection is appended at the end, so in a chain joined by && it silences only
// the last command.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A picture file read through the format router (any type it knows), or a null pair.
DibImage ReadPicture(const std::string& path) {
  // Both pointers start null, which is the answer on failure; callers test the header before they
  // touch a pixel.
  DibImage dib{};
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return dib;
  MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  const int type = DIB_GetImageType(mf, nullptr);
  // The type is found by reading the stream, so the position goes back to byte 0 before the
  // decoder starts.
  kqSetFilePosMem(mf, 0);
  // A result of zero or less counts as failure and resets the pair, so no half-filled picture
  // leaves here. On success the caller owns the pair and releases it with DIB_Free.
  if (DIB_ReadFile(nullptr, mf, type, 0, 0, nullptr, nullptr, &dib.header, &dib.bits) <= 0)
    dib = {};
  // The MemFile was made on top of h, so it is released before the handle is closed.
  kqFreeFileMem(mf);
  CloseHandle(h);
  return dib;
}

// The colour of pixel (x, y from the top) as 0xRRGGBB (24- and 32-bit pictures).
unsigned Pixel(const DibImage& d, int x, int y) {
  // The stride is asked for rather than computed as width * bpp, because DIB rows are padded to
  // four bytes: 90 pixels of 24 bits take 270 bytes but occupy 272.
  const int bpp = d.header->biBitCount / 8, stride = DIB_GetLineLength(d.header, 0);
  // A positive height means the bottom row is stored first: with a height of 60, y = 0 reads row
  // 59. A negative height means top-down, and y is used as it is.
  const int row = d.header->biHeight > 0 ? d.header->biHeight - 1 - y : y;
  const BYTE* p = d.bits + static_cast<size_t>(row) * stride + x * bpp;
  // DIB pixels lie in memory as blue, green, red. The fourth byte of a 32-bit pixel is left out,
  // so 24-bit and 32-bit pictures can be compared with each other.
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

// Peak signal-to-noise ratio in decibels over the three colour channels; higher means closer. The
// loops take their size from a alone, so b must have the same dimensions, which the caller asserts
// first.
double Psnr(const DibImage& a, const DibImage& b) {
  double sum = 0;
  const int w = a.header->biWidth, h = std::abs(a.header->biHeight);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        // Both channels are cast to int before the subtraction; in unsigned arithmetic 10 - 12
        // would wrap to about four billion and swamp the sum.
        const double e = static_cast<int>((Pixel(a, x, y) >> shift) & 0xFF) -
                         static_cast<int>((Pixel(b, x, y) >> shift) & 0xFF);
        sum += e * e;
      }
  const double mse = sum / (3.0 * w * h);
  // Equal pictures have no error and would divide by zero, so 99 stands for a perfect match.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class ThumbMake : public ::testing::Test {
 protected:
  // A control of one empty slot with the given thumbnail size and style bits.
  void Make(int width, int height, DWORD style = 0) {
    // Assigning a new control destroys the previous one, so tests that loop over cases start each
    // round with a fresh slot. A failed ASSERT in here returns only from Make, not from the test.
    control_ = std::make_unique<ovpainttest::Control>(style);
    ASSERT_EQ(control_->Send(OVM_SETITEMCOUNT, 1), 1);
    const INT size[2] = {width, height};
    ASSERT_EQ(control_->Send(OVM_SETTHUMBSIZE, 0, size), 1);
  }
  // Sends the path for item 0 and hands back the raw answer: 1 when the item was accepted, 0 for a
  // file that cannot be read. The cast is there only because the structure's field is not const.
  LRESULT SetPath(const std::string& path, DWORD mask = ITEMMASK_PATH) {
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = mask;
    info.path = const_cast<LPSTR>(path.c_str());
    return control_->Send(OVM_SETITEM, 0, &info);
  }
  // Looked up anew at each call, since Make replaces the control and its items with it.
  OverviewItem* item() const { return control_->record()->items[0]; }

  // Declared before control_, so it is destroyed after it: the control goes first, while the
  // folder object still exists.
  pftest::ScratchFolder folder_{"ovpaint"};
  std::unique_ptr<ovpainttest::Control> control_;
};

TEST_F(ThumbMake, SizesFollowTheBoxAndTheKeepSizeStyle) {
  const std::string small = folder_.L("small.png"), big = folder_.L("big.jpg");
  ASSERT_TRUE(Shell("convert -size 100x50 gradient:red-blue " + small));
  ASSERT_TRUE(Shell("convert -size 1800x1200 plasma:fractal -seed 3 " + big));
  struct Case {
    std::string file;
    int box[2];
    DWORD style;
    int width, height;
  } cases[] = {
      {small, {160, 160}, 0x800, 100, 50},
      {small, {160, 160}, 0, 160, 80},
      {big, {90, 90}, 0, 90, 60},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + " style " + std::to_string(k.style));
    Make(k.box[0], k.box[1], k.style);
    ASSERT_EQ(SetPath(k.file), 1);
    ASSERT_NE(item()->thumb, nullptr);
    EXPECT_EQ(item()->thumb->biWidth, k.width);
    EXPECT_EQ(std::abs(item()->thumb->biHeight), k.height);
    EXPECT_GT(item()->storedSize, 0u);
    // A finished item answers 3; the reset test below expects 1 once both the thumbnail and its
    // stored place are gone.
    EXPECT_EQ(control_->Send(OVM_GETITEMSTATUS, 0), 3);
  }
}

TEST_F(ThumbMake, AJpegThumbnailRecordsTheFullPicturesSize) {
  const std::string big = folder_.L("big.jpg");
  ASSERT_TRUE(Shell("convert -size 1800x1200 plasma:fractal -seed 3 " + big));
  Make(90, 90);
  ASSERT_EQ(SetPath(big), 1);
  ASSERT_NE(item()->thumb, nullptr);
  EXPECT_EQ(item()->thumb->biWidth, 90);
  // JPEG decoders can deliver a picture at a fraction of its size, so the recorded size must be
  // the file's own 1800x1200, whatever was decoded for the 90-pixel thumbnail.
  EXPECT_EQ(item()->imageWidth, 1800);
  EXPECT_EQ(item()->imageHeight, 1200);
}

TEST_F(ThumbMake, ThumbnailsAgreeWithVipsAndImageMagick) {
  struct Case {
    const char* name;
    const char* make;  // ImageMagick arguments before the file name
  } cases[] = {
      {"photo.jpg", "-size 640x427 plasma:fractal -seed 7 -quality 92"},
      {"ramp.png", "-size 500x300 gradient:yellow-navy -rotate 0"},
      {"rose.bmp", "rose: -resize 420x290! -type TrueColor BMP3:"},
      {"clip.gif", "-size 300x200 gradient:green-white -transparent white"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string make = k.make;
    const std::string file = folder_.L(k.name);
    // A make string ending in a format prefix such as BMP3: must touch the file name, or
    // ImageMagick would not see them as one argument; the others need a space between.
    const bool prefixed = make.back() == ':';
    ASSERT_TRUE(Shell("convert " + make + (prefixed ? "" : " ") + file));
    Make(90, 90);
    ASSERT_EQ(SetPath(file), 1);
    ASSERT_NE(item()->thumb, nullptr);
    // The peers are made at the size the control chose, and the "!" in their geometry forces it
    // exactly. Otherwise rounding of the proportions could leave them a row apart and Psnr could
    // not compare them.
    const int w = item()->thumb->biWidth, h = std::abs(item()->thumb->biHeight);
    // Borrows the item's own pointers, so unlike theirs it is not freed here.
    const DibImage ours{item()->thumb, item()->thumbBitsPtr};
    // The peers at the same size, flattened on the control's image-area colour (white).
    const std::string vips = folder_.L(std::string("vips_") + k.name + ".png");
    const std::string magick = folder_.L(std::string("magick_") + k.name + ".bmp");
    const std::string flat = folder_.L(std::string("flat_") + k.name + ".png");
    const COLORREF back = control_->record()->imageAreaColor;
    char colour[16];
    // A COLORREF keeps red in its low byte, so the channels are taken out one by one to form
    // #RRGGBB. The text needs 8 of the 16 bytes, terminator included.
    snprintf(colour, sizeof colour, "#%02X%02X%02X", GetRValue(back), GetGValue(back),
             GetBValue(back));
    // [0] picks the first frame. Transparent pixels, as in clip.gif, take the background before
    // any scaling, so both peers start from the same opaque picture. The quotes keep the shell
    // from reading # as a comment.
    ASSERT_TRUE(Shell("convert " + file + "[0] -background '" + colour + "' -flatten " + flat));
    ASSERT_TRUE(Shell("vipsthumbnail " + flat + " -s " + std::to_string(w) + "x" +
                      std::to_string(h) + "! -o " + vips));
    // TrueColor and BMP3 give an output without a palette, which Pixel could not read.
    ASSERT_TRUE(Shell("convert " + flat + " -thumbnail " + std::to_string(w) + "x" +
                      std::to_string(h) + "! -type TrueColor BMP3:" + magick));
    for (const std::string& peer : {vips, magick}) {
      DibImage theirs = ReadPicture(peer);
      ASSERT_NE(theirs.header, nullptr) << peer;
      ASSERT_EQ(theirs.header->biWidth, w);
      ASSERT_EQ(std::abs(theirs.header->biHeight), h);
      // Different resampling filters never agree exactly. 30 dB allows a mean square error of
      // about 65, since 65025 / 65 is about 1000, or roughly 8 levels out of 255 per channel.
      EXPECT_GE(Psnr(ours, theirs), 30.0) << peer;
      DIB_Free(theirs.header, theirs.bits);
    }
  }
}

TEST_F(ThumbMake, AnIconWithAMaskEqualsIcotoolsImageOnTheBackground) {
  const std::string png = folder_.L("src.png"), ico = folder_.L("a.ico");
  // A 32 x 32 8-bit icon with a 1-bit mask: a disc that is opaque, the corners transparent.
  ASSERT_TRUE(
      Shell("convert -size 32x32 xc:none -fill '#C03020' -draw 'circle 16,16 16,3' " + png));
  ASSERT_TRUE(Shell("convert " + png + " -colors 16 -define icon:auto-resize=32 " + ico));
  // Style 0x800 keeps the 32-pixel icon at its own size in the 64 box, so its pixels can be
  // compared without any resampling.
  Make(64, 64, 0x800);
  ASSERT_EQ(SetPath(ico), 1);
  ASSERT_NE(item()->thumb, nullptr);
  ASSERT_NE(item()->ext, nullptr);
  EXPECT_EQ(item()->ext->kind, static_cast<DWORD>(IMGTYPE_ICON));
  EXPECT_EQ(item()->imageType, IMGTYPE_ICON);
  // icotool's image laid on the control's background by ImageMagick.
  const COLORREF back = control_->record()->imageAreaColor;
  char colour[16];
  snprintf(colour, sizeof colour, "#%02X%02X%02X", GetRValue(back), GetGValue(back),
           GetBValue(back));
  const std::string extracted = folder_.L("x"), expected = folder_.L("expected.bmp");
  ASSERT_TRUE(Shell("mkdir -p " + extracted + " && icotool -x -o " + extracted + " " + ico));
  // The wildcard stands for the bit depth, which icotool puts at the end of the extracted file's
  // name.
  ASSERT_TRUE(Shell("convert " + extracted + "/a_1_32x32x*.png -background '" + colour +
                    "' -flatten -type TrueColor BMP3:" + expected));
  DibImage theirs = ReadPicture(expected);
  ASSERT_NE(theirs.header, nullptr);
  const DibImage ours{item()->thumb, item()->thumbBitsPtr};
  ASSERT_EQ(ours.header->biWidth, 32);
  int differ = 0;
  // Mismatches are counted and checked once, so a failure reports one number instead of up to 1024
  // messages.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) differ += Pixel(ours, x, y) != Pixel(theirs, x, y);
  EXPECT_EQ(differ, 0);
  DIB_Free(theirs.header, theirs.bits);
}

// The 90 box does not apply here. 4000x3000 is reduced to fit 256, the largest side an icon
// directory entry can record, giving 256x192, while 40x20 is already small enough and is not
// enlarged.
TEST_F(ThumbMake, AnIconAlbumMakesIconsNoLargerThanAnIconDirectoryRecords) {
  const std::string photo = folder_.L("photo.png"), small = folder_.L("small.png");
  ASSERT_TRUE(Shell("convert -size 4000x3000 gradient:white-navy " + photo));
  ASSERT_TRUE(Shell("convert -size 40x20 xc:gold " + small));
  struct Case {
    std::string file;
    int width, height;
  } cases[] = {{photo, 256, 192}, {small, 40, 20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Make(90, 90);
    // Set between Make and SetPath, because the mode has to be in force when the thumbnail is
    // made.
    control_->record()->contentMode = 901;  // an icon album
    ASSERT_EQ(SetPath(k.file), 1);
    ASSERT_NE(item()->thumb, nullptr);
    EXPECT_EQ(item()->thumb->biWidth, k.width);
    EXPECT_EQ(std::abs(item()->thumb->biHeight), k.height);
    EXPECT_EQ(item()->imageType, IMGTYPE_ICON);
    ASSERT_NE(item()->ext, nullptr);
    EXPECT_EQ(item()->ext->kind, static_cast<DWORD>(IMGTYPE_ICON));
    EXPECT_EQ(item()->extSize, 16u);
  }
}

TEST_F(ThumbMake, AResetOrPathlessItemKeepsNoStoredPlace) {
  const std::string file = folder_.L("p.png");
  ASSERT_TRUE(Shell("convert -size 60x40 xc:orange " + file));
  for (DWORD mask : {DWORD{ITEMMASK_RESET}, DWORD{ITEMMASK_PATH}}) {
    Make(90, 90);
    ASSERT_EQ(SetPath(file), 1);
    // Shows that there is a thumbnail and a stored place to lose; without it the checks below
    // would also pass on an item that was never filled.
    ASSERT_EQ(control_->Send(OVM_GETITEMSTATUS, 0), 3);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = mask;  // a reset, or a path set to none
    control_->Send(OVM_SETITEM, 0, &info);
    EXPECT_EQ(control_->Send(OVM_GETITEMSTATUS, 0), 1) << mask;
    EXPECT_EQ(item()->storedSize, 0u);
    EXPECT_EQ(item()->thumb, nullptr);
  }
}

TEST_F(ThumbMake, AMissingFileWithQuietErrorsFailsAtOnce) {
  Make(90, 90);
  // With errorMode 1 the failed read is answered by the return value alone; no hook is installed
  // here to close a message box.
  control_->record()->errorMode = 1;
  EXPECT_EQ(SetPath(folder_.L("none.jpg")), 0);
  EXPECT_EQ(control_->Send(OVM_GETITEMSTATUS, 0), 1);
}

TEST_F(ThumbMake, ADeferredPathWaitsForTheBuilder) {
  const std::string file = folder_.L("d.png");
  ASSERT_TRUE(Shell("convert -size 30x30 xc:teal " + file));
  Make(90, 90);
  // The answer is 1 although nothing has been read yet; needsRead set and storedSize 0 mark the
  // item as waiting.
  EXPECT_EQ(SetPath(file, ITEMMASK_PATH | ITEMMASK_DEFERRED), 1);
  EXPECT_EQ(item()->needsRead, 1);
  EXPECT_EQ(item()->storedSize, 0u);
}

TEST_F(ThumbMake, ADibIsStoredUnchangedOrReduced) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = 300;
  t.biHeight = 200;
  t.biPlanes = 1;
  t.biBitCount = 24;
  DibImage dib{};
  ASSERT_GT(DIB_Alloc(&t, 0, &dib.header, &dib.bits), 0);
  // The pattern repeats every 256 bytes while a row takes 900, so neighbouring rows differ and a
  // shifted or swapped row would show in the memcmp below.
  for (int i = 0; i < DIB_GetLineLength(dib.header, 0) * 200; ++i)
    dib.bits[i] = static_cast<BYTE>(i * 7);
  // With 0 the DIB is taken as a finished thumbnail and stays 300x200 despite the 90 box; with 1
  // it is a picture to be reduced, by 0.3 to 90x60. The recorded image width is 300 either way.
  for (DWORD isPicture : {0u, 1u}) {
    Make(90, 90);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_DIB;
    info.dibHeader = dib.header;
    info.dibBits = dib.bits;
    info.dibIsPicture = isPicture;
    ASSERT_EQ(control_->Send(OVM_SETITEM, 0, &info), 1);
    ASSERT_NE(item()->thumb, nullptr);
    EXPECT_EQ(item()->thumb->biWidth, isPicture ? 90 : 300);
    EXPECT_EQ(item()->thumb->biHeight, isPicture ? 60 : 200);
    EXPECT_EQ(item()->imageWidth, 300);
    if (!isPicture) {
      EXPECT_EQ(memcmp(item()->thumbBitsPtr, dib.bits, DIB_GetLineLength(dib.header, 0) * 200), 0);
    }
  }
  // The test keeps ownership: both rounds send the same pair, and it is freed once after them.
  DIB_Free(dib.header, dib.bits);
}

}  // namespace

}  // namespace thumbmake_test

// The item image stream, the save parameters, the album picture stream and the album file
// reopened for a read-only change.
#include <gtest/gtest.h>

#include <math.h>

#include <optional>
#include <string>
#include <vector>

#include "item_model.h"
#include "python_oracle.h"

namespace stream_test {  // one unity batch may hold several test files

namespace {

// A stream in memory for the writes.
struct MemoryStream {
  // Declared before file, whose initializer takes its address. The stream fills in the buffer
  // through that address, so a MemoryStream must not be copied or moved.
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  // The stream object goes first, then the buffer it was writing to, which is released separately.
  ~MemoryStream() {
    kqFreeFileMem(file);
    kqFree(block);
  }
  // Returns a copy, which stays valid when later writes move the buffer. The range must lie within
  // Size().
  std::string Bytes(INT offset, INT size) const {
    return std::string(reinterpret_cast<const char*>(block) + offset, size);
  }
  DWORD Size() const { return kqGetFileSizeMem(file, nullptr); }
};

// Goes into WriteItemImageToStream as the place of the item's earlier image and comes back as the
// new one. Zeros mean there is no earlier image.
struct Place {
  INT size = 0, offset = 0;
};

// The picture's pixels top-down as R, G, B bytes.
std::string Rgb(const DibImage& dib) {
  std::string out;
  int w = dib.header->biWidth, h = dib.header->biHeight;
  // Rows are padded to a multiple of four bytes: 90 pixels take 270 bytes and occupy 272. This
  // expects 24-bit pixels.
  int stride = (w * 3 + 3) & ~3;
  // A DIB of positive height stores its bottom row first, so counting down yields the top row
  // first, as the outside decoders do.
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const BYTE* p = dib.bits + static_cast<size_t>(y) * stride + 3 * x;
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
    }
  return out;
}

// Returns the likeness in decibels. Different lengths or empty input give 0, which fails any
// useful threshold, and identical data gives 99 instead of a division by zero.
double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter where char is signed: byte 200 would otherwise enter as -56.
    double d = static_cast<BYTE>(a[i]) - static_cast<BYTE>(b[i]);
    sum += d * d;
  }
  double mse = sum / a.size();
  return mse == 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
}

TEST(OverviewStream, EntriesReadBackEqualWithOutsideDecoders) {
  DibImage thumb = ovtest::MakeTestPicture(90, 90, 3);
  MemoryStream stream;
  Place bmp, jpeg;
  ASSERT_EQ(WriteItemImageToStream(nullptr, stream.file, IMGTYPE_BITMAP, 0, thumb.header,
                                   thumb.bits, &bmp.size, &bmp.offset),
            1);
  EXPECT_EQ(bmp.size, 24534);  // 54 + 272 x 90
  EXPECT_EQ(bmp.offset, 0);
  // jpeg still holds zeros, so the image is appended right behind the bitmap, without a gap.
  ASSERT_EQ(WriteItemImageToStream(nullptr, stream.file, IMGTYPE_JPEG, 0, thumb.header, thumb.bits,
                                   &jpeg.size, &jpeg.offset),
            1);
  EXPECT_EQ(jpeg.offset, 24534);
  EXPECT_EQ(stream.Size(), static_cast<DWORD>(jpeg.offset + jpeg.size));
  std::vector<std::optional<std::string>> answers;
  // The function picks the decoder by the first two bytes: "BM" goes to Pillow, everything else
  // through djpeg. Both answers are top-down RGB bytes, the layout Rgb produces.
  if (!suitetest::PythonTable(
          "import io, subprocess\n"
          "from PIL import Image\n"
          "def answer(data):\n"
          "  if data[:2] == b'BM':\n"
          "    return Image.open(io.BytesIO(data)).convert('RGB').tobytes()\n"
          "  ppm = subprocess.run(['djpeg', '-ppm'], input=data, capture_output=True,\n"
          "                       check=True).stdout\n"
          "  return Image.open(io.BytesIO(ppm)).convert('RGB').tobytes()\n",
          {stream.Bytes(bmp.offset, bmp.size), stream.Bytes(jpeg.offset, jpeg.size)}, &answers))
    GTEST_SKIP() << "python3 with Pillow is not available";
  // A decoder that raised an error leaves its answer unset.
  ASSERT_TRUE(answers[0] && answers[1]);
  std::string expected = Rgb(thumb);
  EXPECT_TRUE(*answers[0] == expected);
  // JPEG is lossy, so closeness is tested instead of equality; 35 dB allows a mean squared error
  // of about 20.5.
  EXPECT_GE(Psnr(*answers[1], expected), 35.0);
  DIB_Free(thumb.header, thumb.bits);
}

// Rewrites keep their place when the new encoding fits and move to the end otherwise; the
// next item's image is never touched.
TEST(OverviewStream, RewritesInPlaceOnlyWhatFits) {
  // first and again are the side lengths of the old and new picture, append is passed on to the
  // writer, and inPlace is the expected outcome. A 90 x 90 bitmap takes 24534 bytes: one of 91 x
  // 91 needs 54 + 276 x 91 = 25170 and moves, one of 80 x 80 needs 19254 and stays. With append
  // set, even a smaller picture goes to the end.
  struct Case {
    int type, first, again;
    bool append, inPlace;
  } cases[] = {
      {IMGTYPE_JPEG, 90, 60, false, true},    {IMGTYPE_JPEG, 60, 90, false, false},
      {IMGTYPE_JPEG, 90, 60, true, false},    {IMGTYPE_BITMAP, 90, 90, false, true},
      {IMGTYPE_BITMAP, 90, 91, false, false}, {IMGTYPE_BITMAP, 90, 80, false, true},
      {IMGTYPE_PNG, 90, 30, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.type << " " << k.first << " -> " << k.again);
    MemoryStream stream;
    DibImage a = ovtest::MakeTestPicture(k.first, k.first, 1);
    DibImage b = ovtest::MakeTestPicture(50, 50, 2);
    DibImage again = ovtest::MakeTestPicture(k.again, k.again, 5);
    Place pa, pb;
    ASSERT_EQ(WriteItemImageToStream(nullptr, stream.file, k.type, 0, a.header, a.bits, &pa.size,
                                     &pa.offset),
              1);
    // The second image lies directly behind the first, so a rewrite running past its old space
    // would damage it.
    ASSERT_EQ(WriteItemImageToStream(nullptr, stream.file, k.type, 0, b.header, b.bits, &pb.size,
                                     &pb.offset),
              1);
    std::string next = stream.Bytes(pb.offset, pb.size);
    // The old place and the end of the stream are noted first, because the rewrite updates pa and
    // may lengthen the stream.
    Place old = pa;
    DWORD end = stream.Size();
    ASSERT_EQ(WriteItemImageToStream(nullptr, stream.file, k.type, k.append, again.header,
                                     again.bits, &pa.size, &pa.offset),
              1);
    if (k.inPlace) {
      EXPECT_EQ(pa.offset, old.offset);
      EXPECT_LE(pa.size, old.size);
    } else {
      EXPECT_EQ(pa.offset, static_cast<INT>(end));
    }
    EXPECT_TRUE(stream.Bytes(pb.offset, pb.size) == next);
    // The entry at its new place decodes to the new picture's size.
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    // DIB_ReadFile starts at the stream's current position, which the writes have moved.
    kqSetFilePosMem(stream.file, pa.offset);
    ASSERT_GT(DIB_ReadFile(nullptr, stream.file, k.type, 0, 0, nullptr, nullptr, &header, &bits),
              0);
    EXPECT_EQ(header->biWidth, k.again);
    DIB_Free(header, bits);
    for (DibImage* d : {&a, &b, &again}) DIB_Free(d->header, d->bits);
  }
}

TEST(OverviewStream, NullArgumentsWriteNothing) {
  MemoryStream stream;
  DibImage dib = ovtest::MakeTestPicture(8, 8, 0);
  // Nonzero start values show the difference between the two failures: null arguments leave the
  // place as it was, an unknown type resets it to zero.
  Place p{7, 9};
  EXPECT_EQ(WriteItemImageToStream(nullptr, nullptr, IMGTYPE_JPEG, 0, dib.header, dib.bits, &p.size,
                                   &p.offset),
            0);
  EXPECT_EQ(WriteItemImageToStream(nullptr, stream.file, IMGTYPE_JPEG, 0, nullptr, dib.bits,
                                   &p.size, &p.offset),
            0);
  EXPECT_EQ(WriteItemImageToStream(nullptr, stream.file, IMGTYPE_JPEG, 0, dib.header, dib.bits,
                                   nullptr, &p.offset),
            0);
  EXPECT_EQ(p.size, 7);
  EXPECT_EQ(p.offset, 9);
  EXPECT_EQ(stream.Size(), 0u);
  // A type no writer knows: nothing written, the place is given up.
  EXPECT_EQ(WriteItemImageToStream(nullptr, stream.file, 9999, 0, dib.header, dib.bits, &p.size,
                                   &p.offset),
            0);
  EXPECT_EQ(p.size, 0);
  EXPECT_EQ(p.offset, 0);
  DIB_Free(dib.header, dib.bits);
}

TEST(OverviewStream, SaveParametersTakeTheHostsOptions) {
  // The last value, 0x101, has to arrive as an interlace of 1 and not as 257.
  SaveOptions options{SAVEOPTIONS_SIZE, 0, 1, 55, 10, 1, 0, 0x101};
  FileParam param{};
  EXPECT_EQ(kqImageOV_InitFileParam(IMGTYPE_JPEG, nullptr, &param), 0);
  EXPECT_EQ(kqImageOV_InitFileParam(IMGTYPE_JPEG, &options, nullptr), 0);
  ASSERT_EQ(kqImageOV_InitFileParam(IMGTYPE_JPEG, &options, &param), 1);
  EXPECT_EQ(param.jpeg.quality, 55);
  EXPECT_EQ(param.jpeg.smoothing, 10);
  EXPECT_EQ(param.jpeg.optimize, 1);
  EXPECT_EQ(param.jpeg.progressive, 0);
  ASSERT_EQ(kqImageOV_InitFileParam(IMGTYPE_BITMAP, &options, &param), 1);
  EXPECT_EQ(param.bmp.format, 0);
  EXPECT_EQ(param.bmp.compress, 1);
  ASSERT_EQ(kqImageOV_InitFileParam(IMGTYPE_PNG, &options, &param), 1);
  EXPECT_EQ(param.png.interlace, 1);
  // Both records start zeroed, so bytes that neither call sets still match in the memcmp. None of
  // the options applies to GIF, which therefore gets the plain defaults.
  FileParam gif{}, defaults{};
  ASSERT_EQ(kqImageOV_InitFileParam(IMGTYPE_GIF, &options, &gif), 1);
  DIB_InitFileParam(IMGTYPE_GIF, &defaults);
  EXPECT_EQ(0, memcmp(&gif, &defaults, sizeof gif));
}

TEST(OverviewStream, AlbumSizePicturesGoToAStreamOfTheirOwn) {
  ovtest::ItemModel model(2);
  OverviewControl* c = model.control();
  EXPECT_EQ(c->secondStream, nullptr);
  // The first call creates the stream and later calls return the same one.
  MemFile* stream = AlbumPictureStream(c);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(AlbumPictureStream(c), stream);
  EXPECT_NE(stream, c->albumFile);
  EXPECT_NE(stream, c->streamFile);
  // Copied because the path belongs to the control, which goes away with its window below.
  std::string path = c->secondStreamPath;
  DibImage picture = ovtest::MakeTestPicture(120, 90, 4);
  INT size = 0, offset = 0;
  EXPECT_EQ(WriteItemImageToStream(model.window(), stream, c->storedImageType, 0, picture.header,
                                   picture.bits, &size, &offset),
            1);
  EXPECT_EQ(offset, 0);
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  DIB_Free(picture.header, picture.bits);
  // Destroying the window also removes the stream's file; c must not be used after this.
  DestroyWindow(model.window());
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(OverviewStream, ReopeningTheAlbumFileNeverCreatesIt) {
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  // With 0 as its number GetTempFileNameA creates the file as well, so it is deleted to leave an
  // unused name.
  GetTempFileNameA(folder, "ALB", 0, path);
  DeleteFileA(path);
  bool readOnly = false;
  for (bool writable : {true, false}) {
    EXPECT_EQ(ReopenAlbumFile(path, nullptr, writable, &readOnly), nullptr);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
  }
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CloseHandle(file);
  // Sharing for reading and writing lets the file be opened a second time with write access while
  // this handle is open.
  HANDLE held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (bool writable : {true, false}) {
    MemFile* album = ReopenAlbumFile(path, held, writable, &readOnly);
    ASSERT_NE(album, nullptr);
    // Asking for no write access does not by itself set the flag.
    EXPECT_FALSE(readOnly);
    // The handle is read out of the album object, so it has to be closed before that object is
    // freed.
    CloseHandle(kqGetFileHandleMem(album));
    kqFreeFileMem(album);
  }
  // The handle does not share deletion, so it is closed before the file is deleted.
  CloseHandle(held);
  DeleteFileA(path);
}

}  // namespace

}  // namespace stream_test

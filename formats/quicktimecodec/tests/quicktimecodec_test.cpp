// QuickTime movies, Photoshop and PICT pictures: frames equal ffmpeg's and ImageMagick's decode.
#include <gtest/gtest.h>

#include "movie_fixtures.h"
#include "quicktimecodec.h"

namespace quicktimecodec_test {  // one unity batch may hold several test files

namespace {

using adaptertest::ReadImage;

// The order of the members matters: movie is set to null before result's initializer calls
// QT_OpenMovie. With result declared first, movie's own initializer would run afterwards and wipe
// out the handle just stored.
struct Opened {
  QtMovie* movie = nullptr;
  int result = 0;
  explicit Opened(const std::string& linuxPath)
      : result(QT_OpenMovie(0, SuitePath(linuxPath).c_str(), &movie)) {}
  ~Opened() {
    if (movie) QT_CloseMovie(movie);
  }
};

int Read(QtMovie* movie, int frame, ReadImage* img) {
  return QT_ReadDIB(nullptr, movie, 0, 0, frame, 0, nullptr, nullptr, &img->header, &img->bits);
}

TEST(QuickTime, StartsAndEnds) {
  // The flag is shared by the whole process, so it is cleared first rather than assumed to be
  // clear.
  QT_Exit();
  EXPECT_EQ(QT_IsInitialized(), 0);
  QT_Initialize();
  EXPECT_EQ(QT_IsInitialized(), 1);
  QT_Exit();
  EXPECT_EQ(QT_IsInitialized(), 0);
}

// H.264 with B-frames: frames in display order, out of order and across key frames.
TEST(QuickTime, MovieFramesEqualFfmpegs) {
  const std::string path = movietest::Movie("t.mov");
  Opened m(path);
  ASSERT_EQ(m.result, 1);
  EXPECT_EQ(QT_GetMovieLength(m.movie, 0, 0), 30);
  // The order jumps forward and back (15 to 29, then down to 3), so a decoder that could only step
  // forward would fail here.
  for (int frame : {15, 29, 3, 13, 0}) {
    SCOPED_TRACE(frame);
    ReadImage img;
    ASSERT_EQ(Read(m.movie, frame, &img), 1);
    EXPECT_EQ(img.header->biBitCount, 24);
    EXPECT_TRUE(movietest::Rows(img) == movietest::FfmpegFrame(path, frame));
  }
  // Frame 30 equals the length and is stopped by the length check in QT_ReadDIB. Frame -1 passes
  // that check, so its 0 has to come from HandOutFrame.
  for (int frame : {30, -1}) {
    ReadImage img;
    EXPECT_EQ(Read(m.movie, frame, &img), 0);
    EXPECT_EQ(img.header, nullptr);
  }
}

TEST(QuickTime, PicturesEqualImageMagicksDecode) {
  for (const char* name : {"t.psd", "t.pict"}) {
    SCOPED_TRACE(name);
    const std::string path = movietest::Movie(name);
    Opened m(path);
    ASSERT_EQ(m.result, 1);
    EXPECT_EQ(QT_GetMovieLength(m.movie, 0, 0), 1);
    ReadImage img;
    DibResolution res{};
    ASSERT_EQ(QT_ReadDIB(nullptr, m.movie, 0, 0, 0, 0, &res, nullptr, &img.header, &img.bits), 1);
    // At 37 pixels a packed row is 111 bytes, while a DIB row is padded to 112, so a mix-up of the
    // two strides would show in the pixel comparison.
    EXPECT_EQ(img.header->biWidth, 37);
    EXPECT_EQ(img.header->biHeight, 23);
    EXPECT_EQ(res.x, DIBRESOLUTION_DEFAULT);
    EXPECT_TRUE(movietest::Rows(img) == movietest::MagickPicture(path));
    ReadImage none;
    EXPECT_EQ(Read(m.movie, 1, &none), 0);
  }
}

TEST(QuickTime, OtherFilesAreRefused) {
  const std::string dir = movietest::Movies();
  // The first box states 8 bytes, just its own size and type, and three stray bytes follow. At 11
  // bytes the file is also too short for either PICT version check.
  adaptertest::WriteBytes(dir + "/junk.mov", {0, 0, 0, 8, 'f', 't', 'y', 'p', 1, 2, 3});
  adaptertest::WriteBytes(dir + "/empty.pct", {});
  for (const char* name : {"t.avi", "t.mpg", "junk.mov", "empty.pct", "missing.mov"}) {
    SCOPED_TRACE(name);
    // A non-null start value shows that a failed open really clears the pointer.
    QtMovie* movie = reinterpret_cast<QtMovie*>(8);
    EXPECT_EQ(QT_OpenMovie(0, SuitePath(dir + "/" + name).c_str(), &movie), -1);
    EXPECT_EQ(movie, nullptr);
  }
}

}  // namespace

}  // namespace quicktimecodec_test

// The video side: frames of ffmpeg's test movies equal ffmpeg's own decode.
#include <gtest/gtest.h>

#include "movie_fixtures.h"
#include "riffcodec.h"

namespace avi_test {  // one unity batch may hold several test files

namespace {

using adaptertest::ReadImage;

class AviFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AVIFileInit(); }
  static void TearDownTestSuite() { AVIFileExit(); }
  PAVIFILE Open(const std::string& name) {
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, SuitePath(movietest::Movie(name)).c_str(), OF_READ, nullptr),
              AVIERR_OK);
    return file;
  }
};

TEST_F(AviFrames, StreamsLengthsAndFrames) {
  PAVIFILE file = Open("t.avi");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(AVI_GetVideoStreamCount(file), 1);
  EXPECT_EQ(AVI_GetVideoStreamLength(file, 0, 0), 30);
  EXPECT_EQ(AVI_GetVideoStreamLength(file, 1, 0), -1);
  // The middle, a frame after the second key frame, the last and the first.
  for (int frame : {15, 13, 29, 0}) {
    SCOPED_TRACE(frame);
    ReadImage img;
    DibResolution res{};
    ASSERT_EQ(AVI_ReadDIB(nullptr, file, 0, 0, frame, 0, &res, nullptr, &img.header, &img.bits), 1);
    EXPECT_EQ(img.header->biBitCount, 24);
    EXPECT_EQ(res.x, DIBRESOLUTION_DEFAULT);
    EXPECT_TRUE(movietest::Rows(img) == movietest::FfmpegFrame(movietest::Movie("t.avi"), frame));
  }
  // Frames outside the stream are refused, a missing stream fails; the outs stay null.
  for (auto [stream, frame, result] : {std::tuple{0, 30, 0}, {0, -1, 0}, {1, 0, -1}}) {
    ReadImage img;
    img.header = reinterpret_cast<BITMAPINFOHEADER*>(8);
    EXPECT_EQ(
        AVI_ReadDIB(nullptr, file, stream, 0, frame, 0, nullptr, nullptr, &img.header, &img.bits),
        result);
    EXPECT_EQ(img.header, nullptr);
    EXPECT_EQ(img.bits, nullptr);
  }
  EXPECT_EQ(AVIFileRelease(file), 0u);
  EXPECT_EQ(AVI_GetVideoStreamCount(nullptr), -1);
}

TEST_F(AviFrames, SecondVideoStream) {
  PAVIFILE file = Open("t2.avi");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(AVI_GetVideoStreamCount(file), 2);
  EXPECT_EQ(AVI_GetVideoStreamLength(file, 1, 0), 10);
  ReadImage img;
  ASSERT_EQ(AVI_ReadDIB(nullptr, file, 1, 0, 5, 0, nullptr, nullptr, &img.header, &img.bits), 1);
  EXPECT_EQ(img.header->biWidth, 32);
  EXPECT_TRUE(movietest::Rows(img) == movietest::FfmpegFrame(movietest::Movie("t2.avi"), 5, 1));
  AVIFileRelease(file);
}

}  // namespace

}  // namespace avi_test

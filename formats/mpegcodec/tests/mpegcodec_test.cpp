// MPEG-1 streams from memory files: lengths and frames equal ffmpeg's decode.
#include <gtest/gtest.h>

#include <thread>

#include "movie_fixtures.h"
#include "mpegcodec.h"

namespace mpegcodec_test {  // one unity batch may hold several test files

namespace {

using adaptertest::FileBytes;
using adaptertest::MemoryFile;
using adaptertest::ReadImage;

int Read(MemFile* file, int frame, ReadImage* img) {
  return MPEG_ReadDIB(nullptr, file, 1, 0, frame, 0, nullptr, nullptr, &img->header, &img->bits);
}

// Behind other bytes: the reads start at the position and leave it there.
TEST(Mpeg, LengthAndFramesFromThePosition) {
  const std::string path = movietest::Movie("t.mpg");
  MemoryFile file(adaptertest::WithLead(FileBytes(path), 5));
  kqSetFilePosMem(file, 5);
  EXPECT_EQ(MPEG_GetVideoLength(file, 1, 0), 30);
  EXPECT_EQ(file.Position(), 5u);
  for (int frame : {15, 10, 29, 0}) {
    SCOPED_TRACE(frame);
    ReadImage img;
    DibResolution res{};
    ASSERT_EQ(MPEG_ReadDIB(nullptr, file, 1, 0, frame, 0, &res, nullptr, &img.header, &img.bits),
              1);
    EXPECT_EQ(img.header->biBitCount, 24);
    EXPECT_EQ(res.y, DIBRESOLUTION_DEFAULT);
    EXPECT_EQ(file.Position(), 5u);
    EXPECT_TRUE(movietest::Rows(img) == movietest::FfmpegFrame(path, frame));
  }
  for (int frame : {30, -1}) {
    ReadImage img;
    EXPECT_EQ(Read(file, frame, &img), 0);
    EXPECT_EQ(img.header, nullptr);
    EXPECT_EQ(file.Position(), 5u);
  }
}

// Frames far apart, in and out of order, across key frames and B-frames.
TEST(Mpeg, FramesInAnyOrderWithBFrames) {
  const std::string path = movietest::Movie("tb.mpg");
  MemoryFile file(FileBytes(path));
  EXPECT_EQ(MPEG_GetVideoLength(file, 1, 0), 75);
  for (int frame : {50, 31, 74, 29, 60, 45, 12, 30}) {
    SCOPED_TRACE(frame);
    ReadImage img;
    ASSERT_EQ(Read(file, frame, &img), 1);
    EXPECT_TRUE(movietest::Rows(img) == movietest::FfmpegFrame(path, frame));
  }
}

// A width that is no multiple of the converter's block of pixels: whole rows as ffmpeg's, the
// rows' padding zero.
TEST(Mpeg, RowsOfAnOddWidth) {
  const std::string path = movietest::Movie("odd.mpg");
  adaptertest::Shell(
      "ffmpeg -v error -f lavfi -i testsrc=size=30x20:rate=25:duration=0.4 "
      "-c:v mpeg1video -f mpeg '" +
      path + "'");
  MemoryFile file(FileBytes(path));
  for (int frame : {7, 2}) {
    SCOPED_TRACE(frame);
    ReadImage img;
    ASSERT_EQ(Read(file, frame, &img), 1);
    ASSERT_EQ(img.header->biWidth, 30);
    ASSERT_EQ(img.header->biHeight, 20);
    EXPECT_TRUE(movietest::Rows(img) == movietest::FfmpegFrame(path, frame));
    for (int y = 0; y < 20; ++y) {
      EXPECT_EQ(img.bits[92 * y + 90], 0) << y;
      EXPECT_EQ(img.bits[92 * y + 91], 0) << y;
    }
  }
}

TEST(Mpeg, OtherDataIsNotRead) {
  for (const char* name : {"t.avi", "t.mov"}) {
    MemoryFile file(FileBytes(movietest::Movie(name)));
    EXPECT_EQ(MPEG_GetVideoLength(file, 1, 0), -1) << name;
    ReadImage img;
    EXPECT_EQ(Read(file, 0, &img), 0) << name;
    EXPECT_EQ(file.Position(), 0u);
  }
  MemoryFile empty;
  EXPECT_EQ(MPEG_GetVideoLength(empty, 1, 0), -1);
}

// Distinct memory files on several threads at once.
TEST(Mpeg, DistinctFilesOnThreads) {
  const std::vector<BYTE> bytes = FileBytes(movietest::Movie("t.mpg"));
  const std::string expected = movietest::FfmpegFrame(movietest::Movie("t.mpg"), 12);
  std::vector<int> same(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      MemoryFile file(bytes);
      ReadImage img;
      same[t] = Read(file, 12, &img) == 1 && movietest::Rows(img) == expected;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(4, 1));
}

}  // namespace

}  // namespace mpegcodec_test

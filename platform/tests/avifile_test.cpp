// AVI files over FFmpeg: movies made by ffmpeg's test source, frames compared with ffmpeg's own
// rgb24 extraction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/test_folder.h"
#include "windows.h"

namespace avifile_test {  // one unity batch may hold several test files

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The frames of a width x height movie as ffmpeg decodes them in one run (every frame as it
// comes, none repeated or dropped), each as rows of red, green, blue from the top.
std::vector<std::string> FfmpegFrames(const std::string& linuxPath, int width, int height) {
  const std::string all = Shell("ffmpeg -v error -threads 1 -i '" + linuxPath +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const size_t size = size_t(width) * height * 3;
  std::vector<std::string> frames;
  for (size_t at = 0; at + size <= all.size(); at += size) frames.push_back(all.substr(at, size));
  return frames;
}

// The same rows from a packed bottom-up 24-bit DIB.
std::string DibRows(const void* packed) {
  const auto* h = static_cast<const BITMAPINFOHEADER*>(packed);
  const auto* bits = reinterpret_cast<const BYTE*>(h + 1);
  const int w = h->biWidth, height = h->biHeight;
  const size_t line = (w * 3 + 3) & ~3;
  std::string out;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = bits + line * (height - 1 - y);
    for (int x = 0; x < w; ++x)
      out += {char(row[3 * x + 2]), char(row[3 * x + 1]), char(row[3 * x])};
  }
  return out;
}

class AviFileTest : public pftest::FolderTest {
 protected:
  static void SetUpTestSuite() { AVIFileInit(); }
  static void TearDownTestSuite() { AVIFileExit(); }
  void SetUp() override {
    MakeFolder("avi");
    // 20 frames of 64x48, key frames 0 and 12: encoded by the suite's first case, whose file's
    // bytes the others write.
    static std::string movie;
    if (movie.empty()) {
      Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v mpeg4 -g 12 '" +
            L("t.avi") + "'");
      std::ifstream in(L("t.avi"), std::ios::binary);
      movie.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      std::ofstream(L("t.avi"), std::ios::binary) << movie;
    }
    ASSERT_EQ(access(L("t.avi").c_str(), R_OK), 0);
    ASSERT_FALSE(movie.empty());
  }
};

TEST_F(AviFileTest, FramesEqualFfmpegsDecode) {
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, S("t.avi").c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr),
            AVIERR_OK);
  AVIFILEINFOA info{};
  ASSERT_EQ(AVIFileInfoA(file, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.dwStreams, 1u);
  EXPECT_EQ(info.dwWidth, 64u);
  EXPECT_EQ(info.dwHeight, 48u);
  EXPECT_EQ(info.dwLength, 20u);
  EXPECT_STREQ(info.szFileType, "AVI");

  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
  PAVISTREAM none = reinterpret_cast<PAVISTREAM>(1);
  EXPECT_EQ(AVIFileGetStream(file, &none, streamtypeVIDEO, 1), AVIERR_NODATA);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(AVIFileGetStream(file, &none, streamtypeAUDIO, 0), AVIERR_NODATA);
  EXPECT_EQ(AVIStreamLength(stream), 20);
  AVISTREAMINFOA sinfo{};
  ASSERT_EQ(AVIStreamInfoA(stream, &sinfo, sizeof sinfo), AVIERR_OK);
  EXPECT_EQ(sinfo.fccType, streamtypeVIDEO);
  EXPECT_EQ(sinfo.dwRate / sinfo.dwScale, 10u);
  EXPECT_EQ(sinfo.dwLength, 20u);
  EXPECT_EQ(sinfo.rcFrame.right, 64);
  EXPECT_EQ(sinfo.rcFrame.bottom, 48);

  // The file stays open while its stream and reader hold it.
  EXPECT_EQ(AVIFileRelease(file), 1u);
  PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(reader, nullptr);
  const std::vector<std::string> frames = FfmpegFrames(L("t.avi"), 64, 48);
  ASSERT_EQ(frames.size(), 20u);
  // Out of order, across the key frame, backwards, and the last frame.
  for (int n : {10, 15, 3, 19, 0, 13}) {
    SCOPED_TRACE(n);
    const void* picture = AVIStreamGetFrame(reader, n);
    ASSERT_NE(picture, nullptr);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(picture);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biCompression, DWORD(BI_RGB));
    EXPECT_TRUE(DibRows(picture) == frames[n]);
  }
  EXPECT_EQ(AVIStreamGetFrame(reader, 20), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(reader, -1), nullptr);
  EXPECT_EQ(AVIStreamGetFrameClose(reader), AVIERR_OK);
  EXPECT_EQ(AVIStreamRelease(stream), 0u);
}

TEST_F(AviFileTest, FrameReadersTakeOnly24Bits) {
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, S("t.avi").c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  BITMAPINFOHEADER wanted{sizeof wanted, 64, 48, 1, 24, BI_RGB};
  PGETFRAME reader = AVIStreamGetFrameOpen(stream, &wanted);
  EXPECT_NE(reader, nullptr);
  AVIStreamGetFrameClose(reader);
  for (auto [bits, width] : {std::pair{8, 64}, {32, 64}, {24, 65}}) {
    wanted.biBitCount = WORD(bits);
    wanted.biWidth = width;
    EXPECT_EQ(AVIStreamGetFrameOpen(stream, &wanted), nullptr) << bits << " " << width;
  }
  AVIStreamRelease(stream);
  EXPECT_EQ(AVIFileRelease(file), 0u);
}

TEST_F(AviFileTest, OpenRefusals) {
  Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x32:duration=0.2 '" + L("t.mov") + "'");
  FILE* f = fopen(L("junk.avi").c_str(), "wb");
  fputs("RIFF\x10\0\0\0AVI LIST", f);
  fclose(f);
  PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
  EXPECT_EQ(AVIFileOpenA(&file, S("missing.avi").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(AVIFileOpenA(&file, S("t.mov").c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);
  EXPECT_EQ(AVIFileOpenA(&file, S("junk.avi").c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);
  EXPECT_EQ(AVIFileOpenA(&file, suite_.c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(AVIFileOpenA(&file, S("t.avi").c_str(), OF_WRITE, nullptr), AVIERR_READONLY);
  EXPECT_EQ(AVIFileOpenA(&file, S("t.avi").c_str(), OF_CREATE, nullptr), AVIERR_READONLY);
  // Without the service started nothing opens.
  const LONG uses = PfGetAVIFileUseCount();
  for (LONG i = 0; i < uses; ++i) AVIFileExit();
  EXPECT_EQ(AVIFileOpenA(&file, S("t.avi").c_str(), OF_READ, nullptr), CO_E_NOTINITIALIZED);
  for (LONG i = 0; i < uses; ++i) AVIFileInit();
}

// An AVI whose one video stream names run-length frames of 7 bits a pixel: FFmpeg knows the
// decoder but cannot open it. Every read of a frame fails, the second as cleanly as the first.
TEST_F(AviFileTest, DecoderThatCannotOpenIsNeverUsed) {
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const auto chunk = [&](const std::string& tag, const std::string& data) {
    return tag + u32(uint32_t(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
  };
  const auto list = [&](const std::string& tag, const std::string& data) {
    return chunk("LIST", tag + data);
  };
  std::string avih;
  for (uint32_t v : {40000u, 0u, 0u, 0x10u, 1u, 0u, 1u, 0u, 4u, 4u, 0u, 0u, 0u, 0u}) avih += u32(v);
  std::string strh = "vids" + u32(1);  // handler: run-length 8 bits
  for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, 1u, 0u, 0xffffffffu, 0u}) strh += u32(v);
  strh += u16(0) + u16(0) + u16(4) + u16(4);
  const std::string strf = u32(40) + u32(4) + u32(4) + u16(1) + u16(7) + u32(BI_RLE8) + u32(0) +
                           u32(0) + u32(0) + u32(0) + u32(0);
  const std::string body =
      "AVI " +
      list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
      list("movi", chunk("00dc", std::string("\0\1", 2))) +
      chunk("idx1", "00dc" + u32(0x10) + u32(4) + u32(2));
  FILE* f = fopen(L("rle7.avi").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string riff = chunk("RIFF", body);
  fwrite(riff.data(), 1, riff.size(), f);
  fclose(f);

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, S("rle7.avi").c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
  PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
  if (reader) {
    for (int n : {0, 0, 1, 0}) EXPECT_EQ(AVIStreamGetFrame(reader, n), nullptr) << n;
    AVIStreamGetFrameClose(reader);
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
}

// A width that is no multiple of four bytes nor of the converter's block of pixels: every
// frame a reader hands out (its picture kept from one frame to the next) has ffmpeg's rows and
// zero padding.
TEST_F(AviFileTest, RowsOfAnOddWidthFromOneReader) {
  Shell("ffmpeg -v error -f lavfi -i testsrc=size=30x20:rate=10:duration=1 -c:v mpeg4 -g 4 '" +
        L("odd.avi") + "'");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, S("odd.avi").c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
  AVIFileRelease(file);
  PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(reader, nullptr);
  const std::vector<std::string> frames = FfmpegFrames(L("odd.avi"), 30, 20);
  ASSERT_EQ(frames.size(), 10u);
  for (int n : {7, 2, 9}) {
    SCOPED_TRACE(n);
    const void* picture = AVIStreamGetFrame(reader, n);
    ASSERT_NE(picture, nullptr);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(picture);
    ASSERT_EQ(h->biWidth, 30);
    ASSERT_EQ(h->biHeight, 20);
    EXPECT_EQ(h->biSizeImage, 92u * 20);
    EXPECT_TRUE(DibRows(picture) == frames[n]);
    const auto* bits = reinterpret_cast<const BYTE*>(h + 1);
    for (int y = 0; y < 20; ++y) {
      EXPECT_EQ(bits[92 * y + 90], 0) << y;
      EXPECT_EQ(bits[92 * y + 91], 0) << y;
    }
  }
  EXPECT_EQ(AVIStreamGetFrameClose(reader), AVIERR_OK);
  EXPECT_EQ(AVIStreamRelease(stream), 0u);
}

// Distinct files decode on several threads at once.
TEST_F(AviFileTest, DistinctFilesOnThreads) {
  const std::vector<std::string> frames = FfmpegFrames(L("t.avi"), 64, 48);
  ASSERT_EQ(frames.size(), 20u);
  const std::string expected = frames[17];
  std::vector<std::thread> threads;
  std::vector<int> same(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      PAVIFILE file = nullptr;
      if (AVIFileOpenA(&file, S("t.avi").c_str(), OF_READ, nullptr) != AVIERR_OK) return;
      PAVISTREAM stream = nullptr;
      AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
      AVIFileRelease(file);
      PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
      const void* picture = AVIStreamGetFrame(reader, 17);
      same[t] = picture && DibRows(picture) == expected;
      AVIStreamGetFrameClose(reader);
      AVIStreamRelease(stream);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(4, 1));
}

}  // namespace

}  // namespace avifile_test

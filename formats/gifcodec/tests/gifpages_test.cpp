// Frames of a disk file read in turn, each through a new file handle as the viewer pages: every
// frame equals the frame read alone from a memory copy of the bytes (which keeps no place), in
// turn, in a seeded random order after that, past the last frame, interleaved with another
// file, and after the file was rewritten in place with the same size, the same first frames
// and the others elsewhere, or with other frames and the same size and write time; files with
// a frame of a bad code size, a frame whose data runs on
// after its end code and a file cut short answer as a walk from the first frame does.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gif_streams.h"
#include "gifcodec.h"
#include "page_walks.h"
#include "scratch_folder.h"

namespace gifpages_test {  // one unity batch may hold several test files

using namespace giftest;

namespace {

// A 16 x 1 screen with a grey table, a looping application block, then one-row frames of the
// widths given, each after a control block; pixel x of frame i is (seed + 13 i + x) % 256.
// Frame `badSize` has code size 12; frame `runsOn` has codes after its end code.
std::string Frames(const std::vector<int>& widths, int seed, int badSize = -1, int runsOn = -1) {
  std::string g = Screen(16, 1, 8) + std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (size_t i = 0; i < widths.size(); ++i) {
    g += Control(std::string("\x04\x05\x00\x00", 4));
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    for (int x = 0; x < widths[i]; ++x) codes.push_back({(seed + 13 * int(i) + x) & 0xFF, 9});
    codes.push_back({257, 9});
    if (int(i) == runsOn) codes.insert(codes.end(), {{7, 9}, {8, 9}, {9, 9}});
    g += Frame(int(i) % 5, 0, widths[i], 1, int(i) == badSize ? 12 : 8, codes);
  }
  return g + ";";
}

// A 64 x 1 screen with a grey table and one-row frames, each {left, width, first value}: pixel
// x of a frame is (first + x) % 256.
std::string Placed(const std::vector<std::array<int, 3>>& frames) {
  std::string g = Screen(64, 1, 8);
  for (const auto& [left, width, first] : frames) {
    g += Control(std::string("\x04\x05\x00\x00", 4));
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    for (int x = 0; x < width; ++x) codes.push_back({(first + x) & 0xFF, 9});
    codes.push_back({257, 9});
    g += Frame(left, 0, width, 1, 8, codes);
  }
  return g + ";";
}

std::vector<int> Widths(int frames, int keep = 0) {
  std::vector<int> w;
  for (int i = 0; i < frames; ++i) w.push_back(1 + i % 7);
  std::reverse(w.begin() + keep, w.end());
  return w;
}

// Frame n of the memory file: the result, the image and the frame's parameters.
std::string Read(MemFile* file, int frame) {
  GifFileParam param;
  std::memset(&param, 0, sizeof param);
  param.transparentColor = -1;
  param.alphaFlag = 1;
  param.placeFlag = 1;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  const int r = GIF_ReadDIB(nullptr, file, frame, 0, nullptr, &param, &h, &bits);
  std::string s = pagewalk::DibText(r, h, bits);
  if (h != nullptr) s.append(reinterpret_cast<const char*>(&param), sizeof param);
  DIB_Free(h, bits);
  return s;
}

}  // namespace

TEST(GifFrames, EveryFrameInTurnEqualsTheFrameReadAlone) {
  pftest::ScratchFolder folder("gifframes");
  const std::string plain = Frames(Widths(60), 1);
  const std::vector<pagewalk::Rewrite> cases = {
      {"plain", plain, Frames(Widths(60, 12), 1)},
      {"bad_size", Frames(Widths(40), 2, 20), Frames(Widths(40, 5), 3, 25)},
      {"runs_on", Frames(Widths(40), 4, -1, 30), Frames(Widths(40, 5), 5, -1, 10)},
      {"cut", plain.substr(0, plain.size() * 7 / 10),
       Frames(Widths(60), 6).substr(0, plain.size() * 7 / 10)},
  };
  // Then two files read frame by frame in turns.
  pagewalk::EveryPageInTurn(Read, folder, ".gif", cases, 777, Frames(Widths(50), 7),
                            Frames(Widths(50, 9), 8));
}

// A file rewritten in place with other frames, keeping its size and its write time (as
// `cp new A; touch -r old A` does), is paged as the new file: the second file has one frame
// more before a frame that ends where the old file's second frame ended, with the same bytes
// before that end (the same pixels, placed elsewhere), so a place kept of the old file would
// answer the last frame for frame 2.
TEST(GifFrames, FileRewrittenKeepingSizeAndWriteTimeIsPagedAsTheNewFile) {
  pftest::ScratchFolder folder("gifrewritten");
  const std::string old = Placed({{0, 60, 10}, {0, 5, 200}, {0, 5, 100}});
  const std::string rewritten = Placed({{0, 22, 30}, {0, 17, 70}, {1, 5, 200}, {0, 5, 100}});
  pagewalk::RewrittenInPlace(Read, folder, ".gif", old, rewritten);
}

// Threads that page through two files at once, each in turn: the places are shared, and every
// thread's every page equals the page read alone.
TEST(GifFrames, ThreadsPagingAtOnceReadThePagesReadAlone) {
  pftest::ScratchFolder folder("gifthreads");
  const std::string files[2] = {Frames(Widths(50), 9), Frames(Widths(50, 7), 10)};
  EXPECT_EQ(pagewalk::WrongPagesOfThreads(Read, folder, ".gif", files), 0);
}

}  // namespace gifpages_test

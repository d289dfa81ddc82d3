// Frames of a disk file read in turn, each through a new file handle as the viewer pages: every
// frame equals the frame read alone from a memory copy of the bytes (which keeps no place), in
// turn, in a seeded random order after that, past the last frame, interleaved with another
// file, and after the file was rewritten in place with the same size, the same first frames
// and the others elsewhere, or with other frames and the same size and write time; files with
// a frame of a bad code size, a frame whose data runs on
// after its end code and a file cut short answer as a walk from the first frame does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gif_streams.h"
#include "gifcodec.h"
#include "image_files.h"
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

std::string Snapshot(int result, const BITMAPINFOHEADER* h, const BYTE* bits,
                     const GifFileParam& param) {
  std::string s = std::to_string(result);
  if (h == nullptr) return s;
  int count = 0, entry = 0;
  const BYTE* table = DIB_GetColorTable(h, &count, &entry);
  s.append(reinterpret_cast<const char*>(h), sizeof *h);
  if (table != nullptr) s.append(reinterpret_cast<const char*>(table), size_t(count) * entry);
  s.append(reinterpret_cast<const char*>(bits),
           size_t((h->biBitCount * h->biWidth + 31) / 32 * 4) * size_t(h->biHeight));
  return s.append(reinterpret_cast<const char*>(&param), sizeof param);
}

std::string Read(MemFile* file, int frame) {
  GifFileParam param;
  std::memset(&param, 0, sizeof param);
  param.transparentColor = -1;
  param.alphaFlag = 1;
  param.placeFlag = 1;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  const int r = GIF_ReadDIB(nullptr, file, frame, 0, nullptr, &param, &h, &bits);
  DWORD position = 1;
  kqGetFilePosMem(file, &position);
  const std::string s = Snapshot(r, h, bits, param) + " @" + std::to_string(position);
  DIB_Free(h, bits);
  return s;
}

std::string FromDisk(const pftest::ScratchFolder& folder, const std::string& name, int frame) {
  const HANDLE handle = CreateFileA(folder.S(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "no file";
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  const std::string s = Read(file, frame);
  kqFreeFileMem(file);
  CloseHandle(handle);
  return s;
}

std::string Alone(const std::string& bytes, int frame) {
  suitetest::MemoryFile file(bytes);
  return Read(file, frame);
}

testing::AssertionResult Same(const std::string& disk, const std::string& alone) {
  if (disk == alone) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "disk " << testing::PrintToString(disk.substr(0, 48))
                                     << ", alone " << testing::PrintToString(alone.substr(0, 48));
}

void Write(const pftest::ScratchFolder& folder, const std::string& name, const std::string& bytes) {
  FILE* out = fopen(folder.L(name).c_str(), "r+b");  // rewritten in place when it exists
  if (out == nullptr) out = fopen(folder.L(name).c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  ASSERT_EQ(fclose(out), 0);
}

}  // namespace

TEST(GifFrames, EveryFrameInTurnEqualsTheFrameReadAlone) {
  pftest::ScratchFolder folder("gifframes");
  const std::string plain = Frames(Widths(60), 1);
  const struct {
    const char* name;
    std::string bytes;
    std::string rewritten;  // the same size
  } cases[] = {
      {"plain", plain, Frames(Widths(60, 12), 1)},
      {"bad_size", Frames(Widths(40), 2, 20), Frames(Widths(40, 5), 3, 25)},
      {"runs_on", Frames(Widths(40), 4, -1, 30), Frames(Widths(40, 5), 5, -1, 10)},
      {"cut", plain.substr(0, plain.size() * 7 / 10),
       Frames(Widths(60), 6).substr(0, plain.size() * 7 / 10)},
  };
  std::mt19937 random(777);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), c.rewritten.size());
    const std::string name = std::string(c.name) + ".gif";
    for (const std::string* bytes : {&c.bytes, &c.rewritten}) {
      Write(folder, name, *bytes);
      const int frames = 64;  // past the last frame
      for (int n = 0; n < frames; ++n)
        ASSERT_TRUE(Same(FromDisk(folder, name, n), Alone(*bytes, n))) << n;
      std::vector<int> order(frames);
      for (int n = 0; n < frames; ++n) order[size_t(n)] = n;
      std::shuffle(order.begin(), order.end(), random);
      for (int n : order) ASSERT_TRUE(Same(FromDisk(folder, name, n), Alone(*bytes, n))) << n;
    }
  }
  // Two files read frame by frame in turns.
  const std::string a = Frames(Widths(50), 7), b = Frames(Widths(50, 9), 8);
  Write(folder, "a.gif", a);
  Write(folder, "b.gif", b);
  for (int n = 0; n < 52; ++n) {
    ASSERT_TRUE(Same(FromDisk(folder, "a.gif", n), Alone(a, n))) << n;
    ASSERT_TRUE(Same(FromDisk(folder, "b.gif", n), Alone(b, n))) << n;
  }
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
  ASSERT_EQ(old.size(), rewritten.size());
  ASSERT_NE(Alone(old, 2), Alone(rewritten, 2));
  for (const bool fromFirst : {true, false}) {
    SCOPED_TRACE(fromFirst ? "paged from the first frame" : "frame 2 first");
    const std::string name = fromFirst ? "a.gif" : "b.gif";
    Write(folder, name, old);
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(Same(FromDisk(folder, name, n), Alone(old, n))) << n;
    struct stat before {};
    ASSERT_EQ(stat(folder.L(name).c_str(), &before), 0);
    Write(folder, name, rewritten);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.L(name).c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(folder.L(name).c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (!fromFirst) ASSERT_TRUE(Same(FromDisk(folder, name, 2), Alone(rewritten, 2)));
    for (int n = 0; n < 6; ++n)
      ASSERT_TRUE(Same(FromDisk(folder, name, n), Alone(rewritten, n))) << n;
  }
}

// Threads that page through two files at once, each in turn: the places are shared, and every
// thread's every page equals the page read alone.
TEST(GifFrames, ThreadsPagingAtOnceReadThePagesReadAlone) {
  pftest::ScratchFolder folder("gifthreads");
  const std::string files[2] = {Frames(Widths(50), 9), Frames(Widths(50, 7), 10)};
  Write(folder, "0.gif", files[0]);
  Write(folder, "1.gif", files[1]);
  std::vector<std::string> alone[2];
  for (int f = 0; f < 2; ++f)
    for (int n = 0; n < 52; ++n) alone[f].push_back(Alone(files[f], n));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round)
        for (int n = 0; n < 52; ++n) {
          const int f = (i + n) % 2;
          if (FromDisk(folder, std::to_string(f) + ".gif", n) != alone[f][size_t(n)]) ++wrong;
        }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace gifpages_test

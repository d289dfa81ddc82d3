// Pages of a disk file read in turn, each through a new file handle as the viewer pages: every
// page equals the page read alone from a memory copy of the bytes (which keeps no place), in
// turn, in a seeded random order after that, past the last page, interleaved with another
// file, and after the file was rewritten in place with the same size and other places of its
// pages, or with another layout of the same size and write time; files with a directory loop
// and with a damaged directory in the middle answer as a walk from the first page does.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "page_walks.h"
#include "scratch_folder.h"
#include "tiffcodec.h"

namespace tiffpages_test {  // one unity batch may hold several test files

namespace {

// A little-endian file of one-row grey pages of the widths given, each directory followed by
// its pixels and then the next directory; pixel x of page i is (seed + 13 i + x) % 256.
// `loopFrom` >= 0 points that page's next directory back at page `loopTo`; `noWidth` >= 0
// leaves that page's directory without its width (libtiff refuses to read it, but walks past).
// `chainBackwards` links the same directories in another order: the first, then the others
// from the last one back.
std::string Pages(const std::vector<int>& widths, int seed, int loopFrom = -1, int loopTo = 0,
                  int noWidth = -1, bool chainBackwards = false) {
  std::string t = std::string("II*\0", 4);
  auto put = [&t](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) t += char(v >> (8 * i));
  };
  put(8, 4);
  std::vector<uint32_t> at;
  uint32_t next = 8;
  for (size_t i = 0; i < widths.size(); ++i) {
    at.push_back(next);
    const int entries = int(i) == noWidth ? 8 : 9;
    next += 2 + 12 * entries + 4 + uint32_t(widths[i] + 1) / 2 * 2;
  }
  for (size_t i = 0; i < widths.size(); ++i) {
    const int entries = int(i) == noWidth ? 8 : 9;
    const uint32_t pixels = at[i] + 2 + 12 * entries + 4;
    put(entries, 2);
    const uint32_t fields[9][2] = {{256, uint32_t(widths[i])},
                                   {257, 1},
                                   {258, 8},
                                   {259, 1},
                                   {262, 1},
                                   {273, pixels},
                                   {277, 1},
                                   {278, 1},
                                   {279, uint32_t(widths[i])}};
    for (int f = int(i) == noWidth ? 1 : 0; f < 9; ++f) {
      put(fields[f][0], 2);
      put(fields[f][0] == 273 || fields[f][0] == 279 ? 4 : 3, 2);
      put(1, 4);
      put(fields[f][1], 4);
    }
    const bool last = i + 1 == widths.size();
    uint32_t following = last ? 0 : at[i + 1];
    if (chainBackwards)  // the first directory, then the others from the last one back
      following = i == 0 ? at.back() : i == 1 ? 0 : at[i - 1];
    put(int(i) == loopFrom ? at[size_t(loopTo)] : following, 4);
    for (int x = 0; x < (widths[i] + 1) / 2 * 2; ++x) t += char(seed + 13 * int(i) + x);
  }
  return t;
}

// Page n of the memory file: the result and the image.
std::string Read(MemFile* file, int page) {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  const int r = TIFF_ReadDIB(nullptr, file, page, 0, nullptr, nullptr, &h, &bits);
  const std::string s = pagewalk::DibText(r, h, bits);
  DIB_Free(h, bits);
  return s;
}

std::vector<int> Widths(int pages, int shift, bool reversed = false) {
  std::vector<int> w;
  for (int i = 0; i < pages; ++i) w.push_back(1 + (i + shift) % 7);
  if (reversed) std::reverse(w.begin(), w.end());
  return w;
}

}  // namespace

TEST(TiffPages, EveryPageInTurnEqualsThePageReadAlone) {
  pftest::ScratchFolder folder("tiffpages");
  // Rewritten: the same size, the pages elsewhere.
  const std::vector<pagewalk::Rewrite> cases = {
      {"plain", Pages(Widths(60, 0), 1), Pages(Widths(60, 0, true), 2)},
      {"relinked", Pages(Widths(60, 0), 1), Pages(Widths(60, 0), 1, -1, 0, -1, true)},
      {"loop", Pages(Widths(40, 0), 3, 30, 10), Pages(Widths(40, 0, true), 4, 30, 12)},
      {"damaged", Pages(Widths(40, 0), 5, -1, 0, 20), Pages(Widths(40, 0, true), 6, -1, 0, 25)},
  };
  // Then two files read page by page in turns.
  pagewalk::EveryPageInTurn(Read, folder, ".tif", cases, 4242, Pages(Widths(50, 1), 7),
                            Pages(Widths(50, 4), 8));
}

// A file rewritten in place with other pages, keeping its size and its write time (as
// `cp new A; touch -r old A` does), is paged as the new file: the second layout, written by
// Pillow, has one page more before a last directory that lies where it lay, with the same
// bytes, so a place kept of the old file would answer that directory for page 2 (grey 140
// instead of 90).
TEST(TiffPages, FileRewrittenKeepingSizeAndWriteTimeIsPagedAsTheNewFile) {
  pftest::ScratchFolder folder("tiffrewritten");
  const std::string made = folder.L("made.tif");
  const std::string make =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "ims = [Image.new('L', (w, 1), int(g)) for w, g in "
      "(p.split(':') for p in sys.argv[2:]) for w in [int(w)]]; "
      "ims[0].save(sys.argv[1], save_all=True, append_images=ims[1:])\" '" +
      made + "' ";
  ASSERT_EQ(system((make + "10:60 300:90 10:140").c_str()), 0) << "python3 with Pillow is needed";
  const std::string old = folder.Read("made.tif");
  ASSERT_EQ(system((make + "10:60 1:200 167:90 10:140").c_str()), 0);
  const std::string rewritten = folder.Read("made.tif");
  pagewalk::RewrittenInPlace(Read, folder, ".tif", old, rewritten);
}

// Threads that page through two files at once, each in turn: the places are shared, and every
// thread's every page equals the page read alone.
TEST(TiffPages, ThreadsPagingAtOnceReadThePagesReadAlone) {
  pftest::ScratchFolder folder("tiffthreads");
  const std::string files[2] = {Pages(Widths(50, 2), 9), Pages(Widths(50, 5), 10)};
  EXPECT_EQ(pagewalk::WrongPagesOfThreads(Read, folder, ".tif", files), 0);
}

}  // namespace tiffpages_test

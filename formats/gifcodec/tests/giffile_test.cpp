// File functions: frames of files made by gifsicle, ImageMagick and Pillow, placement on the
// logical screen, composing, counting and the format router reaching the codec by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_oracle.h"
#include "gif_streams.h"
#include "gifcodec.h"
#include "image_files.h"

namespace giffile_test {  // one unity batch may hold several test files

using namespace giftest;
using dibtest::Dib;
using suitetest::MemoryFile;

namespace {

// Reads GIF streams back through the codec and compares the pixels with known sources. The streams
// come from other encoders by way of the Oracle script, from hand-packed LZW codes, or from the
// codec's own writers. Several start at a nonzero offset, which shows that reading begins at the
// current file position, and tests rewind before reading again because a successful read moves it.
// Picture receives the header and bits of a read and frees both when it goes out of scope, so each
// read gets a fresh one.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Picture() { DIB_Free(header, bits); }
  int Index(int x, int y) const {
    const int d = header->biBitCount;
    // Rows are padded to 4 bytes and stored from the bottom up, while y counts from the top. A
    // 1-bit row of 9 pixels takes (9 + 31) / 32 * 4, which is 4 bytes.
    const BYTE* row = bits + (header->biHeight - 1 - y) * ((d * header->biWidth + 31) / 32 * 4);
    // The leftmost pixel is in the high bits: at depth 4 an even x takes the upper half of the
    // byte, and at depth 1 x = 4 is shifted down by 3.
    return d == 8   ? row[x]
           : d == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                    : (row[x / 8] >> (7 - x % 8)) & 1;
  }
};

// Reads store what they find in these parameters, such as delay and transparent index, so most
// start from a new set.
FileParam Defaults() {
  FileParam p;
  DIB_InitFileParam(IMGTYPE_GIF, &p);
  return p;
}

// Must give the same text as the comment fixtures hold, since the two are compared whole.
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

// A 3 x 2 frame at (1, 1) of a 2-bit stream (values 1 2 3 / 1 2 3) on the given screen.
std::string SmallFrame(int screenWidth, int screenHeight) {
  // Code 4 clears and 1, 2, 3 are plain pixels. By then the 3-bit codes are used up, so the rest
  // take 4 bits: 6 stands for the pair 1 2, 3 is the last pixel and 5 ends the data.
  return Screen(screenWidth, screenHeight, 2) +
         Frame(1, 1, 3, 2, 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {3, 4}, {5, 4}}) + ";";
}

}  // namespace

// Every frame of the fixtures reads to the pixels it was made from; the first also equals
// Pillow's decode and single-frame files giflib's.
TEST(GifFile, FramesOfOtherEncoders) {
  std::vector<std::string> made;
  if (!Oracle({"gifsicle", "imagemagick", "pillow:2:0", "pillow:256:1"}, &made))
    GTEST_SKIP() << "python3, Pillow, gifsicle or ImageMagick missing";
  std::vector<std::string> queries;
  std::vector<Fixture> fixtures;
  for (auto& m : made) {
    fixtures.emplace_back(m);
    // Two queries for each fixture, so fixture i finds its answers at decoded[2 * i] and decoded[2
    // * i + 1].
    queries.push_back("DECODE" + fixtures.back().gif);
    queries.push_back("GIF2RGB" + fixtures.back().gif);
  }
  std::vector<std::string> decoded;
  ASSERT_TRUE(Oracle(queries, &decoded));
  for (size_t i = 0; i < fixtures.size(); ++i) {
    const Fixture& fx = fixtures[i];
    SCOPED_TRACE(i);
    MemoryFile f(fx.gif, 5);
    EXPECT_EQ(GIF_GetImageCount(f), int(fx.frames.size()));
    // Counting must leave the position at the start of the stream.
    EXPECT_EQ(f.Position(), 5u);
    for (size_t n = 0; n < fx.frames.size(); ++n) {
      FileParam p = Defaults();
      // Without placement the result has the frame's own size, as the fixture's pixels do.
      p.gif.placeFlag = 0;
      p.gif.alphaFlag = 0;
      Picture pic;
      kqSetFilePosMem(f, 5);
      ASSERT_GT(GIF_ReadDIB(nullptr, f, int(n), DIBALLOC_FORCE24, nullptr, &p.gif, &pic.header,
                            &pic.bits),
                0);
      // The frame's indices tell its transparent pixels, whose colour is the encoder's choice.
      Picture indices;
      // The same frame is read a second time as indices, since the 24-bit result no longer shows
      // which pixels were transparent.
      kqSetFilePosMem(f, 5);
      ASSERT_GT(GIF_ReadDIB(nullptr, f, int(n), DIBALLOC_ATLEAST8, nullptr, &p.gif, &indices.header,
                            &indices.bits),
                0);
      std::string ours = Rgb(pic.header, pic.bits), source = fx.frames[n].rgb;
      // Transparent pixels of the source are overwritten with ours, so they compare equal whatever
      // colour the encoder gave them. An index of -1 matches no pixel and leaves the source whole.
      for (int y = 0; y < indices.header->biHeight; ++y)
        for (int x = 0; x < indices.header->biWidth; ++x)
          if (indices.Index(x, y) == p.gif.transparentIndex)
            source.replace(size_t(3 * (y * indices.header->biWidth + x)), 3, ours,
                           size_t(3 * (y * indices.header->biWidth + x)), 3);
      EXPECT_EQ(ours, source) << "frame " << n;
      if (n == 0) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole pixel strings.
        EXPECT_TRUE(ours == decoded[2 * i]) << "Pillow";
        if (fx.frames.size() == 1) {
          EXPECT_TRUE(ours == decoded[2 * i + 1]) << "gif2rgb";
        }
      }
      if (i == 0) {  // gifsicle: loop count 3, delays 20 20 35, frame 1 placed and transparent
        // 259 is 256 plus the loop count of 3.
        EXPECT_EQ(p.gif.application, 259);
        EXPECT_EQ(p.gif.delay, n == 2 ? 35 : 20);
        EXPECT_EQ(p.gif.transparentIndex >= 0, n == 1);
        EXPECT_EQ(p.gif.interlace, n == 1 ? 1 : 0);
        EXPECT_EQ(p.gif.left, n == 1 ? 4 : 0);
      }
    }
  }
  // Frames 0 and 1 of the gifsicle file composed: frame 1's transparent pixels show frame 0.
  MemoryFile f(fixtures[0].gif);
  Picture screen, one;
  GifControlInfo c{};
  ASSERT_GT(GIF_ReadOverlappedImage(nullptr, f, 1, 24, -1, &c, &screen.header, &screen.bits), 0);
  ASSERT_GE(c.transparentIndex, 0);
  FileParam p = Defaults();
  p.gif.placeFlag = 0;
  kqSetFilePosMem(f, 0);
  // A wanted depth of 0 keeps the frame's own depth, which gives the indices needed to tell clear
  // pixels from opaque ones.
  ASSERT_EQ(GIF_ReadDIB(nullptr, f, 1, 0, nullptr, &p.gif, &one.header, &one.bits), p.gif.bitCount);
  const std::string composed = Rgb(screen.header, screen.bits);
  const std::string& first = fixtures[0].frames[0].rgb;
  const std::string& second = fixtures[0].frames[1].rgb;
  const int sw = screen.header->biWidth;
  int shown = 0;
  // Frame 1 is 6 x 5 at (4, 2) on a screen 10 wide. Its pixel (0, 0) is therefore pixel 2 * 10 + 4
  // = 24 of frame 0, at byte 72 of the colour string.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool clear = one.Index(x, y) == c.transparentIndex;
      shown += clear;
      EXPECT_EQ(
          composed.substr(3 * ((y + 2) * sw + x + 4), 3),
          clear ? first.substr(3 * ((y + 2) * 10 + x + 4), 3) : second.substr(3 * (y * 6 + x), 3));
    }
  // Without at least one transparent pixel the loop would not have tested that frame 0 shows
  // through.
  EXPECT_GT(shown, 0);
  Picture none;
  // 16 is not accepted as a depth for composing and gives 0.
  EXPECT_EQ(GIF_ReadOverlappedImage(nullptr, f, 1, 16, -1, nullptr, &none.header, &none.bits), 0);
}

// Every fixture read from a disk file gives what it gives from memory, and leaves the file where
// a read from memory leaves it.
TEST(GifFile, DiskFilesReadAsMemory) {
  std::vector<std::string> made;
  if (!Oracle({"gifsicle", "imagemagick", "pillow:2:0", "pillow:256:1", "comment:70000"}, &made))
    GTEST_SKIP() << "python3, Pillow, gifsicle or ImageMagick missing";
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    const Fixture fx(made[i]);
    MemoryFile memory(fx.gif, 5);
    suitetest::DiskFile disk(fx.gif, 5);
    ASSERT_TRUE(disk.ok());
    EXPECT_EQ(GIF_GetImageCount(disk), int(fx.frames.size()));
    EXPECT_EQ(disk.Position(), 5u);
    // The loop runs one past the last frame, so the result and position for a missing frame are
    // compared too.
    for (int n = 0; n <= int(fx.frames.size()); ++n) {
      for (int place : {0, 1}) {
        Picture ours[2];
        int results[2];
        DWORD after[2];
        // k = 0 reads from memory and k = 1 from disk, each with new parameters and from the same
        // offset.
        for (int k = 0; k < 2; ++k) {
          MemFile* f = k ? disk.get() : memory.get();
          FileParam p = Defaults();
          p.gif.placeFlag = BYTE(place);
          kqSetFilePosMem(f, 5);
          results[k] =
              GIF_ReadDIB(nullptr, f, n, 0, nullptr, &p.gif, &ours[k].header, &ours[k].bits);
          kqGetFilePosMem(f, &after[k]);
        }
        EXPECT_EQ(results[1], results[0]) << n;
        EXPECT_EQ(after[1], after[0]) << n;
        // The missing frame leaves no picture to compare.
        if (results[0] > 0 && results[1] > 0) {
          EXPECT_EQ(Rgb(ours[1].header, ours[1].bits), Rgb(ours[0].header, ours[0].bits)) << n;
        }
      }
    }
    kqSetFilePosMem(disk, 5);
    Picture composed;
    // Composing accepts -1 as a frame number, whereas GIF_ReadDIB finds no frame for it.
    EXPECT_GT(GIF_ReadOverlappedImage(nullptr, disk, -1, 32, -1, nullptr, &composed.header,
                                      &composed.bits),
              0);
  }
}

// A comment longer than 64 KiB written by Pillow is read whole, from memory and from a disk
// file, and the frame after it reads as it was made.
TEST(GifFile, LongCommentsOfOtherEncodersReadWhole) {
  std::vector<std::string> made;
  if (!Oracle({"comment:70000", "comment:300000"}, &made))
    GTEST_SKIP() << "python3 or Pillow missing";
  for (const std::string& m : made) {
    const Fixture fx(m);
    // The lengths follow the order of the oracle cases; both exceed 65535, so a 16-bit length
    // would cut the text short.
    const std::string text = Letters(m == made[0] ? 70000 : 300000);
    MemoryFile memory(fx.gif);
    suitetest::DiskFile disk(fx.gif);
    ASSERT_TRUE(disk.ok());
    for (MemFile* f : {memory.get(), disk.get()}) {
      SCOPED_TRACE(testing::Message() << text.size() << (f == disk.get() ? " disk" : " memory"));
      GifScreenInfo s;
      ASSERT_EQ(GIF_ReadHeader(nullptr, f, &s), 1);
      std::string comment;
      // Other blocks may come before the comment, so up to four are read until one holds text.
      for (int i = 0; i < 4 && comment.empty(); ++i) {
        GifBlockInfo b;
        GIF_InitBlock(0, &b);
        ASSERT_EQ(GIF_ReadBlock(nullptr, f, &s, 0, 0, nullptr, &b, nullptr), 1);
        // The text is copied before GIF_FreeBlock releases the block.
        if (b.kind == GIFBLOCK_COMMENT) comment = b.comment ? b.comment : "";
        GIF_FreeBlock(&b);
      }
      // The size is checked first because it gives a short message when the text was cut.
      EXPECT_EQ(comment.size(), text.size());
      EXPECT_TRUE(comment == text);
      // The block loop stopped in the middle of the stream, and GIF_ReadDIB needs to start at the
      // signature.
      kqSetFilePosMem(f, 0);
      FileParam p = Defaults();
      Picture pic;
      ASSERT_GT(
          GIF_ReadDIB(nullptr, f, 0, DIBALLOC_FORCE24, nullptr, &p.gif, &pic.header, &pic.bits), 0);
      EXPECT_EQ(Rgb(pic.header, pic.bits), fx.frames[0].rgb);
    }
  }
}

TEST(GifFile, PlacementOnTheLogicalScreen) {
  Dib frame(100, 50, 4);
  Noise(frame, 14, 3);  // values below 14: entries 14 and 15 are unused
  // -1 writes the frame without transparency; 15 is an index that no pixel uses, so the frame
  // itself looks the same in both runs.
  for (int transparent : {-1, 15}) {
    FileParam w = Defaults();
    w.gif.screenWidth = 200;
    w.gif.screenHeight = 100;
    w.gif.left = 10;
    w.gif.top = 20;
    w.gif.backgroundIndex = 14;
    w.gif.transparentIndex = SHORT(transparent);
    MemoryFile f;
    ASSERT_EQ(GIF_WriteDIB(nullptr, f, nullptr, &w.gif, frame.header, frame.bits), 1);
    kqSetFilePosMem(f, 0);
    FileParam p = Defaults();
    Picture placed;
    ASSERT_EQ(GIF_ReadDIB(nullptr, f, 0, 0, nullptr, &p.gif, &placed.header, &placed.bits), 4);
    EXPECT_EQ(placed.header->biWidth, 200);
    // Outside the frame the screen is filled with the background index, or with the transparent
    // one if there is one.
    EXPECT_EQ(placed.Index(0, 0), transparent < 0 ? 14 : 15);
    // Pixel (7, 3) of the frame lands at (17, 23) once the offset of (10, 20) is added.
    EXPECT_EQ(placed.Index(10 + 7, 20 + 3), frame.Index(7, 3));
    kqSetFilePosMem(f, 0);
    p.gif.placeFlag = 0;
    Picture alone;
    ASSERT_EQ(GIF_ReadDIB(nullptr, f, 0, 0, nullptr, &p.gif, &alone.header, &alone.bits), 4);
    EXPECT_EQ(alone.header->biWidth, 100);
    // Even when the frame is read alone, its offset is still reported.
    EXPECT_EQ(p.gif.left, 10);
    EXPECT_EQ(p.gif.top, 20);
  }
  // A 0 x 0 logical screen takes the frame's extent.
  MemoryFile zero(SmallFrame(0, 0));
  FileParam p = Defaults();
  Picture pic;
  ASSERT_EQ(GIF_ReadDIB(nullptr, zero, 0, 0, nullptr, &p.gif, &pic.header, &pic.bits), 2);
  // A 3 x 2 frame at (1, 1) needs 1 + 3 = 4 columns and 1 + 2 = 3 rows.
  EXPECT_EQ(pic.header->biWidth, 4);
  EXPECT_EQ(pic.header->biHeight, 3);
  // The screen's last pixel is the frame's pixel (2, 1), the final 3 of the stream.
  EXPECT_EQ(pic.Index(3, 2), 3);
}

TEST(GifFile, FrameNumbersAndCounts) {
  Dib a(4, 3, 8), b(4, 3, 8), c(4, 3, 8);
  Noise(a, 10, 1);
  Noise(b, 10, 2);
  Noise(c, 10, 3);
  const BITMAPINFOHEADER* headers[] = {a.header, b.header, c.header};
  const BYTE* bits[] = {a.bits, b.bits, c.bits};
  MemoryFile out;
  ASSERT_EQ(GIF_WriteDIBMulti(nullptr, out, nullptr, 3, nullptr, headers, bits), 1);
  // The written bytes are moved to offset 7, so frame positions must be counted from the start of
  // the stream and not of the file.
  MemoryFile f(out.Contents(), 7);
  Picture two;
  ASSERT_EQ(GIF_ReadDIB(nullptr, f, 2, 0, nullptr, nullptr, &two.header, &two.bits), 8);
  EXPECT_EQ(two.Index(3, 2), c.Index(3, 2));
  // 3 is one past the last frame. A missing frame must leave the header null and the position
  // where it was.
  for (int missing : {3, -1}) {
    kqSetFilePosMem(f, 7);
    Picture none;
    EXPECT_EQ(GIF_ReadDIB(nullptr, f, missing, 0, nullptr, nullptr, &none.header, &none.bits), 0);
    EXPECT_EQ(none.header, nullptr);
    EXPECT_EQ(f.Position(), 7u);
  }
  MemoryFile notGif("GIX89a");
  EXPECT_EQ(GIF_GetImageCount(notGif), 0);
  // Through the router: type detection, the count, and 1-bit frames widened unless black and
  // white.
  int type = 0;
  kqSetFilePosMem(f, 7);
  EXPECT_EQ(DIB_GetImageCount(f, &type), 3);
  EXPECT_EQ(type, IMGTYPE_GIF);
  for (bool blackAndWhite : {false, true}) {
    Dib one(9, 2, 1);
    // Both runs have two colours, but the first has red in place of black, which is what leads to
    // the wider picture.
    one.Table()[0] = blackAndWhite ? dibtest::Quad(255, 255, 255) : dibtest::Quad(255, 0, 0);
    one.Table()[1] = blackAndWhite ? dibtest::Quad(0, 0, 0) : dibtest::Quad(255, 255, 255);
    one.SetIndex(4, 1, 1);
    MemoryFile g;
    ASSERT_EQ(DIB_WriteFile(nullptr, g, IMGTYPE_GIF, 0, nullptr, nullptr, one.header, one.bits), 1);
    kqSetFilePosMem(g, 0);
    Picture back;
    ASSERT_EQ(
        DIB_ReadFile(nullptr, g, IMGTYPE_GIF, 0, 0, nullptr, nullptr, &back.header, &back.bits), 1);
    // The read returns 1 in both runs, so the widening shows in the header's depth alone; the
    // index at (4, 1) must survive it.
    EXPECT_EQ(back.header->biBitCount, blackAndWhite ? 1 : 4);
    EXPECT_EQ(back.Index(4, 1), 1);
  }
  // A wanted depth the pixels do not fit writes nothing.
  MemoryFile refused;
  // The indices of a are drawn from 0 to 9 and do not fit into 1 bit. The empty file shows that
  // the refusal came before the first byte.
  EXPECT_EQ(DIB_WriteFile(nullptr, refused, IMGTYPE_GIF, 1, nullptr, nullptr, a.header, a.bits), 0);
  EXPECT_EQ(refused.Contents(), "");
}

}  // namespace giffile_test

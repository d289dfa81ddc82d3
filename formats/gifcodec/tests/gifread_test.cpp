// The block reader and the LZW decoder: hand-built streams for the cases encoders rarely make,
// and pictures made by Pillow decoded to the same colours as Pillow decodes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dib_images.h"
#include "image_files.h"
#include "python_oracle.h"
#include "gif_streams.h"
#include "gifcodec.h"
#include "child_process.h"

namespace gifread_test {  // one unity batch may hold several test files

using namespace giftest;
using suitetest::MemoryFile;

namespace {

struct Block {
  GifBlockInfo info;
  DibImage image{};
  Block() { GIF_InitBlock(0, &info); }
  ~Block() {
    GIF_FreeBlock(&info);
    GIF_FreeImage(&image);
  }
};

// Reads the header and the next block with a picture.
int ReadOne(const std::string& gif, Block* b, int flags = 0, GifControlInfo* control = nullptr,
            int alpha = 0) {
  MemoryFile f(gif);
  GifScreenInfo s;
  if (GIF_ReadHeader(nullptr, f, &s) != 1) return -100;
  return GIF_ReadBlock(nullptr, f, &s, flags, alpha, control, &b->info, &b->image);
}

int Index(const DibImage& im, int x, int y) {
  const int w = im.header->biWidth, h = im.header->biHeight, d = im.header->biBitCount;
  const BYTE* row = im.bits + (h - 1 - y) * ((d * w + 31) / 32 * 4);
  return d == 8   ? row[x]
         : d == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                  : (row[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

TEST(GifHeader, SignatureVersionAndGlobalTable) {
  GifScreenInfo s;
  struct {
    std::string head;
    int result, version;
  } cases[] = {{"GIF87a", 1, 0}, {"gif89A", 1, 1}, {"GIF88a", 1, -1}, {"GIX89a", 0, 0}};
  for (auto& c : cases) {
    MemoryFile f(c.head + Screen(3, 2, 2).substr(6));
    EXPECT_EQ(GIF_ReadHeader(nullptr, f, &s), c.result) << c.head;
    if (c.result == 1) {
      EXPECT_EQ(s.version, c.version) << c.head;
    }
  }
  MemoryFile with(Screen(300, 2, 2, 3));
  ASSERT_EQ(GIF_ReadHeader(nullptr, with, &s), 1);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.colors, 4);
  EXPECT_EQ(s.backgroundIndex, 3);
  EXPECT_EQ(s.backgroundColor, 0xFFFFFF);
  std::string none = Screen(3, 2, 0, 7);
  none[10] = char(0x05);  // table bits 6, no table
  MemoryFile without(none);
  ASSERT_EQ(GIF_ReadHeader(nullptr, without, &s), 1);
  EXPECT_EQ(s.colors, 0);
  EXPECT_EQ(s.bits, 6);
  EXPECT_EQ(s.backgroundIndex, -1);
  EXPECT_EQ(s.backgroundColor, -1);
  MemoryFile cut(Screen(3, 2, 2).substr(0, 15));
  EXPECT_EQ(GIF_ReadHeader(nullptr, cut, &s), 0);
}

TEST(GifBlocks, ExtensionsAndShortSubBlocks) {
  // A comment over three sub-blocks, NETSCAPE looping, a plain text and a short control.
  const std::string comment = std::string(255, 'a') + std::string(255, 'b') + std::string(10, 'c');
  std::string gif =
      Screen(1, 1, 1) + "\x21\xFE" + SubBlocks(comment) +
      std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x05\x00\x00", 19) +
      std::string("\x21\x01\x0C\x01\x00\x02\x00\x03\x00\x04\x00\x05\x06\x07\x08", 15) +
      SubBlocks("hi") + Control(std::string("\x1D\x32", 2)) +
      Control(std::string("\x0B\x32\x00\x04", 4));
  MemoryFile f(gif);
  GifScreenInfo s;
  ASSERT_EQ(GIF_ReadHeader(nullptr, f, &s), 1);
  Block b[5];
  for (auto& x : b) ASSERT_EQ(GIF_ReadBlock(nullptr, f, &s, 0, 0, nullptr, &x.info, nullptr), 1);
  ASSERT_EQ(b[0].info.kind, GIFBLOCK_COMMENT);
  EXPECT_EQ(std::string(b[0].info.comment), comment);
  ASSERT_EQ(b[1].info.kind, GIFBLOCK_APPLICATION);
  EXPECT_EQ(b[1].info.application, 261);
  ASSERT_EQ(b[2].info.kind, GIFBLOCK_PLAINTEXT);
  EXPECT_EQ(b[2].info.plainText.width, 3);
  EXPECT_EQ(b[2].info.plainText.cellWidth, 5);
  EXPECT_EQ(b[2].info.plainText.background, 8);
  EXPECT_EQ(std::string(b[2].info.plainText.text), "hi");
  // Two bytes only: no transparency, delay 0, disposal 0 whatever the bytes say.
  ASSERT_EQ(b[3].info.kind, GIFBLOCK_CONTROL);
  EXPECT_EQ(b[3].info.control.transparentIndex, -1);
  EXPECT_EQ(b[3].info.control.delay, 0);
  EXPECT_EQ(b[3].info.control.disposal, 0);
  EXPECT_EQ(b[4].info.control.transparentIndex, 4);
  EXPECT_EQ(b[4].info.control.delay, 50);
  EXPECT_EQ(b[4].info.control.disposal, 2);
  EXPECT_EQ(b[4].info.control.userInput, 1);
  Block end;
  EXPECT_EQ(GIF_ReadBlock(nullptr, f, &s, 0, 0, nullptr, &end.info, nullptr), 2);
}

TEST(GifBlocks, LongTextsAreJoinedWhole) {
  // Comments and plain texts of many one-byte sub-blocks, texts with a NUL inside a sub-block
  // (the text ends there; the next sub-block follows it), and texts of 64 KiB and beyond, kept
  // whole, from memory and from a disk file.
  const size_t limit = size_t{1} << 16;
  std::string pattern;
  for (size_t i = 0; i < 3 * limit + 1000; ++i) pattern += char('a' + i % 26);
  const std::string plainHead("\x21\x01\x0C\x01\x00\x02\x00\x03\x00\x04\x00\x05\x06\x07\x08", 15);
  const struct {
    std::string bytes;
    size_t chunk;
    std::string expected;
  } cases[] = {
      {pattern.substr(0, 3000), 1, pattern.substr(0, 3000)},
      {std::string("ab\0cd", 5) + "ef", 5, "abef"},
      {std::string("ab\0", 3) + std::string(5, 'x'), 3, "abxxxxx"},
      {pattern.substr(0, limit), 255, pattern.substr(0, limit)},
      {pattern.substr(0, limit + 1000), 255, pattern.substr(0, limit + 1000)},
      {pattern.substr(0, limit + 1000), 1, pattern.substr(0, limit + 1000)},
      {pattern, 255, pattern},
      {pattern, 1, pattern},
  };
  for (bool plain : {false, true}) {
    for (const auto& c : cases) {
      const std::string gif = Screen(1, 1, 1) + (plain ? plainHead : std::string("\x21\xFE")) +
                              SubBlocks(c.bytes, c.chunk) +
                              Control(std::string("\x0B\x32\x00\x04", 4));
      for (bool disk : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << plain << " " << c.bytes.size() << " " << c.chunk << " " << disk);
        MemoryFile memory(gif);
        suitetest::DiskFile onDisk(gif);
        ASSERT_TRUE(onDisk.ok());
        MemFile* f = disk ? onDisk.get() : memory.get();
        GifScreenInfo s;
        ASSERT_EQ(GIF_ReadHeader(nullptr, f, &s), 1);
        Block text, control;
        ASSERT_EQ(GIF_ReadBlock(nullptr, f, &s, 0, 0, nullptr, &text.info, nullptr), 1);
        ASSERT_EQ(text.info.kind, plain ? GIFBLOCK_PLAINTEXT : GIFBLOCK_COMMENT);
        const char* got = plain ? text.info.plainText.text : text.info.comment;
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got).size(), c.expected.size());
        EXPECT_TRUE(std::string(got) == c.expected);
        // The block is read to its end: the next block follows.
        ASSERT_EQ(GIF_ReadBlock(nullptr, f, &s, 0, 0, nullptr, &control.info, nullptr), 1);
        EXPECT_EQ(control.info.kind, GIFBLOCK_CONTROL);
        EXPECT_EQ(control.info.control.delay, 50);
      }
    }
  }
}

TEST(GifDecode, ValuesBeyondTheTableAreStoredAsZero) {
  // Minimum code size 9: the value 300 after the clear code lies beyond 256 entries.
  const std::string big =
      Screen(2, 1, 8) + Frame(0, 0, 2, 1, 9, {{512, 10}, {300, 10}, {7, 10}, {513, 10}});
  for (int flags : {0, DIBALLOC_FORCE24, DIBALLOC_FORCE32}) {
    Block b;
    ASSERT_EQ(ReadOne(big, &b, flags), 1);
    const int d = b.image.header->biBitCount;
    if (d == 8) {
      EXPECT_EQ(Index(b.image, 0, 0), 0);
      EXPECT_EQ(Index(b.image, 1, 0), 7);
    } else {
      const BYTE* row = b.image.bits;
      EXPECT_EQ(row[0] | row[1] << 8 | row[2] << 16, 0);    // entry 0: black
      EXPECT_EQ(row[d / 8] | row[d / 8 + 1] << 8, 0x0707);  // entry 7: grey 7
    }
  }
  // A 4-bit picture with minimum code size 5: the end code read as a value after the clear
  // code must not spill into the neighbouring nibble.
  const std::string nibble =
      Screen(2, 1, 4) + Frame(0, 0, 2, 1, 5, {{32, 6}, {33, 6}, {7, 6}, {33, 6}});
  Block n;
  ASSERT_EQ(ReadOne(nibble, &n), 1);
  ASSERT_EQ(n.image.header->biBitCount, 4);
  EXPECT_EQ(n.image.bits[0], 0x07);
}

TEST(GifDecode, CodeSizesSplitsAndEarlyEnds) {
  // 3 x 2 picture: literals 1, 2, 3, then code 6 (1, 2) and 3 (4 colours, code size 2).
  const std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3},
                                                  {6, 4}, {3, 4}, {5, 4}};
  const int expect[2][3] = {{1, 2, 3}, {1, 2, 3}};
  for (size_t chunk : {255, 1, 2}) {
    Block b;
    ASSERT_EQ(ReadOne(Screen(3, 2, 2) + Frame(0, 0, 3, 2, 2, codes, false, chunk) + ";", &b), 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Index(b.image, x, y), expect[y][x]) << chunk;
  }
  // Data that stops after three pixels keeps them; the rest stays 0.
  Block cut;
  ASSERT_EQ(ReadOne(Screen(3, 2, 2) + Frame(0, 0, 3, 2, 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}}), &cut),
            1);
  EXPECT_EQ(Index(cut.image, 2, 0), 3);
  EXPECT_EQ(Index(cut.image, 0, 1), 0);
  // Minimum code sizes 1 and 10 are refused and leave no picture.
  for (int size : {1, 10}) {
    Block b;
    EXPECT_EQ(ReadOne(Screen(1, 1, 1) + Frame(0, 0, 1, 1, size, {{0, 2}}), &b), 0);
    EXPECT_EQ(b.image.header, nullptr);
  }
}

TEST(GifDecode, InterlacedRowsAndTransparency) {
  // One column of 5 rows: the stream's values 0..4 land on rows 0, 4, 2, 1, 3.
  Block b;
  ASSERT_EQ(ReadOne(Screen(1, 5, 3) +
                        Frame(0, 0, 1, 5, 3,
                              {{8, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {9, 4}}, true),
                    &b),
            1);
  const int rows[5] = {0, 3, 2, 4, 1};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Index(b.image, 0, y), rows[y]) << y;
  // Transparent index 3 with the alpha flag and a colour that replaces the entry.
  GifControlInfo c{3, 0x0000FF, 0, 0, 0};
  Block t;
  ASSERT_EQ(ReadOne(Screen(1, 1, 3) + Frame(0, 0, 1, 1, 3, {{8, 4}, {3, 4}, {9, 4}}), &t, 0, &c, 1),
            1);
  const BYTE* e = reinterpret_cast<BYTE*>(t.image.header) + 40 + 4 * 3;
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[2], 255);
  EXPECT_EQ(e[3], DIBALPHA_TRANSPARENT);
  // Without a table anywhere the frame is read with a 256-entry grey ramp.
  Block g;
  ASSERT_EQ(ReadOne(Screen(1, 1, 0) + Frame(0, 0, 1, 1, 8, {{256, 9}, {77, 9}, {257, 9}}), &g,
                    DIBALLOC_FORCE24),
            1);
  EXPECT_EQ(g.image.bits[0], 77);
  EXPECT_EQ(g.image.bits[2], 77);
}

// Pictures written by Pillow (palettes of 2, 4, 16 and 256 colours, plain and interlaced):
// our decode gives the colours Pillow's decode gives.
TEST(GifDecode, MatchesPillow) {
  const std::string code =
      "import io, random\n"
      "from PIL import Image\n"
      "def answer(data):\n"
      "  if data[:1] == b'G':\n"
      "    return Image.open(io.BytesIO(data)).convert('RGB').tobytes()\n"
      "  colours, w, h, seed, inter = data[0] + 1, data[1], data[2], data[3], data[4]\n"
      "  rnd = random.Random(seed)\n"
      "  im = Image.new('P', (w, h))\n"
      "  im.putpalette([rnd.randrange(256) for _ in range(3 * colours)])\n"
      "  im.putdata([rnd.randrange(colours) for _ in range(w * h)])\n"
      "  buf = io.BytesIO()\n"
      "  im.save(buf, 'GIF', interlace=bool(inter), optimize=False)\n"
      "  return buf.getvalue()\n";
  std::vector<std::string> specs;
  for (int colours : {2, 4, 16, 256})
    for (int inter : {0, 1})
      specs.push_back(
          std::string{char(colours - 1), char(37), char(29), char(colours), char(inter)});
  std::vector<std::optional<std::string>> gifs, rgb;
  if (!suitetest::PythonTable(code, specs, &gifs)) GTEST_SKIP() << "python3 with Pillow missing";
  std::vector<std::string> files;
  for (auto& g : gifs) {
    ASSERT_TRUE(g.has_value());
    files.push_back(*g);
  }
  ASSERT_TRUE(suitetest::PythonTable(code, files, &rgb));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    MemoryFile f(files[i]);
    BITMAPINFOHEADER* h = nullptr;
    BYTE* bits = nullptr;
    ASSERT_GT(GIF_ReadDIB(nullptr, f, 0, DIBALLOC_FORCE24, nullptr, nullptr, &h, &bits), 0);
    std::string ours;
    const int stride = (24 * h->biWidth + 31) / 32 * 4;
    for (int y = 0; y < h->biHeight; ++y)
      for (int x = 0; x < h->biWidth; ++x) {
        const BYTE* p = bits + (h->biHeight - 1 - y) * stride + 3 * x;
        ours += {char(p[2]), char(p[1]), char(p[0])};
      }
    DIB_Free(h, bits);
    ASSERT_TRUE(rgb[i].has_value());
    EXPECT_EQ(ours, *rgb[i]);
  }
}

namespace {

// Every block of a stream read in turn: the results, the pictures and where the file stands
// after each block.
std::vector<std::string> ReadAllBlocks(MemFile* f) {
  std::vector<std::string> out;
  GifScreenInfo s;
  int r = GIF_ReadHeader(nullptr, f, &s);
  out.push_back("header " + std::to_string(r));
  for (int i = 0; r == 1 && i < 8; ++i) {
    Block b;
    r = GIF_ReadBlock(nullptr, f, &s, 0, 0, nullptr, &b.info, &b.image);
    DWORD at = 0;
    kqGetFilePosMem(f, &at);
    std::string line = std::to_string(r) + " at " + std::to_string(at);
    if (b.image.header) {
      const auto* h = b.image.header;
      const size_t size = size_t((h->biBitCount * h->biWidth + 31) / 32 * 4) * h->biHeight;
      line += " " + std::to_string(h->biWidth) + "x" + std::to_string(h->biHeight) + " " +
              std::string(reinterpret_cast<const char*>(b.image.bits), size);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(GifDecode, DiskFileReadsAsMemory) {
  // A disk file is read through a buffer, ahead of what the decoder takes; each call must leave
  // the file where a reader of one byte at a time would, however the data ends.
  const std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3},
                                                  {6, 4}, {3, 4}, {5, 4}};
  const std::string head = Screen(3, 2, 2), next = Frame(0, 0, 1, 1, 2, {{4, 3}, {1, 3}, {5, 3}});
  std::string noEnd = Frame(0, 0, 3, 2, 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {3, 4}}, false,
                            2);  // every pixel, no end code: the terminator is left to the caller
  std::string bad = Frame(0, 0, 3, 2, 2, {{4, 3}, {1, 3}, {7, 3}, {15, 4}}, false, 1);
  std::string endEarly = Frame(0, 0, 3, 2, 2, {{4, 3}, {1, 3}, {5, 3}, {2, 3}}, false, 1);
  const std::vector<std::string> streams = {
      head + Frame(0, 0, 3, 2, 2, codes) + next + ";",
      head + Frame(0, 0, 3, 2, 2, codes, false, 1) + next + ";",
      head + Frame(0, 0, 3, 2, 2, codes, true, 2) + "\x21\xFE" + SubBlocks("note", 1) + next,
      head + noEnd + next + ";", head + bad + next + ";", head + endEarly + next + ";",
      // the last code gives more values than the picture has room for: decoding stops unread
      head + Frame(0, 0, 3, 1, 2, {{4, 3}, {1, 3}, {2, 3}, {6, 4}, {5, 4}}, false, 1) + next + ";",
      head + Frame(0, 0, 3, 2, 2, codes, false, 1).substr(0, 14),  // cut inside a sub-block
      head + Frame(0, 0, 3, 2, 2, codes, false, 2).substr(0, 15),  // cut after a sub-block
      head + Frame(0, 0, 3, 2, 2, codes, false, 2).substr(0, 16),  // cut after a length byte
  };
  std::string dirPattern = pftest::TempPattern("gifreadXXXXXX");
  char* dir = dirPattern.data();
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/a.gif";
  for (size_t i = 0; i < streams.size(); ++i) {
    MemoryFile memory(streams[i]);
    const auto expected = ReadAllBlocks(memory);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(streams[i].data(), 1, streams[i].size(), out);
    std::fclose(out);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    MemFile* disk = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
    EXPECT_EQ(ReadAllBlocks(disk), expected) << "stream " << i;
    kqFreeFileMem(disk);
    CloseHandle(h);
  }
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace gifread_test

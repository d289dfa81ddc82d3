// The writer: bytes of the blocks, refusals of pictures whose values do not fit the bits, and
// files decoded by Pillow, giflib and our reader to the pictures written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_oracle.h"
#include "gifcodec.h"
#include "image_files.h"

namespace gifwrite_test {  // one unity batch may hold several test files

using namespace giftest;
using dibtest::Dib;
using suitetest::MemoryFile;

namespace {

// Takes ints so that values above 127 need no cast at the call, and builds the string byte by byte
// so that zeros are kept, where a C string literal would end at the first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

// Writes one block to an empty memory file and returns all its bytes. The check is an EXPECT
// because gtest's ASSERT macros return without a value, which a function returning a string can't
// do.
std::string WriteBlock(GifBlockInfo* b) {
  MemoryFile f;
  EXPECT_EQ(GIF_WriteBlock(nullptr, f, nullptr, nullptr, b, nullptr), 1);
  return f.Contents();
}

}  // namespace

TEST(GifWriter, BlockAndHeaderBytes) {
  GifBlockInfo b;
  GIF_InitBlock(GIFBLOCK_CONTROL, &b);
  b.control.delay = 50;
  b.control.disposal = 2;
  // The flags byte 0x08 is disposal 2 shifted left by two, with the transparency bit clear. Delay
  // 50 follows as 0x32 0x00, low byte first, then the index byte and the terminator.
  EXPECT_EQ(WriteBlock(&b), Bytes({0x21, 0xF9, 0x04, 0x08, 0x32, 0x00, 0x00, 0x00}));

  GIF_InitBlock(GIFBLOCK_COMMENT, &b);
  std::string text(300, 'x');
  // The block only borrows the string's buffer: text must outlive the write, and b must not go to
  // GIF_FreeBlock.
  b.comment = text.data();
  const std::string comment = WriteBlock(&b);
  // 300 characters split into 255 and 45. The lengths stand at offset 2, after introducer and
  // label, and at 2 + 1 + 255 = 258; a zero byte ends the block.
  ASSERT_EQ(comment.size(), 2 + 1 + 255 + 1 + 45 + 1u);
  EXPECT_EQ(BYTE(comment[2]), 255);
  EXPECT_EQ(BYTE(comment[258]), 45);
  EXPECT_EQ(comment.back(), 0);

  auto s = std::make_unique<GifScreenInfo>();
  s->colors = 100;
  s->colorResolution = 8;
  s->backgroundIndex = 2;
  s->backgroundColor = 0x0000FF;
  MemoryFile h;
  ASSERT_EQ(GIF_Write89aHeader(nullptr, h, s.get(), nullptr), 1);
  const std::string head = h.Contents();
  // 100 colours are rounded up to 128, the next power of two, and the result is written back into
  // the caller's struct. The size field in the header holds bits - 1, hence 6.
  EXPECT_EQ(s->colors, 128);
  EXPECT_EQ(s->bits, 7);
  EXPECT_EQ(head.substr(0, 6), "GIF89a");
  EXPECT_EQ(BYTE(head[10]) & 7, 6);
  // The table starts at 13, after the signature and the screen descriptor, so entry 2 is at 13 +
  // 6. The colour 0x0000FF has red in its low byte and is stored red first.
  EXPECT_EQ(head.substr(13 + 6, 3), Bytes({255, 0, 0}));
  EXPECT_EQ(head.substr(13 + 128 * 3),
            std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
}

TEST(GifWriter, SinglePictureFiles) {
  Dib one(5, 3, 1);
  Noise(one, 2, 3);
  DibImage image{one.header, one.bits};
  for (int index : {-1, 0}) {
    MemoryFile f;
    GifControlInfo c{index, -1, 0, 0, 0};
    ASSERT_EQ(GIF_Write87a(nullptr, f, nullptr, &c, nullptr, &image), 1);
    const std::string gif = f.Contents();
    // Index 0 is a real transparent entry and -1 means none. Transparency needs a control block,
    // which only GIF89a has, so the signature changes with it.
    EXPECT_EQ(gif.substr(0, 6), index < 0 ? "GIF87a" : "GIF89a");
    EXPECT_EQ(gif.find("\x21\xF9") != std::string::npos, index >= 0);
    // A 1-bit picture starts its image data with minimum code size 2.
    const size_t at = gif.find('\x2C', 13 + 6);
    ASSERT_NE(at, std::string::npos);
    // The descriptor takes ten bytes including its separator, so without a local table the code
    // size is at offset 10.
    EXPECT_EQ(gif[at + 10], 2);
  }
  // A 4-bit picture through GIF_WriteDIB: a 16-entry global table, no local one.
  Dib four(7, 4, 4);
  Noise(four, 16, 5);
  MemoryFile f;
  ASSERT_EQ(GIF_WriteDIB(nullptr, f, nullptr, nullptr, four.header, four.bits), 1);
  const std::string gif = f.Contents();
  // 0x83 is the table flag plus size 3, meaning 2^(3 + 1) = 16 entries.
  EXPECT_EQ(BYTE(gif[10]) & 0x87, 0x83);
  EXPECT_EQ(BYTE(gif[13 + 48 + 9]) & 0x80, 0);
}

TEST(GifWriter, RefusesValuesBeyondTheBits) {
  Dib d(4, 2, 8);
  Noise(d, 16, 9);
  FileParam p;
  DIB_InitFileParam(IMGTYPE_GIF, &p);
  p.gif.bitCount = 4;
  MemoryFile ok;
  EXPECT_EQ(GIF_WriteDIB(nullptr, ok, nullptr, &p.gif, d.header, d.bits), 1);
  EXPECT_EQ(BYTE(ok.Contents()[10]) & 7, 3);  // 16 entries
  d.SetIndex(3, 1, 200);
  MemoryFile refused;
  EXPECT_EQ(GIF_WriteDIB(nullptr, refused, nullptr, &p.gif, d.header, d.bits), 0);
  // The refusal must come before the first byte is written. The same file serves the later calls
  // too, so the last check for emptiness covers them all.
  EXPECT_EQ(refused.Contents(), "");
  DibImage image{d.header, d.bits};
  GifScreenInfo s{};
  s.colors = 16;
  EXPECT_EQ(GIF_Write87a(nullptr, refused, &s, nullptr, nullptr, &image), 0);
  GifFrameInfo frame{0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GIF_Write89aImage(nullptr, refused, &s, nullptr, &frame, &image), 0);
  // This call reports a refusal as -1, not 0.
  EXPECT_EQ(GIF_WriteImage(nullptr, refused, 0, 7, d.header, d.bits), -1);
  const BITMAPINFOHEADER* headers[] = {d.header};
  const BYTE* bits[] = {d.bits};
  GifFrameParam fp{};
  // The zeroed struct would name index 0 and black as transparent, so both are set to -1 for none.
  fp.transparentIndex = -1;
  fp.transparentColor = -1;
  fp.bitCount = 4;
  const GifFrameParam* frames[] = {&fp};
  EXPECT_EQ(GIF_WriteDIBMulti(nullptr, refused, nullptr, 1, frames, headers, bits), 0);
  EXPECT_EQ(refused.Contents(), "");
  Dib four(2, 2, 4);
  EXPECT_EQ(GIF_GetColorTable(8, four.header, -1, -1, nullptr), 0);
  EXPECT_EQ(GIF_GetColorTable(4, four.header, -1, -1, nullptr), 16);
}

TEST(GifWriter, AnimatedFiles) {
  Dib a(8, 6, 8), b(8, 6, 8), c(8, 6, 8);
  Noise(a, 256, 1);
  Noise(b, 256, 1);  // same table as a
  Noise(c, 256, 2);
  const BITMAPINFOHEADER* headers[] = {a.header, b.header, c.header};
  const BYTE* bits[] = {a.bits, b.bits, c.bits};
  MemoryFile f;
  ASSERT_EQ(GIF_WriteDIBMulti(nullptr, f, nullptr, 3, nullptr, headers, bits), 1);
  const std::string gif = f.Contents();
  EXPECT_NE(gif.find(std::string("NETSCAPE2.0\x03\x01\x00\x00\x00", 16)), std::string::npos);
  // Ending the pattern with the 0x2C separator counts only control blocks directly followed by an
  // image.
  const std::string control = Bytes({0x21, 0xF9, 0x04, 0x00, 0x32, 0x00, 0x00, 0x00, 0x2C});
  size_t controls = 0;
  for (size_t at = gif.find(control); at != std::string::npos; at = gif.find(control, at + 1))
    ++controls;
  EXPECT_EQ(controls, 3u);
  // Writing left the position at the end of the file, so it is rewound before counting.
  kqSetFilePosMem(f, 0);
  EXPECT_EQ(GIF_GetImageCount(f), 3);

  // With a global table asked for, frames whose table equals it carry no local table.
  FileParam p;
  DIB_InitFileParam(IMGTYPE_GIF, &p);
  p.gif.globalColors = 256;
  // 256 plus the loop count, as the reader reports it: 261 would be five loops, 256 is zero, which
  // means forever.
  p.gif.application = 256;
  p.gif.delay = 50;
  MemoryFile g;
  ASSERT_EQ(GIF_WriteDIBMulti(nullptr, g, &p.gif, 3, nullptr, headers, bits), 1);
  std::vector<std::string> answers;
  if (!Oracle({"INFO" + g.Contents()}, &answers))
    GTEST_SKIP() << "python3, Pillow or gifsicle missing";
  const std::string& info = answers[0];
  EXPECT_NE(info.find("3 images"), std::string::npos) << info;
  EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.50s"), std::string::npos) << info;
  EXPECT_NE(info.find("global color table [256]"), std::string::npos) << info;
  // First and last match being the same allows one local table at most, that of c; the next check
  // rules out none at all.
  EXPECT_EQ(info.find("local color table"), info.rfind("local color table")) << info;
  EXPECT_NE(info.find("local color table [256]"), std::string::npos) << info;
}

// Written files decode to the pictures written in Pillow, in giflib's gif2rgb and in our
// reader: 8-bit noise that makes the encoder restart at code 4094, a 1-bit and a 4-bit
// picture, plain and interlaced, and a frame of an animated file.
TEST(GifWriter, DecodesTheSameInPillowGiflibAndOurReader) {
  struct Case {
    int w, h, depth, values, interlace;
  } cases[] = {{512, 512, 8, 256, 0}, {33, 7, 1, 2, 0}, {17, 9, 4, 16, 1}, {40, 31, 8, 100, 1}};
  std::vector<std::string> queries, expect;
  for (const Case& c : cases) {
    Dib d(c.w, c.h, c.depth);
    Noise(d, c.values, uint32_t(c.w));
    FileParam p;
    DIB_InitFileParam(IMGTYPE_GIF, &p);
    p.gif.interlace = SHORT(c.interlace);
    MemoryFile f;
    ASSERT_EQ(GIF_WriteDIB(nullptr, f, nullptr, &p.gif, d.header, d.bits), 1);
    const std::string gif = f.Contents();
    // Colours are compared, not indices, so the depth and table a decoder picks don't matter.
    expect.push_back(Rgb(d.header, d.bits));
    MemoryFile back(gif);
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    ASSERT_GT(GIF_ReadDIB(nullptr, back, 0, 0, nullptr, nullptr, &h, &b), 0);
    EXPECT_EQ(Rgb(h, b), expect.back());
    DIB_Free(h, b);
    // Two queries per case in this order: the answers are read back at 2 * i and 2 * i + 1.
    queries.push_back("DECODE" + gif);
    queries.push_back("GIF2RGB" + gif);
  }
  std::vector<std::string> answers;
  if (!Oracle(queries, &answers)) GTEST_SKIP() << "python3, Pillow or giflib-tools missing";
  for (size_t i = 0; i < expect.size(); ++i) {
    // EXPECT_TRUE keeps a mismatch from printing the pictures, 786432 bytes for the first case.
    EXPECT_TRUE(answers[2 * i] == expect[i]) << "Pillow, case " << i;
    EXPECT_TRUE(answers[2 * i + 1] == expect[i]) << "gif2rgb, case " << i;
  }
}

}  // namespace gifwrite_test

// Little-endian readers and writers, byte swaps and the intensity dump.
#include "pixutil.h"

#include <basekit.h>
#include <pixcore.h>
#include <uikit.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lsbio_test {  // one unity batch may hold several test files

namespace {

// A read stream over bytes (closed when the test ends).
struct Stream {
  // The bytes must outlive the stream, because fmemopen reads from the buffer it is given and does
  // not copy it. The initialiser list fills the vector before the constructor body opens the
  // stream, and the destructor closes the stream before the vector is destroyed.
  FILE* f;
  explicit Stream(std::vector<unsigned char> bytes) : data(std::move(bytes)) {
    // An empty buffer is not portable with fmemopen, so /dev/null stands for a stream that is at
    // its end from the start.
    f = data.empty() ? std::fopen("/dev/null", "rb") : fmemopen(data.data(), data.size(), "rb");
  }
  ~Stream() { std::fclose(f); }
  std::vector<unsigned char> data;
};

TEST(LittleEndian, Readers) {
  Stream s({0x01, 0x02, 0x03, 0x04});
  int32_t v = 0;
  ASSERT_EQ(DIB_ReadINT32little(s.f, &v), 1);
  // Low byte first, the four bytes make 0x04030201, which is 67305985.
  EXPECT_EQ(v, 67305985);

  Stream shortStream({0x01, 0x02, 0x03});
  // The starting value 77 shows that a failed read leaves the target as it was.
  uint32_t u = 77;
  EXPECT_EQ(DIB_ReadUINT32little(shortStream.f, &u), 0);
  EXPECT_EQ(u, 77u);
  EXPECT_EQ(std::fgetc(shortStream.f), EOF);  // the three bytes stay consumed

  Stream ff({0xFF, 0xFF, 0xFF, 0xFF});
  int16_t i16 = 0;
  uint16_t u16 = 0;
  // Two equal pairs of bytes go through the signed and the unsigned reader: 0xFFFF is -1 in one
  // and 65535 in the other.
  ASSERT_EQ(DIB_ReadINT16little(ff.f, &i16), 1);
  ASSERT_EQ(DIB_ReadUINT16little(ff.f, &u16), 1);
  EXPECT_EQ(i16, -1);
  EXPECT_EQ(u16, 65535);

  Stream bytes({0x80, 0x80});
  int8_t i8 = 0;
  uint8_t u8 = 0;
  ASSERT_EQ(DIB_ReadINT8little(bytes.f, &i8), 1);
  ASSERT_EQ(DIB_ReadUINT8little(bytes.f, &u8), 1);
  EXPECT_EQ(i8, -128);
  EXPECT_EQ(u8, 128);
  EXPECT_EQ(DIB_ReadUINT8little(bytes.f, &u8), 0);
  EXPECT_EQ(u8, 128);
}

TEST(LittleEndian, WritersRoundTripThroughReaders) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  ASSERT_NE(f, nullptr);
  // Only the low 16 bits are written, so 0x12345 leaves 0x2345, stored as 45 23. In the same way
  // 0x1FF leaves the single byte FF.
  EXPECT_EQ(DIB_WriteINT16little(f, 0x12345), 1);
  EXPECT_EQ(DIB_WriteUINT8little(f, 0x1FF), 1);
  EXPECT_EQ(DIB_WriteINT32little(f, -2), 1);
  EXPECT_EQ(DIB_WriteUINT32little(f, 0x0A0B0C0D), 1);
  EXPECT_EQ(DIB_WriteINT8little(f, -1), 1);
  EXPECT_EQ(DIB_WriteUINT16little(f, 0xBEEF), 1);
  // open_memstream settles buffer and size only on a flush or close, so the stream is closed
  // before they are read. The buffer stays with the caller and is freed at the end.
  std::fclose(f);
  const unsigned char want[] = {0x45, 0x23, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
                                0x0D, 0x0C, 0x0B, 0x0A, 0xFF, 0xEF, 0xBE};
  // The six writes take 2 + 1 + 4 + 4 + 1 + 2 = 14 bytes. Reading back covers the first four
  // values; the byte comparison covers them all.
  ASSERT_EQ(size, sizeof want);
  EXPECT_EQ(std::memcmp(buffer, want, size), 0);
  Stream back(std::vector<unsigned char>(want, want + sizeof want));
  int16_t a;
  uint8_t b;
  int32_t c;
  uint32_t d;
  ASSERT_EQ(DIB_ReadINT16little(back.f, &a), 1);
  ASSERT_EQ(DIB_ReadUINT8little(back.f, &b), 1);
  ASSERT_EQ(DIB_ReadINT32little(back.f, &c), 1);
  ASSERT_EQ(DIB_ReadUINT32little(back.f, &d), 1);
  EXPECT_EQ(a, 0x2345);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 0x0A0B0C0Du);
  std::free(buffer);
}

TEST(LittleEndian, WriterStopsAtARefusedByte) {
  FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  // Without a buffer the full device refuses the very first byte. With one, the bytes would be
  // accepted into memory and the error would appear only at the flush, after the writer had
  // returned.
  std::setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(DIB_WriteINT32little(f, 1), 0);
  std::fclose(f);
}

TEST(LittleEndian, ShortIntoAMemoryFile) {
  BYTE* block = nullptr;
  MemFile* m = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DIB_LSBFirstWriteShort(m, 0x0102), 1);
  // The upper half 0x7FFF is dropped and 0xABCD goes out as CD AB. Two calls must therefore add
  // exactly 4 bytes.
  EXPECT_EQ(DIB_LSBFirstWriteShort(m, 0x7FFFABCD), 1);
  ASSERT_EQ(kqGetFileSizeMem(m, nullptr), 4u);
  EXPECT_EQ(block[0], 0x02);
  EXPECT_EQ(block[1], 0x01);
  EXPECT_EQ(block[2], 0xCD);
  EXPECT_EQ(block[3], 0xAB);
  // kqFreeFileMem returns a pointer that still has to be freed, hence the two nested calls.
  kqFree(kqFreeFileMem(m));
}

TEST(LittleEndian, Swabs) {
  BYTE four[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(DIB_SwabLong(four), 1);
  EXPECT_EQ(four[0], 0x44);
  EXPECT_EQ(four[1], 0x33);
  EXPECT_EQ(four[2], 0x22);
  EXPECT_EQ(four[3], 0x11);
  // The swap works in place and on two bytes only: the array now starts 44 33 and becomes 33 44,
  // with the rest untouched.
  ASSERT_EQ(DIB_SwabShort(four), 1);
  EXPECT_EQ(four[0], 0x33);
  EXPECT_EQ(four[1], 0x44);
  EXPECT_EQ(DIB_SwabShort(nullptr), 0);
  EXPECT_EQ(DIB_SwabLong(nullptr), 0);
}

// Builds the path that kqDumpIntensity expects: the data folder plus the name as a Linux path,
// turned into the suite's own form. The test later opens the same file under its Linux path.
std::string SuitePathOf(const std::string& name) {
  char folder[1024];
  EXPECT_GT(PfGetDataFolder(folder, sizeof folder), 0u);
  const std::string linuxPath = std::string(folder) + "/" + name;
  char suite[1024];
  EXPECT_GT(PfFromLinuxPath(linuxPath.c_str(), suite, sizeof suite), 0u);
  return suite;
}

TEST(IntensityDump, ListsTheLastColourOfEveryGreyLevel) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = 3;
  t.biHeight = 2;
  t.biPlanes = 1;
  t.biBitCount = 24;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  // Top line: red, white, blue; bottom line: a second red that wins grey level 76.
  BYTE* top = bits + 12;
  // Three 24-bit pixels fill 9 bytes of a 12-byte row, and the top line is stored second. Byte 2
  // is the red of pixel 0, and byte 6 the blue of pixel 2.
  top[2] = 255;
  std::memset(top + 3, 255, 3);
  top[6] = 255;
  bits[2] = 255;
  bits[1] = 1;  // (77*255 + 150*1) >> 8 = 77
  const std::string path = SuitePathOf("dump.txt");
  ASSERT_EQ(kqDumpIntensity(path.c_str(), h, bits), 1);
  char folder[1024];
  PfGetDataFolder(folder, sizeof folder);
  // Binary mode keeps the carriage returns, which the splitting below depends on.
  std::ifstream in(std::string(folder) + "/dump.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass cuts one line at its CR LF and moves start past it. If start ends at the text size,
  // nothing follows the last line end.
  for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
    lines.push_back(text.substr(start, p - start));
  EXPECT_EQ(start, text.size());
  // One heading, 256 grey levels and a closing empty line make 258, so level g stands at index 1 +
  // g.
  ASSERT_EQ(lines.size(), 258u);
  EXPECT_EQ(lines[0], "Gray   R  /  G  /  B  /  H  /  S  /  V");
  EXPECT_EQ(lines[1], "  0     0 /   0 /   0 /   0 /   0 /   0");
  // Pure red gives 77 * 255 = 19635, >> 8 = 76. The red with green 1 gives 19785, >> 8 = 77, so
  // the two fall on separate levels and both are listed.
  EXPECT_EQ(lines[1 + 76], " 76   255 /   0 /   0 /   0 / 100 / 100");
  EXPECT_EQ(lines[1 + 77], " 77   255 /   1 /   0 /   0 / 100 / 100");
  // Level 28 fits a blue weight of 29: 29 * 255 = 7395, >> 8 = 28. The three weights then add up
  // to 256, which keeps white at 255. Hue is in degrees, saturation and value in percent.
  EXPECT_EQ(lines[1 + 28], " 28     0 /   0 / 255 / 240 / 100 / 100");
  EXPECT_EQ(lines[1 + 255], "255   255 / 255 / 255 /   0 /   0 / 100");
  EXPECT_EQ(lines[257], "");
  DIB_Free(h, bits);

  BITMAPINFOHEADER sixteen = t;
  sixteen.biBitCount = 16;
  // Both refusals have to come from the header alone: the image was released above, so its pixels
  // may not be read.
  EXPECT_EQ(kqDumpIntensity(path.c_str(), &sixteen, bits), 0);
  EXPECT_EQ(kqDumpIntensity(path.c_str(), nullptr, bits), 0);
}

}  // namespace

}  // namespace lsbio_test

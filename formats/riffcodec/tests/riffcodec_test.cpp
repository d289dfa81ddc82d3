// The RIFF chunk layer and riffcodec's palette protocol: pad bytes, partial reads, refused
// forms, and a palette file laid out byte for byte as the RIFF palette format describes it.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "riffchunks.h"
#include "uikit.h"
#include "riffcodec.h"

namespace riffcodec_test {  // one unity batch may hold several test files

namespace {

// A growable memory file over `data`, positioned at its start.
class Mem {
 public:
  explicit Mem(const std::string& data = std::string()) {
    file_ = kqAllocFileMem(MEMFILE_GLOBAL, &block_, 0);
    if (!data.empty()) kqWriteFileMem(file_, data.data(), DWORD(data.size()), nullptr, nullptr);
    kqSetFilePosMem(file_, 0);
  }
  ~Mem() {
    kqFreeFileMem(file_);
    kqFree(block_);
  }
  operator MemFile*() const { return file_; }
  DWORD Pos() const {
    DWORD p = 0;
    kqGetFilePosMem(file_, &p);
    return p;
  }
  std::string Contents() const {
    return std::string(reinterpret_cast<const char*>(block_), kqGetFileSizeMem(file_, nullptr));
  }

 private:
  BYTE* block_ = nullptr;
  MemFile* file_ = nullptr;
};

std::string Le32(DWORD v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(RiffChunks, OddSizesCarryAPadByte) {
  const std::string chunk = "abcd" + Le32(5) + "12345" + std::string(1, '\0') + "next";
  Mem f(chunk);
  riff::RiffChunkHeader h;
  ASSERT_EQ(riff::ReadChunkHeader(f, &h), 1);
  EXPECT_EQ(h.id, riff::FourCC("abcd"));
  EXPECT_EQ(h.size, 5u);
  char data[5];
  ASSERT_EQ(riff::ReadChunkData(f, &h, data), 1);
  EXPECT_EQ(std::string(data, 5), "12345");
  EXPECT_EQ(f.Pos(), 8u + 6u);
  kqSetFilePosMem(f, 8);
  ASSERT_EQ(riff::SkipChunk(f, &h), 1);
  EXPECT_EQ(f.Pos(), 14u);
  Mem out;
  ASSERT_EQ(riff::WriteChunk(out, &h, "12345"), 1);
  EXPECT_EQ(out.Contents(), chunk.substr(0, 14));
  // Part of a 10-byte chunk: the position lands on the next chunk.
  Mem g("ten_" + Le32(10) + "0123456789" + "more");
  ASSERT_EQ(riff::ReadChunkHeader(g, &h), 1);
  char part[4];
  ASSERT_EQ(riff::ReadChunkDataPart(g, &h, part, 4), 1);
  EXPECT_EQ(std::string(part, 4), "0123");
  EXPECT_EQ(g.Pos(), 18u);
  // A header cut short.
  Mem cut("abcd12");
  EXPECT_EQ(riff::ReadChunkHeader(cut, &h), 0);
  EXPECT_EQ(riff::ReadChunkHeader(static_cast<MemFile*>(nullptr), &h), 0);
}

TEST(RiffChunks, FormHeadersAreCheckedAndThePositionPutBack) {
  const DWORD acon = riff::FourCC("ACON");
  riff::RiffFormHeader form{};
  struct Case {
    std::string data;
    int result;
  } cases[] = {
      {"RIFF" + Le32(4) + "ACON", 1},
      {"RIFX" + Le32(4) + "ACON", 0},
      {"RIFF" + Le32(4) + "AVI ", 0},
      {"RIFF" + Le32(4) + "AC", 0},
  };
  for (const Case& c : cases) {
    Mem f("xx" + c.data);
    kqSetFilePosMem(f, 2);
    EXPECT_EQ(riff::ReadFormHeader(f, &acon, &form), c.result) << c.data;
    EXPECT_EQ(f.Pos(), c.result == 1 ? 14u : 2u) << c.data;
  }
  EXPECT_EQ(form.formType, acon);
  Mem avi("RIFF" + Le32(4) + "AVI ");
  EXPECT_EQ(riff::ReadFormHeader(avi, nullptr, &form), 1);  // any form
  EXPECT_EQ(form.formType, riff::FourCC("AVI "));
}

// Writes the entries through RIFF_Write's steps as the format router does.
int WritePalette(MemFile* f, int n, const std::string& entries, RiffPaletteHeader* header) {
  int step = 0, count = 0;
  RiffPaletteForm form{};
  *header = {};
  for (;;) {
    if (step == 0) form.format = FMT_RIFF_PAL;
    if (step == 1) *header = {0x300, WORD(n), 0};
    if (step == 2) count = n;
    if (step == 5) return header->count - int(header->value);
    int r =
        RIFF_Write(f, &step, &form, header, &count, reinterpret_cast<const BYTE*>(entries.data()));
    if (r < 1) return r;
  }
}

TEST(RiffPalette, WrittenBytesFollowTheFormat) {
  // Pure blue, then a grey: PALETTEENTRY order is red, green, blue, flags.
  const std::string entries("\x00\x00\xFF\x00\x80\x80\x80\x00", 8);
  Mem f;
  RiffPaletteHeader header;
  ASSERT_EQ(WritePalette(f, 2, entries, &header), 2);
  const std::string want =
      "RIFF" + Le32(24) + "PAL " + "data" + Le32(12) + std::string("\x00\x03\x02\x00", 4) + entries;
  EXPECT_EQ(f.Contents(), want);
  // Read back through the reading steps, with room for one entry only.
  kqSetFilePosMem(f, 0);
  int step = 0, count = 0;
  RiffPaletteForm form{};
  RiffPaletteHeader read{};
  BYTE out[8] = {};
  ASSERT_EQ(RIFF_Read(f, &step, &form, &read, &count, nullptr), 1);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(form.format, DWORD(FMT_RIFF_PAL));
  ASSERT_EQ(RIFF_Read(f, &step, &form, &read, &count, nullptr), 1);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(read.version, 0x300);
  EXPECT_EQ(read.count, 2);
  count = 1;
  ASSERT_EQ(RIFF_Read(f, &step, &form, &read, &count, out), 1);
  EXPECT_EQ(step, 3);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8),
            entries.substr(0, 4) + std::string(4, '\0'));
  step = 4;
  ASSERT_EQ(RIFF_Read(f, &step, &form, &read, &count, out), 1);
  EXPECT_EQ(step, 5);
  // Counts out of range write nothing.
  Mem g;
  EXPECT_EQ(WritePalette(g, 0, entries, &header), 0);
  EXPECT_EQ(g.Contents(), "");
}

TEST(RiffPalette, OtherFormsAndShortChunks) {
  int step = 0, count = 0;
  RiffPaletteForm form{};
  RiffPaletteHeader header{};
  Mem avi("RIFF" + Le32(4) + "AVI ");
  ASSERT_EQ(RIFF_Read(avi, &step, &form, &header, &count, nullptr), 1);
  EXPECT_EQ(form.format, 0u);
  // A "data" chunk stating 100 entries but holding one delivers one; other chunks are skipped.
  Mem pal("RIFF" + Le32(40) + "PAL " + "junk" + Le32(3) + "abc" + std::string(1, '\0') + "data" +
          Le32(8) + std::string("\x00\x03\x64\x00\x01\x02\x03\x00", 8));
  step = 0;
  ASSERT_EQ(RIFF_Read(pal, &step, &form, &header, &count, nullptr), 1);
  ASSERT_EQ(RIFF_Read(pal, &step, &form, &header, &count, nullptr), 1);
  EXPECT_EQ(header.count, 1);
  BYTE out[16];
  count = 4;
  ASSERT_EQ(RIFF_Read(pal, &step, &form, &header, &count, out), 1);
  EXPECT_EQ(count, 1);
  Mem none("RIFF" + Le32(4) + "PAL ");
  step = 0;
  ASSERT_EQ(RIFF_Read(none, &step, &form, &header, &count, nullptr), 1);
  EXPECT_EQ(RIFF_Read(none, &step, &form, &header, &count, nullptr), 0);  // no "data" chunk
}

}  // namespace

}  // namespace riffcodec_test

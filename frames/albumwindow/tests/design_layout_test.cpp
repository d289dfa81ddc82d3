// The layout values of a design file (an album header: sizes, gaps, margins, the image
// rectangle) as the design reader takes them: within the control's bound as stored, past it
// the file is refused.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "design_dialogs.h"

namespace design_layout_test {  // one unity batch may hold several test files

namespace {

void Put32(std::string* bytes, size_t offset, int32_t value) {
  memcpy(&(*bytes)[offset], &value, 4);
}

// A design file's header with the usual look and no items (the album format's byte layout).
std::string DesignBytes() {
  std::string h(300, '\0');
  memcpy(&h[0], "ALBHDR", 6);
  h[6] = 1;         // version
  Put32(&h, 8, 1);  // picture types
  Put32(&h, 12, 1);
  Put32(&h, 32, 300);  // item-image base
  Put32(&h, 40, 3);    // item image type
  for (size_t m = 76; m < 92; m += 4) Put32(&h, m, 4);
  Put32(&h, 104, -1);  // the built-in frame picture
  Put32(&h, 112, 96);  // thumbnail
  Put32(&h, 116, 96);
  Put32(&h, 120, 120);  // frame
  Put32(&h, 124, 120);
  Put32(&h, 128, 12);  // image rectangle
  Put32(&h, 132, 12);
  Put32(&h, 136, 108);
  Put32(&h, 140, 108);
  Put32(&h, 144, 2);  // gaps
  Put32(&h, 148, 2);
  Put32(&h, 160, 5);  // cells per line
  Put32(&h, 164, 3);
  h[224] = 26;          // drive table
  Put32(&h, 264, 300);  // first item record
  return h;
}

int Read(std::string bytes) {
  BYTE* data = reinterpret_cast<BYTE*>(bytes.data());
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &data, DWORD(bytes.size()));
  AlbumFileHeader h;
  int read = ReadDesignHeader(f, &h);
  if (read) FreeDesignHeader(&h);
  kqFreeFileMem(f);
  return read;
}

TEST(DesignLayout, ValuesPastTheBoundRefuseTheFile) {
  ASSERT_EQ(Read(DesignBytes()), 1);
  const struct {
    size_t offset;
    int32_t value;
    int read;
  } kCases[] = {
      {144, 0x40000000, 0},    // gap x
      {148, -32768, 0},        // gap y
      {76, INT32_MIN + 4, 0},  // left margin
      {80, INT32_MIN + 4, 0},  // top margin
      {120, 1 << 20, 0},       // frame width
      {116, 40000, 0},         // thumbnail height
      {140, INT32_MAX, 0},     // image rectangle bottom
      {144, 32767, 1},        {84, -32767, 1}, {124, 32767, 1},
  };
  for (const auto& k : kCases) {
    std::string bytes = DesignBytes();
    Put32(&bytes, k.offset, k.value);
    EXPECT_EQ(Read(bytes), k.read) << k.offset << " = " << k.value;
  }
}

}  // namespace

}  // namespace design_layout_test

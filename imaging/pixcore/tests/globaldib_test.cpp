// Images in shareable global memory.
#include "pixcore.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <cstring>

namespace globaldib_test {  // one unity batch may hold several test files

namespace {

// Value initialisation clears the fields not set here, including biClrUsed and biClrImportant,
// which DIB_GlobalAlloc carries over into the new header.
BITMAPINFOHEADER Template(int w, int h, int bits) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = w;
  t.biHeight = h;
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bits);
  return t;
}

// Expects the start of a block. For a joint allocation that is the header, not the bits.
SIZE_T BlockSize(const void* p) { return GlobalSize(GlobalHandle(p)); }

TEST(GlobalAlloc, ZeroBytesAndRelease) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(kqGlobalAlloc(nullptr, 0, &p), 1);
  EXPECT_EQ(p, nullptr);
  const int before = kqGetMemoryHandleCount();
  ASSERT_EQ(kqGlobalAlloc(nullptr, 100, &p), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);  // not counted by the allocator
  const BYTE* b = static_cast<const BYTE*>(p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], 0);
  EXPECT_EQ(BlockSize(p), 100u);
  EXPECT_EQ(kqGlobalFree(p), 0);
  EXPECT_EQ(kqGlobalFree(nullptr), 0);
  int local = 0;
  EXPECT_NE(kqGlobalFree(&local), 0);  // not a global block: nothing released
  // A negative size fails and still clears the pointer, whereas a size of 0 counts as success with
  // a null result.
  EXPECT_EQ(kqGlobalAlloc(nullptr, -5, &p), 0);
  EXPECT_EQ(p, nullptr);
}

TEST(GlobalAllocClip, OneBlockWithTheBitsBehindTheTable) {
  const BITMAPINFOHEADER t = Template(10, 10, 8);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_GlobalAllocClip(&t, 0, &h, &bits), 1);
  // Ten 8-bit pixels pad to 12 bytes, so ten rows take 120 behind the 40-byte header and the
  // 1024-byte table.
  EXPECT_EQ(BlockSize(h), 40u + 1024 + 120);
  EXPECT_EQ(bits, reinterpret_cast<BYTE*>(h) + 1064);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biWidth, 10);
  DIB_GlobalFreeClip(h, bits);

  bits = nullptr;
  ASSERT_EQ(DIB_GlobalAllocClip(&t, 0, nullptr, &bits), 1);
  EXPECT_EQ(BlockSize(bits), 120u);
  DIB_GlobalFreeClip(nullptr, bits);

  BITMAPINFOHEADER topDown = Template(3, -4, 24);
  ASSERT_EQ(DIB_GlobalAllocClip(&topDown, 0, &h, &bits), 1);
  // Four rows of 9 bytes padded to 12: the sign of the height does not affect the size.
  EXPECT_EQ(BlockSize(h), 40u + 4 * 12);
  EXPECT_EQ(h->biHeight, -4);
  DIB_GlobalFreeClip(h, bits);

  // A refused template leaves the out-pointers alone.
  BITMAPINFOHEADER bad = Template(-3, 4, 24);
  h = reinterpret_cast<BITMAPINFOHEADER*>(&bad);
  EXPECT_EQ(DIB_GlobalAllocClip(&bad, 0, &h, nullptr), 0);
  EXPECT_EQ(h, &bad);
}

TEST(GlobalAlloc, FlagsAndTemplateFields) {
  BITMAPINFOHEADER t = Template(10, 3, 8);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  // DIBALLOC_FORCE32 has no effect here and the depth stays at 8, whereas DIB_Alloc turns a
  // template to 32 bits with the same flag.
  ASSERT_EQ(DIB_GlobalAlloc(&t, DIBALLOC_FORCE32, &h, &bits), 1);
  EXPECT_EQ(h->biBitCount, 8);
  DIB_GlobalFree(h, bits);

  t.biClrUsed = 16;
  t.biClrImportant = 5;
  // The colour counts are copied from the template, but a biClrUsed of 16 does not shorten the
  // table: the bits still start at 1064.
  ASSERT_EQ(DIB_GlobalAlloc(&t, 0, &h, &bits), 1);
  EXPECT_EQ(h->biClrUsed, 16u);
  EXPECT_EQ(h->biClrImportant, 5u);
  EXPECT_EQ(bits, reinterpret_cast<BYTE*>(h) + 40 + 1024);  // the full table all the same
  EXPECT_EQ(BlockSize(h), 40u + 1024 + 3 * 12);
  DIB_GlobalFree(h, bits);

  BITMAPINFOHEADER four = Template(5, 2, 4);
  ASSERT_EQ(DIB_GlobalAlloc(&four, DIBALLOC_EXPAND4, &h, &bits), 1);
  EXPECT_EQ(h->biBitCount, 8);
  DIB_GlobalFree(h, bits);
  ASSERT_EQ(DIB_GlobalAlloc(&four, DIBALLOC_FORCE24 | DIBALLOC_BYTEROWS, &h, &bits), 1);
  EXPECT_EQ(h->biBitCount, 24);
  // Five 24-bit pixels are 15 bytes, and DIBALLOC_BYTEROWS keeps them unpadded.
  EXPECT_EQ(BlockSize(h), 40u + 2 * 15);
  DIB_GlobalFree(h, bits);

  BITMAPINFOHEADER topDown = Template(3, -4, 24);
  ASSERT_EQ(DIB_GlobalAlloc(&topDown, 0, &h, &bits), 1);
  EXPECT_EQ(BlockSize(h), 40u + 4 * 12);
  DIB_GlobalFree(h, bits);

  // Header and bits in separate blocks, freed together.
  BITMAPINFOHEADER* h2 = nullptr;
  BYTE* b2 = nullptr;
  // t is still the 10 x 3 image of 8 bits, so its bits alone take 3 * 12 = 36 bytes, and the table
  // belongs to the header's block.
  ASSERT_EQ(DIB_GlobalAlloc(&t, 0, &h2, nullptr), 1);
  ASSERT_EQ(DIB_GlobalAlloc(&t, 0, nullptr, &b2), 1);
  EXPECT_EQ(BlockSize(h2), 40u + 1024);
  EXPECT_EQ(BlockSize(b2), 36u);
  DIB_GlobalFree(h2, b2);

  BITMAPINFOHEADER noPlanes = Template(4, 4, 24);
  noPlanes.biPlanes = 0;
  // No planes means no pixel bytes, yet the call succeeds with a bare header. DIB_Alloc refuses
  // such a template.
  ASSERT_EQ(DIB_GlobalAlloc(&noPlanes, 0, &h, &bits), 1);
  EXPECT_EQ(BlockSize(h), 40u);
  DIB_GlobalFree(h, bits);
}

}  // namespace

}  // namespace globaldib_test

// The image object: header normalisation, allocation, release and colour tables.
#include "pixcore.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace dibheader_test {  // one unity batch may hold several test files

namespace {

// Zeroes the whole struct first, so compression, image size, resolution and colour counts start at
// 0 and each test sets just the fields it is about. Nothing is validated here: negative sizes and
// odd depths pass straight through, which the refusal tests rely on.
BITMAPINFOHEADER Header(int width, int height, int bits, int planes = 1) {
  BITMAPINFOHEADER h;
  std::memset(&h, 0, sizeof h);
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = static_cast<WORD>(planes);
  h.biBitCount = static_cast<WORD>(bits);
  return h;
}

TEST(DibHeader, CoreTemplateBecomesInfoHeaderWithFullTable) {
  // A 12-byte core header has 16-bit sizes and different offsets, so the cast below works only if
  // the callee looks at the leading size field before it reads anything else.
  BITMAPCOREHEADER core{12, 100, 50, 1, 8};
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(reinterpret_cast<BITMAPINFOHEADER*>(&core), 0, &h, &bits), 1);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 100);
  EXPECT_EQ(h->biHeight, 50);
  EXPECT_EQ(h->biBitCount, 8);
  // 100 pixels of 8 bits fill 100 bytes, already a multiple of four, and 50 such rows make 5000.
  EXPECT_EQ(h->biSizeImage, 5000u);
  int n = 0, size = 0;
  BYTE* table = DIB_GetColorTable(h, &n, &size);
  EXPECT_EQ(n, 256);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(table, reinterpret_cast<BYTE*>(h) + 40);
  EXPECT_EQ(bits, table + 1024);
  // Runs from the table straight on into the pixels, which is valid because bits was just shown to
  // start 1024 bytes after the table.
  for (int i = 0; i < 1024 + 5000; ++i) ASSERT_EQ(table[i], 0);
  DIB_Free(h, bits);
}

TEST(DibHeader, GetHeaderReadsOnlyTheFieldsTheTemplateCovers) {
  BITMAPINFOHEADER in = Header(3, -2, 24);
  in.biCompression = 7;
  in.biXPelsPerMeter = 100;
  in.biYPelsPerMeter = 200;
  in.biClrUsed = 5;
  in.biClrImportant = 6;
  // X resolution occupies bytes 24 to 27, so a size of 28 ends right behind it. Y resolution and
  // both colour counts hold non-zero values in the template, and must still come out as 0.
  in.biSize = 28;  // covers compression and X resolution only
  // Left uninitialised on purpose: the zeros expected below have to be written by DIB_GetHeader
  // itself.
  BITMAPINFOHEADER out;
  ASSERT_EQ(DIB_GetHeader(&in, &out), 1);
  EXPECT_EQ(out.biSize, 40u);
  EXPECT_EQ(out.biCompression, 7u);
  EXPECT_EQ(out.biXPelsPerMeter, 100);
  EXPECT_EQ(out.biYPelsPerMeter, 0);
  EXPECT_EQ(out.biClrUsed, 0u);
  // Three 24-bit pixels take 9 bytes, padded to 12, and the height of -2 carries its sign into the
  // product. The field is unsigned, hence the cast before comparing.
  EXPECT_EQ(static_cast<int32_t>(out.biSizeImage), -24);
  EXPECT_EQ(DIB_GetHeader(nullptr, &out), 0);
  EXPECT_EQ(DIB_GetHeader(&in, nullptr), 0);
}

TEST(DibHeader, SetHeaderWritesIntoSmallerHeaders) {
  // Both sizes exceed 16 bits, so the core header keeps just their low words: 0x12345 becomes
  // 0x2345 and 0x10002 becomes 2.
  BITMAPINFOHEADER in = Header(0x12345, 0x10002, 4);
  BITMAPCOREHEADER core{12, 0, 0, 0, 0};
  ASSERT_EQ(DIB_SetHeader(&in, reinterpret_cast<BITMAPINFOHEADER*>(&core)), 1);
  EXPECT_EQ(core.bcSize, 12u);
  EXPECT_EQ(core.bcWidth, 0x2345);
  EXPECT_EQ(core.bcHeight, 2);
  EXPECT_EQ(core.bcBitCount, 4);

  // A 24-byte destination: width..biSizeImage written, the bytes behind it untouched.
  BYTE raw[40];
  // The filler makes a write past the declared size visible in the final loop.
  std::memset(raw, 0xCC, sizeof raw);
  DWORD size = 24;
  std::memcpy(raw, &size, 4);
  in = Header(3, 2, 24);
  ASSERT_EQ(DIB_SetHeader(&in, reinterpret_cast<BITMAPINFOHEADER*>(raw)), 1);
  // Only the first 24 bytes are filled from raw, so no field behind biSizeImage may be read from
  // this copy.
  BITMAPINFOHEADER got;
  std::memcpy(&got, raw, 24);
  EXPECT_EQ(got.biWidth, 3);
  EXPECT_EQ(got.biSizeImage, 24u);
  for (int i = 24; i < 40; ++i) EXPECT_EQ(raw[i], 0xCC);
}

// One row of the depth table: the depth in the template, the DIBALLOC flags passed with it, and
// the depth the new header must state.
struct FlagCase {
  int templateBits;
  int flags;
  int expectBits;
};

class DibAllocFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(DibAllocFlags, FirstFlagDecides) {
  const FlagCase& c = GetParam();
  // An odd width makes padding count. At 24 bits a row is 15 bytes padded to 16, so the case
  // forced from 8 to 24 bits needs 40 + 0 + 3 * 16 = 88 bytes.
  BITMAPINFOHEADER t = Header(5, 3, c.templateBits);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, c.flags, &h, &bits), 1);
  EXPECT_EQ(h->biBitCount, c.expectBits);
  // The allocation length agrees with the layout DIB_Alloc made.
  int64_t table = c.expectBits <= 8 ? (4 << c.expectBits) : 0;
  EXPECT_EQ(bits, reinterpret_cast<BYTE*>(h) + 40 + table);
  // The row length is asked for with the original template and the same flags, so it has to apply
  // the depth change itself. For 4 bits with DIBALLOC_EXPAND4 it is 8 bytes, and the block is 40 +
  // 1024 + 24 = 1088.
  int row = DIB_GetLineLength(&t, c.flags);
  EXPECT_EQ(DIB_GetAllocLength(&t, c.flags), 40 + table + 3 * row);
  EXPECT_EQ(GlobalSize(GlobalHandle(h)), static_cast<SIZE_T>(40 + table + 3 * row));
  DIB_Free(h, bits);
}

// When flags are combined, DIBALLOC_ATLEAST8 wins over DIBALLOC_FORCE24, which wins over
// DIBALLOC_FORCE32. DIBALLOC_EXPAND4 raises 4 bits to 8 but leaves a 1-bit template as it is.
INSTANTIATE_TEST_SUITE_P(Table, DibAllocFlags,
                         ::testing::Values(FlagCase{1, DIBALLOC_ATLEAST8 | DIBALLOC_FORCE24, 8},
                                           FlagCase{8, DIBALLOC_ATLEAST8 | DIBALLOC_FORCE24, 8},
                                           FlagCase{4, DIBALLOC_EXPAND4, 8},
                                           FlagCase{1, DIBALLOC_EXPAND4, 1},
                                           FlagCase{8, DIBALLOC_FORCE24 | DIBALLOC_FORCE32, 24},
                                           FlagCase{1, DIBALLOC_FORCE32, 32}, FlagCase{4, 0, 4},
                                           FlagCase{16, 0, 16}, FlagCase{8, DIBALLOC_FORCE24, 24}));

TEST(DibHeader, AllocLengthUsesTheResultingBitCountForTableAndRows) {
  // A 1-bit header made 8-bit: a 1,024-byte table, rows of 8-bit pixels.
  BITMAPINFOHEADER one = Header(10, 4, 1);
  // Ten 8-bit pixels pad from 10 to 12 bytes, giving 1112 in total. Using the template's own depth
  // would give a two-entry table and 4-byte rows instead.
  EXPECT_EQ(DIB_GetAllocLength(&one, DIBALLOC_ATLEAST8), 40 + 1024 + 4 * 12);
  // An 8-bit header forced to 24 bits: no table.
  BITMAPINFOHEADER eight = Header(10, 4, 8);
  // Ten 24-bit pixels take 30 bytes, padded to 32.
  EXPECT_EQ(DIB_GetAllocLength(&eight, DIBALLOC_FORCE24), 40 + 4 * 32);
  EXPECT_EQ(DIB_GetAllocLength(nullptr, 0), 0);
  BITMAPINFOHEADER core = eight;
  // Unlike DIB_Alloc, which accepts a core header, the length query answers 0 for a header of size
  // 12.
  core.biSize = 12;
  EXPECT_EQ(DIB_GetAllocLength(&core, 0), 0);
}

TEST(DibHeader, ByteRowsAndPlanes) {
  BITMAPINFOHEADER t = Header(3, 2, 24);
  EXPECT_EQ(DIB_GetLineLength(&t, 0), 12);
  // DIBALLOC_BYTEROWS drops the padding: 9 bytes for three pixels instead of 12.
  EXPECT_EQ(DIB_GetLineLength(&t, DIBALLOC_BYTEROWS), 9);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, DIBALLOC_BYTEROWS, &h, &bits), 1);
  EXPECT_EQ(h->biSizeImage, 24u);  // biSizeImage always states 4-byte rows
  // Two unpadded rows of 9 bytes. biSizeImage says 24 here, so it must not be taken as the number
  // of pixel bytes in a byte-row image.
  EXPECT_EQ(GlobalSize(GlobalHandle(h)), 40u + 18u);
  DIB_Free(h, bits);
  BITMAPINFOHEADER two = Header(3, 2, 8, 2);
  // The planes multiply the bits of a row: 3 * 8 * 2 = 48 bits are 6 bytes, padded to 8. A single
  // plane would need only 4.
  EXPECT_EQ(DIB_GetLineLength(&two, 0), 8);
}

TEST(DibHeader, NegativeHeightAllocatesItsRowsAndKeepsTheSign) {
  BITMAPINFOHEADER t = Header(4, -10, 8);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  EXPECT_EQ(h->biHeight, -10);
  // The stored size is signed like the height, 4 * -10, while the block below is sized from the
  // absolute value: 40 bytes of pixels behind header and table.
  EXPECT_EQ(static_cast<int32_t>(h->biSizeImage), -40);
  EXPECT_EQ(GlobalSize(GlobalHandle(h)), 40u + 1024u + 40u);
  DIB_Free(h, bits);
}

TEST(DibHeader, SixteenBitsHasNoTable) {
  BITMAPINFOHEADER t = Header(2, 2, 16);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  // Starting at -1 shows that both values are really written. At 16 bits the entry count is 0
  // although the entry size is reported as 2, so the pixels follow the header directly.
  int n = -1, size = -1;
  DIB_GetColorTable(h, &n, &size);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(bits, reinterpret_cast<BYTE*>(h) + 40);
  EXPECT_EQ(DIB_GetBitsPtr(h), bits);
  DIB_Free(h, bits);
}

TEST(DibHeader, NothingAskedAndNoPlanes) {
  BITMAPINFOHEADER t = Header(2, 2, 8);
  int live = kqGetMemoryHandleCount();
  // With neither pointer requested the call succeeds without allocating, which the unchanged
  // handle count confirms.
  EXPECT_EQ(DIB_Alloc(&t, 0, nullptr, nullptr), 1);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);
  t.biPlanes = 0;
  // Non-null markers, so that the nulls expected after the failure must have been stored by the
  // call. A caller can therefore test its pointers after a refused allocation.
  BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(1);
  BYTE* bits = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(DIB_Alloc(&t, 0, &h, &bits), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(DibHeader, RefusesHeadersThatCannotDescribeAnImage) {
  // The refusals fall into three groups: a negative width, depths that cannot be stored, and sizes
  // whose bytes do not fit. For example, 65536 x 65536 at 24 bits needs 12 GiB, and INT32_MIN has
  // no positive counterpart in 32 bits.
  struct Bad {
    int width, height, bits;
  } cases[] = {{-4, 4, 8},          {4, 4, 2},          {4, 4, 3},
               {4, 4, 12},          {4, 4, 0},          {4, 4, 48},
               {0x7FFFFFFF, 2, 32}, {65536, 65536, 24}, {0x40000000, 0x7FFFFFFF, 1},
               {1, INT32_MIN, 8}};
  for (const Bad& b : cases) {
    BITMAPINFOHEADER t = Header(b.width, b.height, b.bits);
    BITMAPINFOHEADER* h = nullptr;
    BYTE* bits = nullptr;
    int live = kqGetMemoryHandleCount();
    EXPECT_EQ(DIB_Alloc(&t, 0, &h, &bits), 0) << b.width << "x" << b.height << "x" << b.bits;
    EXPECT_EQ(h, nullptr);
    // The length query must refuse exactly what the allocation refuses, or a caller could size a
    // buffer for an image that cannot exist.
    EXPECT_EQ(DIB_GetAllocLength(&t, 0), 0);
    EXPECT_EQ(kqGetMemoryHandleCount(), live);
  }
  // A 2-bit template made 8-bit by a flag is fine: the resulting depth is what is stored.
  BITMAPINFOHEADER t = Header(4, 4, 2);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, DIBALLOC_ATLEAST8, &h, &bits), 1);
  DIB_Free(h, bits);
}

TEST(DibHeader, FreeReleasesOneOrTwoBlocks) {
  BITMAPINFOHEADER t = Header(8, 8, 8);
  int live = kqGetMemoryHandleCount();
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  // Header and pixels requested together share one block, so the count rises by one and a single
  // release brings it back.
  EXPECT_EQ(kqGetMemoryHandleCount(), live + 1);
  DIB_Free(h, bits);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);

  // Asking for one part at a time gives two independent blocks. DIB_Free has to tell this pair
  // from the joint layout and release both.
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, nullptr), 1);
  ASSERT_EQ(DIB_Alloc(&t, 0, nullptr, &bits), 1);
  EXPECT_EQ(kqGetMemoryHandleCount(), live + 2);
  DIB_Free(h, bits);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);

  ASSERT_EQ(DIB_Alloc(&t, 0, nullptr, &bits), 1);
  // Pixels allocated without a header are released with a null header.
  DIB_Free(nullptr, bits);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);
}

TEST(DibHeader, FreeIsNotMisledByAChangedHeader) {
  // A caller that changes the depth after allocating must not make the bits look like a
  // separate block (that would free an interior pointer).
  BITMAPINFOHEADER t = Header(8, 8, 8);
  int live = kqGetMemoryHandleCount();
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  // The pixels really lie at offset 40 + 1024 = 1064. A 24-bit header has no table, so recomputing
  // the layout from the changed fields would look for them elsewhere and mistake them for a block
  // of their own.
  h->biBitCount = 24;
  h->biSize = 108;
  DIB_Free(h, bits);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);

  // And the other way: separate bits stay separate whatever the header says.
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, nullptr), 1);
  ASSERT_EQ(DIB_Alloc(&t, 0, nullptr, &bits), 1);
  h->biBitCount = 1;
  DIB_Free(h, bits);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);
}

TEST(DibHeader, IndexColours) {
  BITMAPINFOHEADER t = Header(1, 1, 8);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  // Entry 5 of the table; entries are four bytes, stored blue, green, red.
  BYTE* e = reinterpret_cast<BYTE*>(h) + 40 + 4 * 5;
  e[0] = 0x10;
  e[1] = 0x20;
  e[2] = 0x30;
  // The result is a COLORREF with blue in the highest colour byte, so the bytes 0x10, 0x20, 0x30
  // read as 0x00102030. An index outside 0 to 255 or a null header gives -1 instead of a colour.
  EXPECT_EQ(DIB_GetIndexColor(h, 5), 0x00102030u);
  EXPECT_EQ(DIB_GetIndexColor(h, 256), static_cast<COLORREF>(-1));
  EXPECT_EQ(DIB_GetIndexColor(h, -1), static_cast<COLORREF>(-1));
  EXPECT_EQ(DIB_GetIndexColor(nullptr, 0), static_cast<COLORREF>(-1));
  EXPECT_EQ(DIB_SetIndexColor(h, 7, RGB(1, 2, 3)), 1);
  // e points at entry 5, so e[8] is the blue byte of entry 7. RGB(1, 2, 3) is therefore stored
  // reversed, as 3, 2, 1.
  EXPECT_EQ(e[8], 3);
  EXPECT_EQ(e[9], 2);
  EXPECT_EQ(e[10], 1);
  EXPECT_EQ(DIB_SetIndexColor(h, 256, 0), 0);
  EXPECT_EQ(DIB_SetIndexColor(nullptr, 0, 0), 0);
  DIB_Free(h, bits);

  // A core header's table has 3-byte entries.
  BYTE core[12 + 6] = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  // Entry 1 starts at byte 12 + 3 = 15, where 0x44 is stored. Four-byte steps would begin one byte
  // too late.
  EXPECT_EQ(DIB_GetIndexColor(reinterpret_cast<BITMAPINFOHEADER*>(core), 1), 0x00445566u);
}

TEST(DibHeader, SetColorTableCopiesAndZeroes) {
  BITMAPINFOHEADER t = Header(1, 1, 8);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  BYTE* table = DIB_GetColorTable(h, nullptr, nullptr);
  // A non-zero filler, so cleared entries can be told from entries that were never written.
  std::memset(table, 0x77, 1024);
  BYTE triples[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Three-byte entries are widened to four with a zero reserved byte. The 1 after the source
  // requests zeroing of the rest, here entries 3 to 255.
  EXPECT_EQ(DIB_SetColorTable(3, 3, triples, 1, h, table), 3);
  const BYTE want[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  EXPECT_EQ(std::memcmp(table, want, 12), 0);
  for (int i = 12; i < 1024; ++i) ASSERT_EQ(table[i], 0);

  // Without zeroRest the rest stays; 4-byte sources keep their reserved byte.
  std::memset(table, 0x77, 1024);
  BYTE quads[8] = {1, 2, 3, 0xFF, 4, 5, 6, 0x80};
  EXPECT_EQ(DIB_SetColorTable(2, 4, quads, 0, h, table), 2);
  EXPECT_EQ(std::memcmp(table, quads, 8), 0);
  EXPECT_EQ(table[8], 0x77);
  // A 2-byte source into 4-byte entries is refused.
  EXPECT_EQ(DIB_SetColorTable(2, 2, quads, 1, h, table), 0);
  DIB_Free(h, bits);
}

TEST(DibHeader, CompareColorTable) {
  BYTE a[8] = {1, 2, 3, 9, 4, 5, 6, 9};
  BYTE b[6] = {1, 2, 3, 4, 5, 6};
  // The entry sizes differ and the 9s in a have no partner in b: only the three colour bytes of
  // each entry are compared.
  EXPECT_EQ(DIB_CompareColorTable(2, 4, a, 3, b), 1);
  b[5] = 7;
  EXPECT_EQ(DIB_CompareColorTable(2, 4, a, 3, b), 0);
  // The difference lies in entry 1, so comparing a single entry still reports equality.
  EXPECT_EQ(DIB_CompareColorTable(1, 4, a, 3, b), 1);
  EXPECT_EQ(DIB_CompareColorTable(1, 4, nullptr, 3, b), 0);
  // With a count of 0 there is nothing to read, so null tables compare equal; with a count of 1 a
  // null table is unequal.
  EXPECT_EQ(DIB_CompareColorTable(0, 4, nullptr, 3, nullptr), 1);
}

TEST(DibHeader, ColorTableExHonoursAndBoundsClrUsed) {
  // Up to 8 bits, biClrUsed is cut to the table the depth allows (300 becomes 256, 17 becomes 16)
  // and 0 means the full table. At 24 bits a count up to 256 is honoured, while 257 at 32 bits
  // yields no table at all.
  struct Case {
    int bits;
    DWORD used;
    int expect;
  } cases[] = {{8, 300, 256}, {8, 16, 16},         {8, 0, 256},  {4, 17, 16},
               {1, 2, 2},     {24, 0, 0},          {24, 12, 12}, {24, 256, 256},
               {32, 257, 0},  {32, 0x7FFFFFFF, 0}, {16, 5, 0}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER h = Header(1, 1, c.bits);
    h.biClrUsed = c.used;
    int n = -1, size = -1;
    BYTE* table = DIB_GetColorTableEx(&h, &n, &size);
    EXPECT_EQ(n, c.expect) << c.bits << " bits, biClrUsed " << c.used;
    // No table follows this local header in memory; only the addresses are compared and nothing is
    // read through them.
    EXPECT_EQ(DIB_GetBitsPtrEx(&h), table + n * size);
  }
  // Only 40-byte headers honour biClrUsed.
  BITMAPINFOHEADER h = Header(1, 1, 8);
  h.biSize = 108;
  h.biClrUsed = 2;
  int n = 0;
  DIB_GetColorTableEx(&h, &n, nullptr);
  EXPECT_EQ(n, 256);
  EXPECT_EQ(DIB_GetBitsPtr(nullptr), nullptr);
  // A stale count has to be overwritten with 0 when there is no header.
  n = 9;
  EXPECT_EQ(DIB_GetColorTable(nullptr, &n, nullptr), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(DibHeader, LastErrorIsProcessWide) {
  EXPECT_EQ(DIB_SetLastError(DIBERR_CANCELLED), DIBERR_CANCELLED);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_CANCELLED);
  // The value outlives the test, so it is put back for whatever runs next in the process.
  EXPECT_EQ(DIB_SetLastError(DIBERR_NONE), DIBERR_NONE);
  EXPECT_EQ(DIB_GetLastError(), 0);
}

TEST(DibHeader, LastErrorIsSharedSafelyBetweenThreads) {
  // One value for the whole process: a reader sees some thread's whole value, never a mix.
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; bad is shared by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([t, &bad] {
      const int mine = t % 2 ? DIBERR_BADPASSWORD : DIBERR_CANCELLED;
      for (int i = 0; i < 20000; ++i) {
        DIB_SetLastError(mine);
        int seen = DIB_GetLastError();
        // Seeing the other threads' code is fine. Each thread stores before it reads, so any third
        // value would have to be a mix.
        if (seen != DIBERR_BADPASSWORD && seen != DIBERR_CANCELLED) bad = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
  DIB_SetLastError(DIBERR_NONE);
}

}  // namespace

}  // namespace dibheader_test

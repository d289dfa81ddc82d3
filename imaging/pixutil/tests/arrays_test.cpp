// Numeric arrays: index ranges, contiguity, zeroing and null handling.
#include "pixutil.h"

#include <gtest/gtest.h>

#include <climits>

namespace arrays_test {  // one unity batch may hold several test files

namespace {

// Both ends are written because an Off vector is shifted by its lower bound: v[-255] is the first
// of 511 elements and v[255] the last. The free call must get the same bounds as the allocation,
// since they are what leads back to the start of the block.
TEST(Arrays, OffsetVectorCoversItsRange) {
  int32_t* v = DIB_LvectorOff(-255, 255);
  ASSERT_NE(v, nullptr);
  for (int i = -255; i <= 255; ++i) v[i] = i * 3;
  EXPECT_EQ(v[-255], -765);
  EXPECT_EQ(v[255], 765);
  DIB_FreeLvectorOff(v, -255, 255);

  double* d = DIB_DvectorOff(1, 4);
  ASSERT_NE(d, nullptr);
  d[1] = 1.5;
  d[4] = 4.5;
  EXPECT_EQ(d[1] + d[4], 6.0);
  DIB_FreeDvectorOff(d, 1, 4);
  unsigned char* uc = DIB_UCvectorOff(1000, 1007);
  ASSERT_NE(uc, nullptr);
  uc[1000] = 1;
  uc[1007] = 2;
  DIB_FreeUCvectorOff(uc, 1000, 1007);
  DIB_FreeULvectorOff(DIB_ULvectorOff(0, 9), 0, 9);
  DIB_FreeFvectorOff(DIB_FvectorOff(-3, 3), -3, 3);
}

TEST(Arrays, OffsetMatrixIsOneRowMajorBlock) {
  double** m = DIB_DmatrixOff(1, 3, 1, 4);
  ASSERT_NE(m, nullptr);
  // One step past the last column of row 1 is the first column of row 2, so the rows follow each
  // other with no gap.
  EXPECT_EQ(&m[2][1], &m[1][4] + 1);
  // From [1][1] to [3][4] there are two full rows of 4 and 3 more columns, 2 * 4 + 3 = 11
  // elements.
  EXPECT_EQ(&m[3][4], &m[1][1] + 11);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) m[r][c] = r * 10 + c;
  DIB_InitDmatrixOff(m, 1, 3, 1, 4);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(m[r][c], 0.0);
  DIB_FreeDmatrixOff(m, 1, 3, 1, 4);

  // Both lower bounds are negative here, so the row table and the columns are shifted. Clearing
  // must reach the first and the last of the 5 * 511 elements.
  int32_t** h = DIB_LmatrixOff(-2, 2, -255, 255);
  ASSERT_NE(h, nullptr);
  h[-2][-255] = 7;
  h[2][255] = 9;
  DIB_InitLmatrixOff(h, -2, 2, -255, 255);
  EXPECT_EQ(h[-2][-255], 0);
  EXPECT_EQ(h[2][255], 0);
  DIB_FreeLmatrixOff(h, -2, 2, -255, 255);
  DIB_FreeUCmatrixOff(DIB_UCmatrixOff(0, 1, 0, 1), 0, 1, 0, 1);
  DIB_FreeFmatrixOff(DIB_FmatrixOff(0, 1, 0, 1), 0, 1, 0, 1);
}

TEST(Arrays, OffsetTensorCube) {
  int32_t*** t = DIB_L3tensorOff(0, 31, 0, 31, 0, 31);
  ASSERT_NE(t, nullptr);
  // The last index runs fastest: t[r][c][d] lies r * 1024 + c * 32 + d elements after the start.
  // The loop below stores that same number, so two cells sharing memory would spoil a value.
  EXPECT_EQ(&t[0][1][0], &t[0][0][31] + 1);
  EXPECT_EQ(&t[1][0][0], &t[0][31][31] + 1);
  EXPECT_EQ(&t[31][31][31], &t[0][0][0] + 32 * 32 * 32 - 1);
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      for (int d = 0; d < 32; ++d) t[r][c][d] = r * 1024 + c * 32 + d;
  EXPECT_EQ(t[31][0][5], 31 * 1024 + 5);
  DIB_FreeL3tensorOff(t, 0, 31, 0, 31, 0, 31);

  int32_t*** u = DIB_L3tensorOff(-1, 1, 5, 6, -3, -2);
  ASSERT_NE(u, nullptr);
  u[-1][5][-3] = 1;
  u[1][6][-2] = 2;
  // The block holds 3 * 2 * 2 = 12 elements, so the last one lies 11 after the first.
  EXPECT_EQ(&u[1][6][-2], &u[-1][5][-3] + 3 * 2 * 2 - 1);
  DIB_FreeL3tensorOff(u, -1, 1, 5, 6, -3, -2);
}

TEST(Arrays, PlainShapes) {
  void** m = DIB_Matrix(3, 5, 4);
  ASSERT_NE(m, nullptr);
  // A row is 5 elements of 4 bytes, 20 bytes. With every bit set each int32 reads as -1, which
  // tells an untouched row from a cleared one.
  for (int i = 0; i < 3; ++i) memset(m[i], 0xFF, 20);
  void* keep = m[1];
  // DIB_InitMatrix must skip a null row pointer. The row taken out keeps its -1 values and goes
  // back into the table before the free, otherwise its block would be lost.
  m[1] = nullptr;
  DIB_InitMatrix(m, 3, 5, 4);
  EXPECT_EQ(static_cast<int32_t*>(m[0])[4], 0);
  EXPECT_EQ(static_cast<int32_t*>(m[2])[0], 0);
  EXPECT_EQ(static_cast<int32_t*>(keep)[0], -1);
  m[1] = keep;
  DIB_FreeMatrix(m, 3);
  DIB_InitMatrix(nullptr, 3, 5, 4);

  int32_t*** t = DIB_L3tensor(2, 3, 4);
  ASSERT_NE(t, nullptr);
  t[1][2][3] = 5;
  DIB_Free3tensor(t, 2, 3);
  DIB_FreeMatrix(DIB_UCmatrix(2, 2), 2);
  DIB_FreeMatrix(DIB_Lmatrix(2, 2), 2);
  DIB_FreeMatrix(DIB_ULmatrix(2, 2), 2);
  DIB_FreeMatrix(DIB_Fmatrix(2, 2), 2);
  DIB_FreeMatrix(DIB_Dmatrix(2, 2), 2);
  double* d = DIB_Dvector(4);
  ASSERT_NE(d, nullptr);
  d[3] = 1;
  DIB_FreeVector(d);
  DIB_FreeVector(DIB_Vector(10, 3));
  DIB_FreeVector(DIB_UCvector(1));
  DIB_FreeVector(DIB_Lvector(1));
  DIB_FreeVector(DIB_ULvector(1));
  DIB_FreeVector(DIB_Fvector(1));
}

TEST(Arrays, RowTables) {
  void** z = DIB_MatrixRow(3);
  ASSERT_NE(z, nullptr);
  // Only this table promises null entries; the typed ones below are not initialised, so their
  // contents are not looked at.
  EXPECT_EQ(z[0], nullptr);
  EXPECT_EQ(z[2], nullptr);
  DIB_FreeMatrixRow(z);
  DIB_FreeMatrixRow(DIB_UCmatrixRow(3));
  DIB_FreeMatrixRow(DIB_LmatrixRow(3));
  DIB_FreeMatrixRow(DIB_ULmatrixRow(3));
  DIB_FreeMatrixRow(DIB_FmatrixRow(3));
  DIB_FreeMatrixRow(DIB_DmatrixRow(3));
}

TEST(Arrays, FreeFunctionsAcceptNull) {
  DIB_FreeLvectorOff(nullptr, -5, 5);
  DIB_FreeDmatrixOff(nullptr, 1, 2, 1, 2);
  DIB_FreeL3tensorOff(nullptr, 0, 1, 0, 1, 0, 1);
  DIB_FreeMatrix(nullptr, 4);
  DIB_Free3tensor(nullptr, 2, 2);
  DIB_FreeMatrixRow(nullptr);
  DIB_FreeVector(nullptr);
}

TEST(Arrays, RangesThatCannotBeAllocatedGiveNull) {
  // The upper bound 2 is below lo - 1 = 4, so the range is refused rather than taken as empty.
  EXPECT_EQ(DIB_LvectorOff(5, 2), nullptr);
  EXPECT_EQ(DIB_Lvector(-1), nullptr);
  EXPECT_EQ(DIB_MatrixRow(-1), nullptr);
  EXPECT_EQ(DIB_Matrix(-1, 2, 4), nullptr);
  // Sizes that a 32-bit product would wrap are computed in 64 bits and refused by the heap.
  EXPECT_EQ(DIB_DmatrixOff(0, INT_MAX - 1, 0, INT_MAX - 1), nullptr);
  // 65536 cubed is 2^48 elements; a 32-bit product would wrap to 0 and look like a tiny request.
  EXPECT_EQ(DIB_L3tensorOff(0, 65535, 0, 65535, 0, 65535), nullptr);
  // The full int range has 2^32 elements, so hi - lo + 1 does not fit an int either; at 8 bytes
  // each the block would be 32 GiB.
  EXPECT_EQ(DIB_DvectorOff(INT_MIN, INT_MAX), nullptr);
}

}  // namespace

}  // namespace arrays_test

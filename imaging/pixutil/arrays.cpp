// Numeric vectors, matrices, tensors and row-pointer tables from this library's heap.
// Offset shapes hand out pointers shifted so that the caller's own index range is valid;
// the shifting is done on addresses as integers. Sizes are computed in 64 bits and a range
// that would wrap or is negative gives null.
#include "pixutil.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Elements of the range lo..hi (negative when hi < lo - 1).
int64_t Span(int lo, int hi) { return static_cast<int64_t>(hi) - lo + 1; }

// The largest block handed out: what the 32-bit programs could ever address in one piece.
constexpr size_t kMaxBlock = 0x7FFFFFFF;

// Returns room for count elements, or null when the request cannot be met. The count is signed so
// that a negative one is caught before the unsigned multiplication could turn it into a huge
// value.
void* Malloc(int64_t count, size_t elementSize) {
  if (count < 0) return nullptr;
  size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(count), elementSize, &bytes)) return nullptr;
  if (bytes > kMaxBlock) return nullptr;
  // A request for zero bytes still gets a real one-byte block, so null from here means failure and
  // an empty array can be freed like any other.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

// p + n elements of T, computed on the address (n may be negative).
template <typename T>
T* Shift(T* p, int64_t n) {
  // Unsigned addition wraps, so a negative n moves the address down: n = -2 with 4-byte elements
  // subtracts 8. Integers are used because the shifted address may lie outside the block, where
  // pointer arithmetic is undefined.
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) +
                              static_cast<uintptr_t>(n * static_cast<int64_t>(sizeof(T))));
}

// Allocates one spare element ahead of the range, so element lo sits at block[1]. For lo = 5 and
// hi = 9 there are 5 + 1 elements and the result is block - 4: v[5] is block[1] and v[9] is
// block[5].
template <typename T>
T* VectorOff(int lo, int hi) {
  int64_t n = Span(lo, hi);
  // With hi equal to lo - 1 the span is 0, which gives an empty, non-null vector; a still lower hi
  // is refused.
  if (n < 0) return nullptr;
  T* block = static_cast<T*>(Malloc(n + 1, sizeof(T)));
  return block == nullptr ? nullptr : Shift(block, 1 - static_cast<int64_t>(lo));
}

// Undoes the shift of VectorOff to get the address that malloc returned. The lo must be the one
// used for the allocation, or free receives a wrong address.
template <typename T>
void FreeVectorOff(T* v, int lo) {
  if (v != nullptr) std::free(Shift(v, static_cast<int64_t>(lo) - 1));
}

// Builds two blocks: a row table with a spare slot in front, and one contiguous run of cells with
// a spare cell in front. The helpers below rely on this layout to clear all the cells at once and
// to release everything with two calls to free.
template <typename T>
T** MatrixOff(int rlo, int rhi, int clo, int chi) {
  int64_t nrow = Span(rlo, rhi);
  int64_t ncol = Span(clo, chi);
  if (nrow < 0 || ncol < 0) return nullptr;
  T** rows = static_cast<T**>(Malloc(nrow + 1, sizeof(T*)));
  if (rows == nullptr) return nullptr;
  int64_t cells = 0;
  T* data = nullptr;
  // When the cell count wraps, data stays null and takes the same exit as a failed allocation,
  // which releases the row table.
  if (!__builtin_mul_overflow(nrow, ncol, &cells))
    data = static_cast<T*>(Malloc(cells + 1, sizeof(T)));
  if (data == nullptr) {
    std::free(rows);
    return nullptr;
  }
  T** m = Shift(rows, 1 - static_cast<int64_t>(rlo));
  if (nrow > 0) {
    // For rlo = 1, clo = 0 and four columns, m[1] is data + 1 and m[2] is data + 5, so m[2][3] is
    // data[8].
    T* row = Shift(data, 1 - static_cast<int64_t>(clo));
    for (int64_t r = 0; r < nrow; ++r) rows[1 + r] = Shift(row, r * ncol);
  } else {
    rows[0] = Shift(data, 1 - static_cast<int64_t>(clo));  // kept so the data can be freed
  }
  return m;
}

// Finds the start of the cell block, spare cell included, by reading m[rlo] and undoing its column
// shift. It needs at least one row, and the pointer in the first row must be unchanged since
// allocation.
template <typename T>
T* MatrixData(T** m, int rlo, int clo) {
  return Shift(*Shift(m, static_cast<int64_t>(rlo)), static_cast<int64_t>(clo) - 1);
}

// The row and column bounds must match the allocation, since both block addresses are worked out
// from them.
template <typename T>
void FreeMatrixOff(T** m, int rlo, int rhi, int clo) {
  if (m == nullptr) return;
  // Both addresses are worked out before anything is released, because the address of the data is
  // read from the row table.
  T** rows = Shift(m, static_cast<int64_t>(rlo) - 1);
  // With no rows the data block's address sits in the spare slot before row rlo.
  T* data = rhi >= rlo ? MatrixData(m, rlo, clo) : Shift(rows[0], static_cast<int64_t>(clo) - 1);
  std::free(data);
  std::free(rows);
}

// Clears the spare cell and all rows in one memset, which works only for the contiguous cells of
// MatrixOff. Rows 1..2 with columns 0..3 give 8 + 1 cells.
template <typename T>
void InitMatrixOff(T** m, int rlo, int rhi, int clo, int chi) {
  if (m == nullptr || rhi < rlo) return;
  int64_t cells = Span(rlo, rhi) * Span(clo, chi) + 1;
  std::memset(MatrixData(m, rlo, clo), 0, static_cast<size_t>(cells) * sizeof(T));
}

// Gives each row its own block, indexed from zero, with its contents uninitialised. The rows are
// not contiguous, so such a matrix is released row by row, as DIB_FreeMatrix does.
template <typename T>
T** Matrix(int nrow, int ncol) {
  if (nrow < 0 || ncol < 0) return nullptr;
  T** m = static_cast<T**>(Malloc(nrow, sizeof(T*)));
  if (m == nullptr) return nullptr;
  for (int i = 0; i < nrow; ++i) {
    m[i] = static_cast<T*>(Malloc(ncol, sizeof(T)));
    if (m[i] == nullptr) {
      // Only rows 0 to i - 1 have been allocated at this point.
      for (int j = 0; j < i; ++j) std::free(m[j]);
      std::free(m);
      return nullptr;
    }
  }
  return m;
}

}  // namespace

// The offset vectors must go back through their own Free function with the same lo; hi is accepted
// there but not used. The plain vectors and row tables are unshifted blocks, and their contents
// are uninitialised.
#define PIXUTIL_VECTORS(Name, T)                                                         \
  extern "C" T* DIB_##Name##vectorOff(int lo, int hi) { return VectorOff<T>(lo, hi); }   \
  extern "C" void DIB_Free##Name##vectorOff(T* v, int lo, int) { FreeVectorOff(v, lo); } \
  extern "C" T* DIB_##Name##vector(int n) {                                              \
    return n < 0 ? nullptr : static_cast<T*>(Malloc(n, sizeof(T)));                      \
  }                                                                                      \
  extern "C" T** DIB_##Name##matrixRow(int n) {                                          \
    return n < 0 ? nullptr : static_cast<T**>(Malloc(n, sizeof(T*)));                    \
  }

PIXUTIL_VECTORS(UC, unsigned char)
PIXUTIL_VECTORS(L, int32_t)
PIXUTIL_VECTORS(UL, uint32_t)
PIXUTIL_VECTORS(F, float)
PIXUTIL_VECTORS(D, double)

#define PIXUTIL_OFFSET_MATRIX(Name, T)                                                   \
  extern "C" T** DIB_##Name##matrixOff(int rlo, int rhi, int clo, int chi) {             \
    return MatrixOff<T>(rlo, rhi, clo, chi);                                             \
  }                                                                                      \
  extern "C" void DIB_Free##Name##matrixOff(T** m, int rlo, int rhi, int clo, int) {     \
    FreeMatrixOff(m, rlo, rhi, clo);                                                     \
  }                                                                                      \
  extern "C" void DIB_Init##Name##matrixOff(T** m, int rlo, int rhi, int clo, int chi) { \
    InitMatrixOff(m, rlo, rhi, clo, chi);                                                \
  }

PIXUTIL_OFFSET_MATRIX(UC, unsigned char)
PIXUTIL_OFFSET_MATRIX(L, int32_t)
PIXUTIL_OFFSET_MATRIX(F, float)
PIXUTIL_OFFSET_MATRIX(D, double)

#define PIXUTIL_PLAIN_MATRIX(Name, T) \
  extern "C" T** DIB_##Name##matrix(int nrow, int ncol) { return Matrix<T>(nrow, ncol); }

PIXUTIL_PLAIN_MATRIX(UC, unsigned char)
PIXUTIL_PLAIN_MATRIX(L, int32_t)
PIXUTIL_PLAIN_MATRIX(UL, uint32_t)
PIXUTIL_PLAIN_MATRIX(F, float)
PIXUTIL_PLAIN_MATRIX(D, double)

PF_EXTERN_C PF_API void* DIB_Vector(int n, int elementSize) {
  // The element size is checked before the cast: a negative one would become huge, yet with n = 0
  // the product would still be 0 and pass the limits in Malloc.
  if (n < 0 || elementSize < 0) return nullptr;
  return Malloc(n, static_cast<size_t>(elementSize));
}

// Takes only a pointer that is the start of its block, such as one from DIB_Vector; an offset
// vector generally points elsewhere.
PF_EXTERN_C PF_API void DIB_FreeVector(void* v) { std::free(v); }

// Same layout as Matrix, with the element size known only at run time.
PF_EXTERN_C PF_API void** DIB_Matrix(int nrow, int ncol, int elementSize) {
  if (nrow < 0 || ncol < 0 || elementSize < 0) return nullptr;
  void** m = static_cast<void**>(Malloc(nrow, sizeof(void*)));
  if (m == nullptr) return nullptr;
  for (int i = 0; i < nrow; ++i) {
    m[i] = Malloc(ncol, static_cast<size_t>(elementSize));
    if (m[i] == nullptr) {
      for (int j = 0; j < i; ++j) std::free(m[j]);
      std::free(m);
      return nullptr;
    }
  }
  return m;
}

// nrow must be the allocated count: a smaller one leaks rows and a larger one reads past the
// table.
PF_EXTERN_C PF_API void DIB_FreeMatrix(void* m, int nrow) {
  if (m == nullptr) return;
  void** rows = static_cast<void**>(m);
  for (int i = 0; i < nrow; ++i) std::free(rows[i]);
  std::free(rows);
}

// Clears row by row, since each row is a block of its own; null rows are skipped.
PF_EXTERN_C PF_API void DIB_InitMatrix(void* m, int nrow, int ncol, int elementSize) {
  if (m == nullptr || ncol <= 0 || elementSize <= 0) return;
  void** rows = static_cast<void**>(m);
  for (int i = 0; i < nrow; ++i) {
    if (rows[i] != nullptr) std::memset(rows[i], 0, static_cast<size_t>(ncol) * elementSize);
  }
}

// Uses three blocks, each with a spare element in front: row pointers, column pointers and cells.
// With all lower bounds 0 and a size of 2 x 3 x 4 they hold 3, 7 and 25 elements, and t[1][2][3]
// is data[1 + (1 * 3 + 2) * 4 + 3], or data[24].
PF_EXTERN_C PF_API int32_t*** DIB_L3tensorOff(int rlo, int rhi, int clo, int chi, int dlo,
                                              int dhi) {
  int64_t nrow = Span(rlo, rhi);
  int64_t ncol = Span(clo, chi);
  int64_t ndep = Span(dlo, dhi);
  // At least one row and one column are required because the release function finds the inner
  // blocks through t[rlo][clo]. A depth of 0 is allowed, as that path reads no cell.
  if (nrow < 1 || ncol < 1 || ndep < 0) return nullptr;
  int64_t planes = 0;
  int64_t cells = 0;
  if (__builtin_mul_overflow(nrow, ncol, &planes) || __builtin_mul_overflow(planes, ndep, &cells))
    return nullptr;
  auto** top = static_cast<int32_t***>(Malloc(nrow + 1, sizeof(int32_t**)));
  if (top == nullptr) return nullptr;
  auto** rows = static_cast<int32_t**>(Malloc(planes + 1, sizeof(int32_t*)));
  if (rows == nullptr) {
    std::free(top);
    return nullptr;
  }
  auto* data = static_cast<int32_t*>(Malloc(cells + 1, sizeof(int32_t)));
  if (data == nullptr) {
    std::free(rows);
    std::free(top);
    return nullptr;
  }
  int32_t*** t = Shift(top, 1 - static_cast<int64_t>(rlo));
  for (int64_t r = 0; r < nrow; ++r) {
    int32_t** row = Shift(rows + 1 + r * ncol, -static_cast<int64_t>(clo));
    top[1 + r] = row;
    for (int64_t c = 0; c < ncol; ++c) {
      rows[1 + r * ncol + c] = Shift(data + 1 + (r * ncol + c) * ndep, -static_cast<int64_t>(dlo));
    }
  }
  return t;
}

// Follows the first pointers from t down to the cells and undoes each shift. The blocks are
// released from the inside out, and the lower bounds must be those of the allocation.
PF_EXTERN_C PF_API void DIB_FreeL3tensorOff(int32_t*** t, int rlo, int, int clo, int, int dlo,
                                            int) {
  if (t == nullptr) return;
  int32_t** row = *Shift(t, static_cast<int64_t>(rlo));
  int32_t* cell = *Shift(row, static_cast<int64_t>(clo));
  std::free(Shift(cell, static_cast<int64_t>(dlo) - 1));
  std::free(Shift(row, static_cast<int64_t>(clo) - 1));
  std::free(Shift(t, static_cast<int64_t>(rlo) - 1));
}

// Each plane is a separate Matrix, so this shape is released with DIB_Free3tensor and not with the
// offset version.
PF_EXTERN_C PF_API int32_t*** DIB_L3tensor(int planes, int rows, int columns) {
  if (planes < 0 || rows < 0 || columns < 0) return nullptr;
  auto*** t = static_cast<int32_t***>(Malloc(planes, sizeof(int32_t**)));
  if (t == nullptr) return nullptr;
  for (int p = 0; p < planes; ++p) {
    t[p] = Matrix<int32_t>(rows, columns);
    if (t[p] == nullptr) {
      // Matrix has already released its own partial plane, so only the finished planes before p
      // remain.
      for (int q = 0; q < p; ++q) DIB_FreeMatrix(t[q], rows);
      std::free(t);
      return nullptr;
    }
  }
  return t;
}

// planes and rows must be the allocated counts. The column count is not needed, because each row
// is one block.
PF_EXTERN_C PF_API void DIB_Free3tensor(void* t, int planes, int rows) {
  if (t == nullptr) return;
  auto*** p = static_cast<int32_t***>(t);
  for (int i = 0; i < planes; ++i) {
    if (p[i] != nullptr) DIB_FreeMatrix(p[i], rows);
  }
  std::free(p);
}

// Unlike the typed row tables above, this one starts with null in every slot. Zero rows still give
// one slot, so null means a refused count or a failed allocation.
PF_EXTERN_C PF_API void** DIB_MatrixRow(int n) {
  if (n < 0) return nullptr;
  return static_cast<void**>(std::calloc(n == 0 ? 1 : static_cast<size_t>(n), sizeof(void*)));
}

// Releases the table alone; the rows it points to belong to whoever supplied them.
PF_EXTERN_C PF_API void DIB_FreeMatrixRow(void* table) { std::free(table); }

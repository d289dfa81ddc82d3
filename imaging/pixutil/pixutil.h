// Numeric arrays of the image libraries (offset and plain vectors, matrices and tensors,
// row-pointer tables, all from this library's runtime heap and freed only here) and the
// row-table convention with a handful of shared DIB utilities. Sizes are computed in 64 bits;
// a range that is empty below lo - 1, or a block above 2 GiB, gives null.
#pragma once

#include <windows.h>

#include <stdint.h>

// Bit planes of an image, [row from the top][column].
typedef struct AlsPlanes {
  INT size;    // not read or written by the image utilities
  INT width;   // written: the image width
  INT height;  // written: the image height
  BYTE** red;  // height row pointers, each to width bytes (caller's)
  BYTE** green;
  BYTE** blue;
} AlsPlanes;

// The row source of in-memory images (BUF_ReadProcDIB).
#define READPROC_OPEN 0
#define READPROC_INFO 1
#define READPROC_READROW 2
#define READPROC_CLOSE 3
#define READPROC_KIND_DIB 32

typedef struct ReadProcState {
  BITMAPINFOHEADER* header;
  BYTE* bits;
  RGBQUAD* palette;  // header + 40 for up to 8 bits, else null
  INT stride;        // bytes per row
  INT lastRow;       // memory row last delivered, -1 after opening
} ReadProcState;

typedef struct ReadProcSource {
  BITMAPINFOHEADER* header;
  BYTE* bits;
  INT kind;              // READPROC_KIND_DIB
  ReadProcState* state;  // written by the callback; null before opening
} ReadProcSource;

typedef union ReadProcRequest {
  struct {
    INT width, height, bitCount;
  } info;  // READPROC_INFO: answered
  struct {
    INT row;       // counted from the top
    BYTE* buffer;  // at least 3 x width bytes (one stride for 24-bit images)
  } read;          // READPROC_READROW
} ReadProcRequest;

PF_BEGIN_DECLS
// Offset vectors: indexes lo..hi valid.
unsigned char* DIB_UCvectorOff(int lo, int hi);
int32_t* DIB_LvectorOff(int lo, int hi);
uint32_t* DIB_ULvectorOff(int lo, int hi);
float* DIB_FvectorOff(int lo, int hi);
double* DIB_DvectorOff(int lo, int hi);
void DIB_FreeUCvectorOff(unsigned char* v, int lo, int hi);
void DIB_FreeLvectorOff(int32_t* v, int lo, int hi);
void DIB_FreeULvectorOff(uint32_t* v, int lo, int hi);
void DIB_FreeFvectorOff(float* v, int lo, int hi);
void DIB_FreeDvectorOff(double* v, int lo, int hi);

// Plain vectors: indexes 0..n-1.
unsigned char* DIB_UCvector(int n);
int32_t* DIB_Lvector(int n);
uint32_t* DIB_ULvector(int n);
float* DIB_Fvector(int n);
double* DIB_Dvector(int n);
void* DIB_Vector(int n, int elementSize);
void DIB_FreeVector(void* v);

// Offset matrices: one contiguous data block, m[r][c] for r in rlo..rhi, c in clo..chi.
unsigned char** DIB_UCmatrixOff(int rlo, int rhi, int clo, int chi);
int32_t** DIB_LmatrixOff(int rlo, int rhi, int clo, int chi);
float** DIB_FmatrixOff(int rlo, int rhi, int clo, int chi);
double** DIB_DmatrixOff(int rlo, int rhi, int clo, int chi);
void DIB_FreeUCmatrixOff(unsigned char** m, int rlo, int rhi, int clo, int chi);
void DIB_FreeLmatrixOff(int32_t** m, int rlo, int rhi, int clo, int chi);
void DIB_FreeFmatrixOff(float** m, int rlo, int rhi, int clo, int chi);
void DIB_FreeDmatrixOff(double** m, int rlo, int rhi, int clo, int chi);
void DIB_InitUCmatrixOff(unsigned char** m, int rlo, int rhi, int clo, int chi);
void DIB_InitLmatrixOff(int32_t** m, int rlo, int rhi, int clo, int chi);
void DIB_InitFmatrixOff(float** m, int rlo, int rhi, int clo, int chi);
void DIB_InitDmatrixOff(double** m, int rlo, int rhi, int clo, int chi);

// Offset 3-tensor of int32.
int32_t*** DIB_L3tensorOff(int rlo, int rhi, int clo, int chi, int dlo, int dhi);
void DIB_FreeL3tensorOff(int32_t*** t, int rlo, int rhi, int clo, int chi, int dlo, int dhi);

// Plain matrices: a pointer array and one block per row.
unsigned char** DIB_UCmatrix(int nrow, int ncol);
int32_t** DIB_Lmatrix(int nrow, int ncol);
uint32_t** DIB_ULmatrix(int nrow, int ncol);
float** DIB_Fmatrix(int nrow, int ncol);
double** DIB_Dmatrix(int nrow, int ncol);
void** DIB_Matrix(int nrow, int ncol, int elementSize);
void DIB_FreeMatrix(void* m, int nrow);
void DIB_InitMatrix(void* m, int nrow, int ncol, int elementSize);

// Plain 3-tensor of int32: [plane][row][column].
int32_t*** DIB_L3tensor(int planes, int rows, int columns);
void DIB_Free3tensor(void* t, int planes, int rows);

// Row-pointer tables of n pointers (DIB_MatrixRow zeroed, the others not initialised).
unsigned char** DIB_UCmatrixRow(int n);
int32_t** DIB_LmatrixRow(int n);
uint32_t** DIB_ULmatrixRow(int n);
float** DIB_FmatrixRow(int n);
double** DIB_DmatrixRow(int n);
void** DIB_MatrixRow(int n);
void DIB_FreeMatrixRow(void* table);

// Row tables and DIB utilities.
int DIB_SetRowPtr(DWORD width, int height, int bitCount, BYTE* bits, BYTE** table);
BYTE* DIB_FindDIBBits(const BITMAPINFOHEADER* header);
int DIB_BinaryLog(int count);
int DIB_IsGrayscale(const BITMAPINFOHEADER* header, const BYTE* bits);
int DIB_IsMonochrome(const BITMAPINFOHEADER* header, const BYTE* bits);
int DIB_ConvertIndex(int count, const int32_t* table, BITMAPINFOHEADER* header, BYTE* bits);
int DIB_ConvertBuffToALS(const BITMAPINFOHEADER* header, const BYTE* bits, AlsPlanes* planes);
int DIB_DrawPixel(HWND context, BITMAPINFOHEADER* header, BYTE* bits, int x, int y, int columns,
                  int rows, DWORD colour);
int BUF_ReadProcDIB(HWND context, int code, ReadProcSource* source, ReadProcRequest* request);
int kqCopyString(char** result, const char* source);
PF_END_DECLS

// =============================================================================================
// Look-up transforms and buffer conversion. Images are bottom-up (top-down images are
// refused), rows padded to 4 bytes, the colour table 40 bytes after the header start.
// =============================================================================================

#define LUTTRAN_RED 1
#define LUTTRAN_GREEN 2
#define LUTTRAN_BLUE 4

// The layout of HistogramRecord, read as per-channel look-up tables: entry v (low byte used)
// is the new value of a channel whose old value is v.
typedef struct LutRecord {
  int32_t size;      // not read
  int32_t channels;  // low byte: LUTTRAN_* of the tables in use; 8 is refused
  int32_t count;     // must be 256
  int32_t* red;
  int32_t* green;
  int32_t* blue;
  int32_t* reserved;  // not read
} LutRecord;

PF_BEGIN_DECLS
// Maps the channels of a 1-, 4-, 8- or 24-bit image (pixels or colour table) into a
// destination of the same size and an equal or wider depth; null destination bits convert
// in place for equal depths.
int DIB_LutTran(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                const LutRecord* record, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Copies an image into a cleared buffer of another size and an equal or higher depth,
// aligned at the first stored row and the left edge.
int DIB_TransformBuff(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                      BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// A matrix of floats (height row pointers, row 0 at the top) as a grey 24-bit image.
int DIB_FmatrixToBuff(HWND context, float low, float high, float** matrix,
                      const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS

// =============================================================================================
// Little-endian readers and writers, byte swaps and the intensity dump.
// =============================================================================================

#ifdef __cplusplus
#include <cstdio>
#else
#include <stdio.h>
#endif

typedef struct MemFile MemFile;

PF_BEGIN_DECLS
// Readers: 1 when the value was read, 0 at the end of the data (the value is then unchanged
// and the bytes that were there stay consumed).
int DIB_ReadINT8little(FILE* stream, int8_t* value);
int DIB_ReadUINT8little(FILE* stream, uint8_t* value);
int DIB_ReadINT16little(FILE* stream, int16_t* value);
int DIB_ReadUINT16little(FILE* stream, uint16_t* value);
int DIB_ReadINT32little(FILE* stream, int32_t* value);
int DIB_ReadUINT32little(FILE* stream, uint32_t* value);
// Writers: 1 when every byte was written; they stop at the first refused byte.
int DIB_WriteINT8little(FILE* stream, int32_t value);
int DIB_WriteUINT8little(FILE* stream, int32_t value);
int DIB_WriteINT16little(FILE* stream, int32_t value);
int DIB_WriteUINT16little(FILE* stream, int32_t value);
int DIB_WriteINT32little(FILE* stream, int32_t value);
int DIB_WriteUINT32little(FILE* stream, int32_t value);
// Appends the low 16 bits, low byte first: kqWriteFileMem's result (1, 0 short, -1 error).
int DIB_LSBFirstWriteShort(MemFile* file, int32_t value);
int DIB_SwabShort(void* twoBytes);
int DIB_SwabLong(void* fourBytes);
// Writes the grey levels of a 24-bit image with their colours and HSV to a text file (the
// suite's path form); 0 when the image is refused or the file cannot be written.
int kqDumpIntensity(LPCSTR path, const BITMAPINFOHEADER* header, const BYTE* bits);
PF_END_DECLS

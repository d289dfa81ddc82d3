// The format router of the image files: detection of image types, codec libraries loaded by
// name, reading and writing image files, and the process-wide progress range shared by
// every sender of IPD_Progress.
//
// The router links no codec. For each image type it loads one codec library by name on first
// use and finds its entry points by their exported names (the CODEC_* names and the
// *Proc types below). Every reader and writer works at the MemFile's current position; the
// router never moves it before a codec call. Results: positive for success, 0 when the data
// is not of the codec's format or nothing was done, negative for a failure.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "pixcore.h"

// The number of progress steps a sender uses until DIB_SetProgressRange changes it.
#define PROGRESS_RANGE_DEFAULT 50
// The registered progress message of the codecs: wParam PROGRESS_OP_READ or _WRITE, lParam
// the total number of steps in the high word and the steps done in the low word.
#ifndef IPD_PROGRESS_NAME
#define IPD_PROGRESS_NAME "IPD_Progress"
#define PROGRESS_OP_READ 1
#define PROGRESS_OP_WRITE 2
#endif

// ---- Image types ------------------------------------------------------------------------------
#define IMGTYPE_NONE 0
#define IMGTYPE_BITMAP 1
#define IMGTYPE_IOCA 2
#define IMGTYPE_JPEG 3
#define IMGTYPE_TIFF 4
#define IMGTYPE_GIF 5
#define IMGTYPE_PNG 6
#define IMGTYPE_PHOTOCD 7
#define IMGTYPE_PHOTOCD_OVERVIEW 8
#define IMGTYPE_ICON 40
#define IMGTYPE_CURSOR 41
#define IMGTYPE_ANIICON 42
#define IMGTYPE_ANICURSOR 43
#define IMGTYPE_ICONLIB 44
#define IMGTYPE_PALETTE 90
#define IMGTYPE_AVI 100
#define IMGTYPE_QUICKTIME 101
#define IMGTYPE_PICT 102
#define IMGTYPE_PHOTOSHOP 103
#define IMGTYPE_MPEG 110
#define IMGTYPE_EXE 200
#define IMGTYPE_DLL 201
#define IMGTYPE_ELEMENT 300
#define IMGTYPE_ALBUM 900
#define IMGTYPE_ALBUM_IAL 901
#define IMGTYPE_ALBUM_MAL 902
#define IMGTYPE_ALBUM_UAL 1901
#define IMGTYPE_ALBUM_UML 1902

// ---- Format codes of DIB_GetFileFormat (the family in the upper bits) -------------------------
#define FMT_NONE 0
#define FMT_BMP 0x1001
#define FMT_BMP_ARRAY 0x1002
#define FMT_OS2_ICON 0x2001
#define FMT_OS2_COLORICON 0x2002
#define FMT_OS2_POINTER 0x2100
#define FMT_OS2_COLORPOINTER 0x2200
#define FMT_ICO 0x2004
#define FMT_CUR 0x2400
#define FMT_GIF 0x4001
#define FMT_GIF87A 0x4002
#define FMT_GIF89A 0x4004
#define FMT_PBM_ASCII 0x10001
#define FMT_PBM_RAW 0x10002
#define FMT_PGM_ASCII 0x11001
#define FMT_PGM_RAW 0x11002
#define FMT_PPM_ASCII 0x12001
#define FMT_PPM_RAW 0x12002
#define FMT_JPEG 0x20001
#define FMT_JPEG_JFIF 0x20002
#define FMT_JPEG_APP 0x20004
#define FMT_JPEG_JFXX_JPEG 0x20008
#define FMT_JPEG_JFXX_PALETTE 0x20010
#define FMT_JPEG_JFXX_RGB 0x20020
#define FMT_JPEG_EXIF 0x20040
#define FMT_TIFF_MM 0x40002
#define FMT_TIFF_II 0x40004
#define FMT_IOCA 0x80001
#define FMT_PNG 0x100001
#define FMT_PCD 0x200001
#define FMT_PCD_OVERVIEW 0x200002
#define FMT_RIFF_PAL 0x400001
#define FMT_RIFF_AVI 0x400002
#define FMT_ICL 0x800001
#define FMT_QUICKTIME 0x2000001
#define FMT_MPEG 0x4000001
#define FMT_PSD 0x8000001

// ---- Parameter records ------------------------------------------------------------------------
// Resolution in dots per inch as 16.16 fixed point, horizontal then vertical.
#define DIBRESOLUTION_DEFAULT 0x480000  // 72.0
typedef struct DibResolution {
  LONG x;
  LONG y;
} DibResolution;

// Bitmap (type 1). format: 1 Windows 40-byte info header, 0 OS/2 2.x header.
// compress: 1 run-length compression (8- and 4-bit output).
typedef struct BmpFileParam {
  WORD format;    // default 1
  WORD compress;  // default 0
} BmpFileParam;

typedef struct IocaFileParam {  // type 2
  WORD value1;                  // default 1
  WORD value2;
} IocaFileParam;

// JPEG (type 3). sampling: 0 = 4:1:1 (2x2), 1 = 4:2:2 (2x1), 2 = 4:4:4 (1x1).
typedef struct JpegFileParam {
  BYTE quality;         // 0-100, default 75
  BYTE smoothing;       // default 0
  BYTE optimize;        // optimised entropy coding, default 0
  BYTE progressive;     // default 1
  DWORD libOptions[3];  // passed to the JPEG library, default 0
  BYTE reserved;
  BYTE sampling;  // default 0
  BYTE extra[2];
} JpegFileParam;

// The JPEG record on reading. thumbSize: a box of width and height (both above 0) asks the
// reader to decode at the smallest DCT scale (1/8 to 8/8) whose picture still covers the box's
// fitted size; 0 decodes the full picture. fullSize receives the picture's own width and height
// on every read. DIB_InitFileParam clears both.
typedef struct JpegReadParam {
  JpegFileParam jpeg;
  INT thumbSize[2];
  INT fullSize[2];
} JpegReadParam;

// TIFF (type 4): four values whose meaning the TIFF codec defines (defaults 2, 0, 0, 0).
typedef struct TiffFileParam {
  WORD values[4];
} TiffFileParam;

// GIF (type 5): logical screen, frame and graphic control. -1 marks "none" in the index and
// colour fields.
typedef struct GifFileParam {
  SHORT screenWidth, screenHeight;
  SHORT colorResolution;
  SHORT globalSort;
  SHORT globalBits;
  SHORT globalColors;
  SHORT backgroundIndex;  // default -1
  LONG backgroundColor;   // COLORREF, default -1
  BYTE aspect;
  SHORT application;
  SHORT left, top, width, height;
  SHORT interlace;
  SHORT localSort;
  SHORT localBits;
  SHORT localColors;
  SHORT delay;  // 1/100 s
  SHORT userInput;
  SHORT disposal;
  SHORT transparentIndex;  // default -1
  LONG transparentColor;   // COLORREF, default -1
  BYTE alphaFlag;          // default 1
  BYTE placeFlag;          // default 1
  WORD bitCount;           // writing: wanted depth (0 = the image's); reading: table bits
} GifFileParam;

typedef struct PngFileParam {  // type 6
  INT interlace;               // 1 = interlaced (Adam7), default 1
  INT values[3];
} PngFileParam;

typedef struct PcdFileParam {  // type 7
  INT resolution;              // PCDRES_*, default 2
  INT orientation;             // PCDORIENT_*, default 4
  INT values[2];
} PcdFileParam;

typedef struct ElementFileParam {  // type 300
  INT value;                       // default 1
} ElementFileParam;

// 64 bytes that callers copy whole; only the member of the type in use means anything.
#define FILEPARAM_SIZE 64
typedef union FileParam {
  BmpFileParam bmp;
  IocaFileParam ioca;
  JpegFileParam jpeg;
  JpegReadParam jpegRead;
  TiffFileParam tiff;
  GifFileParam gif;
  PngFileParam png;
  PcdFileParam pcd;
  ElementFileParam element;
  BYTE raw[FILEPARAM_SIZE];
} FileParam;

// Multi-image TIFF writing: the image count (DIB_SetImageCountEx), then seven values whose
// meaning the TIFF codec defines (defaults 1, 75, 1, 0, 6, 0, 0).
typedef struct TiffFileParamEx {
  INT count;
  INT values[7];
} TiffFileParamEx;

typedef struct TiffResolution {
  INT unit;  // default 1
  double x;  // default 72.0
  double y;
} TiffResolution;

typedef struct TiffWriteOptions {
  TiffResolution* resolution;  // null: 1, 72.0, 72.0
  BYTE values[16];             // passed to the TIFF codec, default 0
} TiffWriteOptions;

#ifdef __cplusplus
static_assert(sizeof(DibResolution) == 8, "DibResolution is 8 bytes");
static_assert(sizeof(FileParam) == FILEPARAM_SIZE, "FileParam is 64 bytes");
static_assert(sizeof(GifFileParam) <= FILEPARAM_SIZE && sizeof(JpegFileParam) == 20 &&
                  sizeof(JpegReadParam) == 36,
              "FileParam members keep their layout");
static_assert(sizeof(TiffFileParamEx) == 32, "TiffFileParamEx is eight INTs");
#endif

// ---- Codec entry points, found by name in the codec libraries ---------------------------------
// Each entry is called through a pointer of its own declared type.
// Reads image `image` (0-based) into a new image allocated with the DIBALLOC_* flags; header
// and bits are null on failure. IOCA_ReadDIB, JPEG_StegoReadDIB, TIFF_ReadDIB and PNG_ReadDIB
// (whose FileParam is always null); BMP_ReadDIB and GIF_ReadDIB take their own member.
typedef int (*DibReadProc)(HWND window, MemFile* file, int image, int flags,
                           DibResolution* resolution, FileParam* param, BITMAPINFOHEADER** header,
                           BYTE** bits);
typedef int (*BmpReadProc)(HWND window, MemFile* file, int image, int flags,
                           DibResolution* resolution, BmpFileParam* param,
                           BITMAPINFOHEADER** header, BYTE** bits);
typedef int (*GifReadProc)(HWND window, MemFile* file, int image, int flags,
                           DibResolution* resolution, GifFileParam* param,
                           BITMAPINFOHEADER** header, BYTE** bits);
typedef int (*PcdReadProc)(HWND window, MemFile* file, DibResolution* resolution,
                           PcdFileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
typedef int (*PcdoReadProc)(HWND window, MemFile* file, int image, DibResolution* resolution,
                            BITMAPINFOHEADER** header, BYTE** bits);
// BMP_WriteDIB, with the bit count to write (1, 4, 8 or 24).
typedef int (*BmpWriteProc)(HWND window, MemFile* file, int bitCount,
                            const DibResolution* resolution, const BmpFileParam* param,
                            const BITMAPINFOHEADER* header, const BYTE* bits);
// IOCA_WriteDIB, JPEG_WriteDIB, TIFF_WriteDIB, PNG_WriteDIB; GIF_WriteDIB takes its own member.
typedef int (*DibWriteProc)(HWND window, MemFile* file, const DibResolution* resolution,
                            const FileParam* param, const BITMAPINFOHEADER* header,
                            const BYTE* bits);
typedef int (*GifWriteProc)(HWND window, MemFile* file, const DibResolution* resolution,
                            const GifFileParam* param, const BITMAPINFOHEADER* header,
                            const BYTE* bits);
// <P>_SeparateFile: writes each image of `path` as its own file <name>_<n>.<ext> into the
// folder `destination`; the result is handed to the caller unchanged.
typedef int (*SeparateFileProc)(LPCSTR path, LPCSTR destination, int value);
// <P>_CombineFile: joins `count` files into the file `destination`; > 0 on success.
typedef int (*CombineFileProc)(int count, LPCSTR* paths, LPCSTR destination);
// TIFF_GetImageCount, GIF_GetImageCount, PCDO_GetImageCount, ICO_GetImageCount and
// ANI_GetStepCount: a count (>= 0) or a negative error.
typedef int (*ImageCountProc)(MemFile* file);
typedef int (*StepImageCountProc)(MemFile* file, int step);
// kqExifGetDate(0, file, date): fills the date; the result is not used.
typedef int (*ExifGetDateProc)(int zero, MemFile* file, SYSTEMTIME* date);
// QT_Initialize, QT_IsInitialized, QT_Exit.
typedef int (*QtProc)(void);
// TIFF_WriteDIBEx: the images headers[i], bits[i] (i < param->count) as one multi-page file.
typedef int (*TiffWriteExProc)(HWND window, MemFile* file, int bitCount,
                               const BITMAPINFOHEADER* const* headers, TiffWriteOptions* options,
                               TiffFileParamEx* param, const BYTE* const* bits, LPARAM reserved);

// RIFF_Read and RIFF_Write of riffcodec: the palette step protocol (riffcodec.h). The form
// record's first u32 is the form code (FMT_RIFF_PAL for "PAL "); `count` is the capacity on
// reading and the number of entries on writing; entries are in PALETTEENTRY order.
typedef struct RiffPaletteForm {
  DWORD format;
  DWORD size;      // of the RIFF form as read
  DWORD formType;  // four characters as read
} RiffPaletteForm;
typedef struct RiffPaletteHeader {
  WORD version;
  WORD count;
  DWORD value;  // the library's; 0 after a palette was read or written
} RiffPaletteHeader;
typedef int (*RiffStepProc)(MemFile* file, int* step, RiffPaletteForm* form,
                            RiffPaletteHeader* header, int* count, BYTE* entries);

PF_BEGIN_DECLS
// ---- Progress range ---------------------------------------------------------------------------
// The process-wide number of progress steps (signed 16-bit), 50 until changed. Each sender
// reads it once at the start of a call.
SHORT DIB_GetProgressRange(void);
// Stores a new number of progress steps (0 means 50) and returns the previous one.
SHORT DIB_SetProgressRange(SHORT range);

// ---- Codec libraries ----------------------------------------------------------------------------
// The codec library of the type, loaded on first use and kept for the life of the process;
// null for a type without a library or a library that failed to load (not tried again).
HMODULE DIB_LoadLibrary(int type);
// Ends the AVI file service (type 100) or the QuickTime library (101-103); 1 always.
int DIB_ExitLibrary(int type);

// ---- Type detection (each detector restores the MemFile's position) ---------------------------
// The image type by the extension of the name; 0 when unknown.
int DIB_GetFileType(LPCSTR path);
// FMT_* by the magic numbers at the current position; 0 for none or too short, -1 when the
// memory file fails.
int DIB_GetFileFormat(MemFile* file);
// The image type by contents; 0 for none, -1 for a memory-file failure and the portable
// bitmaps. With a date, a found type also gives the picture's date (wDayOfWeek 0xFFFF marks
// a date taken from Exif data).
int DIB_GetImageType(MemFile* file, SYSTEMTIME* date);

// ---- Front end ----------------------------------------------------------------------------------
// Clears the type's member of the record and sets its defaults: 1 for types 1-7 and 300,
// else 0 with the record untouched.
int DIB_InitFileParam(int type, FileParam* param);
int DIB_ReadFile(HWND window, MemFile* file, int type, int image, int flags,
                 DibResolution* resolution, FileParam* param, BITMAPINFOHEADER** header,
                 BYTE** bits);
int DIB_WriteFile(HWND window, MemFile* file, int type, int bitCount,
                  const DibResolution* resolution, const FileParam* param,
                  const BITMAPINFOHEADER* header, const BYTE* bits);
// The number of images in the file; *type 0 is detected first and stored back.
int DIB_GetImageCount(MemFile* file, int* type);
int DIB_InitFileParamEx(int type, int checkOnly, TiffFileParamEx* param);
int DIB_SetImageCountEx(int type, TiffFileParamEx* param, int count);
// Multi-image write (TIFF only); the fifth argument is not used.
int DIB_WriteFileEx(HWND window, MemFile* file, int bitCount, int type, int unused,
                    const BITMAPINFOHEADER* const* headers, const TiffWriteOptions* options,
                    const TiffFileParamEx* param, const BYTE* const* bits, LPARAM reserved);
int DIB_SeparateFile(LPCSTR path, int type, LPCSTR destination, int value);
int DIB_CombineFile(int count, LPCSTR* paths, LPCSTR destination);

// ---- Palette files ------------------------------------------------------------------------------
// Reads a raw palette (tag 0x0983) or a RIFF palette at the file's position into `out` (up to
// `capacity` RGBQUAD entries): the number of entries read, 0 for another file, -1 when the
// file fails. The position is put back.
int DIB_ReadPalette(MemFile* file, int capacity, RGBQUAD* out);
// Writes the entries as a RIFF palette: the result of DIB_WritePAL.
int DIB_WritePalette(MemFile* file, int count, const RGBQUAD* entries);
// Reads a RIFF palette through riffcodec: the entries read (at most `capacity`), 0 for
// another form, the library's negative result, -1 without riffcodec.
int DIB_ReadPAL(MemFile* file, int capacity, RGBQUAD* out);
// Writes 1 to 65535 entries as a RIFF palette through riffcodec: the number written, 0 for a
// count out of range (nothing written), -1 without riffcodec or memory.
int DIB_WritePAL(MemFile* file, int count, const RGBQUAD* entries);

// ---- Decoded-image cache ------------------------------------------------------------------------
// Images shared by name (compared without case), counted by reference; one lock guards every
// call. The number of entries.
int DIB_CountImageList(void);
// 1 and the cached image (still owned by its entry, valid until the entry is replaced or
// removed), or 0 with the outs null.
int DIB_GetImageList(LPCSTR name, BITMAPINFOHEADER** header, BYTE** bits);
// Caches the image under the name (the cache owns it): the number of entries; 0 for a null
// argument; -1 when memory fails (the image is then still the caller's). The same image under
// its own name only counts one more reference; another image replaces the cached one.
int DIB_AddImageList(LPCSTR name, BITMAPINFOHEADER* header, BYTE* bits);
// Reads image 0 of the file (type 0: by its name) into the cache unless the path is cached
// already (then it counts one more reference): the number of entries, 0, or negative.
int DIB_AddImageListFromFile(LPCSTR path, int type);
// Drops one reference; the last frees the entry. The number of entries.
int DIB_DeleteImageList(LPCSTR name);
// Frees every entry: 0.
int DIB_DeleteAllImageList(void);
PF_END_DECLS

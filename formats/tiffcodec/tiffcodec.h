// tiffcodec: TIFF files through libtiff. The format router finds these entries by name.
//
// Reading: TIFF_ReadDIB reads page `image` (0-based), in strips or tiles. Greyscale and
// palette pages of 1, 4 or 8 bits keep their depth (with a grey or the file's table); 8-bit RGB
// pages give 24 bits, with an extra (alpha) sample 32 bits, alpha turned into the suite's mark
// (255 - alpha); every other kind (YCbCr, CMYK, 16-bit samples, separate planes, other
// orientations) is read through libtiff's RGBA reader, 24 bits or, with an alpha sample, 32
// (colours premultiplied by alpha, as that reader gives them). The resolution comes from the
// X/Y resolution tags (72 dpi without a unit). The position is restored (a TIFF file is read
// by offsets from its start). Not a TIFF file, a missing page or a damaged one gives 0; a
// failing memory file or memory -1.
//
// Writing: TIFF_WriteDIB writes one page. Palette images whose table is an even grey ramp are
// written as greyscale, other palette images with a colour map (marks are not kept), 16- and
// 24-bit images as RGB, 32-bit images as RGBA (unassociated alpha = 255 - mark).
#pragma once

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"

// TiffFileParam.values[0]: the compression (0 counts as LZW).
#define TIFFPARAM_COMPRESS_NONE 1
#define TIFFPARAM_COMPRESS_LZW 2  // default: lossless, read everywhere
#define TIFFPARAM_COMPRESS_PACKBITS 3
#define TIFFPARAM_COMPRESS_DEFLATE 4
// values[1]: the predictor of LZW and Deflate for 8-bit samples.
#define TIFFPARAM_PREDICTOR_NONE 0  // default
#define TIFFPARAM_PREDICTOR_HORIZONTAL 1
// values[2]: the byte order of the file.
#define TIFFPARAM_ORDER_INTEL 0     // "II", default
#define TIFFPARAM_ORDER_MOTOROLA 1  // "MM"
// values[3]: rows per strip; 0 (default) lets libtiff choose strips of about 8 KB.

// TiffFileParamEx.values of TIFF_WriteDIBEx, in TIFF's own codes: [0] Compression tag value
// (1 none (default), 5 LZW, 7 JPEG for 8-bit greyscale and RGB pages, 8 Deflate, 32773
// PackBits); [1] JPEG quality (75); [2] Predictor tag value (1 none, 2 horizontal); [3] byte
// order as TIFFPARAM_ORDER_*; [4] Deflate level 1-9 (6); [5] rows per strip (0 libtiff's
// choice); [6] not used. TiffWriteOptions: the resolution's unit is the ResolutionUnit tag
// value (1 none, 2 inch, 3 centimetre) with x and y in that unit; its 16 bytes are not used.

PF_BEGIN_DECLS
// Answers the bit count of the picture handed out (as the bitmap reader does), 0 when the
// data is not this format, -1 on errors.
int TIFF_ReadDIB(HWND window, MemFile* file, int image, int flags, DibResolution* resolution,
                 FileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
int TIFF_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                  const FileParam* param, const BITMAPINFOHEADER* header, const BYTE* bits);
// Writes param->count images headers[i], bits[i] as the pages of one file. bitCount 0 keeps
// each image's depth; 1, 4, 8 or 24 (other values raised to the next of these) converts the
// images of another depth through the image core, which only deepens (a failed conversion
// gives -1). 1 on success, 0 for a refused argument or image, -1 on failure.
int TIFF_WriteDIBEx(HWND window, MemFile* file, int bitCount,
                    const BITMAPINFOHEADER* const* headers, TiffWriteOptions* options,
                    TiffFileParamEx* param, const BYTE* const* bits, LPARAM reserved);
// The number of pages; 0 for data that is not TIFF, -1 when the memory file fails.
int TIFF_GetImageCount(MemFile* file);
// Writes page n of the file as "<folder>\<name>_<n>.tif" (n from 0, default parameters) and
// answers the number of pages. No file is overwritten: a name that exists gives -1 and the
// files this call wrote are removed; a damaged page gives 0 or -1 the same way.
int TIFF_SeparateFile(LPCSTR path, LPCSTR destination, int value);
// Joins every page of the `count` TIFF files, in order, into the new file `destination`
// (default parameters): 1, 0 when a file is not TIFF, -1 when the destination exists or a
// file cannot be read or written.
int TIFF_CombineFile(int count, LPCSTR* paths, LPCSTR destination);
PF_END_DECLS

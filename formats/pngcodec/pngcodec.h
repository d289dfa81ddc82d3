// pngcodec: PNG files through libpng. The format router finds these entries by name.
//
// Reading (PNG_ReadDIB's FileParam is always null): palette files give 1, 4 or 8 bits (2-bit
// files 8), greyscale files the same depths with a grey table, colour files 24 bits, files
// with an alpha channel (or a colour key) 32 bits; 16-bit samples keep their high byte. Alpha
// becomes the suite's mark: alpha byte = 255 - PNG alpha (255 = transparent); palette
// transparency (tRNS) goes into the entries' reserved bytes the same way, a greyscale key
// marks its entry 255. The resolution comes from pHYs (72 dpi when it gives no unit). Not a PNG
// file, or one cut short, gives 0; a failing memory file or memory -1.
//
// Writing: palette images whose table is an even grey ramp (and holds no mark) are written
// as greyscale, other palette images as palette files (marks as tRNS), 16- and 24-bit images
// as RGB, 32-bit images as RGBA with the mark turned back into alpha. PngFileParam: interlace
// 1 writes Adam7; values[0] the zlib level 1-9 (0: 6); values[1] the row filter (0 adaptive,
// 1 none, 2 sub, 3 up, 4 average, 5 Paeth); values[2] is not used.
//
// Split and join: a PNG file holds one picture. PNG_SeparateFile(path, folder, 0) copies it
// as "<folder>\<name>_0.png" and answers 1; PNG_CombineFile(1, paths, file) copies the one
// file to `file`; any other count gives 0. Neither overwrites a file: a name that exists gives
// -1 and nothing is left behind.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"

PF_BEGIN_DECLS
// Answers the bit count of the picture handed out (as the bitmap reader does), 0 when the
// data is not this format, -1 on errors.
int PNG_ReadDIB(HWND window, MemFile* file, int image, int flags, DibResolution* resolution,
                FileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
int PNG_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                 const FileParam* param, const BITMAPINFOHEADER* header, const BYTE* bits);
int PNG_SeparateFile(LPCSTR path, LPCSTR destination, int value);
int PNG_CombineFile(int count, LPCSTR* paths, LPCSTR destination);
PF_END_DECLS

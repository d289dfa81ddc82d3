// jpegcodec: JPEG files through libjpeg-turbo and their Exif date through libexif. The format
// router finds these entries by name.
//
// JpegFileParam on writing: quality (0-100, the IJG scale, baseline tables), smoothing
// (0-100), optimised Huffman tables, progressive scans; libOptions[0] a restart interval in
// MCUs (0 none), libOptions[1] the DCT method (0 accurate integer, 1 fast integer, 2 floating
// point), libOptions[2] arithmetic coding when non-zero; reserved 1 writes a greyscale file;
// sampling of the colour planes: 0 = 2x2, 1 = 2x1, 2 = 1x1. extra is not used.
//
// Reading: greyscale files give 8 bits with a grey table, colour and CMYK files 24 bits; the
// resolution comes from the JFIF density (72 dpi when the file gives no unit). A file cut
// short before its last row, or not a JPEG file, gives 0; a failing memory file or memory -1.
// The FileParam on reading is a JpegReadParam: with a thumbnail box the picture is decoded at
// the smallest scale n/8 (n = 1..8) with n/8 >= min(box width / width, box height / height),
// its sides rounded up as libjpeg does, and then carries no restored hidden stream; fullSize
// always receives the picture's own size.
//
// Split and join: a JPEG file holds one picture. JPEG_SeparateFile(path, folder, 0) copies it
// as "<folder>\<name>_0.jpg" and answers 1; JPEG_CombineFile(1, paths, file) copies the one
// file to `file`; any other count gives 0. Neither overwrites a file: a name that exists gives
// -1 and nothing is left behind.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"

PF_BEGIN_DECLS
int JPEG_StegoReadDIB(HWND window, MemFile* file, int image, int flags, DibResolution* resolution,
                      FileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
int JPEG_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                  const FileParam* param, const BITMAPINFOHEADER* header, const BYTE* bits);
int JPEG_SeparateFile(LPCSTR path, LPCSTR destination, int value);
int JPEG_CombineFile(int count, LPCSTR* paths, LPCSTR destination);
// The picture's date from its Exif data (DateTimeOriginal, else DateTime), read at the
// memory file's position, which is restored. 1 with the date filled (year to second,
// wMilliseconds 0, wDayOfWeek untouched), 0 when there is no well-formed date (the date untouched),
// -1 when the memory file fails.
int kqExifGetDate(int zero, MemFile* file, SYSTEMTIME* date);
PF_END_DECLS

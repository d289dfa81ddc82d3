// riffcodec, palette side: RIFF palette files ("PAL " forms holding a LOGPALETTE in a "data"
// chunk) read and written through a step protocol over the caller's records.
//
// Reading, RIFF_Read(file, &step, form, header, &count, entries), step starting at 0:
//   0 -> 1  the form header was read: form->format is FMT_RIFF_PAL for "PAL " (0 for another
//           form type), with its size and form type;
//   1 -> 2  the "data" chunk was found and its palette header read: header->version,
//           header->count (the entries the chunk holds, at most the count it states) and
//           header->value 0;
//   2 -> 3  the caller set count (capacity) and entries: count becomes the entries delivered,
//           never above the capacity;
//   4 -> 5  done.
// Writing, RIFF_Write(file, &step, form, header, &count, entries), step starting at 0: the
// caller sets form->format (0 -> 1), the header (1 -> 2) and count with its entries (2 -> 5);
// the call at step 2 writes {"RIFF", size, "PAL "} and {"data", 4 + 4n} holding version 0x300,
// n and the n entries, and leaves header->count = n, header->value = 0.
// Each call answers 1 when its step was done, 0 for another form, data cut short, a refused
// count (writing: 1 to 65535) or a step it does not take, and -1 when the file fails.
//
// Video side, over the platform's AVI files (platform/vfw.h): the video streams of an open AVI
// file are numbered 0, 1, ...; lengths are in frames; frames come out as 24-bit pictures
// (converted to the caller's DIBALLOC_* depth when it asks for one), numbered 0 ... length - 1.
//   AVI_GetVideoStreamCount(file)               the number of video streams, -1 for no file;
//   AVI_GetVideoStreamLength(file, n, 0)        frames of stream n, -1 when there is no such
//                                               stream or its length cannot be told;
//   AVI_ReadDIB(window, file, n, 0, frame, flags, resolution, param, &header, &bits)
//                                               frame `frame` of stream n as a new image: 1,
//                                               0 for a frame outside the stream, -1 when the
//                                               stream is missing, the frame cannot be decoded
//                                               or memory fails (outs null). The window and
//                                               the parameter record are not used; the
//                                               resolution is 72 dpi.
#pragma once

#include <windows.h>

#include "formatrouter.h"
#include "platform/vfw.h"

// The video entry points as the image source finds them by name.
typedef int (*AviStreamCountProc)(PAVIFILE file);
typedef int (*AviStreamLengthProc)(PAVIFILE file, int n, int reserved);
typedef int (*AviReadProc)(HWND window, PAVIFILE file, int n, int reserved, int frame, int flags,
                           DibResolution* resolution, FileParam* param, BITMAPINFOHEADER** header,
                           BYTE** bits);

PF_BEGIN_DECLS
int RIFF_Read(MemFile* file, int* step, RiffPaletteForm* form, RiffPaletteHeader* header,
              int* count, BYTE* entries);
int RIFF_Write(MemFile* file, int* step, RiffPaletteForm* form, RiffPaletteHeader* header,
               int* count, const BYTE* entries);
int AVI_GetVideoStreamCount(PAVIFILE file);
int AVI_GetVideoStreamLength(PAVIFILE file, int n, int reserved);
int AVI_ReadDIB(HWND window, PAVIFILE file, int n, int reserved, int frame, int flags,
                DibResolution* resolution, FileParam* param, BITMAPINFOHEADER** header,
                BYTE** bits);
PF_END_DECLS

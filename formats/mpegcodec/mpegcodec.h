// mpegcodec: MPEG-1 and MPEG-2 program streams and MPEG video streams through FFmpeg, read
// from a memory file at its current position (which every call leaves where it found it);
// loaded by name by the image source.
//
//   MPEG_GetVideoLength(file, 1, 0)   frames of the first video stream (the stream's packets,
//                                     counted), -1 when the data is not such a stream;
//   MPEG_ReadDIB(window, file, 1, 0, frame, flags, resolution, param, &header, &bits)
//                                     frame `frame` (0-based, display order) as a new 24-bit
//                                     image, converted to the caller's DIBALLOC_* depth when it
//                                     asks for one, 72 dpi: 1; 0 when the data is not such a
//                                     stream or has no such frame; -1 when the frame cannot be
//                                     decoded or memory fails (outs null).
// The window, the parameter record and the constant arguments are not used. Distinct memory
// files may be read on several threads at once.
#pragma once

#include <windows.h>

#include "formatrouter.h"

// The entry points as the image source finds them by name.
typedef int (*MpegLengthProc)(MemFile* file, int stream, int reserved);
typedef int (*MpegReadProc)(HWND window, MemFile* file, int stream, int reserved, int frame,
                            int flags, DibResolution* resolution, FileParam* param,
                            BITMAPINFOHEADER** header, BYTE** bits);

PF_BEGIN_DECLS
int MPEG_GetVideoLength(MemFile* file, int stream, int reserved);
int MPEG_ReadDIB(HWND window, MemFile* file, int stream, int reserved, int frame, int flags,
                 DibResolution* resolution, FileParam* param, BITMAPINFOHEADER** header,
                 BYTE** bits);
PF_END_DECLS

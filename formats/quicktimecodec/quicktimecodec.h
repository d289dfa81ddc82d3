// quicktimecodec: QuickTime movies and Photoshop pictures through FFmpeg, PICT pictures through
// Magick++, loaded by name by the format router and the image source.
//
//   QT_Initialize(), QT_Exit()      start and end the library (results not used, 1);
//   QT_IsInitialized()              1 between QT_Initialize and QT_Exit, else 0;
//   QT_OpenMovie(0, name, &movie)   opens the file: 1 with a movie, -1 (movie null) when it
//                                   cannot be read or is neither a QuickTime movie with a video
//                                   track, a Photoshop picture nor a PICT picture (told by its
//                                   version opcode behind the 512-byte header, or without it);
//   QT_CloseMovie(movie)            1;
//   QT_GetMovieLength(movie, 0, 0)  frames of the first video track (1 for a picture), -1 when
//                                   it cannot be told;
//   QT_ReadDIB(window, movie, 0, 0, frame, flags, resolution, param, &header, &bits)
//                                   frame `frame` (0 ... length - 1, display order) as a new
//                                   24-bit image, converted to the caller's DIBALLOC_* depth
//                                   when it asks for one, 72 dpi: 1; 0 for a frame outside the
//                                   movie; -1 when it cannot be decoded or memory fails (outs
//                                   null). The window and the parameter record are not used.
// Distinct movies may be used on several threads at once; one movie serves one thread at a time.
#pragma once

#include <windows.h>

#include "formatrouter.h"

typedef struct QtMovie QtMovie;

// The entry points as the image source finds them by name.
typedef int (*QtOpenMovieProc)(int reserved, LPCSTR name, QtMovie** movie);
typedef int (*QtCloseMovieProc)(QtMovie* movie);
typedef int (*QtMovieLengthProc)(QtMovie* movie, int reserved1, int reserved2);
typedef int (*QtReadProc)(HWND window, QtMovie* movie, int reserved1, int reserved2, int frame,
                          int flags, DibResolution* resolution, FileParam* param,
                          BITMAPINFOHEADER** header, BYTE** bits);

PF_BEGIN_DECLS
int QT_Initialize(void);
int QT_IsInitialized(void);
int QT_Exit(void);
int QT_OpenMovie(int reserved, LPCSTR name, QtMovie** movie);
int QT_CloseMovie(QtMovie* movie);
int QT_GetMovieLength(QtMovie* movie, int reserved1, int reserved2);
int QT_ReadDIB(HWND window, QtMovie* movie, int reserved1, int reserved2, int frame, int flags,
               DibResolution* resolution, FileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
PF_END_DECLS

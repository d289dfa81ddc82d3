// The AVI file service (AVIFIL32): a counted service that AVIFileInit starts and AVIFileExit
// ends, and AVI files opened for reading while it runs. Files are decoded with FFmpeg; only
// their video streams are offered, each handing out its frames as 24-bit uncompressed
// pictures through a frame reader. Files and streams are reference counted: a
// stream keeps its file alive, and AVIFileRelease / AVIStreamRelease answer the references
// left. Distinct files may be used from several threads at once; one file and its streams
// serve one thread at a time.
//
// Where the code is: src/avifile/avifile.cpp (frames: src/avifile/movie_decoder.cpp).
#pragma once

#include "platform/com.h"
#include "platform/types.h"

typedef struct IAVIFile* PAVIFILE;
typedef struct IAVIStream* PAVISTREAM;
typedef struct IGetFrame* PGETFRAME;

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')
#define streamtypeMIDI mmioFOURCC('m', 'i', 'd', 's')
#define streamtypeTEXT mmioFOURCC('t', 'x', 't', 's')

#ifndef OF_CREATE
#define OF_CREATE 0x1000
#endif

#define AVIFILECAPS_CANREAD 0x0001
#define AVIFILECAPS_CANWRITE 0x0002
#define AVIFILECAPS_ALLKEYFRAMES 0x0010
#define AVIFILECAPS_NOCOMPRESSION 0x0020

// Asks AVIStreamGetFrameOpen for the format it chooses (here always 24 bits).
#define AVIGETFRAMEF_BESTDISPLAYFMT 1

#define MAKE_AVIERR(error) ((HRESULT)(0x80040000UL | (0x4000 + (error))))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEREAD MAKE_AVIERR(109)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_COMPRESSOR MAKE_AVIERR(112)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_READONLY MAKE_AVIERR(114)
#define AVIERR_NODATA MAKE_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL MAKE_AVIERR(116)
#define AVIERR_CANTCOMPRESS MAKE_AVIERR(117)
#define AVIERR_USERABORT MAKE_AVIERR(198)
#define AVIERR_ERROR MAKE_AVIERR(199)

typedef struct _AVIFILEINFOA {
  DWORD dwMaxBytesPerSec;
  DWORD dwFlags;
  DWORD dwCaps;
  DWORD dwStreams;
  DWORD dwSuggestedBufferSize;
  DWORD dwWidth;
  DWORD dwHeight;
  DWORD dwScale;
  DWORD dwRate;    // dwRate / dwScale = frames per second
  DWORD dwLength;  // in frames of the first video stream
  DWORD dwEditCount;
  char szFileType[64];
} AVIFILEINFOA, *LPAVIFILEINFOA;

typedef struct _AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;  // dwRate / dwScale = samples (frames) per second
  DWORD dwStart;
  DWORD dwLength;  // in samples (frames)
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
} AVISTREAMINFOA, *LPAVISTREAMINFOA;

PF_BEGIN_DECLS
// Raises the service's use count.
PF_API void AVIFileInit(void);
// Lowers the use count (never below 0).
PF_API void AVIFileExit(void);
// The use count: AVIFileInit calls not yet matched by AVIFileExit.
PF_API LONG PfGetAVIFileUseCount(void);

// Opens an AVI file for reading (mode OF_READ with any OF_SHARE_* flags; the handler is
// ignored). AVIERR_OK with *file set; else *file null and CO_E_NOTINITIALIZED while the
// service is not started, AVIERR_READONLY for a write or create mode, AVIERR_FILEOPEN when
// the file cannot be opened, AVIERR_BADFORMAT when it is not an AVI file FFmpeg reads,
// AVIERR_NOCOMPRESSOR when FFmpeg's libraries (opened with the first file) are missing,
// AVIERR_BADPARAM for null arguments.
PF_API HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, LPCLSID handler);
// Drops one reference; the references left (0: the file is closed once no stream holds it).
PF_API ULONG AVIFileRelease(PAVIFILE file);
// Copies the first `size` bytes of the file's facts.
PF_API HRESULT AVIFileInfoA(PAVIFILE file, LPAVIFILEINFOA info, LONG size);
// The number-th video stream (0-based) for the type streamtypeVIDEO or 0: AVIERR_OK with a new
// reference in *stream, AVIERR_NODATA when there is no such stream (or another type).
PF_API HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG number);
PF_API HRESULT AVIStreamInfoA(PAVISTREAM stream, LPAVISTREAMINFOA info, LONG size);
// Frames of the stream, -1 on failure.
PF_API LONG AVIStreamLength(PAVISTREAM stream);
// Drops one reference to the stream; the references left.
PF_API ULONG AVIStreamRelease(PAVISTREAM stream);
// A frame reader of a video stream. `wanted` null, AVIGETFRAMEF_BESTDISPLAYFMT, or a header
// asking for 24-bit BI_RGB frames (width and height 0 or the stream's); null for other wishes.
PF_API PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted);
// Frame `position` as a packed bottom-up DIB (BITMAPINFOHEADER, then the rows), owned by the
// reader and valid until its next call or its close; null for a position outside the stream
// or a frame that cannot be decoded.
PF_API LPVOID AVIStreamGetFrame(PGETFRAME reader, LONG position);
PF_API HRESULT AVIStreamGetFrameClose(PGETFRAME reader);
PF_END_DECLS

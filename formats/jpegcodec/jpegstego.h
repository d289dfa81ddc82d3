// The hidden-data container of JPEG files: a frame (magic, u32 length, HipBuffer, CRC-32)
// in the magnitude LSBs of the AC coefficients with |c| >= 2, which the reader writes into
// the decoded picture with DIB_SetHipBuffer.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"

namespace jpegstego {
// Reads the frame from the JPEG file's bytes [start, current position) and, when one is found
// whole, writes its stream into the decoded picture. DIB_SetHipBuffer's result, 0 when there
// is no frame (or the file is progressive), -1 when the file cannot be read. `known` (when not
// null) holds the file's first `knownSize` bytes from start: when they are all of the range,
// the file is not read again.
int RestoreFromFile(MemFile* file, DWORD start, BITMAPINFOHEADER* header, BYTE* bits,
                    const BYTE* known = nullptr, DWORD knownSize = 0);
// The number of carrier coefficients of the JPEG file's bytes (the frame's bits it can take);
// -1 when they cannot be decoded.
int64_t CarrierBits(const BYTE* data, size_t size);
}  // namespace jpegstego

namespace jpegcodec {
// JPEG_StegoReadDIB with the result of the stream step (0 when no frame was found, or the
// picture was decoded reduced). `request` as the JpegReadParam of JPEG_StegoReadDIB, or null.
int ReadPicture(MemFile* file, int flags, DibResolution* resolution, BITMAPINFOHEADER** header,
                BYTE** bits, int* restored, JpegReadParam* request = nullptr);
}  // namespace jpegcodec

PF_BEGIN_DECLS
// Hides a HipBuffer built from the arguments in a sequential JPEG file encoded as
// JPEG_WriteDIB does (same parameters, accurate integer DCT). 1 written; 0 the stream does
// not fit (the file untouched); -1 failure.
int JPEG_StegoWriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                       const FileParam* param, const BITMAPINFOHEADER* header, const BYTE* bits,
                       WORD method, DWORD auxLength, DWORD payloadLength, const BYTE* payload,
                       WORD passwordMode, DWORD passwordLength, const BYTE* password, WORD cipher,
                       LPCSTR name);
// The longest payload JPEG_StegoWriteDIB can hide, with that method, password mode (a password
// given), cipher and name, in a picture whose plain encoding is the JPEG file's bytes from its
// position to its end (its coefficients are the carriers the writer uses); 0 when none fits,
// -1 when the file cannot be read or decoded.
int JPEG_StegoGetCapacity(MemFile* file, WORD method, WORD passwordMode, WORD cipher, LPCSTR name);
PF_END_DECLS

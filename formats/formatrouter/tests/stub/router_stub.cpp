// A fake codec library for the router's tests, loaded under its own name through the
// router's test seam: JPEG, GIF and QuickTime entries whose calls the tests observe.
#include <cstring>

#include "formatrouter.h"

namespace {
// The codec entries record their calls here and the RouterStub_ functions hand the values to the
// tests. Nothing sets the counters back, so they add up for as long as the library stays loaded.
int g_qtReady = 0, g_qtExits = 0, g_qtInits = 0;
// -1 means no write yet; JPEG_WriteDIB stores -2 for a call without parameters, so the two can be
// told apart.
int g_jpegQuality = -1;
int g_gifWrites = 0, g_gifHeaderBits = 0, g_gifParamBits = 0;
COLORREF g_gifColours[2] = {RGB(255, 0, 0), RGB(255, 255, 255)};

// Makes a 3 x 2 picture owned by the caller, 1 on success and -1 when memory fails. Colours go
// with a depth of 1 bit, as exactly two entries are set; 0x40 is binary 01000000, the second pixel
// from the left.
int NewImage(int bits, const COLORREF* colours, BITMAPINFOHEADER** header, BYTE** bitsOut) {
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = 3;
  t.biHeight = 2;
  t.biPlanes = 1;
  t.biBitCount = WORD(bits);
  if (!DIB_Alloc(&t, 0, header, bitsOut)) return -1;
  if (colours) {
    for (int i = 0; i < 2; ++i) DIB_SetIndexColor(*header, i, colours[i]);
    (*bitsOut)[0] = 0x40;  // pixel 1 of the bottom row uses entry 1
  }
  return 1;
}
}  // namespace

PF_EXTERN_C PF_API void RouterStub_SetQtReady(int ready) { g_qtReady = ready; }
PF_EXTERN_C PF_API int RouterStub_QtExits(void) { return g_qtExits; }
PF_EXTERN_C PF_API int RouterStub_QtInits(void) { return g_qtInits; }
PF_EXTERN_C PF_API int RouterStub_JpegQuality(void) { return g_jpegQuality; }
PF_EXTERN_C PF_API void RouterStub_GifWrites(int* writes, int* headerBits, int* paramBits) {
  *writes = g_gifWrites;
  *headerBits = g_gifHeaderBits;
  *paramBits = g_gifParamBits;
}
PF_EXTERN_C PF_API void RouterStub_SetGifColours(COLORREF a, COLORREF b) {
  g_gifColours[0] = a;
  g_gifColours[1] = b;
}

PF_EXTERN_C PF_API int QT_Initialize(void) { return ++g_qtInits; }
// The answer is what the test set, whether or not QT_Initialize was called.
PF_EXTERN_C PF_API int QT_IsInitialized(void) { return g_qtReady; }
PF_EXTERN_C PF_API int QT_Exit(void) { return ++g_qtExits; }

// 77 differs from NewImage's 1, so a test can see that this very result came through.
PF_EXTERN_C PF_API int JPEG_StegoReadDIB(HWND, MemFile*, int, int, DibResolution*, FileParam*,
                                         BITMAPINFOHEADER** header, BYTE** bits) {
  return NewImage(24, nullptr, header, bits) > 0 ? 77 : -1;
}
PF_EXTERN_C PF_API int JPEG_WriteDIB(HWND, MemFile*, const DibResolution*, const FileParam* param,
                                     const BITMAPINFOHEADER*, const BYTE*) {
  g_jpegQuality = param ? param->jpeg.quality : -2;
  return 1;
}
PF_EXTERN_C PF_API int GIF_ReadDIB(HWND, MemFile*, int, int, DibResolution*, GifFileParam*,
                                   BITMAPINFOHEADER** header, BYTE** bits) {
  return NewImage(1, g_gifColours, header, bits);
}
// The call is counted before the depth is judged, so a refused picture above 8 bits shows up in
// the counters too. Both param and header must be given.
PF_EXTERN_C PF_API int GIF_WriteDIB(HWND, MemFile*, const DibResolution*, const GifFileParam* param,
                                    const BITMAPINFOHEADER* header, const BYTE*) {
  ++g_gifWrites;
  g_gifHeaderBits = header->biBitCount;
  g_gifParamBits = param->bitCount;
  return header->biBitCount <= 8 ? 1 : 0;
}
PF_EXTERN_C PF_API int GIF_GetImageCount(MemFile*) { return 2; }
// Only the year is written; the other fields keep what the caller put there.
PF_EXTERN_C PF_API int kqExifGetDate(int, MemFile*, SYSTEMTIME* date) {
  date->wYear = 1999;
  return 1;
}

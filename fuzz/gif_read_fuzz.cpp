// links: gifcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as a GIF file: every frame on its own (placed on the logical screen
// and not), and the frames composed on a 32-bit picture. A refusal leaves the outs null and
// GIF_ReadDIB's position at the start. Screens and frames above 4 Mpixels are left out: they
// are only slow (the image core caps every picture at DIBALLOC_MAXBYTES).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "gifcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  const int count = GIF_GetImageCount(f);
  GifScreenInfo s;
  GifFrameInfo frame;
  int64_t largest = 0;
  for (int r = GIF_ReadFirstImage(nullptr, f, 0, 0, -1, &s, nullptr, nullptr, &frame, nullptr);
       r == 1; r = GIF_ReadNextImage(nullptr, f, 0, 0, -1, &s, nullptr, &frame, nullptr)) {
    const int64_t w = s.width ? s.width : frame.left + frame.width;
    const int64_t h = s.height ? s.height : frame.top + frame.height;
    largest = std::max({largest, w * h, int64_t{frame.width} * frame.height});
  }
  if (largest > (int64_t{1} << 22)) {
    kqFreeFileMem(f);
    return 0;
  }
  for (int image = 0; image < count && image < 16; ++image) {
    for (int place : {0, 1}) {
      FileParam p;
      DIB_InitFileParam(IMGTYPE_GIF, &p);
      p.gif.placeFlag = BYTE(place);
      BITMAPINFOHEADER* h = nullptr;
      BYTE* b = nullptr;
      kqSetFilePosMem(f, 0);
      const int result =
          GIF_ReadDIB(nullptr, f, image, place ? 0 : DIBALLOC_FORCE24, nullptr, &p.gif, &h, &b);
      DWORD pos = 1;
      kqGetFilePosMem(f, &pos);
      if (result > 0) {
        if (h == nullptr || b == nullptr || result > 8) abort();
      } else if (h != nullptr || b != nullptr || pos != 0 || result < -1) {
        abort();
      }
      DIB_Free(h, b);
    }
  }
  kqSetFilePosMem(f, 0);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  const int result = GIF_ReadOverlappedImage(nullptr, f, -1, 32, -1, nullptr, &h, &b);
  if ((result > 0) != (h != nullptr && b != nullptr)) abort();
  DIB_Free(h, b);
  kqFreeFileMem(f);
  return 0;
}

// links: mpegcodec pixcore basekit uikit platform
// Treats the input as an MPEG stream read through the adapter: its length, and frames 0 and 2
// (checks in decoder_check.h); the length call too must leave the position where it was.
#include "decoder_check.h"
#include "mpegcodec.h"

namespace {

int ReadFrame(HWND window, MemFile* file, int frame, int flags, DibResolution* resolution,
              FileParam* param, BITMAPINFOHEADER** header, BYTE** bits) {
  return MPEG_ReadDIB(window, file, 1, 0, frame, flags, resolution, param, header, bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzcheck::OverInput(data, size, [](MemFile* file) {
    kqSetFilePosMem(file, 3);
    const int length = MPEG_GetVideoLength(file, 1, 0);
    DWORD pos = 0;
    kqGetFilePosMem(file, &pos);
    if (length < -1 || pos != 3) __builtin_trap();
    fuzzcheck::CheckRead(ReadFrame, file, 0);
    fuzzcheck::CheckRead(ReadFrame, file, 2);
  });
}

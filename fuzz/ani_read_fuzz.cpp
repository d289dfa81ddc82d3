// links: iconcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as an animated icon or cursor file: the step count, every step's image
// count and images (a few), and the whole-file reader. Every call keeps the position; outs are
// null unless the result is positive.
#include <cstdint>
#include <cstdlib>

#include "iconcodec.h"
#include "uikit.h"

namespace {

void CheckPosition(MemFile* f) {
  DWORD pos = 1;
  kqGetFilePosMem(f, &pos);
  if (pos != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  const int steps = ANI_GetStepCount(f);
  CheckPosition(f);
  for (int step = -1; step <= steps && step < 6; ++step) {
    const int images = ANI_GetStepImageCount(f, step);
    CheckPosition(f);
    for (int image = 0; image <= images && image < 3; ++image) {
      BITMAPINFOHEADER* ch = nullptr;
      BYTE *cb = nullptr, *mb = nullptr;
      const int r = ANI_ReadDIB(nullptr, f, step, image, 0, nullptr, nullptr, &ch, &cb, &mb);
      CheckPosition(f);
      if ((r > 0) != (ch != nullptr && cb != nullptr && mb != nullptr) || (r <= 0 && (ch || mb)))
        abort();
      DIB_Free(ch, cb);
      DIB_Free(nullptr, mb);
      IconImage icon{};
      if (ANI_ReadICO(nullptr, f, step, image, &icon) > 0) kqFree(icon.header);
      CheckPosition(f);
    }
  }
  AniInfo info;
  AniFrame* frames = nullptr;
  const int r = ANI_Read(nullptr, f, &info, &frames);
  CheckPosition(f);
  if (r > 0) {
    for (DWORD i = 0; i < info.header.frames; ++i) kqFree(frames[i].data);
    kqFree(frames);
    kqFree(info.title);
    kqFree(info.author);
    kqFree(info.rates);
    kqFree(info.sequence);
  } else if (frames != nullptr || info.title || info.rates) {
    abort();
  }
  kqFreeFileMem(f);
  return 0;
}

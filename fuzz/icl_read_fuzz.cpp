// links: iconcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as a 16-bit icon library: group counts of both kinds, image counts and
// a few images of every group. Every call keeps the position; outs are null unless the result
// is positive.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "iconcodec.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  for (int type : {14, 12}) {
    const int groups = ICL_GetResourceCount(f, type);
    for (int g = 0; g <= groups && g < 4; ++g) {
      const int images = ICL_GetResImageCount(f, type, g);
      for (int m = 0; m <= images && m < 3; ++m) {
        BITMAPINFOHEADER* ch = nullptr;
        BYTE *cb = nullptr, *mb = nullptr;
        const int r = ICL_ReadResDIB(nullptr, f, type, g, m, 0, nullptr, nullptr, &ch, &cb, &mb);
        if ((r > 0) != (ch != nullptr && mb != nullptr)) abort();
        DIB_Free(ch, cb);
        DIB_Free(nullptr, mb);
        IconImage icon{};
        if (ICL_ReadResICO(nullptr, f, type, g, m, nullptr, &icon) > 0) kqFree(icon.header);
      }
    }
  }
  DWORD pos = 1;
  kqGetFilePosMem(f, &pos);
  if (pos != 0) abort();
  kqFreeFileMem(f);
  return 0;
}

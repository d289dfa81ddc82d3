// links: iconcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as an ICO/CUR file: every image raw and as colour and mask pictures,
// composed over a background. A refusal leaves the outs null and the position at the start;
// a success leaves it after the image data, inside the file.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "iconcodec.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  const int count = ICO_GetImageCount(f);
  for (int image = -1; image <= count && image < 8; ++image) {
    for (int flags : {0, DIBALLOC_FORCE24}) {
      kqSetFilePosMem(f, 0);
      BITMAPINFOHEADER *ch = nullptr, *mh = nullptr;
      BYTE *cb = nullptr, *mb = nullptr;
      DibResolution res{};
      IconFileParam param{};
      const int r = ICO_ReadDIB(nullptr, f, image, flags, 0, &res, &param, &ch, &cb, &mh, &mb);
      DWORD pos = 1;
      kqGetFilePosMem(f, &pos);
      if (r > 0) {
        if (!ch || !cb || !mh || !mb || pos > size) abort();
        BITMAPINFOHEADER* oh = nullptr;
        BYTE* ob = nullptr;
        if (ICO_OverlapBitsTrue(0x00FF00, ch, cb, mb, 1, &oh, &ob) == 1) DIB_Free(oh, ob);
        ICO_OverlapBits(0xFFFFFF, nullptr, mb, ch, cb);
      } else if (ch || cb || mh || mb || pos != 0 || r < -1) {
        abort();
      }
      DIB_Free(ch, cb);
      DIB_Free(mh, mb);
    }
    kqSetFilePosMem(f, 0);
    IconImage icon{};
    if (ICO_ReadICO(nullptr, f, image, &icon) > 0) kqFree(icon.header);
  }
  kqFreeFileMem(f);
  return 0;
}

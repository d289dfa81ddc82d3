// links: albumwindow thumbgrid appcore pixcore basekit uikit platform
// Reads arbitrary bytes as a design file and takes its look into a design record: a refused
// file leaves the header cleared; an accepted one has picture names that fit the design's
// 260-byte fields, and the record's names stay terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "design_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  AlbumFileHeader h;
  if (ReadDesignHeader(f, &h)) {
    FrameDesign d{};
    d.size = FRAMEDESIGN_SIZE;
    for (int mode : {900, 902}) {
      AdoptDesignHeader(&h, &d, mode);
      if (strnlen(d.design.frameFile, 260) == 260 || strnlen(d.design.backPictureFile, 260) == 260)
        abort();
    }
    FreeDesignHeader(&h);
  } else if (h.backName || h.frameName || h.userData || h.memo || h.picture1.header ||
             h.picture2.header) {
    abort();
  }
  kqFreeFileMem(f);
  return 0;
}

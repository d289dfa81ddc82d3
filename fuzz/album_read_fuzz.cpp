// links: thumbgrid picsource appcore pixops formatrouter palettekit pixcore basekit uikit platform
// Reads arbitrary bytes as an album file: the header with its blocks and pictures, every item
// record and extension record with loading, the item count and stored images, and the whole
// album through a control (OVM_OPENALBUMMEMORY) with its first stored thumbnails read back. A
// refusal leaves nothing allocated (the records cleared) and the control as it was; every
// result is 1 or more, 0 or -1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "album.h"
#include "uikit.h"

namespace {

// A quiet control for one input, destroyed afterwards.
struct Control {
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
  Control() { kqSendMsg(window, OVM_SETERRORMODE, 1, 0); }
  ~Control() { DestroyWindow(window); }
};

void Check(int answer) {
  if (answer < -1) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  Check(kqImageOV_CheckFormat(f));
  int count = kqImageOV_GetItemCount(f);
  Check(count);
  AlbumFileHeader h{};
  int answer = kqImageOV_ReadFileHeader(f, 1, &h);
  Check(answer);
  if (answer < 1 && (h.userData || h.memo || h.backName || h.folder || h.picture1.header)) abort();
  DWORD read = 0;
  for (; answer > 0 && read < h.itemCount; ++read) {
    OverviewItem r{};
    int record = kqImageOV_ReadItemHeader(f, 1, &r);
    Check(record);
    if (record < 1) {
      OverviewItem zero{};
      if (memcmp(&r, &zero, sizeof r) != 0) abort();
      break;
    }
    if (r.path && (r.path[r.pathLength - 1] != 0 || r.name != r.path + r.nameOffset)) abort();
    FreeAlbumItemRecord(&r);
  }
  for (DWORD k = 0; answer > 0 && read == h.itemCount && h.firstExOffset && k < h.itemCount; ++k) {
    AlbumItemExRecord ex{};
    int record = kqImageOV_ReadItemHeaderEx(f, 1, &ex);
    Check(record);
    if (record < 1) break;
    if (ex.readParamCount > 3) abort();
    kqFree(ex.alpha.alphaDib);
  }
  if (answer > 0) FreeAlbumHeader(&h);
  kqSetFilePosMem(f, 0);
  for (int n : {0, 1, count - 1}) {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    Check(kqImageOV_ReadItemImage(nullptr, f, n, 0, nullptr, &header, &bits));
    DIB_Free(header, bits);
  }
  kqFreeFileMem(f);

  if (size == 0) return 0;
  Control c;
  HWND control = c.window;
  if (!control) return 0;
  LRESULT before = kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0);
  LRESULT opened = kqSendMsg(control, OVM_OPENALBUMMEMORY, size, reinterpret_cast<LPARAM>(data));
  if (opened == 0 && kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) != before) abort();
  if (opened != 0 && opened != 1) abort();
  // Stored thumbnails are read back only when their bytes can fill what their heads claim.
  const LRESULT items = kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0);
  for (LRESULT k = 0; opened == 1 && k < items && k < 4; ++k) {
    const LRESULT r = kqSendMsg(control, OVM_LOADITEMTHUMB, static_cast<WPARAM>(k), 0);
    if (r < -1) abort();
  }
  return 0;
}

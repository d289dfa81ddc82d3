// links: thumbgrid iconcodec picsource formatrouter pixops pixcore basekit uikit platform
// Reads arbitrary bytes as the picture of an item: the first byte picks the file kind (icon,
// cursor, animated icon or cursor, icon library), the second the image index; the picture is
// read by walking the file and again from the place the walk found. A result is a picture and,
// for the icon kinds, its icon data; a failure leaves every output empty.
#include <cstdint>
#include <cstdlib>

#include "thumbgrid.h"
#include "uikit.h"

namespace {

int Read(MemFile* f, int type, int index, INT* count, INT* params) {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  DWORD extSize = 7;
  ItemImageExt* ext = nullptr;
  kqSetFilePosMem(f, 0);
  const int r = kqImageOV_ReadImageEx(nullptr, f, type, 0, index, count, params, 0, nullptr,
                                      nullptr, 0xFFFFFF, &header, &bits, &extSize, &ext);
  if ((r > 0) != (header != nullptr && bits != nullptr)) abort();
  if (r <= 0 && (ext != nullptr || extSize != 0)) abort();
  if (ext && (extSize != 16 || !ext->data || ext->dataSize == 0)) abort();
  if (*count < 0 || *count > 3) abort();
  DIB_Free(header, bits);
  kqImageOverView_FreeImageExt(&ext);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int kTypes[] = {IMGTYPE_ICON, IMGTYPE_CURSOR, IMGTYPE_ANIICON, IMGTYPE_ANICURSOR,
                               IMGTYPE_ICONLIB};
  const int type = kTypes[data[0] % 5];
  const int index = data[1] % 8;
  BYTE* in = const_cast<BYTE*>(data + 2);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size - 2));
  if (f == nullptr) return 0;
  INT count = 0, params[3] = {};
  if (Read(f, type, index, &count, params) > 0 && count > 0) Read(f, type, index, &count, params);
  kqFreeFileMem(f);
  return 0;
}

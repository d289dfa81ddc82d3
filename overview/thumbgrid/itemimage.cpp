// Item pictures: reading an item's picture from its source, icon data and alpha blocks.
#include <string.h>

#include "appcore.h"
#include "core.h"
#include "pixops.h"
#include "uikit.h"

// Fills the file information from an open memory file or, failing that, by opening the path.
// Returns 1 on success, else 0.
PF_EXTERN_C PF_API int kqImageOV_GetFileInformationByHandle(LPCSTR path, int imageType,
                                                            MemFile* file,
                                                            BY_HANDLE_FILE_INFORMATION* info) {
  if (!info) return 0;
  // Types from 100 up are looked up by path even when a memory file is given.
  if (imageType < 100 && file) return kqGetFileInformationByHandleMem(file, info) ? 1 : 0;
  if (!path) return 0;
  // Sharing read and write lets the open succeed while another program has the file open for
  // writing; OPEN_EXISTING never creates one.
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  const BOOL got = GetFileInformationByHandle(handle, info);
  CloseHandle(handle);
  return got ? 1 : 0;
}

// Takes the address of the owner's pointer so that it can be cleared; a pointer already null
// counts as success.
PF_EXTERN_C PF_API int kqImageOverView_FreeImageExt(ItemImageExt** ext) {
  if (!ext) return 0;
  if (*ext) {
    // The data goes first, since its pointer is lost with the structure.
    kqFree((*ext)->data);
    kqFree(*ext);
    *ext = nullptr;
  }
  return 1;
}

// Frees the picture but not the block, which stays the caller's and can be used again.
PF_EXTERN_C PF_API int kqImageOverView_FreeAlpha(ItemAlphaBlock* block) {
  if (!block) return 0;
  kqFree(block->alphaDib);
  *block = ItemAlphaBlock{};
  // The reset overwrites every field, so the structure size has to be set after it.
  block->size = ITEMALPHABLOCK_SIZE;
  return 1;
}

// Lends out the picture: the block keeps ownership, and the pointers end with the next operation
// on the block or its release.
PF_EXTERN_C PF_API int kqImageOverView_GetAlphaDIB(ItemAlphaBlock* block, BITMAPINFOHEADER** outDib,
                                                   BYTE** outBits) {
  if (outDib) *outDib = nullptr;
  if (outBits) *outBits = nullptr;
  if (!block || !block->alphaDib) return 0;
  if (outDib) *outDib = block->alphaDib;
  if (outBits) *outBits = DIB_GetBitsPtr(block->alphaDib);
  return 1;
}

namespace {

// Replaces the block's alpha picture by the result of one operation on it (kept as one block:
// header, colour table and bits).
void OperateOn(ItemAlphaBlock* block, int operation, LONG parameter) {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (kqImage_Operation(operation, parameter, block->alphaDib, DIB_GetBitsPtr(block->alphaDib),
                        &header, &bits) != 1)
    return;
  // The block stores only the header pointer, so the bits must lie where DIB_GetBitsPtr finds
  // them.
  if (bits != DIB_GetBitsPtr(header)) {  // the result's bits apart: join them into one block
    BITMAPINFOHEADER* joined = nullptr;
    BYTE* joinedBits = nullptr;
    if (DIB_Alloc(header, 0, &joined, &joinedBits) <= 0) {
      // The old picture is still in the block and stays there; only the new result is released.
      DIB_Free(header, bits);
      return;
    }
    // What lies between the 40-byte header and the bits is the colour table: 1064 - 40 gives 1024
    // bytes for 256 colours.
    const int table = static_cast<int>(joinedBits - reinterpret_cast<BYTE*>(joined)) - 40;
    memcpy(joined + 1, header + 1, static_cast<size_t>(table));
    // The height may be negative for top-down rows, hence abs.
    memcpy(joinedBits, bits,
           static_cast<size_t>(DIB_GetLineLength(header, 0)) * abs(header->biHeight));
    DIB_Free(header, bits);
    header = joined;
  }
  // Freed only now, because the operation read from it.
  kqFree(block->alphaDib);
  block->alphaDib = header;
}

}  // namespace

// Mirrors first and rotates second, for the picture and for its frame alike; another order in one
// of them would move them apart. Without a picture the frame is still converted.
PF_EXTERN_C PF_API int kqImageOverView_OperateAlpha(int mirrorBits, int angle,
                                                    ItemAlphaBlock* block) {
  if (!block) return 0;
  if (block->alphaDib) {
    if (mirrorBits) OperateOn(block, DIBOP_MIRROR, mirrorBits);
    // Whole turns are skipped. The angle is passed in 1/65536 degrees, so 90 becomes 5898240.
    if (angle % 360) OperateOn(block, DIBOP_ROTATE, static_cast<LONG>(angle) * 65536);
  }
  SIZE screen{block->screenWidth, block->screenHeight};
  // The block keeps width and height, the helpers need edges: left 10 and width 20 give right 30.
  // The lines below turn the edges back into sizes.
  RECT frame{block->left, block->top, block->left + block->width, block->top + block->height};
  if (mirrorBits) DIB_MirrorRectGIF(mirrorBits, &screen, &frame);
  if (angle % 360)
    DIB_ZoomRectGIF(static_cast<LONG>(angle) * 65536, ZOOMSIZE_NATURAL, nullptr, &screen, &frame);
  block->screenWidth = static_cast<SHORT>(screen.cx);
  block->screenHeight = static_cast<SHORT>(screen.cy);
  block->left = static_cast<SHORT>(frame.left);
  block->top = static_cast<SHORT>(frame.top);
  block->width = static_cast<SHORT>(frame.right - frame.left);
  block->height = static_cast<SHORT>(frame.bottom - frame.top);
  return 1;
}

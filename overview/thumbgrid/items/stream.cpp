// The item image stream: one encoded image per item, rewritten in place when the new
// encoding fits and appended otherwise; and the save parameters from the host's options.
#include "core.h"
#include "uikit.h"

namespace {

// The stream's end as the start of an append; 0xFFFFFFFF when it cannot be reached.
DWORD SeekEnd(MemFile* stream) { return kqSetFilePointerMem(stream, 0, nullptr, FILE_END); }

DWORD Position(MemFile* stream) {
  DWORD position = 0xFFFFFFFF;
  kqGetFilePosMem(stream, &position);
  return position;
}

// Encodes the picture into a growable memory block: its bytes, or false.
struct Encoded {
  BYTE* block = nullptr;
  MemFile* file = nullptr;
  DWORD size = 0;
  ~Encoded() {
    kqFreeFileMem(file);
    kqFree(block);
  }
};

bool Encode(int type, BITMAPINFOHEADER* header, BYTE* bits, Encoded* out) {
  out->file = kqAllocFileMem(MEMFILE_GLOBAL, &out->block, 0);
  if (!out->file) return false;
  if (DIB_WriteFile(nullptr, out->file, type, 24, nullptr, nullptr, header, bits) <= 0)
    return false;
  out->size = kqGetFileSizeMem(out->file, nullptr);
  return out->size != 0xFFFFFFFF;
}

}  // namespace

PF_EXTERN_C PF_API int WriteItemImageToStream(HWND, MemFile* stream, int type, int append,
                                              BITMAPINFOHEADER* header, BYTE* bits, INT* size,
                                              INT* offset) {
  if (!stream || !header || !bits || !size || !offset) return 0;
  DWORD oldSize = static_cast<DWORD>(*size);
  DWORD oldOffset = static_cast<DWORD>(*offset);
  *size = *offset = 0;
  // Every type is encoded in memory first, so a rewrite in place can never spill into the
  // next item's image.
  Encoded encoded;
  if (!Encode(type, header, bits, &encoded)) return 0;
  bool inPlace = !append && oldSize > 0 && encoded.size <= oldSize;
  DWORD start = inPlace ? oldOffset : SeekEnd(stream);
  if (start == 0xFFFFFFFF || !kqSetFilePosMem(stream, start)) return 0;
  DWORD written = 0;
  if (kqWriteFileMem(stream, encoded.block, encoded.size, &written, nullptr) != 1) return 0;
  *offset = static_cast<INT>(start);
  *size = static_cast<INT>(Position(stream) - start);
  return 1;
}

PF_EXTERN_C PF_API int kqImageOV_InitFileParam(int type, SaveOptions* options, FileParam* param) {
  if (!options || !param) return 0;
  int answer = DIB_InitFileParam(type, param);
  if (!answer) return answer;
  switch (type) {
    case IMGTYPE_BITMAP:
      param->bmp.format = options->bmpFormat;
      param->bmp.compress = options->bmpCompression;
      break;
    case IMGTYPE_JPEG:
      param->jpeg.quality = options->jpegQuality;
      param->jpeg.smoothing = options->jpegSmoothing;
      param->jpeg.optimize = options->jpegOptimize;
      param->jpeg.progressive = options->jpegProgressive;
      break;
    case IMGTYPE_PNG:
      param->png.interlace = options->pngInterlace & 0xFF;
      break;
    default:
      break;
  }
  return answer;
}

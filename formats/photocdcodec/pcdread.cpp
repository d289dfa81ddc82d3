// Reading one picture of an image pack at one of its five resolutions.
#include <cstring>

#include "pcd_internal.h"

using namespace photocd;

namespace {

// Sector of the stored base picture of each level (1, 2, and 3 and above).
constexpr uint64_t kBaseSector[3] = {4, 23, 96};

// Moves to `sector` and adds the residual layer there: its result, or -1 when the file fails.
// A layer beyond the data's end is one whose data ran out.
int Layer(Pack& pack, uint64_t sector, int rows, Planes& planes) {
  int r = pack.Seek(sector * kSector);
  if (r < 0) return -1;
  if (r == 0) return 1;
  return DecodeResiduals(nullptr, pack.file(), planes.stride, rows, planes.y.get(), planes.c1.get(),
                         planes.c2.get());
}

// Checks sectors 0 and 1, loads a stored base picture, refines it for the two highest levels and
// converts it. A header or base read that does not give 1 ends the call with its own result.
int Read(HWND window, Pack& pack, PcdReadRequest* request) {
  UINT message;
  if (!RegisterProgress(window, &message)) return -1;
  const int level =
      request->resolution >= 1 && request->resolution <= 5 ? request->resolution : PCDRES_BASE;
  int orientation = request->orientation >= 1 && request->orientation <= 4 ? request->orientation
                                                                           : PCDORIENT_ASSTORED;
  BYTE sector[kSector];
  int r = pack.ReadSector(0, sector);
  if (r != 1) return r;
  const bool overview = std::memcmp(sector, "PCD_OPA", 7) == 0;
  r = pack.ReadSector(1, sector);
  if (r != 1) return r;
  if (!overview && std::memcmp(sector, "PCD", 3) != 0) return 0;
  if (orientation == PCDORIENT_FROMFILE) {
    // The buffer now holds sector 1, with the rotation in the low two bits of this byte. Codes 0
    // and 2 leave the picture as stored.
    const int code = sector[1538] & 3;
    orientation = code == 1   ? PCDORIENT_ANTICLOCKWISE
                  : code == 3 ? PCDORIENT_CLOCKWISE
                              : PCDORIENT_ASSTORED;
  }
  // Levels 4 and 5 start from the base picture of level 3, so w = 192 << 2 = 768 and h = 128 << 2
  // = 512, while fw and fh are the final size, 3072 x 2048 for level 5.
  const int baseLevel = level < PCDRES_BASE ? level : PCDRES_BASE;
  const int w = 192 << (baseLevel - 1), h = 128 << (baseLevel - 1);
  const int fw = 192 << (level - 1), fh = 128 << (level - 1);
  r = pack.Seek(kBaseSector[baseLevel - 1] * kSector);
  if (r != 1) return r;
  Planes planes;
  // The planes have the final stride from the start, so enlarging needs no second buffer.
  // DecodeResiduals also picks its table count by it: above 1536 it reads three tables, for both
  // layers of a 16Base read.
  if (!planes.Make(fw, fh)) return -1;
  r = ReadBase(pack, w, h, planes);
  if (r != 1) return r;
  int width = w, height = h;
  if (level >= PCDRES_4BASE) {
    UpsamplePlane(768, 512, fw, planes.y.get());
    UpsamplePlane(384, 256, fw, planes.c1.get());
    UpsamplePlane(384, 256, fw, planes.c2.get());
    width = 1536;
    height = 1024;
    int64_t at = pack.Tell();
    if (at < 0) return -1;
    // The base picture takes 288 sectors from 96, so reading stops at 384 and this layer is at
    // 388. A result of 0 does not end the read, and rows already added stay.
    r = Layer(pack, uint64_t(at) / kSector + 4, 1024, planes);
    if (r < 0) return -1;
    // Without its 4Base pass the 16Base layer cannot be applied: the 4Base picture is read.
    if (level == PCDRES_16BASE && r == 1) {
      UpsamplePlane(1536, 1024, fw, planes.y.get());
      UpsamplePlane(768, 512, fw, planes.c1.get());
      UpsamplePlane(768, 512, fw, planes.c2.get());
      width = 3072;
      height = 2048;
      // The decoder reads whole sectors, so the next layer is counted from the end of the last one
      // it took.
      at = pack.Tell();
      if (at < 0) return -1;
      if (Layer(pack, uint64_t(at) / kSector + 12, 2048, planes) < 0) return -1;
    }
  }
  // Uses width and height, not fw and fh: after a skipped 16Base step the picture is 1536 x 1024
  // inside planes with a stride of 3072.
  UpsamplePlane(width / 2, height / 2, fw, planes.c1.get());
  UpsamplePlane(width / 2, height / 2, fw, planes.c2.get());
  return ConvertPlanes(window, message, planes, width, height, orientation, &request->header,
                       &request->bits);
}

}  // namespace

PF_EXTERN_C PF_API int PCD_Read(HWND window, MemFile* file, PcdReadRequest* request) try {
  if (request == nullptr) return 0;
  request->header = nullptr;
  request->bits = nullptr;
  if (file == nullptr) return 0;
  Pack pack(file);
  if (!pack.ok()) return -1;
  int r = Read(window, pack, request);
  if (r <= 0) {
    DIB_Free(request->header, request->bits);
    request->header = nullptr;
    request->bits = nullptr;
  }
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int PCD_ReadDIB(HWND window, MemFile* file, DibResolution* resolution,
                                   PcdFileParam* param, BITMAPINFOHEADER** header,
                                   BYTE** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (file == nullptr || header == nullptr || bits == nullptr) return 0;
  Pack pack(file);
  if (!pack.ok()) return -1;
  PcdReadRequest request{};
  request.resolution = param ? param->resolution : PCDRES_BASE;
  request.orientation = param ? param->orientation : PCDORIENT_FROMFILE;
  if (param) std::memcpy(request.values, param->values, sizeof request.values);
  int r = PCD_Read(window, file, &request);
  if (r <= 0) {
    // PCD_Read leaves the position where it stopped, so the pack made before the call takes it
    // back.
    pack.Restore();
    return r;
  }
  *header = request.header;
  *bits = request.bits;
  return r;
}
PF_BOUNDARY(-1)

// The overview file: the Base/16 pictures of a whole disc, 18 sectors each from sector 5.
#include <cstring>

#include "pcd_internal.h"

using namespace photocd;

namespace {

// Counts the pictures of an overview file and reads one of them as a 24-bit image. The reader
// checks the marks and the count in the first two sectors, loads the picture's planes, doubles the
// chroma and has the planes converted and turned. Read results pass through unchanged: 0 for data
// that is cut short, -1 for failure. The two exported readers null the outs first and leave them
// null on a result of 0 or less.
constexpr int kWidth = 192, kHeight = 128;

bool IsOverview(const BYTE* sector) { return std::memcmp(sector, "PCD_OPA", 7) == 0; }
int Count(const BYTE* sector) { return sector[10] << 8 | sector[11]; }

int Read(HWND window, Pack& pack, int image, PcdoReadRequest* request) {
  UINT message;
  if (!RegisterProgress(window, &message)) return -1;
  const int orientation =
      request->orientation == PCDORIENT_CLOCKWISE || request->orientation == PCDORIENT_ANTICLOCKWISE
          ? request->orientation
          : PCDORIENT_ASSTORED;
  BYTE sector[kSector];
  int r = pack.ReadSector(0, sector);
  if (r != 1) return r;
  const bool overview = IsOverview(sector);
  // The count is taken from sector 0, so it must be tested before the next read reuses the buffer.
  // A count of 100 admits images 0 to 99.
  if (image < 0 || image + 1 > Count(sector)) return 0;
  r = pack.ReadSector(1, sector);
  if (r != 1) return r;
  if (!overview && std::memcmp(sector, "PCD", 3) != 0) return 0;
  // A picture fills its 18 sectors exactly: 192 x 128 luma bytes and half as many of chroma make
  // 36864. Image 99 starts at sector 5 + 1782 = 1787.
  r = pack.Seek((5 + 18 * uint64_t(image)) * kSector);
  if (r != 1) return r;
  Planes planes;
  if (!planes.Make(kWidth, kHeight)) return -1;
  r = ReadBase(pack, kWidth, kHeight, planes);
  if (r != 1) return r;
  UpsamplePlane(kWidth / 2, kHeight / 2, kWidth, planes.c1.get());
  UpsamplePlane(kWidth / 2, kHeight / 2, kWidth, planes.c2.get());
  return ConvertPlanes(window, message, planes, kWidth, kHeight, orientation, &request->header,
                       &request->bits);
}

}  // namespace

PF_EXTERN_C PF_API int PCDO_GetImageCount(MemFile* file) try {
  if (file == nullptr) return 0;
  Pack pack(file);
  if (!pack.ok()) return -1;
  BYTE sector[kSector];
  int r = pack.Read(sector, kSector);
  // Restored before the result is looked at, so that a short or failed read goes back as well.
  pack.Restore();
  if (r != 1) return r;
  return IsOverview(sector) ? Count(sector) : 0;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int PCDO_Read(HWND window, MemFile* file, int image,
                                 PcdoReadRequest* request) try {
  if (request == nullptr) return 0;
  request->header = nullptr;
  request->bits = nullptr;
  if (file == nullptr) return 0;
  Pack pack(file);
  if (!pack.ok()) return -1;
  int r = Read(window, pack, image, request);
  if (r <= 0) {
    DIB_Free(request->header, request->bits);
    request->header = nullptr;
    request->bits = nullptr;
  }
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int PCDO_ReadDIB(HWND window, MemFile* file, int image,
                                    DibResolution* resolution, BITMAPINFOHEADER** header,
                                    BYTE** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (file == nullptr || header == nullptr || bits == nullptr) return 0;
  // This pack serves only to go back on failure, since PCDO_Read leaves the position where reading
  // stopped.
  Pack pack(file);
  if (!pack.ok()) return -1;
  PcdoReadRequest request{PCDORIENT_ASSTORED, nullptr, nullptr};
  int r = PCDO_Read(window, file, image, &request);
  if (r <= 0) {
    pack.Restore();
    return r;
  }
  *header = request.header;
  *bits = request.bits;
  return r;
}
PF_BOUNDARY(-1)

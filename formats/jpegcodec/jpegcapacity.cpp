// JPEG_StegoGetCapacity: the payload room of the JPEG container's carriers.
#include <vector>

#include "jpegstego.h"
#include "pixhide.h"
#include "uikit.h"

namespace {

constexpr int64_t kFrameFields = 12;  // magic, length and CRC-32 around the HipBuffer
constexpr int64_t kProbe = 8;         // a payload length that no cipher pads

// The HipBuffer's bytes besides its stored payload, for these fields.
int64_t HipOverhead(WORD method, WORD passwordMode, WORD cipher, LPCSTR name) {
  const BYTE payload[kProbe] = {}, password[1] = {'p'};
  DWORD size = 0;
  BYTE* hip = nullptr;
  const int made =
      kqImgCreateHipBuffer(method, 0, kProbe, payload, passwordMode, passwordMode != 0 ? 1 : 0,
                           password, cipher, name, &size, &hip);
  kqFree(hip);
  return made == 1 ? static_cast<int64_t>(size) - kProbe : -1;
}

}  // namespace

PF_EXTERN_C PF_API int JPEG_StegoGetCapacity(MemFile* file, WORD method, WORD passwordMode,
                                             WORD cipher, LPCSTR name) try {
  DWORD start = 0;
  const int size = kqGetFileSizeMem(file, nullptr);
  if (file == nullptr || size < 0 || kqGetFilePosMem(file, &start) != 1 ||
      start > static_cast<DWORD>(size))
    return -1;
  std::vector<BYTE> data(static_cast<DWORD>(size) - start);
  DWORD got = 0;
  if (!data.empty() &&
      kqReadFileMem(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) != 1)
    return -1;
  const int64_t bits = jpegstego::CarrierBits(data.data(), data.size());
  const int64_t overhead = HipOverhead(method, passwordMode, cipher, name);
  if (bits < 0 || overhead < 0) return -1;
  int64_t room = bits / 8 - kFrameFields - overhead;
  if (cipher == 1 || cipher == 2) room -= room % 8;  // the cipher stores whole 8-byte blocks
  if (room <= 0) return 0;
  return room > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(room);
}
PF_BOUNDARY(-1)

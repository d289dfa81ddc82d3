// links: photocdcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as the residual layers behind an image pack of known grey base
// pictures: a whole pack is too big for the fuzzer's inputs, so the fixed 388 x 2048 bytes of
// the pack's start come from here and the input follows them. The input's first byte picks the
// level (bit 0: 16Base, which also applies the 4Base layer; else 4Base), so that a unit pays for
// the larger picture only when it asks for it. A refusal leaves the outs null and the position
// at the start.
#include <cstdint>
#include <cstring>
#include <vector>

#include "pcd_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int level = (data[0] & 1) ? PCDRES_16BASE : PCDRES_4BASE;
  ++data, --size;
  const size_t layer = 388 * 2048;
  std::vector<BYTE> pack(layer + size, 128);
  std::memcpy(pack.data() + 2048, "PCD", 3);
  if (size) std::memcpy(pack.data() + layer, data, size);
  pcdfuzz::ReadPack(pack.data(), pack.size(), {level});
  return 0;
}

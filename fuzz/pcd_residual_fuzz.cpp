// links: photocdcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as the residual layers behind an image pack of known grey base
// pictures: a whole pack is too big for the fuzzer's inputs, so the fixed 388 x 2048 bytes of
// the pack's start come from here and the input follows them. The input's first byte picks the
// level (bit 0: 16Base, which also applies the 4Base layer; else 4Base), so that a unit pays for
// the larger picture only when it asks for it. A refusal leaves the outs null and the position
// at the start.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pcd_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int level = (data[0] & 1) ? PCDRES_16BASE : PCDRES_4BASE;
  ++data, --size;
  const size_t layer = 388 * 2048;
  // The pack's start (grey, with the tag at 2048), then the input.
  std::vector<BYTE> pack(layer, 128);
  pack.insert(pack.end(), data, data + size);
  static const BYTE kTag[3] = {'P', 'C', 'D'};
  std::copy(kTag, kTag + 3, pack.begin() + 2048);
  pcdfuzz::ReadPack(pack.data(), pack.size(), {level});
  return 0;
}

// links: pixutil basekit uikit platform
// Reads a stream of little-endian fields whose widths are chosen by the input itself, as a
// file-format reader does: every value must equal the bytes composed least significant
// first, and the end of the data must be reported (value untouched) exactly when fewer
// bytes than the field's width remain.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t pattern = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (f == nullptr) return 0;
  size_t pos = 0;
  for (int step = 0;; ++step) {
    const int kind = (pattern >> (2 * (step % 4))) & 3;  // 0: 8, 1: 16, 2: 32, 3: signed 16
    const size_t width = kind == 0 ? 1 : kind == 2 ? 4 : 2;
    uint32_t expect = 0;
    for (size_t i = 0; i < width && pos + i < bytes.size(); ++i)
      expect |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
    const bool enough = pos + width <= bytes.size();
    int ok = 0;
    uint32_t got = 0xA5A5A5A5u;
    switch (kind) {
      case 0: {
        uint8_t v = 0xA5;
        ok = DIB_ReadUINT8little(f, &v);
        got = ok ? v : (v == 0xA5 ? 0xA5A5A5A5u : 0);
        break;
      }
      case 1: {
        uint16_t v = 0xA5A5;
        ok = DIB_ReadUINT16little(f, &v);
        got = ok ? v : (v == 0xA5A5 ? 0xA5A5A5A5u : 0);
        break;
      }
      case 2: {
        uint32_t v = 0xA5A5A5A5u;
        ok = DIB_ReadUINT32little(f, &v);
        got = v;
        break;
      }
      default: {
        int16_t v = 0x2525;
        ok = DIB_ReadINT16little(f, &v);
        got = ok ? static_cast<uint16_t>(v) : (v == 0x2525 ? 0xA5A5A5A5u : 0);
        break;
      }
    }
    if (ok != (enough ? 1 : 0)) __builtin_trap();
    if (!enough) {
      if (got != 0xA5A5A5A5u) __builtin_trap();  // the value is left alone
      break;
    }
    if (got != expect) __builtin_trap();
    pos += width;
  }
  std::fclose(f);
  return 0;
}

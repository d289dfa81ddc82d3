// Helpers shared by the sources of the utility library.
#pragma once

#include "pixutil.h"

namespace pixutil {

// Index of pixel x of a packed palette row (1, 4 or 8 bits, most significant bits first).
inline int IndexAt(const BYTE* row, int x, int depth) {
  switch (depth) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

}  // namespace pixutil

// Private header of the Internet area: the limits of a download, which tests may lower.
#pragma once

#include <cstdint>

namespace pf::inet {

struct Limits {
  uint64_t memoryBytes;  // kept in memory up to this size, then in a temporary file
  uint64_t sizeBytes;    // a larger body ends the download
  long connectSeconds;
  long stallSeconds;  // without a byte received
  long totalSeconds;
};

// The limits the next downloads use (the header's PF_INTERNET_* values at start).
Limits GetLimits();
void SetLimits(const Limits& limits);

}  // namespace pf::inet

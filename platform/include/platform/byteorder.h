// Little-endian fields of stored formats (files, streams, resources, hidden data) read from a
// byte buffer: the one pair of readers every reader of the suite uses, at any alignment.
#pragma once

#include <stdint.h>

inline uint16_t PfReadLE16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t PfReadLE32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

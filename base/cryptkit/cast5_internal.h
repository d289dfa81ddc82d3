// Internal tables and helpers of the CAST-128 code.
#pragma once

#include <cstdint>

namespace cryptkit {

extern const uint32_t kCastS1[256];
extern const uint32_t kCastS2[256];
extern const uint32_t kCastS3[256];
extern const uint32_t kCastS4[256];
extern const uint32_t kCastS5[256];
extern const uint32_t kCastS6[256];
extern const uint32_t kCastS7[256];
extern const uint32_t kCastS8[256];

}  // namespace cryptkit

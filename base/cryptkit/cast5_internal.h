// Internal tables and helpers of the CAST-128 code.
#pragma once

#include <cstddef>
#include <cstdint>

// The library's own, not exported.
#define CRYPTKIT_INTERNAL __attribute__((visibility("hidden")))

namespace cryptkit {

extern const uint32_t kCastS1[256];
extern const uint32_t kCastS2[256];
extern const uint32_t kCastS3[256];
extern const uint32_t kCastS4[256];
extern const uint32_t kCastS5[256];
extern const uint32_t kCastS6[256];
extern const uint32_t kCastS7[256];
extern const uint32_t kCastS8[256];

// Deciphers `count` 8-byte blocks in place (ECB), as cast5Decrypt does one by one; two
// blocks at a time, their rounds interleaved.
CRYPTKIT_INTERNAL void Cast5DecryptBlocks(const uint32_t* schedule, uint8_t* data, size_t count);

}  // namespace cryptkit

// Incremental MD5 and SHA-1 state behind MD5_Hash and SHA_Hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptkit {

class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t length);
  void Final(uint8_t digest[16]);

 private:
  void Block(const uint8_t* p);
  uint32_t state_[4];
  uint64_t count_ = 0;  // bytes fed so far
  uint8_t buffer_[64];
};

class Sha1 {
 public:
  Sha1();
  void Update(const void* data, size_t length);
  void Final(uint8_t digest[20]);

 private:
  void Block(const uint8_t* p);
  uint32_t state_[5];
  uint64_t count_ = 0;
  uint8_t buffer_[64];
};

}  // namespace cryptkit

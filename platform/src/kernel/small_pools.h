// Small blocks carved from large chunks: a chunk is carved in turn for every capacity (a
// multiple of 16, at most Limit), with a free list per capacity. Chunks are never given back; a
// freed block waits for the next block of its capacity. Thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace pf::kernel {

template <size_t Limit, size_t Chunk>
class SmallPools {
  static_assert(Limit % 16 == 0 && Limit >= 16 && Chunk % 16 == 0 && Chunk >= Limit);

 public:
  // `map` gives a fresh chunk of Chunk bytes (zero), or null.
  using MapChunk = unsigned char* (*)(size_t bytes);
  explicit SmallPools(MapChunk map) : map_(map) {}

  // A block of `capacity` bytes (a multiple of 16, at most Limit); *fresh tells whether its
  // bytes were never handed out (zero). Null when no chunk can be mapped.
  unsigned char* Take(size_t capacity, bool* fresh) {
    std::lock_guard<std::mutex> g(lock_);
    void*& head = free_[capacity / 16];
    if (head) {
      void* p = head;
      head = *static_cast<void**>(p);
      *fresh = false;
      return static_cast<unsigned char*>(p);
    }
    if (static_cast<size_t>(end_ - next_) < capacity) {
      unsigned char* chunk = map_(Chunk);
      if (!chunk) return nullptr;
      // The rest of the old chunk goes to the free lists of the sizes it still holds.
      while (end_ - next_ >= 16) {
        const size_t piece = std::min<size_t>(static_cast<size_t>(end_ - next_), Limit);
        *reinterpret_cast<void**>(next_) = free_[piece / 16];
        free_[piece / 16] = next_;
        next_ += piece;
      }
      next_ = chunk;
      end_ = chunk + Chunk;
    }
    unsigned char* p = next_;
    next_ += capacity;
    *fresh = true;
    return p;
  }

  void Give(unsigned char* p, size_t capacity) {
    std::lock_guard<std::mutex> g(lock_);
    *reinterpret_cast<void**>(p) = free_[capacity / 16];
    free_[capacity / 16] = p;
  }

 private:
  MapChunk map_;
  std::mutex lock_;
  void* free_[Limit / 16 + 1] = {};
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

}  // namespace pf::kernel

// A memory file seen from the position it had when a reader's call began: the readers of
// whole files (BMP, Photo CD packs) take their offsets from there. Compiled into each codec
// that reads that way (never exported).
#pragma once

#include <windows.h>

#include <cstdint>

#include "basekit.h"

namespace adapt {

// The memory file from its position at construction to its end, in bytes from that start. A
// move past the data's end is a short read: it never grows a memory file.
class MemFileWindow {
 public:
  explicit MemFileWindow(MemFile* file);
  bool ok() const { return ok_; }
  DWORD start() const { return start_; }
  MemFile* file() const { return file_; }
  // Moves to start + offset: 1, 0 past the data's end, -1 when the file fails.
  int Seek(uint64_t offset);
  // Reads n bytes: 1 all, 0 fewer, -1 failure; *got the count read.
  int Read(void* buffer, DWORD n, DWORD* got = nullptr);
  int ReadAt(uint64_t offset, void* buffer, DWORD n, DWORD* got = nullptr);
  // The position relative to start, or -1.
  int64_t Tell();
  // The bytes from start to the data's end (a large value when the end is unknown).
  uint64_t Remaining() const { return end_ - start_; }
  // Back to the position the call began at.
  void Restore() { kqSetFilePosMem(file_, start_); }

 private:
  MemFile* file_;
  DWORD start_ = 0;
  uint64_t end_ = 0;
  bool ok_ = false;
};

}  // namespace adapt

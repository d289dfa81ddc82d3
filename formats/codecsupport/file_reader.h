// Reading a memory file through a buffer: the readers that take a file field by field read a
// disk file in chunks rather than with one system call per field. Compiled into each codec
// that reads that way (never exported).
#pragma once

#include <windows.h>

#include <memory>

#include "basekit.h"

namespace adapt {

// A reader over a memory file, with the memory file's result conventions: transfers 1 (all
// moved), 0 (fewer: the end of the file) or -1 (the file failed); positions 0xFFFFFFFF on
// failure. A file over a disk file is read in chunks (4 KiB, doubling while the reads go on
// where the last chunk ended, up to 64 KiB), and positions move within the reader alone. A
// file over memory (a block or a buffer) answers as the same bytes on disk do: a position
// past the end is taken and reads there find the end (the memory file itself is neither
// grown nor refused), so a reader gives one answer for the same bytes wherever they are; any
// other memory file is passed through call by call. While a reader is in use the file is read
// through it alone; Sync (and the destructor) leaves the memory file's own position where the
// reader's is (a memory one at its end when the reader stands past it), so that a caller sees
// exactly the bytes the reader took as read.
class FileReader {
 public:
  explicit FileReader(MemFile* file);
  ~FileReader() { Sync(); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  MemFile* file() const { return file_; }
  // True when reads go through the buffer (a disk file).
  bool buffered() const { return buffered_; }
  // True when positions are the reader's own (a disk file or memory).
  bool positioned() const { return buffered_ || memory_; }

  // Reads count bytes; *got (when given) the bytes moved.
  int Read(void* buffer, DWORD count, DWORD* got = nullptr);
  // 1 with the position, 0 when it cannot be told.
  int GetPos(DWORD* position);
  // 1 when the position is set, 0 when not (0xFFFFFFFF is no position).
  int SetPos(DWORD position);
  // Moves from the current position: the new position, or 0xFFFFFFFF (also before the start).
  DWORD Move(LONG distance);
  // The size of the file, 0xFFFFFFFF when it cannot be told; taken once for a disk file.
  DWORD Size();
  // Puts the memory file's own position at the reader's.
  void Sync();

 private:
  // Fills the buffer from pos_: the bytes it holds from there, or -1 when the file fails.
  int64_t Fill();
  // Moves the file to `at` unless it stands there: false when that fails.
  bool Place(DWORD at);

  // A read over memory from pos_.
  int ReadMemory(void* buffer, DWORD count, DWORD* got);

  MemFile* file_;
  bool buffered_ = false;
  bool memory_ = false;  // a block or a buffer: positions are the reader's, reads go straight
  DWORD pos_ = 0;        // the reader's position
  DWORD under_ = 0;      // the memory file's own position, when placed_
  bool placed_ = true;   // false after a failed read or move: the position is not known
  DWORD start_ = 0;      // the file offset of buffer_[0]
  DWORD length_ = 0;     // bytes held in buffer_
  DWORD chunk_ = 0;      // bytes the last fill asked for
  DWORD capacity_ = 0;   // bytes of buffer_
  DWORD size_ = 0xFFFFFFFF;
  bool sized_ = false;
  std::unique_ptr<BYTE[]> buffer_;
};

}  // namespace adapt

// Reading a memory file through a buffer.
#include "file_reader.h"

#include <cstdint>
#include <cstring>

namespace adapt {

namespace {

// Serves reads of a memory file in one of three ways, chosen once by the constructor: through a
// chunk buffer for disk files, directly but with its own position for memory, or passed on call by
// call for the rest. Seeks in the first two modes change only pos_, so the underlying file moves
// when a read needs it or when Sync runs. Read drains the buffer first, then either refills it
// through Fill or reads straight into the caller's memory. Place tracks where the disk file really
// stands.
constexpr DWORD kFail = 0xFFFFFFFFu;
constexpr DWORD kFirstChunk = 4096;
constexpr DWORD kLargestChunk = 65536;

}  // namespace

FileReader::FileReader(MemFile* file) : file_(file) {
  if (file == nullptr) return;
  const int kind = kqGetFileTypeMem(file);
  if (kind == MEMFILE_GLOBAL || kind == MEMFILE_BUFFER) {
    memory_ = kqGetFilePosMem(file, &pos_) == 1;
    return;
  }
  if (kind != MEMFILE_HANDLE) return;
  const HANDLE handle = kqGetFileHandleMem(file);
  // A handle that is not a disk file, such as a pipe, leaves both mode flags false, so each call
  // is passed through.
  if (GetFileType(handle) != FILE_TYPE_DISK) return;
  const DWORD saved = GetLastError();
  if (kqGetFilePosMem(file, &under_) != 1) {
    SetLastError(saved);
    return;
  }
  pos_ = under_;
  buffered_ = true;
}

bool FileReader::Place(DWORD at) {
  // Skips the system call when the file already stands there, as it does between consecutive
  // fills.
  if (placed_ && under_ == at) return true;
  LARGE_INTEGER to;
  to.QuadPart = at;
  placed_ = SetFilePointerEx(kqGetFileHandleMem(file_), to, nullptr, FILE_BEGIN) != 0;
  under_ = at;
  return placed_;
}

int64_t FileReader::Fill() {
  if (!Place(pos_)) return -1;
  // Chunks grow only while each fill starts where the last ended: 4096 bytes at 0, then 8192 at
  // 4096, then 16384 at 12288. A jump elsewhere drops back to 4096.
  const bool onward = length_ != 0 && uint64_t(start_) + length_ == pos_;
  chunk_ = !onward || chunk_ == 0 ? kFirstChunk : chunk_ < kLargestChunk ? 2 * chunk_ : chunk_;
  if (capacity_ < chunk_) {
    buffer_.reset();  // the old bytes are not kept: the new chunk replaces them
    length_ = 0;
    buffer_ = std::make_unique<BYTE[]>(chunk_);
    capacity_ = chunk_;
  }
  DWORD got = 0;
  const BOOL ok = ReadFile(kqGetFileHandleMem(file_), buffer_.get(), chunk_, &got, nullptr);
  start_ = pos_;
  length_ = ok ? got : 0;
  if (!ok) {
    placed_ = false;  // the file stands who knows where
    return -1;
  }
  under_ = DWORD(uint64_t(pos_) + got);
  return got;
}

int FileReader::ReadMemory(void* buffer, DWORD count, DWORD* got) {
  const DWORD size = kqGetFileSizeMem(file_, nullptr);
  if (size == kFail) return -1;
  // Answered before the memory file is touched, because moving it past its end could grow it or be
  // refused.
  if (pos_ >= size) return count == 0 ? 1 : 0;  // at or past the end: nothing there
  if (kqSetFilePosMem(file_, pos_) != 1) return -1;
  DWORD n = 0;
  const int result = kqReadFileMem(file_, buffer, count, &n, nullptr);
  pos_ += n;
  if (got) *got = n;
  return result;
}

int FileReader::Read(void* buffer, DWORD count, DWORD* got) {
  if (got) *got = 0;
  if (memory_) return ReadMemory(buffer, count, got);
  if (!buffered_) return kqReadFileMem(file_, buffer, count, got, nullptr);
  auto* out = static_cast<BYTE*>(buffer);
  DWORD done = 0;
  int result = 1;
  while (done < count) {
    // The sum is taken in 64 bits so that a buffer ending near 4 GiB does not wrap.
    if (pos_ >= start_ && uint64_t(pos_) < uint64_t(start_) + length_) {
      const DWORD held = DWORD(uint64_t(start_) + length_ - pos_);
      const DWORD n = count - done < held ? count - done : held;
      std::memcpy(out + done, buffer_.get() + (pos_ - start_), n);
      pos_ += n;
      done += n;
      continue;
    }
    const DWORD left = count - done;
    // With 100 bytes held, a chunk of 4096 and 5000 wanted, 100 are copied and the remaining 4900
    // bypass the buffer.
    if (left >= (chunk_ == 0 ? kFirstChunk : chunk_)) {
      // A large read goes straight into the caller's memory.
      if (!Place(pos_)) {
        result = -1;
        break;
      }
      DWORD n = 0;
      const BOOL ok = ReadFile(kqGetFileHandleMem(file_), out + done, left, &n, nullptr);
      pos_ = DWORD(uint64_t(pos_) + n);
      done += n;
      if (!ok) {
        placed_ = false;
        result = -1;
        break;
      }
      under_ = pos_;
      if (n < left) break;
      continue;
    }
    const int64_t n = Fill();
    if (n < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
  }
  if (got) *got = done;
  return result < 0 ? -1 : done == count ? 1 : 0;
}

int FileReader::GetPos(DWORD* position) {
  if (!positioned()) return kqGetFilePosMem(file_, position);
  if (position == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *position = pos_;
  return 1;
}

int FileReader::SetPos(DWORD position) {
  if (!positioned()) return kqSetFilePosMem(file_, position);
  // The memory file takes a position as a signed distance from the start.
  if (position == kFail) {
    SetLastError(ERROR_SEEK);
    return 0;
  }
  if (LONG(position) < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return 0;
  }
  pos_ = position;
  return 1;
}

DWORD FileReader::Move(LONG distance) {
  if (!positioned()) return kqSetFilePointerMem(file_, distance, nullptr, FILE_CURRENT);
  const int64_t target = int64_t(pos_) + distance;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return kFail;
  }
  // 0xFFFFFFFF is the failure result, so it cannot also be a position.
  if (target >= int64_t(kFail)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kFail;
  }
  pos_ = DWORD(target);
  return pos_;
}

DWORD FileReader::Size() {
  if (!buffered_) return kqGetFileSizeMem(file_, nullptr);
  if (!sized_) {
    size_ = kqGetFileSizeMem(file_, nullptr);
    // A failed query is not cached, so the next call asks again.
    sized_ = size_ != kFail;
  }
  return size_;
}

void FileReader::Sync() {
  if (memory_) {
    const DWORD saved = GetLastError();
    const DWORD size = kqGetFileSizeMem(file_, nullptr);
    // Past the end, the memory file is left at its end instead, which keeps it from growing.
    kqSetFilePosMem(file_, size != kFail && pos_ > size ? size : pos_);
    SetLastError(saved);
  } else if (buffered_) {
    const DWORD saved = GetLastError();
    Place(pos_);
    SetLastError(saved);
  }
}

}  // namespace adapt

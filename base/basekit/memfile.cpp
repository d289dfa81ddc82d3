// Memory files over file handles, growable allocator blocks, caller buffers and internet
// handles, with one result convention for all four.
#include "basekit.h"
#include "internet_seam_internal.h"

#include <uikit.h>

#include <cstdint>
#include <cstring>

namespace {

// The system's own failure value for file positions and sizes, so results can be passed through
// unchanged. It follows that 0xFFFFFFFF is never accepted as a position by the setters below.
constexpr DWORD kFail = 0xFFFFFFFFu;
// A growable block is an allocator block, whose size is a signed 32-bit int.
constexpr int64_t kMaxCapacity = 0x7FFFFFFF;

bool IsMemoryKind(const MemFile* f) {
  return f->kind == MEMFILE_GLOBAL || f->kind == MEMFILE_BUFFER;
}

// For both memory kinds the source is the address of the caller's block pointer, not the block
// itself. A block that moves or is freed here is therefore seen at once through the caller's
// variable.
BYTE*& Block(MemFile* f) { return *static_cast<BYTE**>(f->source); }

// Grows (or allocates) the block of a MEMFILE_GLOBAL file to `capacity` bytes. On failure
// the block, size, position and capacity stay exactly as they were.
bool Grow(MemFile* f, int64_t capacity) {
  // Must come before the casts below: 0x80000000, for instance, would turn into a negative int.
  if (capacity > kMaxCapacity) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The block pointer is replaced through f->source, so addresses taken from the old block must
  // not be used after a growth.
  int ok = Block(f) == nullptr ? kqAlloc(nullptr, static_cast<int>(capacity), f->source)
                               : kqRealloc(nullptr, static_cast<int>(capacity), f->source);
  if (!ok) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Only the capacity changes here; the callers move size and position once the growth has
  // succeeded.
  f->capacity = static_cast<DWORD>(capacity);
  return true;
}

// Maps a system transfer to the shared results: -1 failed, 0 short, 1 complete. With 100 bytes
// requested, 40 moved gives 0; a request for 0 bytes that succeeds gives 1.
int Transfer(BOOL ok, DWORD moved, DWORD requested) {
  if (!ok) return -1;
  return moved == requested ? 1 : 0;
}

}  // namespace

// Wraps a source in a new record without taking ownership of it. The position is not assigned
// here, nor are size and capacity for a global file without a block, so their start at zero
// depends on kqAlloc clearing the record.
PF_EXTERN_C PF_API MemFile* kqAllocFileMem(DWORD kind, void* source, DWORD size) {
  if (kind == MEMFILE_HANDLE && source == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // One unsigned comparison covers every unknown kind, which holds only while MEMFILE_INTERNET is
  // the highest kind value.
  if (kind > MEMFILE_INTERNET) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // For a global file this refuses a missing pointer variable, not a null block: a variable that
  // holds null is a valid empty file, whose block is allocated by the first growth.
  if (kind != MEMFILE_HANDLE && source == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  MemFile* f = nullptr;
  if (!kqAlloc(nullptr, sizeof(MemFile), &f)) return nullptr;
  f->kind = kind;
  f->source = source;
  if (kind == MEMFILE_GLOBAL) {
    BYTE* block = *static_cast<BYTE**>(source);
    if (block != nullptr) {
      // A size of 0 means the size is taken from the heap. GlobalSize may report more than was
      // asked for at allocation, so a caller that needs an exact end of data has to pass the size.
      f->size = size != 0 ? size : static_cast<DWORD>(GlobalSize(GlobalHandle(block)));
      f->capacity = f->size;
    }
  } else if (kind == MEMFILE_BUFFER) {
    // Size and capacity of a caller buffer stay fixed from here on, since writing and setting the
    // end are both refused for this kind.
    f->size = size;
    f->capacity = size;
  }
  return f;
}

// Frees the record only and returns the source, read out beforehand, so that the caller can close
// the handle or release the block it still owns.
PF_EXTERN_C PF_API void* kqFreeFileMem(MemFile* file) {
  if (file == nullptr) return nullptr;
  void* source = file->source;
  kqFree(file);
  return source;
}

PF_EXTERN_C PF_API int kqGetFilePosMem(MemFile* file, DWORD* position) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (position == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *position = kFail;
  switch (file->kind) {
    case MEMFILE_HANDLE:
      // The result can be ignored because kqGetFilePos stores kFail on failure, and the comparison
      // at the end turns that into 0.
      kqGetFilePos(file->source, position);
      break;
    case MEMFILE_GLOBAL:
    case MEMFILE_BUFFER:
      if (file->source != nullptr) *position = file->position;
      break;
    case MEMFILE_INTERNET:
      *position = basekit::Internet().setFilePointer(file->source, 0, nullptr, FILE_CURRENT, 0);
      break;
    default:
      SetLastError(ERROR_SEEK);
      return 0;
  }
  return *position != kFail ? 1 : 0;
}

PF_EXTERN_C PF_API int kqSetFilePosMem(MemFile* file, DWORD position) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (position == kFail || file->kind > MEMFILE_INTERNET) {
    SetLastError(ERROR_SEEK);
    return 0;
  }
  switch (file->kind) {
    case MEMFILE_HANDLE:
      return kqSetFilePos(file->source, position);
    case MEMFILE_INTERNET:
      if (file->source == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
      }
      return basekit::Internet().setFilePointer(file->source, static_cast<LONG>(position), nullptr,
                                                FILE_BEGIN, 0) != kFail
                 ? 1
                 : 0;
    case MEMFILE_BUFFER:
      // The end itself is a valid position: in a 100-byte buffer 100 is accepted and 101 is
      // refused.
      if (position > file->capacity) {
        SetLastError(ERROR_SEEK);
        return 0;
      }
      file->position = position;
      return 1;
    default:  // MEMFILE_GLOBAL
      // Moving into the spare capacity leaves the size alone. A read from there gets nothing, and
      // a write of at least one byte extends the size to cover it.
      if (position <= file->capacity) {
        file->position = position;
        return 1;
      }
      // Past the block: grow it with the usual slack; the gap reads as zeros.
      if (!Grow(file, static_cast<int64_t>(position) + MEMFILE_GROWTH)) return 0;
      // Unlike a move within the capacity, this one extends the file at once: position 5000 gives
      // size 5000 and a capacity of 5000 plus MEMFILE_GROWTH.
      file->size = position;
      file->position = position;
      return 1;
  }
}

// Handles and internet files go straight to their own seek call. For the memory kinds the target
// is worked out in 64 bits from the low distance alone, and kqSetFilePosMem then applies the
// limits.
PF_EXTERN_C PF_API DWORD kqSetFilePointerMem(MemFile* file, LONG distance, PLONG distanceHigh,
                                             DWORD method) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return kFail;
  }
  if (file->kind == MEMFILE_HANDLE) {
    return SetFilePointer(file->source, distance, distanceHigh, method);
  }
  if (file->kind == MEMFILE_INTERNET) {
    if (file->source == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return kFail;
    }
    return basekit::Internet().setFilePointer(file->source, distance, distanceHigh, method, 0);
  }
  if (!IsMemoryKind(file)) {
    SetLastError(ERROR_SEEK);
    return kFail;
  }
  int64_t target = 0;
  switch (method) {
    case FILE_BEGIN:
      if (distance < 0) {
        SetLastError(ERROR_SEEK);
        return kFail;
      }
      target = distance;
      break;
    case FILE_CURRENT:
      // Widening before the negation keeps the most negative LONG from overflowing. At position 10
      // a distance of -10 reaches 0, while -11 is refused.
      if (distance < 0 && -static_cast<int64_t>(distance) > file->position) {
        SetLastError(ERROR_SEEK);
        return kFail;
      }
      target = static_cast<int64_t>(file->position) + distance;
      break;
    case FILE_END:
      if (distance < 0 && -static_cast<int64_t>(distance) > file->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFail;
      }
      target = static_cast<int64_t>(file->size) + distance;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return kFail;
  }
  // The sum may exceed 32 bits, so it is checked before the cast. kFail itself is refused too,
  // because as a return value it would read as an error.
  if (target >= kFail) {
    SetLastError(ERROR_SEEK);
    return kFail;
  }
  // A global file can grow here when the target lies past its capacity, while a caller buffer
  // fails instead.
  if (!kqSetFilePosMem(file, static_cast<DWORD>(target))) return kFail;
  return file->position;
}

PF_EXTERN_C PF_API DWORD kqGetFileSizeMem(MemFile* file, LPDWORD sizeHigh) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return kFail;
  }
  switch (file->kind) {
    case MEMFILE_HANDLE:
      return GetFileSize(file->source, sizeHigh);
    case MEMFILE_GLOBAL:
    case MEMFILE_BUFFER:
      return file->size;
    case MEMFILE_INTERNET: {
      if (file->source == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kFail;
      }
      // The size is the end's offset; the read position is put back where it was, so a
      // caller that asks for the size first still reads from its current position.
      const InternetSeam& net = basekit::Internet();
      DWORD here = net.setFilePointer(file->source, 0, nullptr, FILE_CURRENT, 0);
      if (sizeHigh) *sizeHigh = 0;  // the high distance of the probe is 0
      DWORD size =
          net.setFilePointer(file->source, 0, reinterpret_cast<PLONG>(sizeHigh), FILE_END, 0);
      // Without a known old position there is nothing to go back to, and the pointer stays at the
      // end.
      if (here != kFail) {
        // The seek back may change the last error, which the caller needs to tell a failed size
        // query apart.
        DWORD saved = GetLastError();
        net.setFilePointer(file->source, static_cast<LONG>(here), nullptr, FILE_BEGIN, 0);
        SetLastError(saved);
      }
      return size;
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return kFail;
  }
}

// Cuts or extends the file to its current position. Only real handles and global files can do
// this.
PF_EXTERN_C PF_API int kqSetEndOfFileMem(MemFile* file) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (file->kind) {
    case MEMFILE_HANDLE:
      return SetEndOfFile(file->source) ? 1 : 0;
    case MEMFILE_BUFFER:
    case MEMFILE_INTERNET:
      SetLastError(ERROR_WRITE_PROTECT);
      return 0;
    case MEMFILE_GLOBAL:
      break;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
  // An empty file keeps no block. The caller's pointer becomes null, which makes the next growth
  // allocate rather than reallocate.
  if (file->position == 0) {
    kqFree(Block(file));
    Block(file) = nullptr;
    file->size = file->capacity = 0;
    return 1;
  }
  if (Block(file) != nullptr) {
    if (!kqRealloc(nullptr, static_cast<int>(file->position), file->source)) {
      // The file keeps its block and contents.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  // The slack is given up as well: at position 300 size and capacity both become 300, so the next
  // write of any bytes there has to grow the block again.
  file->size = file->capacity = file->position;
  return 1;
}

PF_EXTERN_C PF_API int kqReadFileMem(MemFile* file, LPVOID buffer, DWORD count, LPDWORD read,
                                     LPOVERLAPPED ovl) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  DWORD got = 0;
  switch (file->kind) {
    case MEMFILE_HANDLE: {
      BOOL ok = ReadFile(file->source, buffer, count, &got, ovl);
      if (read) *read = got;
      return Transfer(ok, got, count);
    }
    case MEMFILE_INTERNET: {
      if (file->source == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (read) *read = 0;
        return -1;
      }
      BOOL ok = basekit::Internet().readFile(file->source, buffer, count, &got);
      if (read) *read = got;
      return Transfer(ok, got, count);
    }
    case MEMFILE_GLOBAL:
    case MEMFILE_BUFFER: {
      // The position may lie beyond the size after a seek into spare capacity, and the subtraction
      // below would then wrap around.
      if (file->position < file->size) {
        DWORD left = file->size - file->position;
        // With size 10, position 8 and count 5, two bytes are copied, the position becomes 10 and
        // the result is 0 for a short read.
        got = count < left ? count : left;
        if (got != 0) std::memcpy(buffer, Block(file) + file->position, got);
        file->position += got;
      }
      if (read) *read = got;
      return got == count ? 1 : 0;
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      if (read) *read = 0;
      return -1;
  }
}

// Only global files are written in memory: the block grows first if needed, then the data is
// copied and the position and size follow.
PF_EXTERN_C PF_API int kqWriteFileMem(MemFile* file, LPCVOID buffer, DWORD count, LPDWORD written,
                                      LPOVERLAPPED ovl) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  DWORD put = 0;
  switch (file->kind) {
    case MEMFILE_HANDLE: {
      BOOL ok = WriteFile(file->source, buffer, count, &put, ovl);
      if (written) *written = put;
      return Transfer(ok, put, count);
    }
    case MEMFILE_INTERNET: {
      if (file->source == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (written) *written = 0;
        return -1;
      }
      BOOL ok = basekit::Internet().writeFile(file->source, buffer, count, &put);
      if (written) *written = put;
      return Transfer(ok, put, count);
    }
    case MEMFILE_BUFFER:
      SetLastError(ERROR_WRITE_PROTECT);
      if (written) *written = 0;
      return -1;
    case MEMFILE_GLOBAL:
      break;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      if (written) *written = 0;
      return -1;
  }
  // Set before the growth, so that a failed one reports nothing written.
  if (written) *written = 0;
  // Comparing the free space avoids overflow in position + count, and relies on the position never
  // passing the capacity. At capacity 100 and position 90, 10 bytes fit and 11 make the block
  // grow.
  if (file->capacity - file->position < count) {
    // A failed growth loses nothing: the block, size and position stay as they were.
    if (!Grow(file, static_cast<int64_t>(file->position) + count + MEMFILE_GROWTH)) return -1;
  }
  if (count != 0) std::memcpy(Block(file) + file->position, buffer, count);
  file->position += count;
  // Overwriting inside the data leaves the size as it is; only a write that ends past it moves the
  // end.
  if (file->position > file->size) file->size = file->position;
  if (written) *written = count;
  return 1;
}

PF_EXTERN_C PF_API HANDLE kqGetFileHandleMem(MemFile* file) {
  if (file == nullptr || file->kind != MEMFILE_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  return file->source;
}

PF_EXTERN_C PF_API int kqGetFileTypeMem(MemFile* file) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(file->kind);
}

PF_EXTERN_C PF_API int kqGetFileTimeMem(MemFile* file, LPFILETIME creation, LPFILETIME lastAccess,
                                        LPFILETIME lastWrite) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The results are cleared before the kind is checked, so files without a handle return 0 with
  // zeroed times rather than leftovers.
  if (creation) std::memset(creation, 0, sizeof *creation);
  if (lastAccess) std::memset(lastAccess, 0, sizeof *lastAccess);
  if (lastWrite) std::memset(lastWrite, 0, sizeof *lastWrite);
  if (file->kind != MEMFILE_HANDLE) return 0;
  return GetFileTime(file->source, creation, lastAccess, lastWrite) ? 1 : 0;
}

PF_EXTERN_C PF_API int kqGetFileInformationByHandleMem(MemFile* file,
                                                       LPBY_HANDLE_FILE_INFORMATION information) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (information) std::memset(information, 0, sizeof *information);
  if (file->kind != MEMFILE_HANDLE) return 0;
  return GetFileInformationByHandle(file->source, information) ? 1 : 0;
}

// Stores the position even on failure, as kFail, which kqGetFilePosMem relies on.
PF_EXTERN_C PF_API int kqGetFilePos(HANDLE file, DWORD* position) {
  DWORD pos = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
  if (position) *position = pos;
  return pos != kFail ? 1 : 0;
}

PF_EXTERN_C PF_API int kqSetFilePos(HANDLE file, DWORD position) {
  if (position == kFail) {
    SetLastError(ERROR_SEEK);
    return 0;
  }
  return SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN) != kFail ? 1 : 0;
}

// Works on a plain handle with the same -1, 0 and 1 results as kqReadFileMem, but a short read
// also sets ERROR_READ_FAULT. Reaching the end of a file early therefore shows up as that error.
PF_EXTERN_C PF_API int kqReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
                                  LPOVERLAPPED ovl) {
  DWORD got = 0;
  BOOL ok = ReadFile(file, buffer, count, &got, ovl);
  if (read) *read = got;
  if (!ok) return -1;
  if (got == count) return 1;
  SetLastError(ERROR_READ_FAULT);
  return 0;
}

PF_EXTERN_C PF_API int kqWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                   LPOVERLAPPED ovl) {
  DWORD put = 0;
  BOOL ok = WriteFile(file, buffer, count, &put, ovl);
  if (written) *written = put;
  if (!ok) return -1;
  if (put == count) return 1;
  // WriteFile succeeded here, so the last error has to be set by hand to explain the 0.
  SetLastError(ERROR_WRITE_FAULT);
  return 0;
}

// Swaps count bytes in place, one at a time, so neither alignment nor type matters. The two ranges
// must not partly overlap; a count of zero or less does nothing.
PF_EXTERN_C PF_API void kqSwap(int count, void* a, void* b) {
  auto* x = static_cast<BYTE*>(a);
  auto* y = static_cast<BYTE*>(b);
  for (int i = 0; i < count; ++i) {
    BYTE t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

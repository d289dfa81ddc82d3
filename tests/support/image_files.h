// The image file fixtures of tests/data/imagefiles (made by its make_fixtures.py) and memory
// files over bytes, for the tests of the image file libraries.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "basekit.h"
#include "uikit.h"
#include "child_process.h"

namespace suitetest {

#ifdef IMAGEFILES_DIR
inline std::string ImageFilePath(const std::string& name) {
  return std::string(IMAGEFILES_DIR) + "/" + name;
}

inline std::string ReadImageFile(const std::string& name) {
  std::string data;
  if (FILE* f = std::fopen(ImageFilePath(name).c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
  }
  return data;
}
#endif

// A growable memory file holding `prefix` bytes of filler and then `data`, positioned at the
// data. Frees itself.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& data = std::string(), DWORD prefix = 0) {
    file_ = kqAllocFileMem(MEMFILE_GLOBAL, &block_, 0);
    std::string bytes(prefix, '\x5A');
    bytes += data;
    if (!bytes.empty()) kqWriteFileMem(file_, bytes.data(), DWORD(bytes.size()), nullptr, nullptr);
    kqSetFilePosMem(file_, prefix);
  }
  ~MemoryFile() {
    kqFreeFileMem(file_);
    kqFree(block_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  MemFile* get() const { return file_; }
  operator MemFile*() const { return file_; }
  DWORD Position() const {
    DWORD p = 0;
    kqGetFilePosMem(file_, &p);
    return p;
  }
  std::string Contents() const {
    return std::string(reinterpret_cast<const char*>(block_), kqGetFileSizeMem(file_, nullptr));
  }

 private:
  BYTE* block_ = nullptr;
  MemFile* file_ = nullptr;
};

// A disk file holding `prefix` bytes of filler and then `data`, opened for reading as a memory
// file over its handle and positioned at the data; in a folder of its own under /tmp, removed
// with the object. ok() is false when it could not be made.
class DiskFile {
 public:
  explicit DiskFile(const std::string& data, DWORD prefix = 0) {
    std::string dirPattern = pftest::TempPattern("diskfileXXXXXX");
    char* dir = dirPattern.data();
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    path_ = dir_ + "/data.bin";
    FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) return;
    const std::string bytes = std::string(prefix, '\x5A') + data;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) return;
    handle_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return;
    file_ = kqAllocFileMem(MEMFILE_HANDLE, handle_, 0);
    if (file_ != nullptr) kqSetFilePosMem(file_, prefix);
  }
  ~DiskFile() {
    if (file_ != nullptr) kqFreeFileMem(file_);
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!path_.empty()) std::remove(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  bool ok() const { return file_ != nullptr; }
  MemFile* get() const { return file_; }
  operator MemFile*() const { return file_; }
  const std::string& path() const { return path_; }
  DWORD Position() const {
    DWORD p = 0;
    kqGetFilePosMem(file_, &p);
    return p;
  }

 private:
  std::string dir_, path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  MemFile* file_ = nullptr;
};

}  // namespace suitetest

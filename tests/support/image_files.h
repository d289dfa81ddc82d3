// The image file fixtures of tests/data/imagefiles (made by its make_fixtures.py) and memory
// files over bytes, for the tests of the image file libraries.
#pragma once

#include <cstdio>
#include <string>

#include "basekit.h"
#include "uikit.h"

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

}  // namespace suitetest

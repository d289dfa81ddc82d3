// Small helpers for the cryptkit tests: growable and read-only memory files over vectors, a
// fake internet file whose size query leaves it at its end, and test bytes.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "basekit.h"
#include "internet_seam.h"
#include "uikit.h"

namespace cryptkit_test {

// A growable memory file over an allocator block; Bytes() gives its content.
class GlobalFile {
 public:
  GlobalFile() : file_(kqAllocFileMem(MEMFILE_GLOBAL, &block_, 0)) {}
  explicit GlobalFile(const std::vector<BYTE>& content) : GlobalFile() {
    if (!content.empty())
      kqWriteFileMem(file_, content.data(), DWORD(content.size()), nullptr, nullptr);
    kqSetFilePosMem(file_, 0);
  }
  ~GlobalFile() {
    kqFreeFileMem(file_);
    kqFree(block_);
  }
  GlobalFile(const GlobalFile&) = delete;
  GlobalFile& operator=(const GlobalFile&) = delete;
  MemFile* get() { return file_; }
  operator MemFile*() { return file_; }
  std::vector<BYTE> Bytes() {
    const DWORD size = kqGetFileSizeMem(file_, nullptr);
    if (block_ == nullptr || size == 0) return {};
    return std::vector<BYTE>(block_, block_ + size);
  }
  DWORD Position() {
    DWORD p = 0xFFFFFFFF;
    kqGetFilePosMem(file_, &p);
    return p;
  }

 private:
  BYTE* block_ = nullptr;
  MemFile* file_;
};

// A read-only memory file over a vector.
class BufferFile {
 public:
  explicit BufferFile(std::vector<BYTE> content)
      : content_(std::move(content)),
        data_(content_.empty() ? nullptr : content_.data()),
        file_(kqAllocFileMem(MEMFILE_BUFFER, &data_, DWORD(content_.size()))) {}
  ~BufferFile() { kqFreeFileMem(file_); }
  BufferFile(const BufferFile&) = delete;
  BufferFile& operator=(const BufferFile&) = delete;
  operator MemFile*() { return file_; }

 private:
  std::vector<BYTE> content_;
  BYTE* data_;
  MemFile* file_;
};

// An internet download held in memory, reached through the memory file's internet seam. Its
// FILE_END seek moves the position to the end, as the real size query does.
struct FakeDownload {
  std::vector<BYTE> data;
  DWORD pos = 0;

  static BOOL Read(HINTERNET h, LPVOID buffer, DWORD count, LPDWORD read) {
    auto* d = static_cast<FakeDownload*>(h);
    const DWORD n =
        d->pos >= d->data.size() ? 0 : std::min<DWORD>(count, DWORD(d->data.size()) - d->pos);
    if (n) memcpy(buffer, d->data.data() + d->pos, n);
    d->pos += n;
    *read = n;
    return TRUE;
  }
  static BOOL Write(HINTERNET, LPCVOID, DWORD, LPDWORD written) {
    *written = 0;
    return FALSE;
  }
  static DWORD Seek(HINTERNET h, LONG distance, PLONG, DWORD method, DWORD_PTR) {
    auto* d = static_cast<FakeDownload*>(h);
    const int64_t base = method == 0 ? 0 : method == 1 ? d->pos : int64_t(d->data.size());
    const int64_t target = base + distance;
    if (target < 0 || target > int64_t(d->data.size())) return 0xFFFFFFFF;
    d->pos = DWORD(target);
    return d->pos;
  }
};

class InternetFile {
 public:
  explicit InternetFile(std::vector<BYTE> content) {
    static const InternetSeam seam = {&FakeDownload::Read, &FakeDownload::Write,
                                      &FakeDownload::Seek};
    BASEKIT_SetInternetSeam(&seam);
    download_.data = std::move(content);
    file_ = kqAllocFileMem(MEMFILE_INTERNET, &download_, 0);
  }
  ~InternetFile() {
    kqFreeFileMem(file_);
    BASEKIT_SetInternetSeam(nullptr);
  }
  InternetFile(const InternetFile&) = delete;
  InternetFile& operator=(const InternetFile&) = delete;
  operator MemFile*() { return file_; }

 private:
  FakeDownload download_;
  MemFile* file_ = nullptr;
};

// n pseudo-random bytes, the same for the same seed.
inline std::vector<BYTE> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  for (BYTE& b : v) b = BYTE(rng());
  return v;
}

inline std::vector<BYTE> Bytes(const std::string& s) {
  return std::vector<BYTE>(s.begin(), s.end());
}

inline std::vector<BYTE> FromHex(const char* hex) {
  std::vector<BYTE> v;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    v.push_back(BYTE(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return v;
}

}  // namespace cryptkit_test

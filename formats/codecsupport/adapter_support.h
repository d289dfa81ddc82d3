// Helpers shared by the codecs over the Debian image libraries: images built for the
// caller's DIBALLOC_* depth, rows of a caller's image for the writers, resolutions, positions
// of a memory file, and the new files of the split and join entry points.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basekit.h"
#include "formatrouter.h"
#include "pixcore.h"
#include "uikit.h"

namespace adapt {

// A bottom-up image a reader fills in its own depth before handing it out.
struct NewDib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  int64_t stride = 0;
  RGBQUAD* Table() const { return reinterpret_cast<RGBQUAD*>(header + 1); }
  BYTE* RowFromTop(int64_t y) const { return bits + (header->biHeight - 1 - y) * stride; }
};

// Allocates width x height at bitCount bits (1, 4, 8, 24 or 32) through the image core; false
// when it refuses (size limit, memory).
bool AllocDib(int64_t width, int64_t height, int bitCount, NewDib* out);
// Fills the first `count` entries with an even grey ramp (count 2, 4, 16 or 256).
void GreyTable(const NewDib& dib, int count);
// Stores the resolution (16.16 dots per inch) in the header as pixels per metre.
void SetHeaderResolution(const NewDib& dib, LONG xDpi16, LONG yDpi16);
// Hands the image out at the depth the caller's DIBALLOC_* depth flags give, converting when
// it differs; frees what it does not hand out. 1, or -1 when memory fails (outs null).
int HandOut(NewDib* dib, int flags, BITMAPINFOHEADER** header, BYTE** bits);
void FreeDib(NewDib* dib);
// HandOut for a picture without a resolution of its own (movie frames): 72 dpi in the header
// and in `resolution` when given.
int HandOutPicture(NewDib* dib, int flags, DibResolution* resolution, BITMAPINFOHEADER** header,
                   BYTE** bits);

// Rows of a caller's bottom-up image (40-byte or longer info header, uncompressed).
struct DibRows {
  const BYTE* bits = nullptr;
  const RGBQUAD* table = nullptr;
  int width = 0, height = 0, depth = 0, colours = 0;
  int64_t stride = 0;
  const BYTE* Row(int y) const { return bits + (int64_t{height} - 1 - y) * stride; }
  // True when every palette entry is grey and entry i has level i * 255 / (colours - 1).
  bool GreyRamp() const;
  // True when some palette entry carries the transparency mark.
  bool PaletteAlpha() const;
};
// False for null or unsupported images (depths 1, 4, 8, 16, 24, 32 are taken).
bool OpenRows(const BITMAPINFOHEADER* header, const BYTE* bits, DibRows* out);
// Row y (from the top) of a 1-, 4-, 8- or 16-bit image as blue, green, red bytes.
void RowToBGR(const DibRows& rows, int y, BYTE* out);

// Resolution in 16.16 dots per inch, 72 dpi when none is given.
inline LONG DpiX(const DibResolution* r) { return r ? r->x : 0x480000; }
inline LONG DpiY(const DibResolution* r) { return r ? r->y : 0x480000; }
// Dots per inch as 16.16, held below 32768 dpi.
inline LONG ToDpi16(double dpi) {
  const double v = dpi * 65536.0 + 0.5;
  return v >= 2147483647.0 ? 0x7FFFFFFF : static_cast<LONG>(v);
}

// The current position of a memory file, restored by the destructor unless released.
class KeepPosition {
 public:
  explicit KeepPosition(MemFile* file) : file_(file) { ok_ = kqGetFilePosMem(file, &pos_) == 1; }
  ~KeepPosition() {
    if (ok_) kqSetFilePosMem(file_, pos_);
  }
  bool ok() const { return ok_; }
  DWORD position() const { return pos_; }
  void Release() { ok_ = false; }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  MemFile* file_;
  DWORD pos_ = 0;
  bool ok_;
};

// A growable memory file over an allocator block, freed with it.
class MemoryOutput {
 public:
  MemoryOutput() : file_(kqAllocFileMem(MEMFILE_GLOBAL, &block_, 0)) {}
  ~MemoryOutput() {
    if (file_) kqFreeFileMem(file_);
    kqFree(block_);
  }
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  MemFile* file() const { return file_; }
  const BYTE* data() const { return block_; }
  DWORD size() const { return file_ ? kqGetFileSizeMem(file_, nullptr) : 0; }

 private:
  BYTE* block_ = nullptr;
  MemFile* file_;
};

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const char* path, std::vector<BYTE>* out);

// The files one split or join call creates. None is ever overwritten: Create fails on a name
// that exists, and Abandon removes every file this call made.
class NewFiles {
 public:
  // 1 when written, -1 on a clash or a write failure.
  int Create(const std::string& path, const void* data, DWORD size);
  void Abandon();

 private:
  std::vector<std::string> made_;
};

// "<folder>\<name>_<n>.<ext>": name is the source's file name without its extension.
std::string PartName(const char* source, const char* folder, int n, const char* ext);

// Split and join of a format holding one picture: `accept` tells the format by its bytes.
int SeparateSingle(const char* path, const char* folder, const char* ext,
                   bool (*accept)(const std::vector<BYTE>&));
int CombineSingle(int count, const char* const* paths, const char* destination,
                  bool (*accept)(const std::vector<BYTE>&));

}  // namespace adapt

// What the GIF codec's sources share: progress messages, reading whole byte counts and the
// colour-table conversions between the file (red, green, blue) and the records.
#pragma once

#include <cstring>

#include "file_reader.h"
#include "gifcodec.h"
#include "platform/byteorder.h"
#include "uikit.h"

namespace gifcodec {

// IPD_Progress of one frame: `rows` rows in DIB_GetProgressRange steps.
class Progress {
 public:
  Progress(HWND window, UINT message, WPARAM operation, int rows);
  // The opening (total, 0) message.
  void Begin() { Send(0); }
  // After each row.
  void Row() {
    if (window_ && ++rows_ % perStep_ == 0) Send(++step_);
  }
  // The closing (total, total) message when fewer steps went out.
  void End() {
    if (window_ && step_ < total_) Send(total_);
  }

 private:
  void Send(int step);
  HWND window_;
  UINT message_;
  WPARAM operation_;
  int perStep_ = 1, total_ = 0, step_ = 0, rows_ = 0;
};

// Registers IPD_Progress when there is a window: false when that fails.
bool RegisterProgress(HWND window, UINT* message);

using adapt::FileReader;

// Reads n bytes: 1 all, 0 fewer, -1 when the file fails.
inline int ReadBytes(FileReader* file, void* buffer, DWORD n) { return file->Read(buffer, n); }
// Writes n bytes: the memory file's result.
inline int WriteBytes(MemFile* file, const void* buffer, DWORD n) {
  DWORD put = 0;
  return kqWriteFileMem(file, buffer, n, &put, nullptr);
}

inline BYTE* PutU16(BYTE* p, int v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  return p + 2;
}

// Colour reference of a 4-byte entry (blue, green, red).
inline LONG EntryColour(const BYTE* e) { return LONG(e[2] | e[1] << 8 | e[0] << 16); }
inline void SetEntryColour(BYTE* e, LONG c) {
  e[0] = BYTE(c >> 16);
  e[1] = BYTE(c >> 8);
  e[2] = BYTE(c);
}

// The smallest bits in 1..8 with 2^bits >= count.
inline int BitsFor(int count) {
  int bits = 1;
  while (bits < 8 && (1 << bits) < count) ++bits;
  return bits;
}

// Skips data sub-blocks up to and including the terminator: 1, 0 when cut short, -1.
int SkipSubBlocks(FileReader* file);

// The reading steps behind GIF_ReadHeader, GIF_ReadBlock and GIF_ReadImage, over a reader
// that the file-level functions keep for their whole walk through the file.
int ReadHeader(FileReader* file, GifScreenInfo* screen);
int ReadBlock(HWND window, FileReader* file, GifScreenInfo* screen, int flags, int alpha,
              GifControlInfo* control, GifBlockInfo* block, DibImage* image);

// The largest pixel value of a 1-, 4- or 8-bit picture, or -1 for another depth.
int LargestIndex(const BITMAPINFOHEADER* header, const BYTE* bits);
// False when the picture is not a readable 1-, 4- or 8-bit picture or a pixel value lies at or
// above 2^count.
bool Fits(const BITMAPINFOHEADER* header, const BYTE* bits, int count);

}  // namespace gifcodec

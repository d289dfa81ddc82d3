// What the BMP codec's sources share: a bounded view of the memory file, the parsed file
// headers, the channel tables of 16- and 32-bit files, row conversion, the run-length decoder
// and the progress messages.
#pragma once

#include <cstdint>
#include <vector>

#include "bmpcodec.h"
#include "memfile_window.h"
#include "pixview.h"

namespace bmpcodec {

// The memory file seen from the position it had when the call began.
using Stream = adapt::MemFileWindow;

// Channel masks of 16- and 32-bit pixels, each turned into 0..255 through a table.
struct Channels {
  DWORD mask[3] = {};  // red, green, blue
  int shift[3] = {};   // of the value's top 8 bits at most
  BYTE level[3][256] = {};
  // Red, green and blue masks: false for a zero or non-contiguous mask or widths above the
  // pixel's limit (16 or 24 in all).
  bool Set(const DWORD masks[3], int bitCount);
  // One pixel as blue, green, red.
  void Put(DWORD pixel, BYTE* bgr) const {
    bgr[0] = level[2][(pixel & mask[2]) >> shift[2]];
    bgr[1] = level[1][(pixel & mask[1]) >> shift[1]];
    bgr[2] = level[0][(pixel & mask[0]) >> shift[0]];
  }
  // A 16- or 32-bit file row as 24-bit blue, green, red.
  void Row(const BYTE* src, int bitCount, int width, BYTE* dst) const;
};

// A bitmap file's headers as read.
struct BmpFile {
  DWORD infoSize = 0;
  bool headerless = false;
  bool windowsForm = false;  // a Windows info header (40, 52, 56, 108, 124 bytes)
  bool topDown = false;
  int width = 0, height = 0;  // height without its sign
  int bitCount = 0;           // of the file's pixels
  DWORD compression = 0;
  LONG ppmX = 0, ppmY = 0;
  uint64_t fileSize = 0;     // the size field, from the start
  uint64_t dataOffset = 0;   // of the pixel data, from the start
  int64_t rowBytes = 0;      // of one file row
  int entries = 0;           // colour entries read from the file
  BYTE table[256 * 4] = {};  // colour table, 4-byte entries, reserved bytes 0
  Channels channels;         // 16- and 32-bit files
  bool Compressed() const { return compression == BI_RLE8 || compression == BI_RLE4; }
  // A 40-byte header of the picture as decoded (16 and 32 bits become 24), bottom-up.
  BITMAPINFOHEADER Header() const;
};

// Reads and checks the headers, the masks and the colour table: 1, 0 (not a bitmap this
// reader takes, or cut short), -1 (the file fails).
int ReadHeaders(Stream& s, bool allowHeaderless, BmpFile* f);
// Fills the resolution (when both values are set) and the file parameters.
void ReportHeaders(const BmpFile& f, DibResolution* resolution, BmpFileParam* param);

// A header followed by room for 256 colour entries.
struct HeaderWithTable {
  BITMAPINFOHEADER header;
  BYTE table[256 * 4];
};

// Rows of one layout converted into another through the image core's line converter.
class RowConverter {
 public:
  RowConverter() = default;
  RowConverter(const RowConverter&) = delete;
  RowConverter& operator=(const RowConverter&) = delete;
  ~RowConverter();
  // False when the converter refuses the pair.
  // A 32-bit target is reached through 24-bit rows, widened with alpha 0 (opaque).
  bool Prepare(const BITMAPINFOHEADER* src, const void* srcTable, const BITMAPINFOHEADER* dst);
  bool Row(const BYTE* src, BYTE* dst);

 private:
  ConvertBitsParam param_{};
  bool prepared_ = false;
  BITMAPINFOHEADER wide_{};   // the 24-bit substitute for a 32-bit target
  std::vector<BYTE> narrow_;  // one 24-bit row on the way to 32 bits
};

// IPD_Progress of one read or write: `rows` rows in DIB_GetProgressRange steps.
class Progress {
 public:
  Progress(HWND window, UINT message, WPARAM operation, int rows);
  void Begin() { Send(); }
  // After each row.
  void Row();
  // After the last row: the closing step when fewer went out.
  void End();

 private:
  void Send();
  HWND window_;
  UINT message_;
  WPARAM operation_;
  int perStep_ = 1, total_ = 0, step_ = 0, rows_ = 0;
};

// Registers IPD_Progress when there is a window: false when that fails.
bool RegisterProgress(HWND window, UINT* message);

// Decodes the run-length data at the stream's position into the image (rows from the
// bottom). 1 done, 0 cut short, -1 when the file fails.
int DecodeRle(Stream& s, const BmpFile& f, BITMAPINFOHEADER* header, BYTE* bits, int64_t stride,
              Progress* progress);

// Rows of a decoded run-length image made only when the data writes into them: row y (from
// the bottom) of `depth` bits, zeroed when first asked for, or null when it cannot be had.
class RowStore {
 public:
  virtual ~RowStore() = default;
  virtual BYTE* Row(int y) = 0;
};
// As above, into rows of a store; the image's bit count is `depth`.
int DecodeRle(Stream& s, const BmpFile& f, int depth, RowStore& rows, Progress* progress);

}  // namespace bmpcodec

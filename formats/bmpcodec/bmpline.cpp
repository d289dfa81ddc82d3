// The line reader: a bitmap file delivered row by row as 24-bit blue, green, red, rows in any
// order (compressed files are decoded once at open).
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bmp_internal.h"

using namespace bmpcodec;

namespace {

// The decoded rows of a run-length file: only the rows its data writes into are kept (a row
// costs at least two bytes of data), the others read as 0.
class SparseRows : public RowStore {
 public:
  explicit SparseRows(int64_t rowBytes) : rowBytes_(rowBytes) {}
  BYTE* Row(int y) override {
    std::vector<BYTE>& row = rows_[y];
    if (row.empty()) row.assign(size_t(rowBytes_), 0);
    return row.data();
  }
  const BYTE* Find(int y) const {
    auto it = rows_.find(y);
    return it == rows_.end() ? nullptr : it->second.data();
  }

 private:
  int64_t rowBytes_;
  std::unordered_map<int, std::vector<BYTE>> rows_;
};

struct LineContext {
  explicit LineContext(MemFile* file) : stream(file) {}
  Stream stream;
  BmpFile f;
  BITMAPINFOHEADER fileRow{};  // one row of the file's palette depth
  BITMAPINFOHEADER outRow{};   // one 24-bit row
  RowConverter converter;      // 1-, 4- and 8-bit rows
  std::vector<BYTE> row;       // a file row (neither 24-bit nor compressed)
  std::unique_ptr<SparseRows> decoded;  // a compressed file's rows, from the bottom
  int64_t outBytes = 0;
  int lastRow = -1;
};

int Open(LineReaderBlock* block) {
  if (block->file == nullptr || block->flags != DIBALLOC_FORCE24 || block->context != nullptr)
    return 0;
  auto c = std::make_unique<LineContext>(block->file);
  Stream& s = c->stream;
  if (!s.ok()) return -1;
  BmpFile& f = c->f;
  int r = ReadHeaders(s, false, &f);
  if (r == 1) {
    ReportHeaders(f, block->resolution, block->param);
    c->outBytes = pixview::RowBytes(24, f.width);
    c->outRow = f.Header();
    c->outRow.biHeight = 1;
    c->outRow.biBitCount = 24;
    // The rows delivered obey the image core's limit, as an image of them would.
    r = c->outBytes * f.height > DIBALLOC_MAXBYTES ? -1 : s.Seek(f.dataOffset);
  }
  if (r == 1 && f.Compressed()) {
    c->decoded = std::make_unique<SparseRows>(c->outBytes);
    r = DecodeRle(s, f, 24, *c->decoded, nullptr);
  } else if (r == 1 && f.bitCount != 24) {
    c->row.resize(size_t(f.rowBytes));
    c->fileRow = f.Header();
    c->fileRow.biHeight = 1;
    if (f.bitCount <= 8 && !c->converter.Prepare(&c->fileRow, f.table, &c->outRow)) r = 0;
  }
  if (r != 1) {
    s.Restore();
    return r;
  }
  block->context = c.release();
  return 1;
}

int Line(LineContext& c, LineRequest* request) {
  const BmpFile& f = c.f;
  if (request == nullptr || request->buffer == nullptr || request->row < 0 ||
      request->row >= f.height)
    return 0;
  BYTE* out = request->buffer;
  if (c.decoded != nullptr) {
    if (const BYTE* row = c.decoded->Find(f.height - 1 - request->row))
      std::memcpy(out, row, size_t(c.outBytes));
    else
      std::memset(out, 0, size_t(c.outBytes));
    c.lastRow = request->row;
    return 1;
  }
  const int64_t fileRow = f.topDown ? request->row : f.height - 1 - request->row;
  int r = c.stream.Seek(f.dataOffset + uint64_t(fileRow) * uint64_t(f.rowBytes));
  if (r < 0) return -1;
  BYTE* raw = f.bitCount == 24 ? out : c.row.data();
  std::memset(raw, 0, size_t(f.rowBytes));
  if (r == 1 && (r = c.stream.Read(raw, DWORD(f.rowBytes))) < 0) return r;
  if (f.bitCount == 16 || f.bitCount == 32)
    f.channels.Row(raw, f.bitCount, f.width, out);
  else if (f.bitCount != 24)
    c.converter.Row(raw, out);
  c.lastRow = request->row;
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int BMP_ReadProcDIB(HWND window, int operation, LineReaderBlock* block,
                                       void* argument) try {
  if (block == nullptr) return 0;
  auto* c = static_cast<LineContext*>(block->context);
  switch (operation) {
    case READPROC_OPEN:
      return Open(block);
    case READPROC_INFO: {
      auto* info = static_cast<LineReaderInfo*>(argument);
      if (c == nullptr || info == nullptr) return 0;
      info->width = c->f.width;
      info->height = c->f.height;
      info->bitCount = DWORD(c->f.bitCount);
      return 1;
    }
    case READPROC_LINE:
      return c != nullptr ? Line(*c, static_cast<LineRequest*>(argument)) : 0;
    case READPROC_CLOSE:
      if (c == nullptr) return 0;
      delete c;
      block->context = nullptr;
      return 1;
    default:
      return 0;
  }
}
PF_BOUNDARY(-1)

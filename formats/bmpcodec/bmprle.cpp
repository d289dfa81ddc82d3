// The run-length decoder (RLE8 and RLE4) shared by the reader and the line reader.
#include <cstring>

#include "bmp_internal.h"

namespace bmpcodec {

namespace {

// Buffered bytes of the stream; Finish puts the stream's position after the last byte used.
class ByteSource {
 public:
  explicit ByteSource(Stream& s) : s_(s) {}
  // 1 with the byte, 0 at the data's end, -1 when the file fails.
  int Next(BYTE* b) {
    if (at_ == have_) {
      int r = Fill();
      if (r != 1) return r;
    }
    *b = buffer_[at_++];
    return 1;
  }
  void Finish() {
    if (have_ > at_) kqSetFilePosMem(s_.file(), DWORD(base_ + at_));
  }

 private:
  int Fill() {
    DWORD pos = 0;
    if (!kqGetFilePosMem(s_.file(), &pos)) return -1;
    base_ = pos;
    DWORD got = 0;
    int r = s_.Read(buffer_, sizeof buffer_, &got);
    if (r < 0) return -1;
    at_ = 0;
    have_ = got;
    return got > 0 ? 1 : 0;
  }
  Stream& s_;
  BYTE buffer_[16384];
  DWORD at_ = 0, have_ = 0;
  uint64_t base_ = 0;
};

// Pixels written into the rows of a store as the data reaches them; pixels never decoded keep
// their 0. A row the store cannot give ends the decoding (-1).
class RowSink {
 public:
  RowSink(const BmpFile& f, int depth, RowStore& rows) : f_(f), rows_(rows), depth_(depth) {}
  bool Put(int x, int v) {
    if (x >= f_.width) return true;  // clipped to the row
    if (row_ == nullptr && (row_ = rows_.Row(y_)) == nullptr) return false;
    switch (depth_) {
      case 24:
        std::memcpy(row_ + 3 * x, f_.table + 4 * v, 3);
        break;
      case 32:
        std::memcpy(row_ + 4 * x, f_.table + 4 * v, 3);
        break;
      default:
        pixview::PutIndex(row_, x, depth_, v);
        break;
    }
    last_ = v;
    return true;
  }
  // End of line: the rest of the row takes the last decoded pixel (0 when none was). Those
  // pixels were never written (x only grows within a row), so a value whose bytes are zero
  // leaves them as they are: rows the data only ends stay untouched.
  bool FillFrom(int x) {
    if (x >= f_.width || ZeroBytes(last_)) return true;
    for (int v = last_; x < f_.width; ++x)
      if (!Put(x, v)) return false;
    return true;
  }
  // The next row (from the bottom).
  void NextRow() {
    ++y_;
    row_ = nullptr;
    last_ = 0;
  }

 private:
  // Whether pixel value v is stored as zero bytes.
  bool ZeroBytes(int v) const {
    if (depth_ != 24 && depth_ != 32) return v == 0;
    const BYTE* c = f_.table + 4 * v;
    return c[0] == 0 && c[1] == 0 && c[2] == 0;
  }
  const BmpFile& f_;
  RowStore& rows_;
  int depth_;
  int y_ = 0;
  int last_ = 0;
  BYTE* row_ = nullptr;
};

// The rows of an allocated image.
class ImageRows : public RowStore {
 public:
  ImageRows(BYTE* bits, int64_t stride) : bits_(bits), stride_(stride) {}
  BYTE* Row(int y) override { return bits_ + y * stride_; }

 private:
  BYTE* bits_;
  int64_t stride_;
};

}  // namespace

int DecodeRle(Stream& s, const BmpFile& f, BITMAPINFOHEADER* header, BYTE* bits, int64_t stride,
              Progress* progress) {
  ImageRows rows(bits, stride);
  return DecodeRle(s, f, header->biBitCount, rows, progress);
}

int DecodeRle(Stream& s, const BmpFile& f, int depth, RowStore& rows, Progress* progress) {
  const bool rle4 = f.compression == BI_RLE4;
  ByteSource in(s);
  RowSink sink(f, depth, rows);
  int x = 0, y = 0;
  int result = 1;
  bool ended = false;  // end of bitmap, or a move out of the picture
  auto nextRow = [&](int rows) {
    for (int i = 0; i < rows && y < f.height; ++i) {
      ++y;
      sink.NextRow();
      if (progress) progress->Row();
    }
  };
  BYTE c, e;
  while (y < f.height) {
    if ((result = in.Next(&c)) != 1) break;
    if ((result = in.Next(&e)) != 1) break;
    if (c > 0) {  // a run of c pixels of e (RLE4: its two nibbles in turn)
      for (int i = 0; i < c && result == 1; ++i, ++x)
        if (!sink.Put(x, rle4 ? ((i & 1) ? e & 15 : e >> 4) : e)) result = -1;
      if (result != 1) break;
      if (x > f.width) x = f.width;  // what passed the row's end was dropped
    } else if (e == 0) {             // end of line
      if (!sink.FillFrom(x)) {
        result = -1;
        break;
      }
      x = 0;
      nextRow(1);
    } else if (e == 1) {  // end of bitmap
      ended = true;
      break;
    } else if (e == 2) {  // delta
      BYTE d[2];
      if ((result = in.Next(&d[0])) != 1 || (result = in.Next(&d[1])) != 1) break;
      if (x + d[0] > f.width || y + d[1] >= f.height) {  // leaves the picture: ends it
        ended = true;
        break;
      }
      x += d[0];
      if (d[1] > 0) nextRow(d[1]);
    } else {  // an absolute run of e pixels, padded to a 16-bit boundary
      int bytes = rle4 ? (e + 1) / 2 : e;
      BYTE v = 0;
      for (int i = 0; i < bytes && result == 1; ++i) {
        if ((result = in.Next(&v)) != 1) break;
        bool put = sink.Put(x++, rle4 ? v >> 4 : v);
        if (put && rle4 && 2 * i + 1 < e) put = sink.Put(x++, v & 15);
        if (!put) result = -1;
      }
      if (result != 1) break;
      if ((bytes & 1) && (result = in.Next(&v)) != 1) break;
      if (x > f.width) x = f.width;
    }
  }
  in.Finish();
  if (ended || y >= f.height) {
    if (!ended && progress) progress->End();
    return 1;
  }
  return result;
}

}  // namespace bmpcodec

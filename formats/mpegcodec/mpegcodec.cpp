// MPEG streams over FFmpeg, read through an I/O context over the memory file.
#include "mpegcodec.h"

#include <memory>

#include "adapter_support.h"
#include "movie_decoder.h"
#include "movie_frame.h"

namespace {

// The memory file from the position it had when the call began.
class MemFileSource : public pfmovie::ByteSource {
 public:
  MemFileSource(MemFile* file, DWORD base) : file_(file), base_(base) {}
  int Read(uint8_t* buffer, int size) override {
    DWORD got = 0;
    // A short count is passed on as it is; only a negative result becomes -1.
    return kqReadFileMem(file_, buffer, static_cast<DWORD>(size), &got, nullptr) < 0 ? -1
                                                                                     : int(got);
  }
  bool Seek(int64_t offset) override {
    // Offsets count from base_, so a stream may lie inside a larger file. The sum is formed in 64
    // bits and cannot wrap before the range check.
    const int64_t to = base_ + offset;
    return to < 0xFFFFFFFF && kqSetFilePosMem(file_, static_cast<DWORD>(to)) == 1;
  }
  int64_t Size() override {
    const DWORD size = kqGetFileSizeMem(file_, nullptr);
    // A size below base_ is refused first, as the remaining length would be negative.
    return size == 0xFFFFFFFF || size < base_ ? -1 : int64_t{size} - base_;
  }

 private:
  // Not owned: the caller's file must outlive the movie that reads through this source.
  MemFile* file_;
  DWORD base_;
};

std::unique_ptr<pfmovie::Movie> Open(MemFile* file, const adapt::KeepPosition& keep) {
  if (!keep.ok()) return nullptr;
  return pfmovie::Movie::OpenSource(std::make_unique<MemFileSource>(file, keep.position()),
                                    "mpeg,mpegvideo");
}

}  // namespace

PF_EXTERN_C PF_API int MPEG_GetVideoLength(MemFile* file, int stream, int reserved) try {
  if (!file) return -1;
  // Declared before the movie and so destroyed after it, when reading through the source is over.
  // Keep this order.
  const adapt::KeepPosition keep(file);
  const auto movie = Open(file, keep);
  if (!movie) return -1;
  const int64_t n = movie->Length(0);
  // Lengths beyond the range of int give -1 instead of a truncated number.
  return n < 0 || n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int MPEG_ReadDIB(HWND window, MemFile* file, int stream, int reserved, int frame,
                                    int flags, DibResolution* resolution, FileParam* param,
                                    BITMAPINFOHEADER** header, BYTE** bits) try {
  // Without both outputs there is nowhere to put a result. Once they are known, they are cleared
  // before anything else can fail.
  if (!header || !bits) return 0;
  *header = nullptr;
  *bits = nullptr;
  if (!file) return -1;
  const adapt::KeepPosition keep(file);
  const auto movie = Open(file, keep);
  // A stream that cannot be opened gives 0 here, but -1 in MPEG_GetVideoLength.
  if (!movie) return 0;
  return adapt::HandOutFrame(*movie, frame, flags, resolution, header, bits);
}
PF_BOUNDARY(-1)

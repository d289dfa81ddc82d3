// The AVI file service: its use count, and AVI files read through FFmpeg.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "avifile/movie_decoder.h"
#include "kernel/paths_internal.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/vfw.h"

namespace {
// Count of AVIFileInit calls not yet matched by AVIFileExit. It only gates AVIFileOpenA: handles
// already open go on working after it falls to zero.
std::atomic<LONG> g_uses{0};
}  // namespace

// The objects behind the handles (hidden, like the decoder they hold). A stream holds a
// reference to its file; a frame reader holds one to its stream.
struct __attribute__((visibility("hidden"))) IAVIFile {
  // Starts at 1 for the handle AVIFileOpenA gives out. Each stream taken from the file adds one,
  // so the movie outlives the caller's own release while a stream still uses it.
  std::atomic<ULONG> references{1};
  pfmovie::Movie* movie = nullptr;  // owned
};

struct __attribute__((visibility("hidden"))) IAVIStream {
  std::atomic<ULONG> references{1};
  IAVIFile* file = nullptr;
  int number = 0;  // among the file's video streams
};

struct __attribute__((visibility("hidden"))) IGetFrame {
  IAVIStream* stream = nullptr;
  // The last frame handed out: header, then rows. A zeroed global block (one of 2 MiB and more
  // is a fresh mapping of huge pages, never cleared by hand), kept while frames keep its size:
  // only the rows' pixels are ever written into it, so their padding stays zero.
  BYTE* picture = nullptr;
  // Size of the block at picture, header included, or 0 when there is none. AVIStreamGetFrame
  // compares it with the size it needs to decide whether to reuse the block.
  size_t bytes = 0;
  ~IGetFrame() {
    if (picture) GlobalFree(picture);
  }
};

namespace {

ULONG Release(IAVIFile* file) {
  // fetch_sub returns the count before the subtraction, so one less is what remains. Exactly one
  // caller sees 0 and deletes.
  const ULONG left = file->references.fetch_sub(1) - 1;
  if (left == 0) {
    delete file->movie;
    delete file;
  }
  return left;
}

ULONG Release(IAVIStream* stream) {
  const ULONG left = stream->references.fetch_sub(1) - 1;
  if (left == 0) {
    // The file's reference goes with the stream's last one, and must be dropped while the stream
    // can still be read. This may delete the file and its movie too.
    Release(stream->file);
    delete stream;
  }
  return left;
}

// Copies the first `size` bytes of a record the caller sized.
template <typename Record>
HRESULT CopyOut(const Record& record, void* out, LONG size) {
  if (!out || size < 0) return AVIERR_BADPARAM;
  // A caller with a smaller record gets only its leading fields. With a larger one, the bytes past
  // the record are left as they were.
  std::memcpy(out, &record, std::min<size_t>(size, sizeof record));
  return AVIERR_OK;
}

// Cuts a long name so that the terminator fits: with a capacity of 8, a 10-byte name keeps 7
// bytes. The capacity must be at least 1, or the subtraction wraps round.
void CopyName(char* out, size_t capacity, const std::string& name) {
  const size_t n = std::min(name.size(), capacity - 1);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

}  // namespace

PF_EXTERN_C PF_API void AVIFileInit(void) { g_uses.fetch_add(1); }

PF_EXTERN_C PF_API void AVIFileExit(void) {
  LONG n = g_uses.load();
  // A failed exchange reloads n, so the test for zero is repeated on the current count. An exit
  // without a matching init leaves it at 0.
  while (n > 0 && !g_uses.compare_exchange_weak(n, n - 1)) {
  }
}

PF_EXTERN_C PF_API LONG PfGetAVIFileUseCount(void) { return g_uses.load(); }

PF_EXTERN_C PF_API HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode,
                                        LPCLSID handler) try {
  if (!file) return AVIERR_BADPARAM;
  *file = nullptr;
  if (!path) return AVIERR_BADPARAM;
  if (g_uses.load() <= 0) return CO_E_NOTINITIALIZED;
  if (mode & (OF_WRITE | OF_READWRITE | OF_CREATE)) return AVIERR_READONLY;
  std::string linuxPath;
  if (!pf::ResolvePath(path, linuxPath)) return AVIERR_FILEOPEN;
  // This descriptor serves only to check the file's type; the movie opens the path again itself.
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return AVIERR_FILEOPEN;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) return AVIERR_FILEOPEN;
  if (!pfmovie::Movie::Available()) return AVIERR_NOCOMPRESSOR;
  auto movie = pfmovie::Movie::OpenPath(linuxPath, "avi");
  if (!movie) return AVIERR_BADFORMAT;
  auto* f = new IAVIFile;
  // The movie is released from its smart pointer only once the file object exists, so a failed
  // allocation above still frees it.
  f->movie = movie.release();
  *file = f;
  return AVIERR_OK;
}
PF_BOUNDARY_STATUS(AVIERR_MEMORY, AVIERR_INTERNAL)

PF_EXTERN_C PF_API ULONG AVIFileRelease(PAVIFILE file) { return file ? Release(file) : 0; }

PF_EXTERN_C PF_API HRESULT AVIFileInfoA(PAVIFILE file, LPAVIFILEINFOA info, LONG size) try {
  if (!file) return AVIERR_BADHANDLE;
  AVIFILEINFOA out{};
  pfmovie::Movie& movie = *file->movie;
  out.dwCaps = AVIFILECAPS_CANREAD;
  out.dwStreams = static_cast<DWORD>(movie.VideoStreams());
  for (int v = 0; v < movie.VideoStreams(); ++v) {
    const pfmovie::StreamFacts facts = movie.Facts(v);
    // The size is the largest width and largest height over the video streams, which may come from
    // different streams. Rate and length come from the first one alone.
    out.dwWidth = std::max<DWORD>(out.dwWidth, facts.width);
    out.dwHeight = std::max<DWORD>(out.dwHeight, facts.height);
    if (v == 0) {
      out.dwScale = facts.timeBaseNum;
      out.dwRate = facts.timeBaseDen;
      // An unknown length (-1) is reported as 0. Length may have to read through the whole file
      // when no frame count is stated.
      out.dwLength = static_cast<DWORD>(std::max<int64_t>(movie.Length(0), 0));
    }
  }
  CopyName(out.szFileType, sizeof out.szFileType, "AVI");
  return CopyOut(out, info, size);
}
PF_BOUNDARY_STATUS(AVIERR_MEMORY, AVIERR_INTERNAL)

PF_EXTERN_C PF_API HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type,
                                            LONG number) try {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!file) return AVIERR_BADHANDLE;
  // Type 0 accepts any stream, but only video streams are numbered: number 1 is the second video
  // stream, even if an audio stream lies between the two.
  if ((type != 0 && type != streamtypeVIDEO) || number < 0 || number >= file->movie->VideoStreams())
    return AVIERR_NODATA;
  auto* s = new IAVIStream;
  s->file = file;
  s->number = number;
  file->references.fetch_add(1);
  *stream = s;
  return AVIERR_OK;
}
PF_BOUNDARY_STATUS(AVIERR_MEMORY, AVIERR_INTERNAL)

PF_EXTERN_C PF_API HRESULT AVIStreamInfoA(PAVISTREAM stream, LPAVISTREAMINFOA info, LONG size) try {
  if (!stream) return AVIERR_BADHANDLE;
  pfmovie::Movie& movie = *stream->file->movie;
  const pfmovie::StreamFacts facts = movie.Facts(stream->number);
  AVISTREAMINFOA out{};
  out.fccType = streamtypeVIDEO;
  out.fccHandler = facts.codecTag;
  // Rate divided by scale gives time units per second: a time base of 1/25 becomes scale 1 and
  // rate 25.
  out.dwScale = facts.timeBaseNum;
  out.dwRate = facts.timeBaseDen;
  out.dwLength = static_cast<DWORD>(std::max<int64_t>(movie.Length(stream->number), 0));
  out.dwQuality = 0xFFFFFFFF;
  out.rcFrame = RECT{0, 0, facts.width, facts.height};
  CopyName(out.szName, sizeof out.szName, facts.title);
  return CopyOut(out, info, size);
}
PF_BOUNDARY_STATUS(AVIERR_MEMORY, AVIERR_INTERNAL)

PF_EXTERN_C PF_API LONG AVIStreamLength(PAVISTREAM stream) try {
  if (!stream) return -1;
  const int64_t n = stream->file->movie->Length(stream->number);
  return n < 0 || n > 0x7FFFFFFF ? -1 : static_cast<LONG>(n);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API ULONG AVIStreamRelease(PAVISTREAM stream) {
  return stream ? Release(stream) : 0;
}

PF_EXTERN_C PF_API PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream,
                                                   LPBITMAPINFOHEADER wanted) try {
  if (!stream) return nullptr;
  // AVIGETFRAMEF_BESTDISPLAYFMT is a marker value passed in place of a pointer, so it must be
  // ruled out before any field is read.
  if (wanted && wanted != reinterpret_cast<LPBITMAPINFOHEADER>(AVIGETFRAMEF_BESTDISPLAYFMT)) {
    const pfmovie::StreamFacts facts = stream->file->movie->Facts(stream->number);
    if (wanted->biBitCount != 24 || wanted->biCompression != BI_RGB) return nullptr;
    // Zero in width or height accepts the stream's own size. No scaling is offered, so other
    // values must match exactly.
    if (wanted->biWidth != 0 && wanted->biWidth != facts.width) return nullptr;
    if (wanted->biHeight != 0 && wanted->biHeight != facts.height) return nullptr;
  }
  auto* reader = new IGetFrame;
  reader->stream = stream;
  stream->references.fetch_add(1);
  return reader;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPVOID AVIStreamGetFrame(PGETFRAME reader, LONG position) try {
  if (!reader) return nullptr;
  IAVIStream& s = *reader->stream;
  // ReadFrame calls this with the decoded frame's size to learn where to put the pixels. It
  // returns the top row's address and sets the step to the next row down; null makes the read
  // fail.
  const auto rows = [reader](int width, int height, ptrdiff_t* stride) -> uint8_t* {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t line = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t bytes = sizeof(BITMAPINFOHEADER) + line * height;
    if (reader->bytes != bytes) {
      if (reader->picture) GlobalFree(reader->picture);
      reader->picture = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
      reader->bytes = reader->picture ? bytes : 0;
      if (!reader->picture) return nullptr;
    }
    BYTE* picture = reader->picture;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(line * height);
    std::memcpy(picture, &header, sizeof header);
    *stride = -static_cast<ptrdiff_t>(line);
    // Rows are stored bottom-up, hence the negative stride. With 3 rows of 16 bytes, the top row
    // starts 32 bytes after the header and the bottom row right after it.
    return picture + sizeof header + line * (height - 1);  // the top row comes last
  };
  pfmovie::Movie& movie = *s.file->movie;
  if (position < 0 || position >= movie.Length(s.number)) return nullptr;
  // Only 1 means that the wanted frame was written; 0 is the end of the stream and -1 a failure.
  if (movie.ReadFrame(s.number, position, rows) != 1) return nullptr;
  // The block stays the reader's: the next frame overwrites or replaces it, and closing the reader
  // frees it.
  return reader->picture;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HRESULT AVIStreamGetFrameClose(PGETFRAME reader) {
  if (!reader) return AVIERR_BADHANDLE;
  // This may delete the stream and its file. The reader's destructor touches only its picture, so
  // it can run afterwards.
  Release(reader->stream);
  delete reader;
  return AVIERR_OK;
}

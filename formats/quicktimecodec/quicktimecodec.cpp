// QuickTime movies and Photoshop pictures over FFmpeg; PICT pictures over Magick++.
#include "quicktimecodec.h"

#include <Magick++.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "adapter_support.h"
#include "movie_decoder.h"
#include "movie_frame.h"

// A movie decoded by FFmpeg, or a PICT picture decoded when it was opened.
struct __attribute__((visibility("hidden"))) QtMovie {
  std::unique_ptr<pfmovie::Movie> movie;
  int width = 0, height = 0;
  std::vector<BYTE> rows;  // the picture: BGR rows from the top, 3 * width bytes each
};

namespace {

std::atomic<bool> g_initialized{false};

// PICT files are read whole; larger ones are refused.
constexpr DWORD kPictLimit = 64u << 20;

// A file of the platform read through its handle.
class HandleSource : public pfmovie::ByteSource {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {}
  ~HandleSource() override { CloseHandle(file_); }
  int Read(uint8_t* buffer, int size) override {
    DWORD got = 0;
    return ReadFile(file_, buffer, static_cast<DWORD>(size), &got, nullptr) ? int(got) : -1;
  }
  bool Seek(int64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) != 0;
  }
  int64_t Size() override {
    LARGE_INTEGER size;
    return GetFileSizeEx(file_, &size) ? size.QuadPart : -1;
  }

 private:
  HANDLE file_;
};

// The version opcode of a PICT picture (version 2 or 1) at `at`.
bool PictVersionAt(const std::vector<BYTE>& head, size_t at) {
  if (head.size() < at + 4) return false;
  const BYTE* p = head.data() + at;
  return (p[0] == 0x00 && p[1] == 0x11 && p[2] == 0x02 && p[3] == 0xFF) ||
         (p[0] == 0x11 && p[1] == 0x01);
}

// Decodes a PICT picture into the movie's rows; false when Magick++ cannot.
bool DecodePict(HANDLE file, QtMovie* out) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart > kPictLimit) return false;
  std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
      !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
      got != bytes.size())
    return false;
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::thread(1);
  });
  try {
    Magick::Image image;
    image.magick("PICT");  // the PICT reader alone, whatever the bytes look like
    image.read(Magick::Blob(bytes.data(), bytes.size()));
    out->width = static_cast<int>(image.columns());
    out->height = static_cast<int>(image.rows());
    if (out->width <= 0 || out->height <= 0) return false;
    out->rows.resize(size_t(out->width) * out->height * 3);
    image.write(0, 0, out->width, out->height, "BGR", Magick::CharPixel, out->rows.data());
    return true;
  } catch (const Magick::Exception&) {
    return false;
  }
}

}  // namespace

PF_EXTERN_C PF_API int QT_Initialize(void) {
  g_initialized = true;
  return 1;
}

PF_EXTERN_C PF_API int QT_IsInitialized(void) { return g_initialized ? 1 : 0; }

PF_EXTERN_C PF_API int QT_Exit(void) {
  g_initialized = false;
  return 1;
}

PF_EXTERN_C PF_API int QT_OpenMovie(int reserved, LPCSTR name, QtMovie** movie) try {
  if (!movie) return -1;
  *movie = nullptr;
  if (!name) return -1;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  auto source = std::make_unique<HandleSource>(file);
  std::vector<BYTE> head(526);
  const int got = source->Read(head.data(), static_cast<int>(head.size()));
  head.resize(got > 0 ? got : 0);
  auto result = std::make_unique<QtMovie>();
  // What looks like a PICT picture but does not decode as one may still be a movie.
  const bool pict = PictVersionAt(head, 522) || PictVersionAt(head, 10);
  if (!pict || !DecodePict(file, result.get())) {
    if (!source->Seek(0)) return -1;
    result->movie = pfmovie::Movie::OpenSource(std::move(source), "mov,psd_pipe");
    if (!result->movie) return -1;
  }
  *movie = result.release();
  return 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int QT_CloseMovie(QtMovie* movie) {
  delete movie;
  return 1;
}

PF_EXTERN_C PF_API int QT_GetMovieLength(QtMovie* movie, int reserved1, int reserved2) try {
  if (!movie) return -1;
  if (!movie->movie) return 1;
  const int64_t n = movie->movie->Length(0);
  return n < 0 || n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int QT_ReadDIB(HWND window, QtMovie* movie, int reserved1, int reserved2,
                                  int frame, int flags, DibResolution* resolution, FileParam* param,
                                  BITMAPINFOHEADER** header, BYTE** bits) try {
  if (!header || !bits) return 0;
  *header = nullptr;
  *bits = nullptr;
  if (!movie) return -1;
  if (movie->movie) {
    if (frame >= QT_GetMovieLength(movie, 0, 0)) return 0;
    return adapt::HandOutFrame(*movie->movie, frame, flags, resolution, header, bits);
  }
  if (frame != 0) return 0;
  adapt::NewDib dib;
  if (!adapt::AllocDib(movie->width, movie->height, 24, &dib)) return -1;
  const size_t line = size_t(movie->width) * 3;
  for (int y = 0; y < movie->height; ++y)
    std::memcpy(dib.RowFromTop(y), movie->rows.data() + line * y, line);
  return adapt::HandOutPicture(&dib, flags, resolution, header, bits);
}
PF_BOUNDARY(-1)

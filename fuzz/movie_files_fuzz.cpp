// links: quicktimecodec riffcodec pixcore basekit uikit platform
// Treats the input as a movie file: opened as an AVI file (platform AVI files, read through
// riffcodec) and as a QuickTime movie or picture (quicktimecodec); the length and frames 0 and
// 2 of each are read. Every read answers 1, 0 or -1 and hands out an image only on success.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "decoder_check.h"
#include "quicktimecodec.h"
#include "riffcodec.h"
#include "temp_folder.h"

namespace {

// The suite path of a temporary file holding the input (one per process, removed at exit).
std::string TempFile(const uint8_t* data, size_t size) {
  static const std::string linuxPath = [] {
    std::string pattern = fuzztemp::Pattern("movie_files_fuzz_XXXXXX");
    char* tmpl = pattern.data();
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    static std::string made = tmpl;
    atexit([] { unlink(made.c_str()); });
    return made;
  }();
  const int fd = open(linuxPath.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return "";
  const bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  char suite[1024];
  const DWORD n = PfFromLinuxPath(linuxPath.c_str(), suite, sizeof suite);
  return ok && n ? std::string(suite, n) : "";
}

void CheckImage(int result, BITMAPINFOHEADER* header, BYTE* bits) {
  if (result == 1) {
    if (!header || !bits || header->biWidth <= 0 || header->biHeight <= 0) __builtin_trap();
    DIB_Free(header, bits);
  } else if (result < -1 || result > 1 || header || bits) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (AVIFileInit(), true);
  (void)started;
  const std::string path = TempFile(data, size);
  if (path.empty()) return 0;
  const int live = kqGetMemoryHandleCount();
  PAVIFILE avi = nullptr;
  if (AVIFileOpenA(&avi, path.c_str(), OF_READ, nullptr) == AVIERR_OK) {
    const int streams = AVI_GetVideoStreamCount(avi);
    for (int s = 0; s < streams && s < 2; ++s) {
      AVI_GetVideoStreamLength(avi, s, 0);
      for (int frame : {0, 2}) {
        BITMAPINFOHEADER* header = nullptr;
        BYTE* bits = nullptr;
        const int r = AVI_ReadDIB(nullptr, avi, s, 0, frame, 0, nullptr, nullptr, &header, &bits);
        CheckImage(r, header, bits);
      }
    }
    if (AVIFileRelease(avi) != 0) __builtin_trap();
  }
  QtMovie* movie = nullptr;
  if (QT_OpenMovie(0, path.c_str(), &movie) == 1) {
    QT_GetMovieLength(movie, 0, 0);
    for (int frame : {0, 2}) {
      BITMAPINFOHEADER* header = nullptr;
      BYTE* bits = nullptr;
      const int r = QT_ReadDIB(nullptr, movie, 0, 0, frame, 0, nullptr, nullptr, &header, &bits);
      CheckImage(r, header, bits);
    }
    QT_CloseMovie(movie);
  } else if (movie) {
    __builtin_trap();
  }
  if (kqGetMemoryHandleCount() != live) __builtin_trap();
  return 0;
}

// Movie frames as new images (see movie_frame.h).
#include "movie_frame.h"

#include "adapter_support.h"

namespace adapt {

// Decodes one movie frame directly into a new 24-bit image, then passes it to HandOutPicture for
// depth and resolution; a failed read frees it.
int HandOutFrame(pfmovie::Movie& movie, int64_t frame, int flags, DibResolution* resolution,
                 BITMAPINFOHEADER** header, BYTE** bits) {
  *header = nullptr;
  *bits = nullptr;
  NewDib dib;
  const auto rows = [&dib](int width, int height, ptrdiff_t* stride) -> uint8_t* {
    if (!AllocDib(width, height, 24, &dib)) return nullptr;  // the read then answers -1
    *stride = -dib.stride;
    // Starting at the top row with a negative stride lets top-down output fill a bottom-up image.
    return dib.RowFromTop(0);
  };
  const int read = movie.ReadFrame(0, frame, rows);
  if (read != 1) {
    FreeDib(&dib);
    return read;
  }
  return HandOutPicture(&dib, flags, resolution, header, bits);
}

}  // namespace adapt

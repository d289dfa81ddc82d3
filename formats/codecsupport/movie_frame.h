// Shared by the movie codecs (compiled into each, with the platform's FFmpeg decoder): a
// frame of a movie's first video stream handed out as a new image.
#pragma once

#include <windows.h>

#include <cstdint>

#include "formatrouter.h"
#include "movie_decoder.h"

namespace adapt {

// Frame `frame` of the movie's first video stream as a 24-bit image (converted to the caller's
// DIBALLOC_* depth when it asks for one), 72 dpi: 1; 0 when the stream has no such frame; -1
// when it cannot be decoded or memory fails. The outs are null unless the result is 1.
int HandOutFrame(pfmovie::Movie& movie, int64_t frame, int flags, DibResolution* resolution,
                 BITMAPINFOHEADER** header, BYTE** bits);

}  // namespace adapt

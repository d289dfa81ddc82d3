// riffcodec, video side: frames of an AVI file's video streams through the platform's AVI
// file service.
#include <cstring>

#include "adapter_support.h"
#include "riffcodec.h"

namespace {

// Video stream n of the file, released with the object.
class VideoStream {
 public:
  VideoStream(PAVIFILE file, int n) {
    if (file && AVIFileGetStream(file, &stream_, streamtypeVIDEO, n) != AVIERR_OK)
      stream_ = nullptr;
  }
  ~VideoStream() {
    if (stream_) AVIStreamRelease(stream_);
  }
  // A copy would release the same stream a second time.
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;
  PAVISTREAM get() const { return stream_; }

 private:
  PAVISTREAM stream_ = nullptr;
};

}  // namespace

PF_EXTERN_C PF_API int AVI_GetVideoStreamCount(PAVIFILE file) {
  if (!file) return -1;
  // Each probe opens stream n and releases it at the end of the loop condition. The first number
  // that does not open ends the count, so streams 0 and 1 give 2.
  int n = 0;
  while (VideoStream(file, n).get()) ++n;
  return n;
}

PF_EXTERN_C PF_API int AVI_GetVideoStreamLength(PAVIFILE file, int n, int reserved) {
  const VideoStream stream(file, n);
  if (!stream.get()) return -1;
  return AVIStreamLength(stream.get());
}

PF_EXTERN_C PF_API int AVI_ReadDIB(HWND window, PAVIFILE file, int n, int reserved, int frame,
                                   int flags, DibResolution* resolution, FileParam* param,
                                   BITMAPINFOHEADER** header, BYTE** bits) try {
  if (!header || !bits) return 0;
  *header = nullptr;
  *bits = nullptr;
  const VideoStream stream(file, n);
  if (!stream.get()) return -1;
  // Checked before a decoder is opened. If the length is reported as -1, every frame number ends
  // here with 0.
  if (frame < 0 || frame >= AVIStreamLength(stream.get())) return 0;
  // The null format leaves the choice of output format to the platform.
  PGETFRAME reader = AVIStreamGetFrameOpen(stream.get(), nullptr);
  if (!reader) return -1;
  const auto* picture = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(reader, frame));
  adapt::NewDib dib;
  const bool made = picture && adapt::AllocDib(picture->biWidth, picture->biHeight, 24, &dib);
  if (made) std::memcpy(dib.bits, picture + 1, static_cast<size_t>(dib.stride) * picture->biHeight);
  // The decoded picture belongs to the reader, so the pixels are copied out before it is closed.
  // Failure is reported only after this line, so that the reader is closed on that path too.
  AVIStreamGetFrameClose(reader);
  if (!made) return -1;
  return adapt::HandOutPicture(&dib, flags, resolution, header, bits);
}
PF_BOUNDARY(-1)

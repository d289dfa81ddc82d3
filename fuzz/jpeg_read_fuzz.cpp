// links: jpegcodec pixcore basekit uikit platform
// Treats the input as a JPEG file read through the adapter, at full and at the smallest scale
// (checks in decoder_check.h).
#include "decoder_check.h"
#include "jpegcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzcheck::OverInput(data, size, [](MemFile* file) {
    fuzzcheck::CheckRead(JPEG_StegoReadDIB, file, 0);
    // And decoded at the smallest scale, as for a thumbnail.
    FileParam param{};
    param.jpegRead = JpegReadParam{};
    param.jpegRead.thumbSize[0] = param.jpegRead.thumbSize[1] = 1;
    fuzzcheck::CheckRead(JPEG_StegoReadDIB, file, 0, &param);
  });
}

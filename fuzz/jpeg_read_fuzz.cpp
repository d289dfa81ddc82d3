// links: jpegcodec pixcore basekit uikit platform
// Treats the input as a JPEG file read through the adapter (checks in decoder_check.h).
#include "decoder_check.h"
#include "jpegcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzcheck::OverInput(
      data, size, [](MemFile* file) { fuzzcheck::CheckRead(JPEG_StegoReadDIB, file, 0); });
}

// links: tiffcodec pixcore basekit uikit platform
// Treats the input as a TIFF file (its second page too, and its page count) read through the
// adapter (checks in decoder_check.h).
#include "decoder_check.h"
#include "tiffcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzcheck::OverInput(data, size, [](MemFile* file) {
    fuzzcheck::CheckRead(TIFF_ReadDIB, file, 0);
    // The page count walks every directory.
    if (TIFF_GetImageCount(file) < -1) __builtin_trap();
    fuzzcheck::CheckRead(TIFF_ReadDIB, file, 1);
  });
}

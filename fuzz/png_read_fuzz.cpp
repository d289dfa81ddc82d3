// links: pngcodec pixcore basekit uikit platform
// Treats the input as a PNG file read through the adapter (checks in decoder_check.h).
#include "decoder_check.h"
#include "pngcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzcheck::OverInput(data, size,
                              [](MemFile* file) { fuzzcheck::CheckRead(PNG_ReadDIB, file, 0); });
}

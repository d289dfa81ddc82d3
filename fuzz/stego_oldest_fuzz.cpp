// links: picwindow platform
// The oldest watermark payload layout from any picture: every length is checked against what
// holds it, so any bytes convert to an item stream that reads whole, or give 0 (or -1 for
// memory) with nothing handed out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "picwindow_stego.h"
#include "stego_testing.h"
#include "uikit.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "stego_oldest_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  StegoTest_SetUnpackBudget(4 << 20);
  BYTE* payload = nullptr;
  const int length = StegoTest_ConvertOldest(data, DWORD(size), &payload);
  Check(length >= 8 || (length <= 0 && payload == nullptr), "result");
  if (length > 0) {
    StegoFileHeader list{};
    Check(kqStego_GetFileHeader(payload, DWORD(length), &list) == 1, "the stream reads whole");
    kqStego_FreeFileHeader(&list);
  }
  kqFree(payload);
  return 0;
}

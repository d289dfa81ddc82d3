// links: picwindow platform
// The watermark item stream from any picture or item file: any bytes read to 2 (a partial
// list), 1, 0 or -1 without reading outside the stream or inflating past the budget; a list
// that was read writes again and reads back to the same items.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picwindow_stego.h"
#include "stego_testing.h"
#include "uikit.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "stego_stream_fuzz: %s\n", what);
    abort();
  }
}

bool SameBytes(const void* a, const void* b, DWORD n) { return n == 0 || memcmp(a, b, n) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  StegoTest_SetUnpackBudget(4 << 20);
  StegoFileHeader list{};
  const int result = kqStego_GetFileHeader(data, DWORD(size), &list);
  Check(result >= -1 && result <= 2, "result");
  Check(result >= 1 || (list.count == 0 && list.items == nullptr), "failure keeps no items");
  if (result >= 1) {
    BYTE* stream = nullptr;
    const DWORD length = kqStego_AddEmbedData(&list, 0, 0, &stream, nullptr);
    StegoFileHeader again{};
    Check(int(length) >= 8 && kqStego_GetFileHeader(stream, length, &again) == 1, "rewrite reads");
    Check(again.count == list.count, "same count");
    for (int i = 0; i < list.count; ++i) {
      const StegoFileInfo &a = list.items[i], &b = again.items[i];
      Check(a.type == b.type && a.dataLength == b.dataLength &&
                a.userDataLength == b.userDataLength && SameBytes(a.data, b.data, a.dataLength) &&
                SameBytes(a.userData, b.userData, a.userDataLength),
            "same item");
    }
    kqStego_FreeFileHeader(&again);
    kqFree(stream);
  }
  kqStego_FreeFileHeader(&list);
  return 0;
}

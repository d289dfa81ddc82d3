// links: picwindow platform
// Watermark item files (.EMB) from anyone: a file of any bytes is read whole and parsed as an
// item stream, with the stream reader's results only.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picwindow_stego.h"
#include "stego_testing.h"
#include "uikit.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "stego_emb_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  StegoTest_SetUnpackBudget(4 << 20);
  static const std::string path = [] {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "stego_emb_fuzz.emb";
  }();
  Check(PfReplaceFileContents(path.c_str(), data, DWORD(size), FALSE), "write");
  BYTE* bytes = nullptr;
  DWORD length = 0;
  Check(StegoReadItemFile(path.c_str(), &bytes, &length) == 1 && length == size, "read whole");
  StegoFileHeader list{};
  const int result = kqStego_GetFileHeader(bytes, length, &list);
  Check(result >= -1 && result <= 2, "result");
  kqStego_FreeFileHeader(&list);
  kqFree(bytes);
  return 0;
}

// links: basekit uikit platform
// Feeds arbitrary bytes to the block decoders of every coding with small blocks, and decodes
// them as JIS and EUC-JP text; every call must end, and blocks never exceed their size.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "basekit.h"
#include "uikit.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, pos;
};

int Read(void* context, BYTE* byte) {
  auto* s = static_cast<Source*>(context);
  if (s->pos >= s->size) return 0;
  *byte = s->data[s->pos++];
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x20000) return 0;
  static const char* const kNames[] = {"SJIS", "base64", "quoted-printable", "iso-2022-jp", "EUC"};
  for (const char* name : kNames) {
    for (int blockSize : {1, 3, 64}) {
      Source src{data, size, 0};
      BYTE block[64];
      DecodeParam p;
      if (!kqCreateDecodeParam(name, blockSize, block, Read, &src, &p)) abort();
      for (size_t guard = 0; guard < 4 * size + 8; ++guard) {
        int len = 0;
        BYTE* out = nullptr;
        int r = kqGetDecodeBuff(&p, &len, &out);
        if (len < 0 || len > blockSize) abort();
        if (r != 1) break;
      }
      // Encoding the same bytes in line mode and continuously ends too.
      Source again{data, size, 0};
      EncodeParam e;
      if (!kqCreateEncodeParam(name, blockSize == 3, blockSize == 1 ? 16 : blockSize, block, Read,
                               &again, &e))
        abort();
      for (size_t guard = 0; guard < 8 * size + 8; ++guard) {
        int len = 0;
        BYTE* out = nullptr;
        int r = kqGetEncodeBuff(&e, &len, &out);
        if (len < 0 || len > 64) abort();
        if (r != 1) break;
      }
    }
  }
  const char* text = reinterpret_cast<const char*>(data);
  kqFree(kqDecode_JIS(text, static_cast<int>(size)));
  kqFree(kqDecode_EUC(text, static_cast<int>(size)));
  kqFree(kqEncode_JIS(text, static_cast<int>(size), nullptr));
  kqFree(kqDecode_Text(text, static_cast<int>(size), "iso-2022-jp", "base64"));
  kqFree(kqDecode_Text(text, static_cast<int>(size), "EUC", "quoted-printable"));
  return 0;
}

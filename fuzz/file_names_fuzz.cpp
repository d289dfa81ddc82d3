// links: picdialogs uikit platform
// kqImage_GetFileName over outside text (command lines, drops, dialog lists): the first byte
// picks the mode (0-3) and whether a folder is given, the rest is the text. Every name lies
// within the text's bytes plus one folder and a '\', holds no zero byte, and the list is freed
// back to the allocator's count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "picdialogs.h"
#include "uikit.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "file_names_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  const int mode = data[0] & 3;
  const char* folder = (data[0] & 4) ? "C:\\\x95\x5C" : nullptr;  // ends in a trail byte 0x5C
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.append(2, '\0');  // the list forms end with an empty string
  const int blocks = kqGetMemoryHandleCount();
  FileNameList list{(data[0] & 8) != 0, 0, 0, nullptr};
  const int result = kqImage_GetFileName(mode, folder, text.c_str(), &list);
  Check(result == 1 || list.count == 0, "a failure left names");
  for (int i = 0; i < list.count; ++i) {
    Check(list.names[i] != nullptr, "a null name");
    Check(strlen(list.names[i]) <= size + 8, "a name longer than the text and folder");
  }
  kqImage_FreeFileName(&list);
  Check(list.count == 0 && list.names == nullptr, "the list was not emptied");
  Check(kqGetMemoryHandleCount() == blocks, "blocks left allocated");
  return 0;
}

// links:
// albumapp's /PASTEFILES list file, written by whatever program started it: any bytes are split
// into non-empty names without a zero byte, in order, each ended by its zero within the input,
// and the split stops at the first empty name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../programs/albumapp/list_file.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "album_list_file_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t at = 0;
  for (const std::string& name : SplitListFile(bytes, size)) {
    Check(!name.empty(), "an empty name");
    Check(at + name.size() < size, "a name past the input");
    Check(memcmp(bytes + at, name.data(), name.size()) == 0, "a name not taken from the input");
    Check(bytes[at + name.size()] == '\0', "a name not ended by a zero");
    at += name.size() + 1;
  }
  // What follows the last name is the end, an empty name or a name without its zero.
  Check(at == size || bytes[at] == '\0' || !memchr(bytes + at, '\0', size - at), "a name left out");
  return 0;
}

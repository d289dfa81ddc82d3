// links: picwindow platform
// The starter's hand-over text from any process of the user: any bytes as the mapping's view
// (no terminator promised) are read only within the view, split into names without a zero
// byte and no longer than the text, and the text is zeroed afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "handover.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "handover_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::unique_ptr<char[]> view(new char[size ? size : 1]);  // exactly the view: ASan sees overreads
  if (size) memcpy(view.get(), data, size);
  const size_t length = strnlen(view.get(), size);
  size_t total = 0;
  for (const std::string& name : frame::TakeHandOver(view.get(), size)) {
    Check(name.find('\0') == std::string::npos, "a name holds a zero byte");
    total += name.size();
  }
  Check(total <= length, "the names are longer than the text");
  for (size_t i = 0; i < length; ++i) Check(view[i] == 0, "the text was not zeroed");
  Check(size == length || memcmp(view.get() + length, data + length, size - length) == 0,
        "bytes after the terminator changed");
  return 0;
}

// links: platform
// The session's clipboard file, which any process of the user may have written: any bytes are
// read or refused whole, and what is read writes back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/src/session/session_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::session::ClipboardSnapshot snap;
  if (!pf::session::ParseClipboard(bytes, &snap)) return 0;
  if (pf::session::SerializeClipboard(snap) != bytes) {
    fprintf(stderr, "clipboard_store_fuzz: no round trip\n");
    abort();
  }
  return 0;
}

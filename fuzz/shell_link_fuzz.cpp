// links: platform
// The link file reader: any bytes parse without harm, and a link that parses is written back
// and read again to the same fields (and written again to the same bytes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/src/shell/shell_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > pf::shell::kMaxLinkFile) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::shell::LinkData link;
  if (!pf::shell::ParseLink(bytes, link)) return 0;
  pf::shell::LinkTargetPath(link);
  std::string once = pf::shell::SerializeLink(link);
  pf::shell::LinkData again;
  if (!pf::shell::ParseLink(once, again) || !(again == link) ||
      pf::shell::SerializeLink(again) != once) {
    fprintf(stderr, "shell_link_fuzz: written link does not read back\n");
    abort();
  }
  return 0;
}

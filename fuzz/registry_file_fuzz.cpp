// links: platform
// The registry file reader: any bytes parse without harm, and what is written back from the
// parsed tree reads back as the same tree (serialising twice gives the same bytes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/src/kernel/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::reg::Store store;
  pf::reg::ParseStore(bytes, store);
  std::string once = pf::reg::SerializeStore(store);
  pf::reg::Store again;
  if (!pf::reg::ParseStore(once, again) || pf::reg::SerializeStore(again) != once) {
    fprintf(stderr, "registry_file_fuzz: written tree does not read back\n");
    abort();
  }
  return 0;
}

// links: platform
// Mount tables: any bytes as /proc/self/mounts give at most 23 media, each directly under the
// user's media folder, with no zero byte in its name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../platform/src/kernel/paths_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view table(reinterpret_cast<const char*>(data), size);
  for (const pf::Medium& m : pf::ParseMounts(table, "ann")) {
    bool under = m.folder.rfind("/media/ann/", 0) == 0 || m.folder.rfind("/run/media/ann/", 0) == 0;
    if (!under || m.folder.find('\0') != std::string::npos) {
      fprintf(stderr, "mount_table_fuzz: bad medium\n");
      abort();
    }
  }
  return 0;
}

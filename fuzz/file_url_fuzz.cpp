// links: picsource appcore formatrouter basekit pixcore uikit platform
// Parses arbitrary text as a "file:" URL; a path it gives is absolute on a drive and holds no
// control byte.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "picsource_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x10000) return 0;
  std::string url(reinterpret_cast<const char*>(data), size);
  url = url.c_str();  // up to the first NUL, as a C string
  std::string path;
  if (!picsource::FileUrlToPath(url.c_str(), &path)) return 0;
  if (path.size() < 4 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
      (path[2] != '/' && path[2] != '\\'))
    abort();
  for (unsigned char c : path)
    if (c < 0x20) abort();
  return 0;
}

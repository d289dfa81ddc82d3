// The list file a shelf hands to albumapp with /PASTEFILES: names each ended by a zero byte, an
// empty name (a second zero) at the end. A name without its ending zero is not taken.
#pragma once

#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::string> SplitListFile(const char* bytes, size_t size) {
  std::vector<std::string> names;
  for (size_t at = 0; at < size && bytes[at];) {
    const void* end = memchr(bytes + at, '\0', size - at);
    if (!end) break;
    const size_t length = static_cast<const char*>(end) - (bytes + at);
    names.emplace_back(bytes + at, length);
    at += length + 1;
  }
  return names;
}

// Tables of file-name extensions and their image types: sorted by the extension compared
// without case (checked when compiled) and searched with a name's last extension.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "basekit.h"

namespace extension_table {

struct ExtensionType {
  const char* extension;
  int type;
};

// Byte-wise comparison with ASCII letters folded to lower case.
constexpr int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb || ca == 0) return ca - cb;
  }
}

template <size_t N>
constexpr bool SortedWithoutCase(const ExtensionType (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (CompareNoCase(table[i - 1].extension, table[i].extension) > 0) return false;
  return true;
}

// The last '.' of the text, stepping by whole characters (a trail byte is never a dot).
inline const char* LastDot(const char* text) {
  const char* dot = nullptr;
  for (const char* p = kqStrChr(text, '.'); p != nullptr; p = kqStrChr(p + 1, '.')) dot = p;
  return dot;
}

// The first entry of the name's last extension (longer than two letters), or null.
template <size_t N>
const ExtensionType* Find(const ExtensionType (&table)[N], const char* name) {
  const char* dot = LastDot(name);
  if (dot == nullptr || std::strlen(dot) <= 3) return nullptr;
  auto it = std::lower_bound(
      std::begin(table), std::end(table), dot,
      [](const ExtensionType& e, const char* key) { return CompareNoCase(e.extension, key) < 0; });
  return it != std::end(table) && CompareNoCase(it->extension, dot) == 0 ? &*it : nullptr;
}

}  // namespace extension_table

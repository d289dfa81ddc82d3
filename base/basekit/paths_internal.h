// The file-system facts basekit needs beyond the platform's file functions.
#pragma once

#include <windows.h>

#include <string>

namespace basekit {

// What an entry is on disk, looked up without following a link.
struct EntryIdentity {
  bool exists = false;
  bool link = false;    // a symbolic link (never entered or followed by removal and search)
  bool folder = false;  // a real folder
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// Looks a suite path up on disk (through the platform's path mapping and lstat).
EntryIdentity IdentifyEntry(LPCSTR suitePath);
// Full path of a suite path through GetFullPathNameA, with the offset of its last component.
bool FullPath(LPCSTR path, std::string& full, size_t& namePos);
// Offset just past the last '\' or '/' (stepping by characters), 0 when there is none.
size_t LastComponent(const std::string& path);

}  // namespace basekit

// links: platform
// Arbitrary bytes as a path or search pattern below a small folder (paths come from album
// files and typed searches): the path mapping, full-path folding, attribute lookup and the
// wildcard search answer cleanly, and every name a search reports is a terminated Shift-JIS
// name that a search for that name finds again.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "windows.h"
#include "temp_folder.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

const char* const kNames[] = {"a.txt", "B.TXT", "\xE8\xA1\xA8\xE3\x82\xBD.bmp", "noext", ".hidden"};
std::string g_dir;

void RemoveFolder() {
  for (const char* n : kNames) unlink((g_dir + "/" + n).c_str());
  rmdir((g_dir + "/Sub").c_str());
  rmdir(g_dir.c_str());
}

// A folder with a few names (UTF-8 on disk), made once per process and removed at its exit;
// its suite path.
const std::string& Folder() {
  static std::string suite = [] {
    std::string pattern = fuzztemp::Pattern("find-fuzz-XXXXXX");
    char* tmpl = pattern.data();
    if (!mkdtemp(tmpl)) abort();
    g_dir = tmpl;
    for (const char* n : kNames) std::ofstream(g_dir + "/" + n) << "x";
    mkdir((g_dir + "/Sub").c_str(), 0700);
    atexit(RemoveFolder);
    const std::string& dir = g_dir;
    char buf[4096];
    return PfFromLinuxPath(dir.c_str(), buf, sizeof buf) ? std::string(buf)
                                                         : std::string("C:\\tmp");
  }();
  return suite;
}

bool HasWildcard(const char* s) { return strpbrk(s, "*?") != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  in = in.c_str();  // a path ends at its first NUL
  const std::string path = Folder() + "\\" + in;

  char full[MAX_PATH];
  LPSTR part = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, &part);
  if (n > 0 && n < sizeof full) {
    Check(strlen(full) == n);
    Check(part == nullptr || (part >= full && part < full + n));
  }
  GetFileAttributesA(path.c_str());

  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // Inside the folder there are only a few names; a pattern that climbs out of it (..\\*)
  // lists whatever the machine has there, so only an endless search is a fault.
  const bool inside = in.find_first_of("\\/") == std::string::npos;
  const int limit = inside ? 100 : 1 << 20;
  int count = 0;
  do {
    Check(memchr(fd.cFileName, 0, sizeof fd.cFileName) != nullptr);
    Check(++count < limit);
    // A plain name found below the folder is found again by itself.
    if (!HasWildcard(fd.cFileName) && strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..") &&
        inside) {
      WIN32_FIND_DATAA again;
      HANDLE h2 = FindFirstFileA((Folder() + "\\" + fd.cFileName).c_str(), &again);
      Check(h2 != INVALID_HANDLE_VALUE);
      Check(strcmp(again.cFileName, fd.cFileName) == 0);
      FindClose(h2);
    }
  } while (FindNextFileA(h, &fd));
  Check(GetLastError() == ERROR_NO_MORE_FILES);
  Check(FindClose(h));
  return 0;
}

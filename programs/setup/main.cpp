// suitesetup [--replace]: writes the App Paths entries of the album program and of the starter
// (value "Path": the install folder, here the folder of this program; the default value: the
// folder and the program's name), through the application core. An entry that exists is kept
// unless --replace is given. Exit status 0 when every entry is in place.
#include <windows.h>

#include <cstring>
#include <string>

#include "appcore.h"

namespace {

// The last backslash of a path, stepping by characters (a second byte 0x5C is none), or null.
char* LastBackslash(char* path) {
  char* last = nullptr;
  for (char* p = path; *p; p = CharNextA(p))
    if (*p == '\\') last = p;
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  bool replace = argc > 1 && std::strcmp(argv[1], "--replace") == 0;
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  char* slash = n && n < sizeof self ? LastBackslash(self) : nullptr;
  if (!slash) return 1;
  *slash = '\0';
  for (const char* exe : {"albumapp.EXE", "hidestarter.EXE"}) {
    std::string key =
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
    HKEY h = nullptr;
    if (!replace && RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) == 0) {
      RegCloseKey(h);
      continue;
    }
    if (IPI_RegInstallPath(exe, self) != ERROR_SUCCESS) return 1;
  }
  return 0;
}

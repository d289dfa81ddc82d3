// The process set-up of the watermark automation server and shell extension.
#include "process.h"

#include <string.h>

#include <string>

#include "appcore.h"
#include "basekit.h"
#include "module_folder.h"

namespace hidesetup {

namespace {

// Finds the folder the program is installed in and readies the process to work from it. Prepare
// drives the steps: the folder comes from the registry, or from the module's own location when
// that gives nothing, and is then added to PATH and used to build the ini and help paths. Paths
// live in fixed buffers of kPathBytes bytes, and one that does not fit is dropped, not cut short.
constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hidestarter.EXE";

bool SameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// folder + "\" (when it lacks one) + name into out, or false when that does not fit.
bool Join(const char* folder, const char* name, char* out) {
  char buffer[kPathBytes + 1] = {};
  if (strlen(folder) >= kPathBytes - 1) return false;
  strcpy(buffer, folder);
  kqModifyFolder(buffer, 1);
  // The sum must leave room for the terminating zero: with the 15 letters of hidestarter.INI, a
  // folder of 245 bytes including its "\" is taken (260) and one of 246 is refused (261).
  if (strlen(buffer) + strlen(name) >= kPathBytes) return false;
  strcpy(out, buffer);
  strcat(out, name);
  return true;
}

}  // namespace

void InstallFolder(HMODULE self, char* folder) {
  folder[0] = '\0';
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // One byte is held back for the terminator written below, since a registry string need not
    // carry its own.
    DWORD size = kPathBytes - 1;
    if (RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(folder), &size) !=
        ERROR_SUCCESS)
      folder[0] = '\0';
    folder[kPathBytes - 1] = '\0';
    RegCloseKey(key);
  }
  if (folder[0] != '\0') return;
  const std::string own = basekit::ModuleFolder(self);
  if (own.size() < kPathBytes) strcpy(folder, own.c_str());
}

void AppendToPath(const char* folder) {
  const size_t length = strlen(folder);
  if (length == 0) return;
  std::string path;
  const DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (need > 0) {
    path.resize(need);
    const DWORD got = GetEnvironmentVariableA("PATH", path.data(), need);
    path.resize(got < need ? got : 0);
  }
  // CharNextA steps over whole double-byte characters, so a trail byte is not taken for the start
  // of a match.
  for (const char* p = path.c_str(); *p != '\0'; p = CharNextA(p)) {
    if (static_cast<size_t>(path.c_str() + path.size() - p) >= length &&
        SameLetters(p, folder, length)) {
      if (p[length] == ';' || p[length] == '\0') return;  // present
      break;
    }
  }
  if (path.empty() || path.back() != ';') path += ';';
  path += folder;
  SetEnvironmentVariableA("PATH", path.c_str());
}

void Prepare(HMODULE self, Folders* out) {
  InstallFolder(self, out->install);
  AppendToPath(out->install);
  IPI_Initialize(IPI_INIT_OVERVIEW);
  out->ini[0] = '\0';
  if (Join(out->install, "hidestarter.INI", out->ini)) IPI_SetIniFile(out->ini);
  char help[kPathBytes];
  if (Join(out->install, "HELP\\HIDEHELP.HLP", help)) IPI_SetHelpTopic(help);
}

}  // namespace hidesetup

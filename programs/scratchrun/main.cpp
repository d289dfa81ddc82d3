// scratchrun [program] path: opens an item extracted from a picture.
//
// With a program, the program must be a suite program named by its bare name (with or without
// ".exe"), found in the folder of this program; it is started directly with the path as its
// one argument. A lone path is opened with the desktop's "open" only when it holds data:
// items the watermark container takes for executable or script content (by name, kind or
// first bytes) are refused. Exit status 0 only when something was started.
#include <windows.h>

#include <cstring>
#include <string>

#include "picwindow_stego.h"

namespace {

// The last backslash of a path, stepping by characters (a second byte 0x5C is none), or null.
char* LastBackslash(char* path) {
  char* last = nullptr;
  for (char* p = path; *p; p = CharNextA(p))
    if (*p == '\\') last = p;
  return last;
}

// The suite program `name` as a path beside this program, or empty when it is none.
std::string SuiteProgram(std::string name) {
  if (name.empty() || name.find_first_of("\\/:\"") != std::string::npos) return "";
  if (name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".exe") == 0)
    name.resize(name.size() - 4);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  if (name.empty() || name == "." || name == ".." || name == "scratchrun") return "";
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  char* slash = n && n < sizeof self ? LastBackslash(self) : nullptr;
  if (!slash) return "";
  const std::string path = std::string(self, size_t(slash - self) + 1) + name;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? path
                                                                                           : "";
}

bool Start(const std::string& program, const std::string& path) {
  std::string commandLine = "\"" + program + "\" \"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Whether the file holds data (not a program, script or shortcut).
bool HoldsData(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char head[16] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(file, head, sizeof head, &got, nullptr);
  CloseHandle(file);
  return read && !kqStego_IsExecutableItem(STEGO_ITEM_FILE, path.c_str(), got, head);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    const std::string program = SuiteProgram(argv[1]);
    return !program.empty() && Start(program, argv[2]) ? 0 : 1;
  }
  if (argc == 2 && HoldsData(argv[1]))
    return (INT_PTR)ShellExecuteA(nullptr, "open", argv[1], nullptr, nullptr, SW_SHOWNORMAL) > 32
               ? 0
               : 1;
  return 1;
}

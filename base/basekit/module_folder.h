// The folder a module's file lies in: the install folder of a program started without a
// registered one. Header only, for the programs and libraries that need it.
#pragma once

#include <windows.h>

#include <string>

#include "basekit.h"

namespace basekit {

// The folder of the module's file (null: the program's own file), without a trailing '\'
// unless it is a drive's root; empty when the name does not fit MAX_PATH characters or has no
// folder part.
inline std::string ModuleFolder(HMODULE module) {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  if (n == 0 || n >= sizeof path) return {};
  LPSTR filePart = nullptr;
  kqGetFullPathName(path, nullptr, 0, nullptr, &filePart);
  if (filePart == nullptr || filePart <= path) return {};
  *filePart = '\0';
  kqModifyFolder(path, 0);
  return path;
}

}  // namespace basekit

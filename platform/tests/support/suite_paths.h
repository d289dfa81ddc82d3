// Shared by the tests of the suite's libraries: a suite path's Linux path and a Linux path's
// suite path (each empty when there is none), through the platform's public conversions.
#pragma once

#include <string>

#include "windows.h"

inline std::string Linux(const std::string& suite) {
  char buf[4096];
  DWORD n = PfToLinuxPath(suite.c_str(), buf, sizeof buf);
  return n ? std::string(buf, n) : std::string();
}

inline std::string SuitePath(const std::string& linuxPath) {
  char buf[4096];
  DWORD n = PfFromLinuxPath(linuxPath.c_str(), buf, sizeof buf);
  return n ? std::string(buf, n) : std::string();
}

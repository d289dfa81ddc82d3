// Shared by the tests of the suite's libraries: the Linux path of a suite path (empty when it
// has none), through the platform's public conversion.
#pragma once

#include <string>

#include "windows.h"

inline std::string Linux(const std::string& suite) {
  char buf[4096];
  DWORD n = PfToLinuxPath(suite.c_str(), buf, sizeof buf);
  return n ? std::string(buf, n) : std::string();
}

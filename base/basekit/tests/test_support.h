// Shared by the basekit coding tests: taking a one-call result.
#pragma once

#include <uikit.h>

#include <string>

namespace basekit_test {

// The text of a one-call result ("<null>" for none); the block is freed.
inline std::string Take(char* p) {
  std::string s = p ? p : "<null>";
  kqFree(p);
  return s;
}

}  // namespace basekit_test

// The folder a fuzz target puts its scratch files in: $TMPDIR (the test command gives its runs
// a folder of their own there), else /tmp.
#pragma once

#include <stdlib.h>

#include <string>

namespace fuzztemp {

// A mkstemp/mkdtemp pattern in the temporary folder: `name` ends in "XXXXXX".
inline std::string Pattern(const char* name) {
  const char* folder = getenv("TMPDIR");
  return std::string(folder && *folder == '/' ? folder : "/tmp") + "/" + name;
}

}  // namespace fuzztemp

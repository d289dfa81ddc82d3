// Shared by the basekit coding tests: taking a one-call result and running Python as an
// independent reader.
#pragma once

#include <uikit.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace basekit_test {

// The text of a one-call result ("<null>" for none); the block is freed.
inline std::string Take(char* p) {
  std::string s = p ? p : "<null>";
  kqFree(p);
  return s;
}

// Runs a Python snippet with `input` in the file named by argv[1]; false when python3 is
// missing or the snippet fails. The snippet writes its answer to stdout (bytes).
inline bool Python(const std::string& code, const std::string& input, std::string& output) {
  if (system("python3 -c 'pass' >/dev/null 2>&1") != 0) return false;
  char inName[] = "/tmp/kqpyinXXXXXX";
  int fd = mkstemp(inName);
  if (fd < 0) return false;
  if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return false;
  close(fd);
  char codeName[] = "/tmp/kqpycodeXXXXXX";
  fd = mkstemp(codeName);
  if (write(fd, code.data(), code.size()) != static_cast<ssize_t>(code.size())) return false;
  close(fd);
  std::string cmd = std::string("python3 ") + codeName + " " + inName;
  FILE* p = popen(cmd.c_str(), "r");
  output.clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int rc = pclose(p);
  unlink(inName);
  unlink(codeName);
  return rc == 0;
}

}  // namespace basekit_test

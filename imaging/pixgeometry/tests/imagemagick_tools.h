// Helpers of the tests that compare results with ImageMagick: running a command line, one
// ImageMagick run for a whole table of conversions, and reading back the binary PPM files it
// writes.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace geomtest {

// Runs a command line made only of the test's own temporary paths; `output` gets what it
// printed. True when it exited with status 0.
inline bool RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return false;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  if (output != nullptr) *output = out;
  return status == 0;
}

// One conversion of a table: ImageMagick reads `input`, applies `operation` (command-line
// options, may be empty) and writes `output`.
struct Conversion {
  std::string input, operation, output;
};

// Runs every conversion in one `convert` process (each in its own image list, so they do not
// mix). Paths are the test's own temporary paths. True when it exited with status 0.
inline bool ConvertAll(const std::vector<Conversion>& table) {
  std::string command = "convert xc:";
  for (const Conversion& c : table) {
    command += " '(' '" + c.input + "' " + c.operation + " -write '" + c.output + "' +delete ')'";
  }
  return RunCommand(command + " null:");
}

// Reads a binary PPM (P6, maxval 255) as rows of r, g, b from the top.
inline bool ReadPpm(const std::string& path, int* width, int* height, std::vector<BYTE>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", width, height, &maxval) == 3 && maxval == 255 &&
                      std::fgetc(f) != EOF;
  bool ok = false;
  if (header && *width > 0 && *height > 0 && *width < 100000 && *height < 100000) {
    rgb->resize(static_cast<size_t>(*width) * *height * 3);
    ok = std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace geomtest

// Python as an independent reader for tests: one python3 process answers a whole table of
// cases.
//
//   std::vector<std::optional<std::string>> answers;
//   if (!suitetest::PythonTable("import zlib\ndef answer(data): return zlib.decompress(data)",
//                               inputs, &answers))
//     GTEST_SKIP() << "python3 not available";
//
// `code` defines answer(data: bytes) -> bytes. Every input goes to that one process; answers[i]
// is its result for inputs[i], or empty where answer() raised (the others are still answered).
// False when python3 (or a module the code imports) is missing, or the process fails.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "child_process.h"

namespace suitetest {

// Cases and answers travel as an 8-byte little-endian length and the bytes; a failed case's
// answer has the length 2^64 - 1 and no bytes.
inline bool PythonTable(const std::string& code, const std::vector<std::string>& inputs,
                        std::vector<std::optional<std::string>>* answers) {
  static const std::string kDriver =
      "\nimport sys\n"
      "src, dst = sys.stdin.buffer, sys.stdout.buffer\n"
      "while head := src.read(8):\n"
      "  data = src.read(int.from_bytes(head, 'little'))\n"
      "  try:\n"
      "    out = bytes(answer(data))\n"
      "    dst.write(len(out).to_bytes(8, 'little') + out)\n"
      "  except Exception as e:\n"
      "    sys.stderr.write(f'{e!r}\\n')\n"
      "    dst.write(b'\\xff' * 8)\n";
  answers->clear();
  std::string scriptPattern = pftest::TempPattern("suite-oracle-XXXXXX"),
              inPattern = pftest::TempPattern("suite-oracle-in-XXXXXX");
  char *scriptName = scriptPattern.data(), *inName = inPattern.data();
  const int scriptFd = mkstemp(scriptName), inFd = mkstemp(inName);
  std::string input, script = code + kDriver;
  for (const std::string& in : inputs) {
    uint64_t n = in.size();
    for (int i = 0; i < 8; ++i) input += static_cast<char>(n >> (8 * i));
    input += in;
  }
  bool ok = scriptFd >= 0 && inFd >= 0 &&
            write(scriptFd, script.data(), script.size()) == static_cast<ssize_t>(script.size()) &&
            write(inFd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  if (scriptFd >= 0) close(scriptFd);
  if (inFd >= 0) close(inFd);
  FILE* p = nullptr;
  if (ok) {
    std::string cmd =
        std::string("/usr/bin/python3 ") + scriptName + " < " + inName + " 2>/dev/null";
    p = popen(cmd.c_str(), "r");
  }
  std::string out;
  if (p) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ok = pclose(p) == 0;
  }
  unlink(scriptName);
  unlink(inName);
  for (size_t at = 0; ok && answers->size() < inputs.size();) {
    if (out.size() - at < 8) return false;
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(out[at + i]);
    at += 8;
    if (n == UINT64_MAX) {
      answers->emplace_back();
    } else {
      if (out.size() - at < n) return false;
      answers->emplace_back(out.substr(at, n));
      at += n;
    }
  }
  return ok && p != nullptr;
}

}  // namespace suitetest

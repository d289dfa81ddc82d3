// Programs and libraries of the platform's file format built at test time with the
// mingw-w64 tools (windres, gcc), and the icoutils/binutils readers that check them. Tests
// skip (GTEST_SKIP) when a tool is missing: see HavePeTools().
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace suitetest {

// Output and exit status of a shell command (stderr is dropped).
inline int RunTool(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveTool(const std::string& name) {
  return RunTool("command -v " + name + " >/dev/null") == 0;
}

// The tool prefixes: PE32+ and PE32.
inline const char* PeToolPrefix(bool pe32plus) {
  return pe32plus ? "x86_64-w64-mingw32-" : "i686-w64-mingw32-";
}

inline bool HavePeTools() {
  for (bool plus : {true, false})
    for (const char* tool : {"windres", "gcc", "objdump"})
      if (!HaveTool(std::string(PeToolPrefix(plus)) + tool)) return false;
  return HaveTool("wrestool");
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Builds `output` (a Linux path, ".dll" for a library, else a program) in `folder` from a
// resource script and the files it names (written first). Empty on success, else the failing
// command.
inline std::string BuildPe(const std::string& folder, const std::string& output, bool pe32plus,
                           const std::string& script,
                           const std::map<std::string, std::string>& files = {}) {
  for (auto& [name, bytes] : files) WriteBytes(folder + "/" + name, bytes);
  std::string stem = output.substr(0, output.rfind('.'));
  WriteBytes(stem + ".rc", script);
  bool dll = output.size() > 4 && output.substr(output.size() - 4) == ".dll";
  WriteBytes(stem + ".c", dll ? "int pe_test_value;\n" : "int main(void) { return 0; }\n");
  std::string prefix = PeToolPrefix(pe32plus);
  std::string cmds[] = {
      "cd '" + folder + "' && " + prefix + "windres '" + stem + ".rc' -O coff -o '" + stem + ".o'",
      prefix + "gcc -s " + (dll ? "-shared " : "-Wl,--disable-reloc-section ") + "-o '" + output +
          "' '" + stem + ".c' '" + stem + ".o'",
  };
  for (auto& c : cmds)
    if (RunTool(c) != 0) return c;
  return "";
}

// One line of `wrestool -l`: type, name (a number or 'TEXT'), language, size.
struct WrestoolEntry {
  std::string type, name;
  unsigned language = 0, size = 0;
  bool operator==(const WrestoolEntry&) const = default;
};

inline std::vector<WrestoolEntry> WrestoolList(const std::string& file) {
  std::string out;
  std::vector<WrestoolEntry> list;
  if (RunTool("wrestool -l '" + file + "'", &out) != 0) return list;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto field = [&](const std::string& key, char end) {
      size_t at = line.find(key);
      if (at == std::string::npos) return std::string();
      at += key.size();
      return line.substr(at, line.find(end, at) - at);
    };
    WrestoolEntry e{field("--type=", ' '), field("--name=", ' '),
                    static_cast<unsigned>(std::stoul(field("--language=", ' '))),
                    static_cast<unsigned>(std::stoul(field(" size=", ']')))};
    list.push_back(e);
  }
  return list;
}

// The raw bytes of one resource as wrestool extracts them.
inline std::string WrestoolRaw(const std::string& file, const WrestoolEntry& e) {
  std::string out;
  RunTool("wrestool -x --raw --type=" + e.type + " --name=" + e.name +
              " --language=" + std::to_string(e.language) + " '" + file + "'",
          &out);
  return out;
}

// Little-endian writer for the small files the scripts name (zeros past the value's 8 bytes).
inline void Le(std::string& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>(i < 8 ? v >> (8 * i) : 0);
}

// An ICO (or CUR, with hot spots) file of uncompressed images of the given sizes and bit
// counts (1, 4, 8, 24 or 32), pixels a pattern of `seed`.
struct IconSpec {
  int width, height, bits;
  int hotX = 0, hotY = 0;
};

inline std::string IconImageBytes(const IconSpec& s, int seed) {
  std::string img;
  int colours = s.bits <= 8 ? 1 << s.bits : 0;
  Le(img, 40, 4);
  Le(img, s.width, 4);
  Le(img, 2 * s.height, 4);
  Le(img, 1, 2);
  Le(img, s.bits, 2);
  Le(img, 0, 4);
  int stride = (s.width * s.bits + 31) / 32 * 4, maskStride = (s.width + 31) / 32 * 4;
  Le(img, (stride + maskStride) * s.height, 4);
  Le(img, 0, 16);
  for (int i = 0; i < colours; ++i) Le(img, (i * 0x102030u + seed) & 0xFFFFFF, 4);
  for (int i = 0; i < stride * s.height; ++i) img += static_cast<char>(i * 7 + seed);
  for (int i = 0; i < maskStride * s.height; ++i) img += static_cast<char>(i % 3 ? 0 : 0xF0);
  return img;
}

inline std::string IconFile(const std::vector<IconSpec>& specs, bool cursor, int seed = 1) {
  std::string head, body;
  Le(head, 0, 2);
  Le(head, cursor ? 2 : 1, 2);
  Le(head, specs.size(), 2);
  size_t offset = 6 + 16 * specs.size();
  for (size_t i = 0; i < specs.size(); ++i) {
    const IconSpec& s = specs[i];
    std::string img = IconImageBytes(s, seed + static_cast<int>(i));
    head += static_cast<char>(s.width);
    head += static_cast<char>(s.height);
    head += static_cast<char>(s.bits < 8 ? 1 << s.bits : 0);
    head += '\0';
    Le(head, cursor ? s.hotX : 1, 2);
    Le(head, cursor ? s.hotY : s.bits, 2);
    Le(head, img.size(), 4);
    Le(head, offset + body.size(), 4);
    body += img;
  }
  return head + body;
}

// A BMP file (bits 8 or 24) of the given size.
inline std::string BmpFile(int width, int height, int bits, int seed = 1) {
  int colours = bits <= 8 ? 1 << bits : 0;
  int stride = (width * bits + 31) / 32 * 4;
  std::string b = "BM";
  size_t offBits = 14 + 40 + 4 * colours;
  Le(b, offBits + stride * height, 4);
  Le(b, 0, 4);
  Le(b, offBits, 4);
  Le(b, 40, 4);
  Le(b, width, 4);
  Le(b, height, 4);
  Le(b, 1, 2);
  Le(b, bits, 2);
  Le(b, 0, 24);
  for (int i = 0; i < colours; ++i) Le(b, (i * 0x010101u) ^ seed, 4);
  for (int i = 0; i < stride * height; ++i) b += static_cast<char>(i * 5 + seed);
  return b;
}

}  // namespace suitetest

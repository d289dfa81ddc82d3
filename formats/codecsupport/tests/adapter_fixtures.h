// Shared by the codecs' tests: the test files of make_fixtures.py (made once per test
// program), memory files over bytes, and comparison of a read image with a reference decode.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "basekit.h"
#include "pixcore.h"
#include "suite_paths.h"
#include "uikit.h"
#include "child_process.h"

namespace adaptertest {

// The folder holding the test files (a Linux path), made on first use and removed at exit.
inline const std::string& Fixtures() {
  static const std::string dir = [] {
    std::string tmplPattern = pftest::TempPattern("adapter-fixtures-XXXXXX");
    char* tmpl = tmplPattern.data();
    if (mkdtemp(tmpl) == nullptr) return std::string();
    const std::string d = tmpl;
    static const std::string removeAtExit = "rm -rf " + d;
    atexit([] { (void)!system(removeAtExit.c_str()); });
    const std::string cmd = "/usr/bin/python3 " ADAPTER_FIXTURE_SCRIPT " " + d;
    return system(cmd.c_str()) == 0 ? d : std::string();
  }();
  return dir;
}

inline std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

inline std::vector<BYTE> FileBytes(const std::string& linuxPath) {
  std::ifstream in(linuxPath, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& linuxPath, const std::vector<BYTE>& bytes) {
  std::ofstream(linuxPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A growable memory file, optionally starting with content (position 0 after it is made).
class MemoryFile {
 public:
  MemoryFile() : file_(kqAllocFileMem(MEMFILE_GLOBAL, &block_, 0)) {}
  explicit MemoryFile(const std::vector<BYTE>& content) : MemoryFile() {
    if (!content.empty())
      kqWriteFileMem(file_, content.data(), DWORD(content.size()), nullptr, nullptr);
    kqSetFilePosMem(file_, 0);
  }
  ~MemoryFile() {
    kqFreeFileMem(file_);
    kqFree(block_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  operator MemFile*() const { return file_; }
  std::vector<BYTE> Bytes() const {
    const DWORD size = kqGetFileSizeMem(file_, nullptr);
    return block_ ? std::vector<BYTE>(block_, block_ + size) : std::vector<BYTE>();
  }
  DWORD Position() const {
    DWORD p = 0xFFFFFFFF;
    kqGetFilePosMem(file_, &p);
    return p;
  }
  DWORD Size() const { return kqGetFileSizeMem(file_, nullptr); }

 private:
  BYTE* block_ = nullptr;
  MemFile* file_;
};

// The fixture's bytes behind `lead` bytes of other data, positioned at the fixture.
inline std::vector<BYTE> WithLead(const std::vector<BYTE>& bytes, size_t lead) {
  std::vector<BYTE> out(lead, 0x5A);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// An image handed out by a reader, freed with it.
struct ReadImage {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~ReadImage() { DIB_Free(header, bits); }
  void Reset() {
    DIB_Free(header, bits);
    header = nullptr;
    bits = nullptr;
  }
  // Red, green, blue and alpha (255 - the suite's mark) of pixel (x, y from the top).
  void Pixel(int x, int y, BYTE out[4]) const {
    const int depth = header->biBitCount;
    const BYTE* row = bits + (header->biHeight - 1 - y) * ((depth * header->biWidth + 31) / 32 * 4);
    if (depth <= 8) {
      int v;
      if (depth == 8)
        v = row[x];
      else if (depth == 4)
        v = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
      else
        v = (row[x / 8] >> (7 - x % 8)) & 1;
      const RGBQUAD& q = reinterpret_cast<const RGBQUAD*>(header + 1)[v];
      out[0] = q.rgbRed, out[1] = q.rgbGreen, out[2] = q.rgbBlue, out[3] = 255 - q.rgbReserved;
    } else {
      const BYTE* p = row + x * (depth / 8);
      out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = depth == 32 ? 255 - p[3] : 255;
    }
  }
};

// Compares with the reference NAME.rgba; an empty string when every pixel agrees (colour, and
// alpha when `alpha`), else the first difference.
inline std::string DiffersFrom(const ReadImage& img, const std::string& name, bool alpha = true) {
  const std::vector<BYTE> ref = FileBytes(Fixture(name + ".rgba"));
  int w = 0, h = 0;
  const auto eol = std::find(ref.begin(), ref.end(), BYTE('\n'));
  if (eol == ref.end() || sscanf(reinterpret_cast<const char*>(ref.data()), "%d %d", &w, &h) != 2)
    return "no reference";
  const size_t used = eol - ref.begin() + 1;
  if (ref.size() != used + size_t(w) * h * 4) return "short reference";
  if (img.header == nullptr) return "no image";
  if (w != img.header->biWidth || h != img.header->biHeight)
    return "size " + std::to_string(img.header->biWidth) + "x" +
           std::to_string(img.header->biHeight);
  const BYTE* r = ref.data() + used;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, r += 4) {
      BYTE p[4];
      img.Pixel(x, y, p);
      for (int c = 0; c < (alpha ? 4 : 3); ++c)
        if (p[c] != r[c])
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                 std::to_string(c) + ": " + std::to_string(p[c]) + " vs " + std::to_string(r[c]);
    }
  return "";
}

// Runs a shell command; its standard output.
inline std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace adaptertest

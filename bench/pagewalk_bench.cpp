// links: gifcodec tiffcodec formatrouter basekit pixcore uikit
// Every page of a multi-page file read in turn, as the viewer pages through a file: each page
// is read by opening the file again (a memory file over a new file handle) and asking for that
// page. A TIFF of 3,000 and of 10,000 one-pixel pages, a GIF of 3,000 and of 10,000 one-pixel
// frames; each iteration reads a new copy of the file (written while the clock is stopped),
// so no iteration finds the places an earlier one kept. Reading page n + 1 after page n costs
// one page: the 10,000 rows take about 10/3 of the 3,000 ones (release build, a shared
// 8-core machine: TIFF 71 and 247 ms, GIF 32 and 105 ms; when every page was reached by a
// walk from the first page: TIFF 0.78 and 8.3 s, GIF 0.77 and 7.2 s).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "basekit.h"
#include "gifcodec.h"
#include "pixcore.h"
#include "tiffcodec.h"

namespace {

std::string U16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(int(v & 0xFFFF)) + U16(int(v >> 16)); }

// A GIF of 1 x 1 frames of one pixel, each after a control block.
std::string ManyFrames(int frames) {
  std::string g = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + "\0\0\0\xff\xff\xff";
  for (int i = 0; i < frames; ++i)
    g += std::string("\x21\xF9\x04\x00\x05\x00\x00\x00", 8) +
         std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00", 15);
  return g + ";";
}

// A little-endian TIFF of 1 x 1 grey pages of one byte, every directory followed by the next.
std::string ManyPages(int pages) {
  auto entry = [](int tag, int type, uint32_t count, uint32_t value) {
    return U16(tag) + U16(type) + U32(count) + U32(value);
  };
  const uint32_t kDirectory = 2 + 9 * 12 + 4;
  std::string t = "II" + U16(42) + U32(8);
  for (int i = 0; i < pages; ++i) {
    const uint32_t at = 8 + uint32_t(i) * (kDirectory + 2);
    t += U16(9);
    t += entry(256, 3, 1, 1);
    t += entry(257, 3, 1, 1);
    t += entry(258, 3, 1, 8);
    t += entry(259, 3, 1, 1);
    t += entry(262, 3, 1, 1);
    t += entry(273, 4, 1, at + kDirectory);
    t += entry(277, 3, 1, 1);
    t += entry(278, 3, 1, 1);
    t += entry(279, 4, 1, 1);
    t += U32(i + 1 < pages ? at + kDirectory + 2 : 0);
    t += std::string(1, char(i & 0xFF)) + '\0';
  }
  return t;
}

class Folder {
 public:
  Folder() {
    char dir[] = "/tmp/pagewalkXXXXXX";
    if (mkdtemp(dir) != nullptr) dir_ = dir;
  }
  ~Folder() {
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  // Writes a new file of the bytes: its path, or "" when it cannot be written.
  std::string Write(const std::string& bytes) {
    const std::string path = dir_ + "/file" + std::to_string(++made_);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written ? path : "";
  }

 private:
  std::string dir_;
  int made_ = 0;
};

// `pixel` is the first byte of page n's rows, or -1 when it is not checked.
template <typename Read>
void EveryPageInTurn(benchmark::State& state, const std::string& bytes, Read read,
                     int (*pixel)(int)) {
  Folder folder;
  const int pages = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = folder.Write(bytes);
    state.ResumeTiming();
    if (path.empty()) {
      state.SkipWithError("the file could not be written");
      return;
    }
    for (int page = 0; page < pages; ++page) {
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      MemFile* f = h != INVALID_HANDLE_VALUE ? kqAllocFileMem(MEMFILE_HANDLE, h, 0) : nullptr;
      BITMAPINFOHEADER* header = nullptr;
      BYTE* bits = nullptr;
      const int r = f != nullptr ? read(f, page, &header, &bits) : -1;
      if (r <= 0 || header == nullptr || (pixel(page) >= 0 && bits[0] != pixel(page)))
        state.SkipWithError("a page was not read");
      DIB_Free(header, bits);
      if (f != nullptr) kqFreeFileMem(f);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      if (r <= 0) break;
    }
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pages);
}

void BM_TiffEveryPageInTurn(benchmark::State& state) {
  EveryPageInTurn(
      state, ManyPages(int(state.range(0))),
      [](MemFile* f, int page, BITMAPINFOHEADER** h, BYTE** b) {
        return TIFF_ReadDIB(nullptr, f, page, 0, nullptr, nullptr, h, b);
      },
      [](int page) { return page & 0xFF; });
}
BENCHMARK(BM_TiffEveryPageInTurn)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GifEveryFrameInTurn(benchmark::State& state) {
  EveryPageInTurn(
      state, ManyFrames(int(state.range(0))),
      [](MemFile* f, int page, BITMAPINFOHEADER** h, BYTE** b) {
        return GIF_ReadDIB(nullptr, f, page, 0, nullptr, nullptr, h, b);
      },
      [](int) { return -1; });
}
BENCHMARK(BM_GifEveryFrameInTurn)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

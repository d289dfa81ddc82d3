// links: gifcodec tiffcodec iconcodec formatrouter basekit pixcore uikit
// Readers of files made of many small fields, read from disk as the suite reads outside files
// (a memory file over a file handle): a GIF of 100,000 one-pixel frames, a GIF whose comment
// comes in 1,000,000 one-byte sub-blocks, a TIFF of 100,000 one-pixel pages and an animated
// icon whose header follows 100,000 chunks of two bytes. Each row counts the file's pictures or
// steps (every block, directory or chunk read once); the files are written to a temporary
// folder before the first row and removed after the last.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "basekit.h"
#include "gifcodec.h"
#include "iconcodec.h"
#include "tiffcodec.h"

namespace {

std::string U16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(int(v & 0xFFFF)) + U16(int(v >> 16)); }

// A 1 x 1 screen with a two-entry table.
std::string GifScreen() {
  return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + "\0\0\0\xff\xff\xff";
}

// A frame of one pixel, value 1, after a control block with a delay: 22 bytes.
std::string GifFrame() {
  return std::string("\x21\xF9\x04\x00\x05\x00\x00\x00", 8) +
         std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00", 15);
}

std::string ManyFrames(int frames) {
  std::string g = GifScreen();
  for (int i = 0; i < frames; ++i) g += GifFrame();
  return g + ";";
}

std::string LongComment(int subBlocks) {
  std::string g = GifScreen() + "\x21\xFE";
  for (int i = 0; i < subBlocks; ++i) g += std::string("\x01") + char('a' + i % 26);
  g += '\0';
  return g + GifFrame() + ";";
}

// A little-endian TIFF whose pages are 1 x 1 grey pictures of one byte each, every directory
// followed by the next.
std::string ManyPages(int pages) {
  auto entry = [](int tag, int type, uint32_t count, uint32_t value) {
    return U16(tag) + U16(type) + U32(count) + U32(value);
  };
  const uint32_t kDirectory = 2 + 9 * 12 + 4;
  std::string t = "II" + U16(42) + U32(8);
  for (int i = 0; i < pages; ++i) {
    const uint32_t at = 8 + uint32_t(i) * (kDirectory + 2);
    const uint32_t pixel = at + kDirectory;
    t += U16(9);
    t += entry(256, 3, 1, 1);      // width
    t += entry(257, 3, 1, 1);      // height
    t += entry(258, 3, 1, 8);      // bits per sample
    t += entry(259, 3, 1, 1);      // no compression
    t += entry(262, 3, 1, 1);      // black is zero
    t += entry(273, 4, 1, pixel);  // strip offset
    t += entry(277, 3, 1, 1);      // samples per pixel
    t += entry(278, 3, 1, 1);      // rows per strip
    t += entry(279, 4, 1, 1);      // strip byte count
    t += U32(i + 1 < pages ? at + kDirectory + 2 : 0);
    t += std::string("\x80\x00", 2);  // the pixel and a pad byte
  }
  return t;
}

// An "ACON" form whose "anih" (3 frames, 7 steps in sequence) comes after `chunks` chunks of two
// bytes.
std::string ManyChunks(int chunks) {
  std::string body = "ACON";
  for (int i = 0; i < chunks; ++i) body += "note" + U32(2) + "ab";
  body += "anih" + U32(36) + U32(36) + U32(3) + U32(7) + U32(0) + U32(0) + U32(0) + U32(0) +
          U32(10) + U32(3);
  return "RIFF" + U32(uint32_t(body.size())) + body;
}

// The files in a temporary folder.
class Files {
 public:
  Files() {
    char dir[] = "/tmp/filereadsXXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    Write("frames.gif", ManyFrames(100000));
    Write("comment.gif", LongComment(1000000));
    Write("pages.tif", ManyPages(100000));
    Write("chunks.ani", ManyChunks(100000));
  }
  ~Files() {
    for (const char* name : {"frames.gif", "comment.gif", "pages.tif", "chunks.ani"})
      std::remove(Path(name).c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

 private:
  void Write(const char* name, const std::string& bytes) {
    if (FILE* f = std::fopen(Path(name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  std::string dir_;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

// Opens the file as the image source does and counts its pictures with `count`.
template <typename Count>
void CountFromDisk(benchmark::State& state, const char* name, int expected, Count count) {
  const std::string path = TheFiles().Path(name);
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    state.SkipWithError("the file could not be made");
    return;
  }
  MemFile* f = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  const DWORD size = kqGetFileSizeMem(f, nullptr);
  for (auto _ : state) {
    kqSetFilePosMem(f, 0);
    if (count(f) != expected) state.SkipWithError("wrong count");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  kqFreeFileMem(f);
  CloseHandle(h);
}

void BM_GifOf100kOnePixelFrames(benchmark::State& state) {
  CountFromDisk(state, "frames.gif", 100000, GIF_GetImageCount);
}
BENCHMARK(BM_GifOf100kOnePixelFrames)->Unit(benchmark::kMillisecond);

void BM_GifCommentOf1MOneByteSubBlocks(benchmark::State& state) {
  CountFromDisk(state, "comment.gif", 1, GIF_GetImageCount);
}
BENCHMARK(BM_GifCommentOf1MOneByteSubBlocks)->Unit(benchmark::kMillisecond);

void BM_TiffOf100kPages(benchmark::State& state) {
  CountFromDisk(state, "pages.tif", 100000, TIFF_GetImageCount);
}
BENCHMARK(BM_TiffOf100kPages)->Unit(benchmark::kMillisecond);

void BM_AniHeaderAfter100kChunks(benchmark::State& state) {
  CountFromDisk(state, "chunks.ani", 7, ANI_GetStepCount);
}
BENCHMARK(BM_AniHeaderAfter100kChunks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

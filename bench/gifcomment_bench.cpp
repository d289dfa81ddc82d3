// links: gifcodec formatrouter basekit pixcore uikit
// Reading GIF files whose comment comes in many one-byte sub-blocks (a hostile file's way of
// making a reader join text): GIF_GetImageCount of a file with 20k and 200k of them. The ratio
// of the two rows shows whether joining the comment is linear in the file's size.
#include <benchmark/benchmark.h>

#include <string>

#include "basekit.h"
#include "gifcodec.h"

namespace {

// A 1 x 1 GIF with a two-entry table, one comment of `subBlocks` one-byte sub-blocks and one
// frame.
std::string CommentGif(int subBlocks) {
  std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
  g += "\x21\xFE";
  for (int i = 0; i < subBlocks; ++i) g += std::string("\x01") + char('a' + i % 26);
  g += '\0';
  g += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
  return g;
}

void BM_ImageCountOfAOneByteSubBlockComment(benchmark::State& state) {
  std::string gif = CommentGif(int(state.range(0)));
  for (auto _ : state) {
    BYTE* bytes = reinterpret_cast<BYTE*>(gif.data());
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &bytes, DWORD(gif.size()));
    if (GIF_GetImageCount(f) != 1) state.SkipWithError("not one image");
    kqFreeFileMem(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gif.size()));
}
BENCHMARK(BM_ImageCountOfAOneByteSubBlockComment)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

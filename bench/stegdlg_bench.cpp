// links: picwindow uikit
// The watermark container's item stream: a list of two items, <folder>/random.bin stored at
// level 0 and <folder>/text.txt deflated at level 6, written by kqStego_AddEmbedData and read
// back by kqStego_GetFileHeader.
//
//   stegdlg_bench run stg-stream <folder>   print "seconds S" for writing and reading the list
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include <windows.h>

#include "uikit.h"
#include "stego_items.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int RunStream(const char* folder) {
  char suite[MAX_PATH];
  if (!PfFromLinuxPath(folder, suite, sizeof suite)) return 1;
  const std::string random = std::string(suite) + "\\random.bin",
                    text = std::string(suite) + "\\text.txt";
  StegoFileHeader list{};
  const StegoItemSource files[2] = {{1, random.c_str(), 0, nullptr}, {1, text.c_str(), 0, nullptr}};
  if (kqStego_AddFileInfo(-1, 0, "random.bin", STEGO_ITEM_FILE, nullptr, 0, nullptr, &files[0],
                          &list) <= 0 ||
      kqStego_AddFileInfo(-1, 6, "text.txt", STEGO_ITEM_FILE, nullptr, 0, nullptr, &files[1],
                          &list) <= 0)
    return 1;
  const double t0 = Now();
  BYTE* stream = nullptr;
  const DWORD length = kqStego_AddEmbedData(&list, 0, 0, &stream, nullptr);
  StegoFileHeader back{};
  const int read = length ? kqStego_GetFileHeader(stream, length, &back) : 0;
  const double seconds = Now() - t0;
  const bool same = read == 1 && back.count == 2 &&
                    back.items[0].dataLength == list.items[0].dataLength &&
                    back.items[1].dataLength == list.items[1].dataLength &&
                    memcmp(back.items[1].data, list.items[1].data, list.items[1].dataLength) == 0;
  kqFree(stream);
  kqStego_FreeFileHeader(&back);
  kqStego_FreeFileHeader(&list);
  if (!same) return 1;
  printf("seconds %.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "run") == 0 && strcmp(argv[2], "stg-stream") == 0)
    return RunStream(argv[3]);
  fprintf(stderr, "usage: %s run stg-stream <folder>\n", argv[0]);
  return 2;
}

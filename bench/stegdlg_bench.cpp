// links: picwindow uikit pixcore
// The watermark container's item stream: a list of two items, <folder>/random.bin stored at
// level 0 and <folder>/text.txt deflated at level 6, written by kqStego_AddEmbedData and read
// back by kqStego_GetFileHeader; and the same list hidden in a picture and read back.
//
//   stegdlg_bench run stg-stream <folder>        print "seconds S" for writing and reading the list
//   stegdlg_bench run stg-embed-list <folder>       print "seconds S" for packing the list, hiding
//                                                it in <folder>/cover.bmp (automatic method,
//                                                CAST, password, verification), reading it back
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include <windows.h>

#include "picwindow_stego.h"
#include "stego_items.h"
#include "uikit.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string SuitePath(const char* linux) {
  char suite[MAX_PATH];
  return PfFromLinuxPath(linux, suite, sizeof suite) ? suite : "";
}

// The list of <folder>/random.bin at level 0 and <folder>/text.txt at level 6: 1, else 0.
int ReadList(const char* folder, StegoFileHeader* list) {
  const std::string suite = SuitePath(folder);
  const std::string random = suite + "\\random.bin", text = suite + "\\text.txt";
  const StegoItemSource files[2] = {{1, random.c_str(), 0, nullptr}, {1, text.c_str(), 0, nullptr}};
  return !suite.empty() &&
         kqStego_AddFileInfo(-1, 0, "random.bin", STEGO_ITEM_FILE, nullptr, 0, nullptr, &files[0],
                             list) > 0 &&
         kqStego_AddFileInfo(-1, 6, "text.txt", STEGO_ITEM_FILE, nullptr, 0, nullptr, &files[1],
                             list) > 0;
}

bool SameItems(const StegoFileHeader& a, const StegoFileHeader& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (a.items[i].dataLength != b.items[i].dataLength ||
        memcmp(a.items[i].data, b.items[i].data, a.items[i].dataLength) != 0)
      return false;
  return true;
}

int RunEmbed(const char* folder) {
  const std::string picture = SuitePath(folder) + "\\cover.bmp";
  StegoFileHeader list{};
  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  if (!ReadList(folder, &list) ||
      kqStego_ReadFile(nullptr, picture.c_str(), 0, 0, 0, &header, &bits) != 1)
    return 1;
  static const char kPassword[] = "bench password";
  const double t0 = Now();
  BYTE* stream = nullptr;
  const DWORD length = kqStego_AddEmbedData(&list, 0, 0, &stream, nullptr);
  int method = STEGO_METHOD_AUTO;
  const int hidden = length
                         ? kqStego_Embed(&header, reinterpret_cast<BYTE**>(&bits), stream, length,
                                         1, DWORD(strlen(kPassword)), kPassword, 2, &method, 1)
                         : 0;
  StegoFileHeader back{};
  const int read = hidden == 1
                       ? kqStego_GetFileHeaderFromDIB(header, static_cast<BYTE*>(bits),
                                                      DWORD(strlen(kPassword)), kPassword, &back)
                       : 0;
  const double seconds = Now() - t0;
  const bool same = read == 1 && SameItems(list, back);
  kqFree(stream);
  DIB_Free(header, static_cast<BYTE*>(bits));
  kqStego_FreeFileHeader(&back);
  kqStego_FreeFileHeader(&list);
  if (!same) {
    fprintf(stderr, "embed %d, read %d, method %d\n", hidden, read, method);
    return 1;
  }
  printf("seconds %.6f\n", seconds);
  return 0;
}

int RunStream(const char* folder) {
  StegoFileHeader list{};
  if (!ReadList(folder, &list)) return 1;
  const double t0 = Now();
  BYTE* stream = nullptr;
  const DWORD length = kqStego_AddEmbedData(&list, 0, 0, &stream, nullptr);
  StegoFileHeader back{};
  const int read = length ? kqStego_GetFileHeader(stream, length, &back) : 0;
  const double seconds = Now() - t0;
  const bool same = read == 1 && SameItems(list, back);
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
  if (argc == 4 && strcmp(argv[1], "run") == 0 && strcmp(argv[2], "stg-embed-list") == 0)
    return RunEmbed(argv[3]);
  fprintf(stderr, "usage: %s run stg-stream|stg-embed-list <folder>\n", argv[0]);
  return 2;
}

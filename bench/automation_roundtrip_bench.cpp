// links: hidecom picwindow pixhide pixcore uikit
// The automation server against the container it drives, for bench/compare. The late-bound
// side is a script as a script language runs it: objects by ProgID (CoCreateInstance) and
// every call through GetIDsOfNames and Invoke (the script host of the tests).
//
//   automation_roundtrip_bench run hidecom-embed-list <folder>
//       the list of <folder>/random.bin (level 0) and <folder>/text.txt (level 6) added to a
//       Stegano object's items, embedded into <folder>/cover.bmp (read before the clock) with
//       Embed (automatic method, CAST, password, verification), extracted with Extract; the
//       items are checked against the files after the clock
//   automation_roundtrip_bench run hidecom-embed-list-direct <folder>
//       the same container calls made directly, as the server makes them: kqStego_AddFileInfo,
//       the working copy (DIB_GetHeader, DIB_Alloc, DIB_ConvertBuff), kqStego_GetMaxEmbedSize,
//       kqStego_AddEmbedData within the capacity, kqStego_Embed, kqStego_Extract,
//       kqStego_GetFileHeader
//   automation_roundtrip_bench run hidecom-lossy <folder>
//       ReadImageFile of <folder>/cover.jpg, <folder>/payload.bin as a file item,
//       EmbedLossyImageFile to <folder>/out.jpg with the password "pw" (verification on); the
//       file is read back and its item checked after the clock
//   automation_roundtrip_bench capacity <folder>
//       prints MaxEmbedSizeAsLossyImageFile of <folder>/cover.jpg (automatic method, password)
// Each run prints "seconds S". The server is registered in a registry of the bench's own
// (IMAGESUITE_DATA=<folder>/data) before anything else.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include <windows.h>

#include "../tests/support/dispscript.h"
#include "hidecom.h"
#include "picwindow_stego.h"
#include "pixhide.h"
#include "pixcore.h"
#include "stego_items.h"
#include "uikit.h"

namespace {

double Clock(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Wall-clock time from the start (the figure printed); the process's CPU time over the same
// span goes to stderr ("cpu S"), which is steadier on a shared machine.
struct Timer {
  double wall = Clock(CLOCK_MONOTONIC), cpu = Clock(CLOCK_PROCESS_CPUTIME_ID);
  double Stop() const {
    fprintf(stderr, "cpu %.6f\n", Clock(CLOCK_PROCESS_CPUTIME_ID) - cpu);
    return Clock(CLOCK_MONOTONIC) - wall;
  }
};

std::string SuitePath(const std::string& linux) {
  char suite[MAX_PATH];
  return PfFromLinuxPath(linux.c_str(), suite, sizeof suite) ? suite : "";
}

// Fills in %D (the folder, suite form) and %L (the folder, Linux form).
std::string Fill(std::string script, const std::string& folder) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"%D", SuitePath(folder)}, {"%L", folder}})
    for (size_t at; (at = script.find(key)) != std::string::npos;) script.replace(at, 2, value);
  return script;
}

bool Run(dispscript::Host& host, const std::string& script, const std::string& folder) {
  const std::string error = host.Run(Fill(script, folder));
  if (!error.empty()) fprintf(stderr, "%s\n", error.c_str());
  return error.empty();
}

int EmbedListLate(const std::string& folder) {
  dispscript::Host host;
  if (!Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\cover.bmp")
assert ok == -1)",
           folder))
    return 1;
  const Timer t0;
  const bool done = Run(host, R"(
c = s.EmbedContents
i = c.AddItem(0, "%D\random.bin", "", "random.bin")
c.ItemCompression(0) := 0
i = c.AddItem(0, "%D\text.txt", "", "text.txt")
ok = s.Embed(0, 0, "bench password", 2, missing, -1)
assert ok == -1
ok = s.Extract("bench password")
assert ok == -1
x = s.ExtractContents
n = x.ItemCount)",
                        folder);
  const double seconds = t0.Stop();
  if (!done || !Run(host, R"(
assert n == 2
d = x.ItemData(0)
assert d == file "%L/random.bin"
d = x.ItemData(1)
assert d == file "%L/text.txt")",
                    folder))
    return 1;
  printf("seconds %.6f\n", seconds);
  return 0;
}

bool SameItems(const StegoFileHeader& a, const StegoFileHeader& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (a.items[i].dataLength != b.items[i].dataLength ||
        memcmp(a.items[i].data, b.items[i].data, a.items[i].dataLength) != 0)
      return false;
  return true;
}

int EmbedListDirect(const std::string& folder) {
  const std::string suite = SuitePath(folder);
  const std::string random = suite + "\\random.bin", text = suite + "\\text.txt";
  BITMAPINFOHEADER* cover = nullptr;
  void* coverBits = nullptr;
  if (kqStego_ReadFile(nullptr, (suite + "\\cover.bmp").c_str(), 0, 0, 0, &cover, &coverBits) != 1)
    return 1;
  static const char kPassword[] = "bench password";
  const Timer t0;
  StegoFileHeader list{};
  const StegoItemSource files[2] = {{1, random.c_str(), 0, nullptr}, {1, text.c_str(), 0, nullptr}};
  kqStego_AddFileInfo(-1, 6, "random.bin", STEGO_ITEM_FILE, nullptr, 0, nullptr, &files[0], &list);
  list.items[0].level = 0;
  kqStego_AddFileInfo(-1, 6, "text.txt", STEGO_ITEM_FILE, nullptr, 0, nullptr, &files[1], &list);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  DIB_GetHeader(cover, &h);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  DIB_Alloc(&h, 0, &header, &bits);
  DIB_ConvertBuff(cover, static_cast<const BYTE*>(coverBits), header, bits);
  int method = STEGO_METHOD_AUTO;
  const int capacity = kqStego_GetMaxEmbedSize(header, bits, 1, &method);
  BYTE* stream = nullptr;
  const DWORD length = kqStego_AddEmbedData(&list, DWORD(capacity), 0, &stream, nullptr);
  const int hidden = kqStego_Embed(&header, &bits, stream, length, 1, DWORD(strlen(kPassword)),
                                   kPassword, 2, &method, 1);
  BYTE* extracted = nullptr;
  const int got = kqStego_Extract(header, bits, DWORD(strlen(kPassword)), kPassword, &extracted);
  StegoFileHeader back{};
  const int read = got > 0 ? kqStego_GetFileHeader(extracted, DWORD(got), &back) : 0;
  const double seconds = t0.Stop();
  const bool same = hidden == 1 && read == 1 && SameItems(list, back);
  kqFree(stream);
  kqFree(extracted);
  DIB_Free(header, bits);
  DIB_Free(cover, static_cast<BYTE*>(coverBits));
  kqStego_FreeFileHeader(&back);
  kqStego_FreeFileHeader(&list);
  if (!same) {
    fprintf(stderr, "embed %d, read %d, method %d\n", hidden, read, method);
    return 1;
  }
  printf("seconds %.6f\n", seconds);
  return 0;
}

int Lossy(const std::string& folder) {
  dispscript::Host host;
  if (!Run(host, R"(s = create "hidecom.Stegano")", folder)) return 1;
  const Timer t0;
  const bool done = Run(host, R"(
ok = s.ReadImageFile("%D\cover.jpg")
assert ok == -1
c = s.EmbedContents
i = c.AddItem(0, "%D\payload.bin", "", "payload.bin")
ok = s.EmbedLossyImageFile("%D\out.jpg", 0, 0, "pw")
assert ok == -1)",
                        folder);
  const double seconds = t0.Stop();
  if (!done || !Run(host, R"(
t = create "hidecom.Stegano"
ok = t.ReadImageFile("%D\out.jpg")
assert ok == -1
ok = t.Extract("pw")
assert ok == -1
x = t.ExtractContents
d = x.ItemData(0)
assert d == file "%L/payload.bin")",
                    folder))
    return 1;
  printf("seconds %.6f\n", seconds);
  return 0;
}

int Capacity(const std::string& folder) {
  dispscript::Host host;
  if (!Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\cover.jpg")
assert ok == -1
n = s.MaxEmbedSizeAsLossyImageFile(0, 0, 1))",
           folder))
    return 1;
  printf("%lld\n", static_cast<long long>(host.Var("n").lVal));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(
        stderr,
        "usage: %s run hidecom-embed-list[-direct]|hidecom-lossy <folder> | capacity <folder>\n",
        argv[0]);
    return 2;
  }
  const std::string folder = argv[argc - 1];
  setenv("IMAGESUITE_DATA", (folder + "/data").c_str(), 1);
  if (FAILED(CoInitialize(nullptr)) || DllRegisterServer() != S_OK) {
    fprintf(stderr, "the server could not be registered\n");
    return 1;
  }
  int result = 2;
  if (argc == 4 && strcmp(argv[1], "run") == 0) {
    if (strcmp(argv[2], "hidecom-embed-list") == 0) result = EmbedListLate(folder);
    if (strcmp(argv[2], "hidecom-embed-list-direct") == 0) result = EmbedListDirect(folder);
    if (strcmp(argv[2], "hidecom-lossy") == 0) result = Lossy(folder);
  } else if (argc == 3 && strcmp(argv[1], "capacity") == 0) {
    result = Capacity(folder);
  }
  CoUninitialize();
  return result;
}
